#include "pdfcoresearch.h"

#include "pagematches.h"

#include <goo/GooString.h>
#include <poppler/GlobalParams.h>
#include <poppler/PDFDoc.h>
#include <poppler/Stream.h>
#include <poppler/TextOutputDev.h>

#include <QDebug>
#include <QFile>

#include <optional>

namespace vellum {
namespace Model {
namespace PdfCore {

namespace {

// Measured on a 2,415-page manual and a generated 5,000-page file: opening holds up to 3 MiB (the
// cross-reference table), the page tree 1.6 to 2.6 KiB a page; text of the page being searched aside.
constexpr qint64 kBaseCost = 4 * 1024 * 1024;
constexpr qint64 kCostPerPage = 2560;

void reportLibraryError(ErrorCategory, Goffset position, const char* message)
{
    qDebug() << "Poppler:" << position << message;
}

bool checkCanceled(void* isCanceled)
{
    return (*static_cast<const std::function<bool()>*>(isCanceled))();
}

struct TextPageRelease
{
    void operator()(TextPage* page) const { page->decRefCnt(); }
};

class CoreSearchHandle : public SearchHandle
{
public:
    explicit CoreSearchHandle(const PdfSearchSource& source)
        : m_globalParams(std::make_unique<GlobalParamsIniter>(reportLibraryError)),
          m_contents(source.contents)
    {
        std::optional<GooString> password;
        if (!source.password.isNull()) {
            password.emplace(source.password.constData(), int(source.password.size()));
        }
        if (m_contents != nullptr) {
            // The stream only reads the bytes, which the copy keeps until its document is gone.
            m_document = std::make_unique<PDFDoc>(
                new MemStream(m_contents->data, 0, m_contents->size, Object(objNull)), password, password);
        } else {
            m_document = std::make_unique<PDFDoc>(
                std::make_unique<GooString>(QFile::encodeName(source.filePath).constData()), password,
                password);
        }
        if (m_document->isOk()) {
            m_numberOfPages = m_document->getNumPages();
        }
    }

    ~CoreSearchHandle() override
    {
        // The document goes before the parameters it may use and the bytes it reads.
        m_document.reset();
    }

    bool isOpen() const { return m_document->isOk(); }

    int numberOfPages() const override { return m_numberOfPages; }

    QList<QRectF> search(int index, const QString& text, bool matchCase, bool wholeWords,
                         const std::function<bool()>& isCanceled) override
    {
        if (index < 0 || index >= m_numberOfPages) {
            return {};
        }

        // As the Qt interface lays out a page's text for searching: physical layout, unrotated, 72 dpi,
        // cropped to the crop box, annotations included.
        TextOutputDev output(nullptr, true, 0, false, false);
        // The library asks now and then while it lays out the page, so a cancelled search does not wait
        // for the rest of a long page.
        m_document->displayPage(&output, index + 1, 72, 72, 0, false, true, false,
                                isCanceled ? checkCanceled : nullptr,
                                const_cast<std::function<bool()>*>(&isCanceled));
        const std::unique_ptr<TextPage, TextPageRelease> textPage(output.takeText());
        if (!textPage) {
            return {};
        }
        return findMatches(*textPage, text, matchCase, wholeWords, isCanceled);
    }

    void prepare(const std::function<bool()>& isCanceled) override
    {
        readPageTreeInSteps(m_numberOfPages, isCanceled, [this](int page) { m_document->getPage(page); });
    }

    qint64 memoryEstimate() const override { return kBaseCost + kCostPerPage * m_numberOfPages; }

private:
    Q_DISABLE_COPY_MOVE(CoreSearchHandle)

    // Keeps the library's process-wide parameters alive while the copy is in use.
    const std::unique_ptr<GlobalParamsIniter> m_globalParams;
    const std::shared_ptr<const PdfFileContents> m_contents;
    std::unique_ptr<PDFDoc> m_document;
    int m_numberOfPages = 0;
};

} // namespace

std::unique_ptr<SearchHandle> openSearchHandle(const PdfSearchSource& source)
{
    auto handle = std::make_unique<CoreSearchHandle>(source);
    if (!handle->isOpen()) {
        return nullptr;
    }
    return handle;
}

} // namespace PdfCore
} // namespace Model
} // namespace vellum
