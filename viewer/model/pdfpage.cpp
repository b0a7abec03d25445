#include "pdfpage.h"

#include "pdfdrawingorder.h"

#include "libraryerrors.h"
#include "pagetextboxcache.h"
#include "pdfannotation.h"
#include "pdfformfield.h"

#include "nativemessagebox.h"

#include <poppler-form.h>
#include <poppler-qt6.h>

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <mutex>
#include <optional>

namespace vellum {
namespace Model {

namespace {

Poppler::Page::Rotation libraryRotation(Rotation rotation)
{
    switch (rotation) {
    case Rotation90:
        return Poppler::Page::Rotate90;
    case Rotation180:
        return Poppler::Page::Rotate180;
    case Rotation270:
        return Poppler::Page::Rotate270;
    default:
        return Poppler::Page::Rotate0;
    }
}

// A new model link for the kinds the viewer follows, null for the others.
Link* convertLink(const Poppler::Link& link)
{
    std::unique_ptr<Link> result(new Link);
    switch (link.linkType()) {
    case Poppler::Link::Goto: {
        const auto& go = static_cast<const Poppler::LinkGoto&>(link);
        const Poppler::LinkDestination destination = go.destination();
        result->page = std::max(destination.pageNumber(), 1);
        if (go.isExternal()) {
            result->target = go.fileName();
        } else {
            if (destination.isChangeLeft()) {
                result->left = std::clamp(destination.left(), 0.0, 1.0);
            }
            if (destination.isChangeTop()) {
                result->top = std::clamp(destination.top(), 0.0, 1.0);
            }
        }
        break;
    }
    case Poppler::Link::Browse:
        result->target = static_cast<const Poppler::LinkBrowse&>(link).url();
        break;
    case Poppler::Link::Execute:
        result->target = static_cast<const Poppler::LinkExecute&>(link).fileName();
        break;
    default:
        return nullptr;
    }
    result->boundary.addRect(link.linkArea().normalized());
    return result.release();
}

bool isListedFormField(const Poppler::FormField& field)
{
    if (!field.isVisible() || field.isReadOnly()) {
        return false;
    }
    switch (field.type()) {
    case Poppler::FormField::FormText:
        switch (static_cast<const Poppler::FormFieldText&>(field).textType()) {
        case Poppler::FormFieldText::Normal:
        case Poppler::FormFieldText::Multiline:
            return true;
        default:
            return false;
        }
    case Poppler::FormField::FormChoice:
        switch (static_cast<const Poppler::FormFieldChoice&>(field).choiceType()) {
        case Poppler::FormFieldChoice::ComboBox:
        case Poppler::FormFieldChoice::ListBox:
            return true;
        default:
            return false;
        }
    case Poppler::FormField::FormButton:
        switch (static_cast<const Poppler::FormFieldButton&>(field).buttonType()) {
        case Poppler::FormFieldButton::CheckBox:
        case Poppler::FormFieldButton::Radio:
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

} // namespace

PdfPage::PdfPage(QMutex* documentLock, std::unique_ptr<Poppler::Page> page,
                 const PdfDrawingOrder* drawingOrder)
    : m_mutex(documentLock), m_page(std::move(page)), m_size(m_page->pageSizeF()), m_label(m_page->label()),
      m_drawingOrder(drawingOrder), m_index(m_page->index())
{
    Q_ASSERT(m_page);
}

PdfPage::~PdfPage()
{
    PageTextBoxCache::remove(this);
}

QSizeF PdfPage::size() const
{
    return m_size;
}

QImage PdfPage::render(qreal horizontalResolution, qreal verticalResolution, Rotation rotation,
                       QRect boundingRect, const std::function<bool()>& shouldAbort) const
{
    int x = -1;
    int y = -1;
    int width = -1;
    int height = -1;
    if (!boundingRect.isNull()) {
        x = boundingRect.x();
        y = boundingRect.y();
        width = boundingRect.width();
        height = boundingRect.height();
    }

    if (!shouldAbort) {
        const LibraryLock locker(m_mutex);
        return m_page->renderToImage(horizontalResolution, verticalResolution, x, y, width, height,
                                     libraryRotation(rotation));
    }

    const LibraryLock locker(m_mutex, shouldAbort);
    if (locker.aborted()) {
        return QImage();
    }
    // The library asks the callback between drawing operations, with the closure it was given.
    const QVariant closure = QVariant::fromValue(const_cast<void*>(static_cast<const void*>(&shouldAbort)));
    return m_page->renderToImage(
        horizontalResolution, verticalResolution, x, y, width, height, libraryRotation(rotation), nullptr,
        nullptr,
        [](const QVariant& closure) {
            return (*static_cast<const std::function<bool()>*>(closure.value<void*>()))();
        },
        closure);
}

QString PdfPage::label() const
{
    return m_label;
}

QList<Link*> PdfPage::links() const
{
    QList<Link*> links;
    const LibraryLock locker(m_mutex);
    for (const std::unique_ptr<Poppler::Link>& link : m_page->links()) {
        if (Link* converted = convertLink(*link)) {
            links.append(converted);
        }
    }
    return links;
}

QString PdfPage::text(const QRectF& rect) const
{
    QString text;
    {
        const LibraryLock locker(m_mutex);
        text = m_page->text(rect);
    }
    return text.simplified();
}

namespace {

PageTextBoxCache::TextBoxes textBoxesOf(const PdfPage* page, QMutex* mutex, const Poppler::Page& libraryPage)
{
    return PageTextBoxCache::textBoxes(page, [mutex, &libraryPage]() {
        std::vector<std::unique_ptr<Poppler::TextBox>> list;
        {
            const LibraryLock locker(mutex);
            list = libraryPage.textList();
        }
        PageTextBoxCache::TextBoxes boxes;
        boxes.reserve(qsizetype(list.size()));
        for (std::unique_ptr<Poppler::TextBox>& box : list) {
            boxes.append(QSharedPointer<Poppler::TextBox>(box.release()));
        }
        return boxes;
    });
}

// A text box's text holds UTF-16 units, its boxes one for every character: one outside the Basic
// Multilingual Plane takes two units but one box. The units of the character that starts at unit i:
qsizetype unitsOfCharacterAt(const QString& text, qsizetype i)
{
    return text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
}

// Calls visit(text, box) for every character of a text box.
template <typename Visit> void forEachCharacter(const Poppler::TextBox& box, Visit visit)
{
    const QString text = box.text();
    int character = 0;
    for (qsizetype i = 0; i < text.size(); ++character) {
        const qsizetype units = unitsOfCharacterAt(text, i);
        visit(text.mid(i, units), box.charBoundingBox(character));
        i += units;
    }
}

int characterCount(const QString& text)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++count) {
        i += unitsOfCharacterAt(text, i);
    }
    return count;
}

// The way text runs from one box to a later one: along the axis of the step, in its sense. None when
// the step is not plainly along one axis (an accent beside its letter, the same centre).
std::optional<Rotation> progression(const QRectF& from, const QRectF& to)
{
    const QPointF step = to.center() - from.center();
    const qreal along = qMax(qAbs(step.x()), qAbs(step.y()));
    if (along == 0.0 || qMin(qAbs(step.x()), qAbs(step.y())) > 0.5 * along) {
        return std::nullopt;
    }
    if (qAbs(step.x()) >= qAbs(step.y())) {
        return step.x() > 0.0 ? Rotation0 : Rotation180;
    }
    return step.y() > 0.0 ? Rotation90 : Rotation270;
}

// The direction of every box's line. The library knows each word's rotation but does not export it; the
// progression of the character boxes shows it, taken from the first character of a line's first word to
// the last character of its last word (the library links the words of a line). A line whose progression
// says nothing, one lone character for instance, counts as upright.
QHash<const Poppler::TextBox*, Rotation> lineDirections(const PageTextBoxCache::TextBoxes& boxes)
{
    QSet<const Poppler::TextBox*> continuing;
    for (const QSharedPointer<Poppler::TextBox>& box : boxes) {
        if (box->nextWord() != nullptr) {
            continuing.insert(box->nextWord());
        }
    }
    QHash<const Poppler::TextBox*, Rotation> directions;
    directions.reserve(boxes.size());
    for (const QSharedPointer<Poppler::TextBox>& box : boxes) {
        if (continuing.contains(box.data())) {
            continue;
        }
        QList<const Poppler::TextBox*> line;
        for (const Poppler::TextBox* word = box.data(); word != nullptr && !directions.contains(word);
             word = word->nextWord()) {
            line.append(word);
            directions.insert(word, Rotation0);
        }
        const int lastCount = line.isEmpty() ? 0 : characterCount(line.last()->text());
        if (lastCount == 0 || line.first()->text().isEmpty()) {
            continue;
        }
        const Rotation direction =
            progression(line.first()->charBoundingBox(0), line.last()->charBoundingBox(lastCount - 1))
                .value_or(Rotation0);
        for (const Poppler::TextBox* word : std::as_const(line)) {
            directions[word] = direction;
        }
    }
    return directions;
}

// Whether a word without a space after it still stands apart from the word that follows it on its line
// (the next word of its line, or else the next one of the list when that continues the line): the
// library breaks words at gaps of a tenth of the font size, but does not call every such gap a space,
// and may end a line of its own between two words of one printed line.
bool standsApart(const Poppler::TextBox& box, const Poppler::TextBox* following, Rotation direction)
{
    const Poppler::TextBox* next = box.nextWord() != nullptr ? box.nextWord() : following;
    if (next == nullptr || box.hasSpaceAfter()) {
        return false;
    }
    // In the box's own terms: along is the way its text runs, across the height of its line.
    const bool upright = direction == Rotation0 || direction == Rotation180;
    const QRectF a = box.boundingBox();
    const QRectF b = next->boundingBox();
    const qreal across = upright ? a.height() : a.width();
    const qreal overlap = upright ? qMin(a.bottom(), b.bottom()) - qMax(a.top(), b.top())
                                  : qMin(a.right(), b.right()) - qMax(a.left(), b.left());
    if (overlap < 0.5 * qMin(across, upright ? b.height() : b.width())) {
        return false;
    }
    qreal gap = 0.0;
    switch (direction) {
    case Rotation90:
        gap = b.top() - a.bottom();
        break;
    case Rotation180:
        gap = a.left() - b.right();
        break;
    case Rotation270:
        gap = a.top() - b.bottom();
        break;
    default:
        gap = b.left() - a.right();
        break;
    }
    return gap > 0.1 * across;
}

} // namespace

QString PdfPage::cachedText(const QRectF& rect) const
{
    const PageTextBoxCache::TextBoxes boxes = textBoxesOf(this, m_mutex, *m_page);

    QString text;
    for (const QSharedPointer<Poppler::TextBox>& box : boxes) {
        if (!box->boundingBox().intersects(rect)) {
            continue;
        }
        forEachCharacter(*box, [&](const QString& character, const QRectF& characterBox) {
            if (characterBox.intersects(rect)) {
                text.append(character);
            }
        });
        if (box->hasSpaceAfter()) {
            text.append(QLatin1Char(' '));
        }
    }
    return text.simplified();
}

QList<TextCharacter> PdfPage::textCharacters() const
{
    const PageTextBoxCache::TextBoxes boxes = textBoxesOf(this, m_mutex, *m_page);

    const QHash<const Poppler::TextBox*, Rotation> directions = lineDirections(boxes);
    QList<TextCharacter> characters;
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        const QSharedPointer<Poppler::TextBox>& box = boxes.at(i);
        const Rotation direction = directions.value(box.data());
        forEachCharacter(*box, [&](const QString& character, const QRectF& characterBox) {
            characters.append(TextCharacter{character, characterBox, true, direction});
        });
        const Poppler::TextBox* following = i + 1 < boxes.size() ? boxes.at(i + 1).data() : nullptr;
        if (box->hasSpaceAfter() || standsApart(*box, following, direction)) {
            characters.append(TextCharacter{QStringLiteral(" "), QRectF(), false, direction});
        }
    }
    if (m_drawingOrder != nullptr && !characters.isEmpty()) {
        m_drawingOrder->mark(m_index, characters);
    }
    return characters;
}

QList<QRectF> PdfPage::search(const QString& text, bool matchCase, bool wholeWords,
                              const std::function<bool()>& shouldAbort) const
{
    Poppler::Page::SearchFlags flags;
    if (!matchCase) {
        flags |= Poppler::Page::IgnoreCase;
    }
    if (wholeWords) {
        flags |= Poppler::Page::WholeWords;
    }

    // The list form extracts the page text once; asking for one result at a time extracts it again for
    // every match.
    const LibraryLock locker(m_mutex, shouldAbort);
    if (locker.aborted()) {
        return {};
    }
    return m_page->search(text, flags, Poppler::Page::Rotate0);
}

QList<Annotation*> PdfPage::annotations() const
{
    static const QSet<Poppler::Annotation::SubType> kListed = {
        Poppler::Annotation::AText, Poppler::Annotation::AHighlight, Poppler::Annotation::AFileAttachment};

    QList<Annotation*> annotations;
    const LibraryLock locker(m_mutex);
    for (std::unique_ptr<Poppler::Annotation>& annotation : m_page->annotations(kListed)) {
        annotations.append(new PdfAnnotation(m_mutex, std::move(annotation)));
    }
    return annotations;
}

bool PdfPage::canAddAndRemoveAnnotations() const
{
    NativeMessageBox::info(nullptr, QCoreApplication::translate("Model::PdfPage", "Information"),
                           QCoreApplication::translate("Model::PdfPage",
                                                       "Version 0.20.1 or higher of the Poppler library is "
                                                       "required to add or remove annotations."));
    return false;
}

Annotation* PdfPage::addTextAnnotation(const QRectF&, const QColor&)
{
    return nullptr;
}

Annotation* PdfPage::addHighlightAnnotation(const QRectF&, const QColor&)
{
    return nullptr;
}

void PdfPage::removeAnnotation(Annotation*) {}

QList<FormField*> PdfPage::formFields() const
{
    QList<FormField*> fields;
    const LibraryLock locker(m_mutex);
    for (std::unique_ptr<Poppler::FormField>& field : m_page->formFields()) {
        if (isListedFormField(*field)) {
            fields.append(new PdfFormField(m_mutex, std::move(field)));
        }
    }
    return fields;
}

} // namespace Model
} // namespace vellum
