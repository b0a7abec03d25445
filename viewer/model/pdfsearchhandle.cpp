#include "pdfsearchhandle.h"

#include <QFile>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace vellum {
namespace Model {

namespace {

// Files up to this size are searched from memory: read from the file, the library asks the system for
// every 256 bytes, an eighth of a search's time. Larger ones are read from the file as they are needed.
constexpr qint64 kMostBytesInMemory = 64 * 1024 * 1024;
constexpr qint64 kLargePage = 2 * 1024 * 1024;

bool isUnchanged(const QString& filePath, const FileStamp& stamp)
{
    // Only regular files: a FIFO or device put in the file's place would block the search.
    return stamp.size >= 0 && FileStamp::of(filePath) == stamp;
}

// The contents of the file at that version, shared with every copy still open on it. Null when the file
// is too large to be held, cannot be read, or has changed.
std::shared_ptr<const PdfFileContents> readContents(const QString& filePath, const FileStamp& stamp)
{
    if (stamp.size < 0 || stamp.size > kMostBytesInMemory) {
        return nullptr;
    }
    static std::mutex s_mutex;
    static std::weak_ptr<const PdfFileContents> s_last;
    {
        const std::lock_guard<std::mutex> lock(s_mutex);
        std::shared_ptr<const PdfFileContents> last = s_last.lock();
        if (last != nullptr && last->filePath == filePath && last->stamp == stamp) {
            return last;
        }
    }

    // Read without the lock: another file's copies need not wait for it.
    auto contents = std::make_shared<PdfFileContents>();
    contents->filePath = filePath;
    contents->stamp = stamp;
    // Megabytes of fresh memory take a fault for every page written, which cost more than the reading
    // (40 ms for the manual on a virtual machine, the first search's first result waiting for it): in
    // pages as large as the system gives.
    const size_t allocated = size_t((stamp.size + kLargePage) / kLargePage * kLargePage);
    contents->data = static_cast<char*>(std::aligned_alloc(size_t(kLargePage), allocated));
    if (contents->data == nullptr) {
        return nullptr;
    }
#if defined(MADV_HUGEPAGE)
    ::madvise(contents->data, allocated, MADV_HUGEPAGE);
#endif
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return nullptr;
    }
    // One byte more than the stamp's size tells a file that has grown since.
    contents->size = file.read(contents->data, qMin<qint64>(stamp.size + 1, qint64(allocated)));
    if (contents->size != stamp.size || !isUnchanged(filePath, stamp)) {
        return nullptr;
    }

    const std::lock_guard<std::mutex> lock(s_mutex);
    s_last = contents;
    return contents;
}

} // namespace

FileStamp FileStamp::of(const QString& filePath)
{
    const std::filesystem::path path(QFile::encodeName(filePath).toStdString());
    std::error_code error;
    FileStamp stamp;
    if (!std::filesystem::is_regular_file(path, error)) {
        return stamp;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        return stamp;
    }
    const std::filesystem::file_time_type modified = std::filesystem::last_write_time(path, error);
    if (error) {
        return stamp;
    }
    stamp.size = qint64(size);
    stamp.modified = qint64(modified.time_since_epoch().count());
    return stamp;
}

PdfFileContents::~PdfFileContents()
{
    std::free(data);
}

std::unique_ptr<SearchHandle> openPdfSearchHandle(const QString& filePath, const QByteArray& password,
                                                  const FileStamp& stamp)
{
    if (filePath.isEmpty() || !isUnchanged(filePath, stamp)) {
        return nullptr;
    }
    PdfSearchSource source;
    source.filePath = filePath;
    source.password = password;
    source.contents = readContents(filePath, stamp);
    std::unique_ptr<SearchHandle> handle = openThroughSearchPath(source);

    // Replaced while it was being opened: what was read may mix both versions.
    if (handle == nullptr || !isUnchanged(filePath, stamp)) {
        return nullptr;
    }
    return handle;
}

} // namespace Model
} // namespace vellum
