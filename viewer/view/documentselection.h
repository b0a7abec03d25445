#ifndef VELLUM_DOCUMENTSELECTION_H
#define VELLUM_DOCUMENTSELECTION_H

#include <QList>
#include <QString>

namespace vellum {

class PageItem;

// Text selected across the pages of a document view, from the character where a drag began to the one
// it has reached; the page items show their parts of it. Positions are pages from 1 and indexes into
// their reading order. GUI thread only.
class DocumentSelection
{
public:
    // The list is the view's own, read as it is at each call.
    explicit DocumentSelection(const QList<PageItem*>& pageItems) : m_pageItems(pageItems) {}

    // Whether a drag is under way.
    bool isSelecting() const { return m_selecting; }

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

private:
    struct TextPosition
    {
        int page = 0;
        int index = -1;
    };

    // Spreads the selection between its two ends over the pages from the first to the last.
    void update();

    const QList<PageItem*>& m_pageItems;
    bool m_selecting = false;
    // (0, -1) when unset.
    TextPosition m_start;
    TextPosition m_end;
};

} // namespace vellum

#endif // VELLUM_DOCUMENTSELECTION_H
