#ifndef VELLUM_SEARCHABLEVIEW_H
#define VELLUM_SEARCHABLEVIEW_H

#include <QPair>
#include <QRectF>
#include <QString>

#include <functional>

namespace vellum {

// What the search model reads from a view whose results it holds; the document view implements it.
// The model keys its rows by these pointers and never owns or deletes a view.
class SearchableView
{
public:
    // Shown in the view's row of the results.
    virtual QString title() const = 0;

    // 0 to 100; 0 when no search runs.
    virtual int searchProgress() const = 0;

    // Arguments of the last search started.
    virtual QString searchText() const = 0;
    virtual bool searchMatchCase() const = 0;
    virtual bool searchWholeWords() const = 0;

    // What reads the matched text and the text of its line around it, for a match given by its page (from
    // 1) and its rectangle in page points. Asked for on the GUI thread; the work runs on the background pool
    // while the GUI thread goes on, and holds what it reads itself, so that the view may go meanwhile.
    virtual std::function<QPair<QString, QString>()> searchContextJob(int page, const QRectF& rect) const = 0;

protected:
    ~SearchableView() = default;
};

} // namespace vellum

#endif // VELLUM_SEARCHABLEVIEW_H
