/*
 * Turns presses and drags in the view's viewport into a text selection across page items. press()
 * finds the character under the pointer, clears any old selection and begins a new one only on a
 * hit that no interactive element or rubber band claims. dragTo() scrolls near the viewport's
 * edges and moves the end. The ends are a page number (from 1) and a character index; update()
 * spreads them over the items, which hold the selection that hasSelection(), selectedText() and
 * copy() read back.
 */
#include "documentselection.h"

#include "items/pageitem.h"

#include <QClipboard>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QScrollBar>
#include <QStringList>

namespace vellum {

namespace {

// While a selection is dragged within this many pixels of the viewport's top or bottom edge, every move
// scrolls by the step.
constexpr int kAutoScrollMargin = 32;
constexpr int kAutoScrollStep = 24;

} // namespace

bool DocumentSelection::press(QPoint viewportPos, RubberBandMode rubberBandMode)
{
    int page = 0;
    int index = -1;
    // A press must land on a character, while a drag takes the nearest one so the end follows the
    // pointer between characters.
    bool hit = characterAt(viewportPos, page, index, false);

    // Runs even when the press misses, so any click drops the old selection.
    clear();

    // Links, annotations, form fields and their editors take a plain click even over text, and so does an
    // armed rubber band.
    if (hit && rubberBandMode != ByModifiersMode) {
        hit = false;
    }
    if (hit) {
        // Page numbers count from 1, the item list from 0.
        const PageItem* pageItem = m_pageItems.at(page - 1);
        if (pageItem->hasInteractiveElementAt(pageItem->mapFromScene(m_view.mapToScene(viewportPos)))) {
            hit = false;
        }
    }

    if (hit) {
        begin(page, index);
    }
    return hit;
}

void DocumentSelection::dragTo(QPoint viewportPos)
{
    QScrollBar* verticalBar = m_view.verticalScrollBar();
    if (viewportPos.y() < kAutoScrollMargin) {
        // With a 600-pixel-high viewport, a drag above y 32 scrolls up and one below y 568 scrolls
        // down, 24 units each move.
        verticalBar->setValue(verticalBar->value() - kAutoScrollStep);
    } else if (viewportPos.y() > m_view.viewport()->height() - kAutoScrollMargin) {
        verticalBar->setValue(verticalBar->value() + kAutoScrollStep);
    }

    int page = 0;
    int index = -1;
    if (characterAt(viewportPos, page, index, true)) {
        extendTo(page, index);
    }
}

void DocumentSelection::begin(int page, int index)
{
    m_selecting = true;
    m_start = TextPosition{page, index};
    m_end = m_start;
    update();
}

void DocumentSelection::extendTo(int page, int index)
{
    m_end = TextPosition{page, index};
    update();
}

void DocumentSelection::clear()
{
    forget();

    for (PageItem* pageItem : m_pageItems) {
        pageItem->clearTextSelection();
    }
}

void DocumentSelection::forget()
{
    m_selecting = false;
    m_start = TextPosition();
    m_end = TextPosition();
}

void DocumentSelection::update()
{
    // An end still unset (page 0 or index -1, as forget() leaves it) leaves the items as they are.
    if (m_start.page <= 0 || m_start.index < 0 || m_end.page <= 0 || m_end.index < 0) {
        return;
    }

    const int first = qMin(m_start.page, m_end.page);
    const int last = qMax(m_start.page, m_end.page);
    // Start (3, 10) and end (5, 4) select page 3 from 10 to its last character, all of page 4 and
    // page 5 up to 4; swapped ends pick the same ranges.
    const bool forward = m_start.page < m_end.page;

    // Forward, the start's page is selected from the start on and the end's page up to the end;
    // backward, the other way round.
    const TextPosition& upper = forward ? m_start : m_end;
    const TextPosition& lower = forward ? m_end : m_start;

    for (int index = 0; index < m_pageItems.size(); ++index) {
        PageItem* pageItem = m_pageItems.at(index);
        const int page = index + 1;

        if (page < first || page > last) {
            pageItem->clearTextSelection();
            continue;
        }

        const int count = pageItem->textCharacterCount();
        // Pages without characters get no selection, even between the ends.
        if (count == 0) {
            pageItem->clearTextSelection();
        } else if (first == last) {
            // On one page the indexes are ordered, whichever way the drag went.
            pageItem->setTextSelection(qMin(m_start.index, m_end.index), qMax(m_start.index, m_end.index));
        } else if (page == upper.page) {
            pageItem->setTextSelection(upper.index, count - 1);
        } else if (page == lower.page) {
            pageItem->setTextSelection(0, lower.index);
        } else {
            pageItem->setTextSelection(0, count - 1);
        }
    }
}

bool DocumentSelection::hasSelection() const
{
    for (const PageItem* pageItem : m_pageItems) {
        if (pageItem->hasTextSelection()) {
            return true;
        }
    }
    return false;
}

QString DocumentSelection::selectedText() const
{
    // Pages with nothing selected are skipped, so no blank lines come between the pieces, one per
    // page.
    QStringList pieces;
    for (const PageItem* pageItem : m_pageItems) {
        const QString text = pageItem->selectedText();
        if (!text.isEmpty()) {
            pieces.append(text);
        }
    }
    return pieces.join(QLatin1Char('\n'));
}

void DocumentSelection::copy() const
{
    const QString text = selectedText();
    // An empty selection leaves the clipboard untouched.
    if (!text.isEmpty()) {
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    }
}

PageItem* DocumentSelection::pageItemAt(QPoint viewportPos) const
{
    const QPointF scenePos = m_view.mapToScene(viewportPos);

    for (PageItem* pageItem : m_pageItems) {
        // Hidden items are skipped and the first item holding the point wins.
        if (pageItem->isVisible() && pageItem->contains(pageItem->mapFromScene(scenePos))) {
            return pageItem;
        }
    }
    return nullptr;
}

bool DocumentSelection::characterAt(QPoint viewportPos, int& page, int& index, bool nearest) const
{
    const PageItem* pageItem = pageItemAt(viewportPos);
    if (pageItem == nullptr) {
        return false;
    }

    index = pageItem->textCharacterIndexAt(pageItem->mapFromScene(m_view.mapToScene(viewportPos)), nearest);
    // A negative index means no character there, or none near enough.
    if (index < 0) {
        return false;
    }

    // The page comes from the item's own index rather than its place in the list.
    page = pageItem->index() + 1;
    return true;
}

} // namespace vellum
