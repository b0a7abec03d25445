#ifndef PREPAREDPDF_H
#define PREPAREDPDF_H

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace vellum {
namespace Model {
class Document;
}
} // namespace vellum

// A document plugin's PDF made ready for a tab: bytes are written to a new owner-only file of the
// cache folder (refused above a bound), then the file is loaded. The work may take long for a large
// or broken result, so it runs on any thread; the tab then only shows the loaded document. A file
// written from bytes belongs to this object until a tab takes it, and is removed with it otherwise.
class PreparedPdf
{
public:
    // 2 GiB: a result above it is refused with a message instead of being written and read.
    static constexpr qint64 kDefaultMaxBytes = qint64(2) << 30;
    // Test hook: replaces the bound, returns the previous one.
    static qint64 setMaxBytes(qint64 bytes);
    static qint64 maxBytes();
    // Test hook: replaces the clock that names the cache files (milliseconds since the epoch); an
    // empty function restores the system's. Returns the previous one.
    using Clock = std::function<qint64()>;
    static Clock setClock(Clock clock);

    static std::unique_ptr<PreparedPdf> fromFile(const QString& path);
    static std::unique_ptr<PreparedPdf> fromBytes(const QByteArray& data);
    // Writes the bytes whole to a file of a new name in the cache folder, readable by the owner only;
    // its path, or empty on failure.
    static QString persist(const QByteArray& data);

    PreparedPdf() = default;
    ~PreparedPdf();
    PreparedPdf(const PreparedPdf&) = delete;
    PreparedPdf& operator=(const PreparedPdf&) = delete;

    QString path() const { return m_path; }
    // Empty when a document was loaded (or the file failed to load: then the tab says so).
    QString error() const { return m_error; }
    bool ownsFile() const { return m_ownsFile; }
    // Whether a document was loaded and not taken yet.
    bool hasDocument() const { return m_document != nullptr; }
    // The loaded document, null when the file cannot be read as PDF; leaves this object without it.
    std::unique_ptr<vellum::Model::Document> takeDocument();
    // Hands the written file over to the caller, who removes it when done.
    void releaseFile() { m_ownsFile = false; }

private:
    QString m_path;
    QString m_error;
    bool m_ownsFile = false;
    std::unique_ptr<vellum::Model::Document> m_document;
};

#endif // PREPAREDPDF_H
