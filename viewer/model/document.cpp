/*
 * Default implementations of Document's optional operations: no search copy and no byte source,
 * writing into a device through save() into a temporary file, the title taken from properties(),
 * and warnings sent unmoderated to Qt's log.
 */
#include "document.h"

#include "searchhandle.h"

#include <QDebug>
#include <QFile>
#include <QTemporaryFile>

namespace vellum {
namespace Model {

std::unique_ptr<SearchHandle> Document::openSearchHandle() const
{
    return nullptr;
}

bool Document::writeTo(QIODevice* device, bool withChanges) const
{
    QTemporaryFile temporaryFile;
    if (!temporaryFile.open()) {
        return false;
    }
    temporaryFile.close();
    // A closed QTemporaryFile only keeps the name reserved and removes the file in the end.
    if (!save(temporaryFile.fileName(), withChanges)) {
        return false;
    }
    QFile file(temporaryFile.fileName());
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // The saved file is copied in 64 KiB chunks; a read of 0 is its end (success), a negative one
    // a failure.
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    while (true) {
        const qint64 read = file.read(buffer.data(), buffer.size());
        if (read <= 0) {
            return read == 0;
        }
        // A short write also counts as failure.
        if (device->write(buffer.constData(), read) != read) {
            return false;
        }
    }
}

std::shared_ptr<DocumentSource> Document::source() const
{
    return nullptr;
}

QString titleOf(const PropertyList& properties)
{
    // The first entry named exactly "Title" wins; the match is case-sensitive.
    for (const auto& [key, value] : properties) {
        if (key == QLatin1String("Title")) {
            return value;
        }
    }
    return QString();
}

QString Document::title() const
{
    return titleOf(properties());
}

void Document::logWarning(const QString& message) const
{
    qWarning().noquote() << message;
}

} // namespace Model
} // namespace vellum
