#include "pdfcoresearch.h"

#include "pagematches.h"

#include <goo/GooString.h>
#include <poppler/Annot.h>
#include <poppler/Gfx.h>
#include <poppler/GlobalParams.h>
#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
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
// Annotations the copy's document may hold before it is opened afresh, 6 to 8 MiB of them: a copy that
// read every one of a manual's 22,000 links held some 50 MiB more.
constexpr qint64 kMostKeptAnnotations = 4000;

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

// Whether drawing the page's annotations may add to its text. A link without an appearance of its own
// draws no more than its border; any other kind may draw text, or have the library make an appearance
// that does.
bool annotationsMayDrawText(Page& page)
{
    const Object annotations = page.getAnnotsObject();
    if (!annotations.isArray()) {
        return false;
    }
    for (int i = 0; i < annotations.arrayGetLength(); ++i) {
        const Object annotation = annotations.arrayGet(i);
        if (annotation.isDict() &&
            (!annotation.dictLookup("Subtype").isName("Link") || !annotation.dictLookupNF("AP").isNull())) {
            return true;
        }
    }
    return false;
}

class CoreSearchHandle : public SearchHandle
{
public:
    explicit CoreSearchHandle(const PdfSearchSource& source)
        : m_globalParams(std::make_unique<GlobalParamsIniter>(reportLibraryError)), m_source(source),
          m_document(openDocument())
    {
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

        TextOutputDev output(nullptr, true, 0, false, false);
        if (!layOut(index, output, isCanceled)) {
            return {};
        }
        QList<QRectF> results;
        if (const std::unique_ptr<TextPage, TextPageRelease> textPage(output.takeText()); textPage) {
            results = findMatches(*textPage, text, matchCase, wholeWords, isCanceled);
        }
        return results;
    }

    QList<DrawnCharacter> drawnCharacters(int index, const std::function<bool()>& isCanceled) override
    {
        if (index < 0 || index >= m_numberOfPages) {
            return {};
        }
        // Raw order keeps the words as the stream draws them and skips the page's layout into blocks;
        // the characters and their boxes are those of the laid-out page.
        TextOutputDev output(nullptr, false, 0, true, false);
        if (!layOut(index, output, isCanceled)) {
            return {};
        }
        const std::unique_ptr<TextPage, TextPageRelease> textPage(output.takeText());
        if (!textPage || (isCanceled && isCanceled())) {
            return {};
        }
        const std::unique_ptr<TextWordList> words = textPage->makeWordList(false);
        QList<DrawnCharacter> drawn;
        for (int w = 0; words && w < words->getLength(); ++w) {
            const TextWord* const word = words->get(w);
            for (int i = 0; i < word->getLength(); ++i) {
                double xMin = 0;
                double yMin = 0;
                double xMax = 0;
                double yMax = 0;
                word->getCharBBox(i, &xMin, &yMin, &xMax, &yMax);
                const Unicode u = *word->getChar(i);
                // The first unit of the character's UTF-16 text, as the page's text gives it.
                const char16_t unit =
                    u >= 0x10000 && u <= 0x10ffff ? char16_t(0xd800 + ((u - 0x10000) >> 10)) : char16_t(u);
                drawn.append(DrawnCharacter{QRectF(xMin, yMin, xMax - xMin, yMax - yMin), unit});
            }
        }
        return drawn;
    }

    void prepare(const std::function<bool()>& isCanceled) override
    {
        readPageTreeInSteps(m_numberOfPages, isCanceled, [this](int page) { m_document->getPage(page); });
    }

    qint64 memoryEstimate() const override { return kBaseCost + kCostPerPage * m_numberOfPages; }

private:
    Q_DISABLE_COPY_MOVE(CoreSearchHandle)

    // Draws page index (from 0) into output as the Qt interface lays out a page's text: unrotated, 72 dpi,
    // cropped to the crop box, annotations included. False when there is no such page.
    bool layOut(int index, OutputDev& output, const std::function<bool()>& isCanceled)
    {
        Page* const page = m_document->getPage(index + 1);
        if (page == nullptr) {
            return false;
        }
        // The library asks now and then while it lays out the page, so a cancelled search does not wait
        // for the rest of a long page.
        bool (*const abortCheck)(void*) = isCanceled ? checkCanceled : nullptr;
        void* const abortCheckData = const_cast<std::function<bool()>*>(&isCanceled);
        if (annotationsMayDrawText(*page)) {
            m_document->displayPage(&output, index + 1, 72, 72, 0, false, true, false, abortCheck,
                                    abortCheckData);
            keepFewAnnotations(*page);
        } else {
            // The library would read every link into an object it keeps with the page, for nothing but a
            // border: the contents alone lay out the same text. The page's end comes with the drawing's.
            const std::unique_ptr<Gfx> drawing(page->createGfx(&output, 72, 72, 0, false, true, -1, -1, -1,
                                                               -1, false, abortCheck, abortCheckData));
            page->display(drawing.get());
        }
        return true;
    }

    std::unique_ptr<PDFDoc> openDocument() const
    {
        std::optional<GooString> password;
        if (!m_source.password.isNull()) {
            password.emplace(m_source.password.constData(), int(m_source.password.size()));
        }
        if (m_source.contents != nullptr) {
            // The stream only reads the bytes, which the copy keeps until its document is gone.
            return std::make_unique<PDFDoc>(
                new MemStream(m_source.contents->data, 0, m_source.contents->size, Object(objNull)), password,
                password);
        }
        return std::make_unique<PDFDoc>(
            std::make_unique<GooString>(QFile::encodeName(m_source.filePath).constData()), password,
            password);
    }

    // The document keeps every page it has laid out with that page's annotations, a few kilobytes each:
    // tens of megabytes in a long document full of them. Past kMostKeptAnnotations the copy opens its bytes
    // afresh, which lets them go. A copy that reads its file as it goes keeps them: the file opened
    // again may be another version.
    void keepFewAnnotations(Page& page)
    {
        if (m_source.contents == nullptr) {
            return;
        }
        Annots* const annotations = page.getAnnots();
        if (annotations != nullptr) {
            m_keptAnnotations += qint64(annotations->getAnnots().size());
        }
        if (m_keptAnnotations <= kMostKeptAnnotations) {
            return;
        }
        std::unique_ptr<PDFDoc> fresh = openDocument();
        if (fresh->isOk() && fresh->getNumPages() == m_numberOfPages) {
            m_document = std::move(fresh);
            m_keptAnnotations = 0;
        }
    }

    // Keeps the library's process-wide parameters alive while the copy is in use.
    const std::unique_ptr<GlobalParamsIniter> m_globalParams;
    // Holds the file's bytes, if any, as long as a document of the copy reads them.
    const PdfSearchSource m_source;
    std::unique_ptr<PDFDoc> m_document;
    int m_numberOfPages = 0;
    qint64 m_keptAnnotations = 0;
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
