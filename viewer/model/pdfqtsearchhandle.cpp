#include "pdfqtsearchhandle.h"

#include <poppler-qt6.h>

#include <QBuffer>

namespace vellum {
namespace Model {

namespace {

// As the core's copies, and the interface's own objects around the document besides.
constexpr qint64 kBaseCost = 5 * 1024 * 1024;
constexpr qint64 kCostPerPage = 2560;

class QtSearchHandle : public SearchHandle
{
public:
    explicit QtSearchHandle(const PdfSearchSource& source) : m_contents(source.contents)
    {
        if (m_contents != nullptr) {
            // Read through a device, not as data: the interface copies data it is given, once per copy.
            m_buffer.setData(QByteArray::fromRawData(m_contents->data, qsizetype(m_contents->size)));
            if (m_buffer.open(QIODevice::ReadOnly)) {
                m_document = Poppler::Document::load(&m_buffer, source.password, source.password);
            }
        } else {
            m_document = Poppler::Document::load(source.filePath, source.password, source.password);
        }
        if (m_document != nullptr && !m_document->isLocked()) {
            m_numberOfPages = m_document->numPages();
        }
    }

    ~QtSearchHandle() override
    {
        // The document goes before the device and the bytes it reads.
        m_document.reset();
    }

    bool isOpen() const { return m_document != nullptr && !m_document->isLocked(); }

    int numberOfPages() const override { return m_numberOfPages; }

    QList<QRectF> search(int index, const QString& text, bool matchCase, bool wholeWords,
                         const std::function<bool()>& isCanceled) override
    {
        if (index < 0 || index >= m_numberOfPages || (isCanceled && isCanceled())) {
            return {};
        }
        const std::unique_ptr<Poppler::Page> page = m_document->page(index);
        if (page == nullptr) {
            return {};
        }
        Poppler::Page::SearchFlags flags;
        if (!matchCase) {
            flags |= Poppler::Page::IgnoreCase;
        }
        if (wholeWords) {
            flags |= Poppler::Page::WholeWords;
        }
        QList<QRectF> matches = page->search(text, flags, Poppler::Page::Rotate0);
        // The interface cannot be stopped inside a page: a cancel heard after it may have come during it.
        if (isCanceled && isCanceled()) {
            return {};
        }
        return matches;
    }

    void prepare(const std::function<bool()>& isCanceled) override
    {
        // Making a page reads the page tree up to it.
        readPageTreeInSteps(m_numberOfPages, isCanceled, [this](int page) { m_document->page(page - 1); });
    }

    qint64 memoryEstimate() const override { return kBaseCost + kCostPerPage * m_numberOfPages; }

private:
    Q_DISABLE_COPY_MOVE(QtSearchHandle)

    const std::shared_ptr<const PdfFileContents> m_contents;
    QBuffer m_buffer;
    std::unique_ptr<Poppler::Document> m_document;
    int m_numberOfPages = 0;
};

} // namespace

std::unique_ptr<SearchHandle> openQtSearchHandle(const PdfSearchSource& source)
{
    auto handle = std::make_unique<QtSearchHandle>(source);
    if (!handle->isOpen()) {
        return nullptr;
    }
    return handle;
}

} // namespace Model
} // namespace vellum
