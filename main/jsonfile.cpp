#include "jsonfile.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString sidePathFor(const QString& path)
{
    const QString base = path + QStringLiteral(".bad-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString candidate = base;
    for (int n = 2; QFileInfo::exists(candidate); ++n) {
        candidate = base + QLatin1Char('-') + QString::number(n);
    }
    return candidate;
}

} // namespace

JsonFile::Content JsonFile::read(const QString& path, const Shape& shape)
{
    QFile file(path);
    if (!file.exists()) {
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return {State::Invalid, {}};
    }
    const QByteArray bytes = file.readAll();
    if (bytes.trimmed().isEmpty() && file.error() == QFileDevice::NoError) {
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !shape(document)) {
        return {State::Invalid, {}};
    }
    return {State::Valid, document};
}

bool JsonFile::write(const QString& path, const QJsonDocument& document, const Shape& shape)
{
    if (read(path, shape).state == State::Invalid) {
        const QString side = sidePathFor(path);
        if (!QFile::copy(path, side)) {
            qWarning().noquote() << QStringLiteral(
                                        "%1 holds no valid data and could not be kept as %2; left as it is")
                                        .arg(path, side);
            return false;
        }
        qWarning().noquote() << QStringLiteral(
                                    "%1 held no valid data; kept it as %2 before writing a new one")
                                    .arg(path, side);
    }

    // Unbuffered: a short write (disk full, file size limit) must show here. Buffered, it would only
    // happen inside commit(), which does not notice it and would rename a cut file into place.
    QSaveFile file(path);
    const QByteArray bytes = document.toJson(QJsonDocument::Indented);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() || !file.commit()) {
        qWarning().noquote() << QStringLiteral("Could not write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
