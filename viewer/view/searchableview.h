#ifndef VELLUM_SEARCHABLEVIEW_H
#define VELLUM_SEARCHABLEVIEW_H

#include <QPair>
#include <QRectF>
#include <QString>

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

    // The matched text and the text of its line around it, for a match given by its page (from 1) and
    // its rectangle in page points. Runs on threads of the background pool while the GUI thread goes on;
    // the view keeps its pages until the model has finished every such call for it.
    virtual QPair<QString, QString> searchContext(int page, const QRectF& rect) const = 0;

protected:
    ~SearchableView() = default;
};

} // namespace vellum

#endif // VELLUM_SEARCHABLEVIEW_H
