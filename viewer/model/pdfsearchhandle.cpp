#include "pdfsearchhandle.h"

#include "pdfpagematches.h"

#include <goo/GooString.h>
#include <poppler/GlobalParams.h>
#include <poppler/PDFDoc.h>
#include <poppler/Stream.h>
#include <poppler/TextOutputDev.h>

#include <QDebug>
#include <QFile>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace vellum {
namespace Model {

// One version of a file, read whole.
struct PdfFileContents
{
    PdfFileContents() = default;
    ~PdfFileContents() { std::free(data); }
    Q_DISABLE_COPY_MOVE(PdfFileContents)

    QString filePath;
    FileStamp stamp;
    // Freed with std::free.
    char* data = nullptr;
    qint64 size = 0;
};

namespace {

// Measured on a 2,415-page manual and a generated 5,000-page file: opening holds up to 3 MiB (the
// cross-reference table), the page tree 1.6 to 2.6 KiB a page; text of the page being searched aside.
constexpr qint64 kBaseCost = 4 * 1024 * 1024;
constexpr qint64 kCostPerPage = 2560;
// Files up to this size are searched from memory: read from the file, the library asks the system for
// every 256 bytes, an eighth of a search's time. Larger ones are read from the file as they are needed.
constexpr qint64 kMostBytesInMemory = 64 * 1024 * 1024;
constexpr qint64 kLargePage = 2 * 1024 * 1024;

void reportLibraryError(ErrorCategory, Goffset position, const char* message)
{
    qDebug() << "Poppler:" << position << message;
}

bool isUnchanged(const QString& filePath, const FileStamp& stamp)
{
    // Only regular files: a FIFO or device put in the file's place would block the search.
    return stamp.size >= 0 && FileStamp::of(filePath) == stamp;
}

bool checkCanceled(void* isCanceled)
{
    return (*static_cast<const std::function<bool()>*>(isCanceled))();
}

struct TextPageRelease
{
    void operator()(TextPage* page) const { page->decRefCnt(); }
};

// The contents of the file at that version, shared with every copy still open on it (the workers of a
// parallel search, the copy kept for the next search). Null when the file is too large to be held, cannot
// be read, or has changed.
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

PdfSearchHandle::PdfSearchHandle() = default;

PdfSearchHandle::~PdfSearchHandle()
{
    // The document goes before the parameters it may use and the bytes it reads.
    m_document.reset();
}

std::unique_ptr<PdfSearchHandle> PdfSearchHandle::open(const QString& filePath, const QByteArray& password,
                                                       const FileStamp& stamp)
{
    if (filePath.isEmpty() || !isUnchanged(filePath, stamp)) {
        return nullptr;
    }

    std::unique_ptr<PdfSearchHandle> handle(new PdfSearchHandle);
    handle->m_globalParams = std::make_unique<GlobalParamsIniter>(reportLibraryError);

    std::optional<GooString> passwordString;
    if (!password.isNull()) {
        passwordString.emplace(password.constData(), int(password.size()));
    }
    handle->m_contents = readContents(filePath, stamp);
    if (handle->m_contents != nullptr) {
        // The stream only reads the bytes, which the copy keeps until its document is gone.
        handle->m_document = std::make_unique<PDFDoc>(
            new MemStream(handle->m_contents->data, 0, handle->m_contents->size, Object(objNull)),
            passwordString, passwordString);
    } else {
        handle->m_document =
            std::make_unique<PDFDoc>(std::make_unique<GooString>(QFile::encodeName(filePath).constData()),
                                     passwordString, passwordString);
    }
    if (!handle->m_document->isOk()) {
        return nullptr;
    }
    handle->m_numberOfPages = handle->m_document->getNumPages();

    // Replaced while it was being opened: what was read may mix both versions.
    if (!isUnchanged(filePath, stamp)) {
        return nullptr;
    }
    return handle;
}

int PdfSearchHandle::numberOfPages() const
{
    return m_numberOfPages;
}

QList<QRectF> PdfSearchHandle::search(int index, const QString& text, bool matchCase, bool wholeWords,
                                      const std::function<bool()>& isCanceled)
{
    if (index < 0 || index >= m_numberOfPages) {
        return {};
    }

    // As the Qt interface lays out a page's text for searching: physical layout, unrotated, 72 dpi,
    // cropped to the crop box, annotations included.
    TextOutputDev output(nullptr, true, 0, false, false);
    // The library asks now and then while it lays out the page, so a cancelled search does not wait for
    // the rest of a long page.
    m_document->displayPage(&output, index + 1, 72, 72, 0, false, true, false,
                            isCanceled ? checkCanceled : nullptr,
                            const_cast<std::function<bool()>*>(&isCanceled));
    const std::unique_ptr<TextPage, TextPageRelease> textPage(output.takeText());
    if (!textPage) {
        return {};
    }
    return findMatches(*textPage, text, matchCase, wholeWords, isCanceled);
}

void PdfSearchHandle::prepare(const std::function<bool()>& isCanceled)
{
    // The library reads the page tree up to the page asked for, 60 to 90 microseconds a page: in steps,
    // so that a cancel, or a search that wants the copy, waits a few milliseconds at most.
    constexpr int kStep = 64;
    for (int page = qMin(kStep, m_numberOfPages); page > 0; page = qMin(page + kStep, m_numberOfPages)) {
        if (isCanceled && isCanceled()) {
            return;
        }
        m_document->getPage(page);
        if (page == m_numberOfPages) {
            return;
        }
    }
}

qint64 PdfSearchHandle::memoryEstimate() const
{
    return kBaseCost + kCostPerPage * m_numberOfPages;
}

} // namespace Model
} // namespace vellum
