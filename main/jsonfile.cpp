/*
 * Reads and writes whole JSON files behind DMStoreFile's guard. read sorts a file into a State
 * with the caller's Shape, and write uses read to decide whether the old file is copied aside
 * before QSaveFile replaces it.
 */
#include "jsonfile.h"

#include "dmstorefile.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>

using Drummel::DMStoreFile;

JsonFile::Content JsonFile::read(const QString& path, const Shape& shape)
{
    const std::string store = path.toStdString();
    // Only a regular file is read; a missing one counts as nothing to lose, anything else as
    // Invalid.
    switch (DMStoreFile::Inspect(store)) {
    case DMStoreFile::Entry::Missing:
        return {};
    case DMStoreFile::Entry::Foreign:
        return {State::Invalid, {}};
    case DMStoreFile::Entry::Regular:
        break;
    }
    std::string content;
    if (!DMStoreFile::Read(store, &content)) {
        return {State::Invalid, {}};
    }
    const QByteArray bytes = QByteArray::fromStdString(content);
    // A file of only whitespace counts as missing, so writing over it keeps no copy.
    if (bytes.trimmed().isEmpty()) {
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        return {State::Invalid, {}};
    }
    switch (shape(document)) {
    case Fit::None:
        return {State::Invalid, {}};
    case Fit::Partly:
        return {State::Lossy, document};
    case Fit::Wholly:
        break;
    }
    return {State::Valid, document};
}

bool JsonFile::write(const QString& path, const QJsonDocument& document, const Shape& shape)
{
    // Something foreign in the file's place is moved aside first, so the read below sees a regular
    // file or none.
    if (!DMStoreFile::SetAsideForeign(path.toStdString())) {
        return false;
    }
    const State state = read(path, shape).state;
    // Only Invalid or Lossy content is copied before the overwrite; Missing and Valid files are
    // replaced directly.
    if (state == State::Invalid || state == State::Lossy) {
        const QString side = QString::fromStdString(DMStoreFile::SidePath(path.toStdString()));
        const QString what = state == State::Invalid ? QStringLiteral("no valid data")
                                                     : QStringLiteral("entries of an unexpected type");
        // If the copy fails the write stops, and the old content stays where it is.
        if (!QFile::copy(path, side)) {
            qWarning().noquote() << QStringLiteral("%1 holds %2 and could not be kept as %3; left as it is")
                                        .arg(path, what, side);
            return false;
        }
        qWarning().noquote()
            << QStringLiteral("%1 held %2; kept it as %3 before writing a new one").arg(path, what, side);
    }

    // Unbuffered: a short write (disk full, file size limit) must show here. Buffered, it would only
    // happen inside commit(), which does not notice it and would rename a cut file into place.
    QSaveFile file(path);
    const QByteArray bytes = document.toJson(QJsonDocument::Indented);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() ||
        !file.commit()) {
        qWarning().noquote() << QStringLiteral("Could not write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
