#ifndef VELLUM_SEARCHMODEL_H
#define VELLUM_SEARCHMODEL_H

#include "courier.h"
#include "view/searchableview.h"

#include <QAbstractItemModel>
#include <QByteArray>
#include <QCache>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPersistentModelIndex>
#include <QRectF>

namespace vellum {

struct SearchMatch
{
    int page = 0; // from 1
    QRectF rect;  // page points
};

// The search results of every view of the process as a two-level tree: a row per view that has
// results, ordered by the views' addresses, and under it a row per match in page order. The texts of
// a match are read from the document only when asked for, on the background pool, and cached.
// Everything runs on the GUI thread except the text jobs.
class SearchModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum
    {
        ResultCountRole = Qt::UserRole + 1,
        SearchProgressRole,
        PageRole,
        RectRole,
        SearchTextRole,
        MatchCaseRole,
        WholeWordsRole,
        MatchedTextRole,
        SurroundingTextRole
    };

    enum FindDirection
    {
        FindNext = 0,
        FindPrevious = 1
    };

    // Created on first use with the application object as parent.
    static SearchModel* instance();
    ~SearchModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The view of a view row or of a match row; null outside the list.
    SearchableView* viewForIndex(const QModelIndex& index) const;
    QModelIndex findView(SearchableView* view) const;
    QModelIndex findOrInsertView(SearchableView* view);

    // Files the matches of one page (from 1) before any match of the same or a later page.
    void insertResults(SearchableView* view, int page, const QList<QRectF>& results);
    // Removes the view's row, its cached texts and its text jobs. Without waiting: a job already under way
    // (it may wait for a page's text behind a long render) holds what it reads, and its result is dropped.
    void clearResults(SearchableView* view);
    void updateProgress(SearchableView* view);

    // The next or previous match, wrapping around; from the current page when there is no current result.
    QPersistentModelIndex findResult(SearchableView* view, const QPersistentModelIndex& currentResult,
                                     int currentPage, FindDirection direction) const;
    bool hasResults(SearchableView* view) const;
    bool hasResultsOnPage(SearchableView* view, int page) const;
    int numberOfResultsOnPage(SearchableView* view, int page) const;
    QList<QRectF> resultsOnPage(SearchableView* view, int page) const;

    // Empty while the text is not cached yet; a dataChanged over the view's matches follows its arrival.
    QString fetchMatchedText(SearchableView* view, const SearchMatch& match) const;
    QString fetchSurroundingText(SearchableView* view, const SearchMatch& match) const;

private:
    Q_DISABLE_COPY_MOVE(SearchModel)
    explicit SearchModel(QObject* parent);

    using TextCacheKey = QPair<SearchableView*, QByteArray>;
    using TextCacheObject = QPair<QString, QString>; // matched, surrounding

    // Holds its texts by value, so a job whose result never reaches the cache leaves nothing behind.
    struct TextJob
    {
        TextCacheKey key;
        TextCacheObject object;
    };

    static TextCacheKey textCacheKey(SearchableView* view, const SearchMatch& match);
    // The cached texts, or null after starting a job for them when the limit allows.
    const TextCacheObject* fetchText(SearchableView* view, const SearchMatch& match) const;
    void onTextJobFinished(const TextJob& job);

    // One view's matches, a list per page: filing a page's matches above hundreds of thousands of others
    // costs what the number of pages costs, not a move of every match after them. Rows count across the
    // pages in page order.
    class Matches
    {
    public:
        int size() const { return m_count; }
        bool isEmpty() const { return m_count == 0; }
        SearchMatch at(int row) const;
        // The first row of a page not before page, and the first row after page.
        int lowerBound(int page) const;
        int upperBound(int page) const;
        QList<QRectF> onPage(int page) const;
        // Files the rectangles before any match of the same or a later page; the first row they take.
        int insert(int page, const QList<QRectF>& rects);

    private:
        QList<int> m_pages;           // ascending
        QList<int> m_starts;          // the first row of each page
        QList<QList<QRectF>> m_rects; // of each page, in the order filed
        int m_count = 0;
    };

    QList<SearchableView*>::const_iterator findViewPosition(SearchableView* view) const;
    const Matches* matchesOf(SearchableView* view) const;

    static SearchModel* s_instance;

    QList<SearchableView*> m_views; // ascending addresses
    QHash<SearchableView*, Matches> m_results;

    // Lookups reorder the cache and reads start jobs, both from const data().
    mutable QCache<TextCacheKey, TextCacheObject> m_textCache;
    // Pending text jobs; each has a number of its own, so that the result of one taken out is dropped
    // even when another job for the same texts has started since.
    struct PendingTextJob
    {
        PoolWork<TextJob> work;
        quint64 number = 0;
    };
    mutable QHash<TextCacheKey, PendingTextJob> m_textJobs;
    mutable quint64 m_lastTextJob = 0;
    // Declared after the jobs: goes first, with the results still queued.
    mutable Courier m_courier;

    // Takes the view's text jobs out and cancels them; those already running go on, their results stale.
    void dropTextJobs(SearchableView* view);
    void removeView(SearchableView* view);
};

} // namespace vellum

#endif // VELLUM_SEARCHMODEL_H
