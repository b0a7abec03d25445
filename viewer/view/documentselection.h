#ifndef VELLUM_DOCUMENTSELECTION_H
#define VELLUM_DOCUMENTSELECTION_H

#include "global.h"
#include "view/pageitems.h"

#include <QList>
#include <QPoint>
#include <QString>

class QGraphicsView;

namespace vellum {

class PageItem;

// Text selected across the pages of a document view, from the character where a drag began to the one
// it has reached; the page items show their parts of it. Positions are pages from 1 and indexes into
// their reading order. It follows the left button's drags over the view's viewport. GUI thread only.
class DocumentSelection
{
public:
    // The list is the view's own, read as it is at each call; the view shows its items.
    DocumentSelection(QGraphicsView& view, const PageItems& pageItems) : m_view(view), m_pageItems(pageItems)
    {
    }

    // Whether a drag is under way.
    bool isSelecting() const { return m_selecting; }

    // A plain left press at a viewport position: clears the selection and starts a drag when the press is
    // on a character that no link, annotation, form field or armed rubber band takes. False when the
    // press is not the selection's.
    bool press(QPoint viewportPos, RubberBandMode rubberBandMode);
    // Moves the drag's end to the character nearest a viewport position, scrolling the view while the
    // position is near its top or bottom edge.
    void dragTo(QPoint viewportPos);

    // Starts a drag at a character; the selection holds that character alone.
    void begin(int page, int index);
    // Moves the drag's end to a character and spreads the selection over the pages between.
    void extendTo(int page, int index);
    // Ends the drag; the selection stays.
    void finish() { m_selecting = false; }
    // Clears the selection on every page item.
    void clear();
    // Forgets the ends without touching the page items, which are about to go.
    void forget();

    bool hasSelection() const;
    // The selected text of every page in order, joined by line feeds.
    QString selectedText() const;
    // Puts the selected text on the clipboard; an empty selection leaves it alone.
    void copy() const;

private:
    struct TextPosition
    {
        int page = 0;
        int index = -1;
    };

    // Spreads the selection between its two ends over the pages from the first to the last.
    void update();

    // The first visible page item containing a viewport position; null when none does.
    PageItem* pageItemAt(QPoint viewportPos) const;
    // Page (from 1) and reading-order index of the character at a viewport position; false when the
    // first visible page item there has none.
    bool characterAt(QPoint viewportPos, int& page, int& index, bool nearest) const;

    QGraphicsView& m_view;
    const PageItems& m_pageItems;
    bool m_selecting = false;
    // (0, -1) when unset.
    TextPosition m_start;
    TextPosition m_end;
};

} // namespace vellum

#endif // VELLUM_DOCUMENTSELECTION_H
