#ifndef VELLUM_SEARCHRESULTS_H
#define VELLUM_SEARCHRESULTS_H

#include "view/pageitems.h"
#include "view/searchmodel.h"

#include <QList>
#include <QPair>
#include <QPersistentModelIndex>
#include <QRectF>
#include <QString>

#include <functional>

namespace vellum {

namespace Model {
class Page;
}

class DocumentController;
class DocumentSearch;
class PageItem;
class SearchableView;
class ThumbnailStrip;

// The results of a document view's searches as the view shows them: filed in the search model under the
// view, marked on the pages and thumbnails while highlight-all is on, and the current result, which the
// view shows highlighted and which finding the next or previous one moves from. GUI thread only.
class SearchResults
{
public:
    // What the results ask of the view that shows them.
    class Host
    {
    public:
        // Pages from 1: the page shown, and the page that stands for page's row.
        virtual int currentPage() const = 0;
        virtual int rowPage(int page) const = 0;
        virtual bool highlightAll() const = 0;
        // A tracked jump to the page, and the rectangle highlighted and brought into view.
        virtual void showResult(int page, const QRectF& rect) = 0;
        virtual void hideResult() = 0;
        // The first results of a search take the keyboard focus to the view.
        virtual void takeFocus() = 0;

    protected:
        ~Host() = default;
    };

    // The lists and objects are the view's own, read as they are at each call.
    SearchResults(SearchableView* view, Host& host, DocumentSearch& search,
                  const DocumentController& controller, const PageItems& pageItems,
                  ThumbnailStrip& thumbnails);

    // The result shown, a match row of the search model; invalid without one.
    const QPersistentModelIndex& current() const { return m_current; }
    // The index in the page list of the current result's page; -1 without one.
    int currentIndex() const;

    // Clears the results and searches from the current page on.
    void start(const QString& text, bool matchCase, bool wholeWords);
    // Before the pages go: stops the search's work on them, and clears the results and their texts.
    void stopForPages();
    // For a view that goes: stops the search without reporting and takes the results out of the model.
    void stop();
    bool hasSearchableText() const;
    bool hasResults() const;
    void clear();

    // The result after or before the current one, or from the current page on when the view has moved
    // to another row of pages since the current one was shown.
    void find(SearchModel::FindDirection direction);
    // Shows a match row of the model; nothing for one outside the document or without an area.
    void show(const QModelIndex& index);
    // Files the matches of the page at index (from 0); the first matches of a search are shown.
    void add(int index, const QList<QRectF>& results);
    void updateProgress();

    // The texts of a match: the matched text and the text of its line around it; see SearchableView.
    std::function<QPair<QString, QString>()> contextJob(int page, const QRectF& rect) const;

private:
    // Any thread.
    static QPair<QString, QString> context(const Model::Page* page, const QRectF& rect);

    // Drops the current result when the view has moved to another row of pages since it was shown.
    void check();
    // Shows the current result, or hides the highlight without one.
    void apply();

    SearchableView* m_view;
    Host& m_host;
    DocumentSearch& m_search;
    const DocumentController& m_controller;
    const PageItems& m_pageItems;
    ThumbnailStrip& m_thumbnails;
    SearchModel* m_model;

    QPersistentModelIndex m_current;
};

} // namespace vellum

#endif // VELLUM_SEARCHRESULTS_H
