/*
 * Holds the search results of the searchable views as a tree of two levels: the top rows are views
 * sorted by pointer, and their children are the matches in page order. Matches keeps each page's
 * rectangles and the row of its first match, so that a row finds its match by binary search. The
 * matched text and its line are read by pool jobs that data() starts; their results go into a
 * cache limited by cost and keyed by view and match, and dataChanged then makes readers ask again.
 */
#include "searchmodel.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>

#include <algorithm>
#include <functional>

namespace vellum {

namespace {

// The cost is counted in characters of both strings of an entry.
constexpr int kMaximumTextCacheCost = 4194304; // characters
// Past this many pending reads, data() answers with an empty string and starts no job, so a later
// read asks again.
constexpr int kMaximumTextJobs = 20;

} // namespace

// Row must lie in 0 to size - 1. With starts {0, 3, 5} and row 4, upper_bound finds the 5, one
// back is 3 at index 1, and the match is rectangle 1 of that page.
SearchMatch SearchModel::Matches::at(int row) const
{
    // The last page starting at or before the row.
    const auto start = std::upper_bound(m_starts.cbegin(), m_starts.cend(), row) - 1;
    const qsizetype index = start - m_starts.cbegin();
    return SearchMatch{m_pages.at(index), m_rects.at(index).at(row - *start)};
}

// The row of the first match on page or on a later page, or m_count when there is none.
int SearchModel::Matches::lowerBound(int page) const
{
    const qsizetype index = std::lower_bound(m_pages.cbegin(), m_pages.cend(), page) - m_pages.cbegin();
    return index < m_starts.size() ? m_starts.at(index) : m_count;
}

// The row just after the last match on page or on an earlier page; minus lowerBound it gives the
// matches on the page.
int SearchModel::Matches::upperBound(int page) const
{
    const qsizetype index = std::upper_bound(m_pages.cbegin(), m_pages.cend(), page) - m_pages.cbegin();
    return index < m_starts.size() ? m_starts.at(index) : m_count;
}

QList<QRectF> SearchModel::Matches::onPage(int page) const
{
    const auto it = std::lower_bound(m_pages.cbegin(), m_pages.cend(), page);
    return it != m_pages.cend() && *it == page ? m_rects.at(it - m_pages.cbegin()) : QList<QRectF>();
}

// New rectangles go before the page's old ones, so first is the row where the new rows begin, the
// same row lowerBound gave before. With pages {2, 5}, starts {0, 3} and count 4, inserting two
// rectangles on page 3 puts page 3 at index 1 starting at row 3, moves page 5 to row 5, and makes
// the count 6.
int SearchModel::Matches::insert(int page, const QList<QRectF>& rects)
{
    const qsizetype index = std::lower_bound(m_pages.cbegin(), m_pages.cend(), page) - m_pages.cbegin();
    const int first = index < m_starts.size() ? m_starts.at(index) : m_count;
    if (index < m_pages.size() && m_pages.at(index) == page) {
        m_rects[index] = rects + m_rects.at(index);
    } else {
        m_pages.insert(index, page);
        m_starts.insert(index, first);
        m_rects.insert(index, rects);
    }
    for (qsizetype later = index + 1; later < m_starts.size(); ++later) {
        m_starts[later] += int(rects.size());
    }
    m_count += int(rects.size());
    return first;
}

// Made on first use as a child of the application; the destructor clears it.
SearchModel* SearchModel::s_instance = nullptr;

SearchModel* SearchModel::instance()
{
    if (s_instance == nullptr) {
        s_instance = new SearchModel(QCoreApplication::instance());
    }
    return s_instance;
}

SearchModel::SearchModel(QObject* parent) : QAbstractItemModel(parent), m_textCache(kMaximumTextCacheCost) {}

SearchModel::~SearchModel()
{
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

// View rows carry a null internal pointer and match rows carry their view, which is how parent()
// and data() tell the two levels apart.
QModelIndex SearchModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent)) {
        return QModelIndex();
    }
    if (parent.isValid()) {
        return createIndex(row, column, m_views.value(parent.row(), nullptr));
    }
    return createIndex(row, column, nullptr);
}

// A view no longer listed gives the root index.
QModelIndex SearchModel::parent(const QModelIndex& child) const
{
    auto* view = static_cast<SearchableView*>(child.internalPointer());
    if (!child.isValid() || view == nullptr) {
        return QModelIndex();
    }
    const auto position = findViewPosition(view);
    if (position == m_views.cend() || *position != view) {
        return QModelIndex();
    }
    return createIndex(int(position - m_views.cbegin()), 0, nullptr);
}

int SearchModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid()) {
        return int(m_views.size());
    }
    // Only column 0 of a view row has children, as item views expect of a tree.
    if (parent.internalPointer() != nullptr || parent.column() != 0) {
        return 0;
    }
    const Matches* matches = matchesOf(m_views.value(parent.row(), nullptr));
    return matches != nullptr ? int(matches->size()) : 0;
}

int SearchModel::columnCount(const QModelIndex&) const
{
    return 2;
}

QVariant SearchModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) {
        return QVariant();
    }

    // A null pointer marks a view row; any other marks a match of that view.
    auto* view = static_cast<SearchableView*>(index.internalPointer());
    if (view == nullptr) {
        view = m_views.value(index.row(), nullptr);
        const Matches* matches = matchesOf(view);
        if (matches == nullptr) {
            return QVariant();
        }
        switch (role) {
        case Qt::DisplayRole:
            if (index.column() == 0) {
                return view->title();
            }
            // Column 1 of a view row shows the number of its matches.
            return qlonglong(matches->size());
        case Qt::ToolTipRole:
            return tr("<b>%1</b> occurrences").arg(matches->size());
        case ResultCountRole:
            return qlonglong(matches->size());
        case SearchProgressRole:
            return view->searchProgress();
        default:
            return QVariant();
        }
    }

    const Matches* matches = matchesOf(view);
    // A match row past the view's matches, as after its results changed, gives an empty QVariant.
    if (matches == nullptr || index.row() >= matches->size()) {
        return QVariant();
    }
    const SearchMatch match = matches->at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == 1) {
            return match.page;
        }
        return QVariant();
    case Qt::ToolTipRole:
        return tr("<b>%1</b> occurrences on page <b>%2</b>")
            .arg(numberOfResultsOnPage(view, match.page))
            .arg(match.page);
    case PageRole:
        return match.page;
    case RectRole:
        return match.rect;
    case SearchTextRole:
        return view->searchText();
    case MatchCaseRole:
        return view->searchMatchCase();
    case WholeWordsRole:
        return view->searchWholeWords();
    // Empty while the text is being read; dataChanged follows once it is in the cache.
    case MatchedTextRole:
        return fetchMatchedText(view, match);
    case SurroundingTextRole:
        return fetchSurroundingText(view, match);
    default:
        return QVariant();
    }
}

// Works on both levels: a match row carries its view, a view row is looked up by its row.
SearchableView* SearchModel::viewForIndex(const QModelIndex& index) const
{
    if (auto* view = static_cast<SearchableView*>(index.internalPointer())) {
        return view;
    }
    return m_views.value(index.row(), nullptr);
}

QModelIndex SearchModel::findView(SearchableView* view) const
{
    const auto position = findViewPosition(view);
    if (position == m_views.cend() || *position != view) {
        return QModelIndex();
    }
    return createIndex(int(position - m_views.cbegin()), 0, nullptr);
}

// The insertion row from lower_bound keeps m_views sorted; a new view starts with no matches.
QModelIndex SearchModel::findOrInsertView(SearchableView* view)
{
    const auto position = findViewPosition(view);
    const int row = int(position - m_views.cbegin());
    if (position == m_views.cend() || *position != view) {
        beginInsertRows(QModelIndex(), row, row);
        m_views.insert(row, view);
        m_results.insert(view, Matches());
        endInsertRows();
    }
    return createIndex(row, 0, nullptr);
}

void SearchModel::insertResults(SearchableView* view, int page, const QList<QRectF>& results)
{
    // Empty results add nothing, not even the view's row.
    if (results.isEmpty()) {
        return;
    }

    const QModelIndex parent = findOrInsertView(view);
    Matches& matches = m_results[view];
    // Taken before the insert, this is the row Matches::insert returns, as beginInsertRows needs.
    const int position = matches.lowerBound(page);

    beginInsertRows(parent, position, position + int(results.size()) - 1);
    matches.insert(page, results);
    endInsertRows();
}

void SearchModel::dropTextJobs(SearchableView* view)
{
    // Removing a view's pending reads makes their isCurrent test false, so a late result is not
    // taken as current.
    for (auto it = m_textJobs.begin(); it != m_textJobs.end();) {
        if (it.key().first != view) {
            ++it;
            continue;
        }
        // A job that already runs cannot be stopped; it holds the pages it reads until it returns. Taken
        // out, its result is stale.
        it->work.cancel();
        it = m_textJobs.erase(it);
    }
}

void SearchModel::removeView(SearchableView* view)
{
    // The keys are copied first, since entries are removed while they are gone through.
    const QList<TextCacheKey> keys = m_textCache.keys();
    for (const TextCacheKey& key : keys) {
        if (key.first == view) {
            m_textCache.remove(key);
        }
    }

    const QModelIndex row = findView(view);
    if (row.isValid()) {
        beginRemoveRows(QModelIndex(), row.row(), row.row());
        m_views.removeAt(row.row());
        m_results.remove(view);
        endRemoveRows();
    }
}

void SearchModel::clearResults(SearchableView* view)
{
    // The reads are dropped before the row, so none left pending for the view is taken as current
    // afterwards.
    dropTextJobs(view);
    removeView(view);
}

void SearchModel::updateProgress(SearchableView* view)
{
    const QModelIndex row = findView(view);
    if (row.isValid()) {
        // Makes item views read the view row's progress and count again.
        emit dataChanged(row, row);
    }
}

QPersistentModelIndex SearchModel::findResult(SearchableView* view,
                                              const QPersistentModelIndex& currentResult, int currentPage,
                                              FindDirection direction) const
{
    const Matches* matches = matchesOf(view);
    if (matches == nullptr || matches->isEmpty()) {
        return QPersistentModelIndex();
    }
    // The arithmetic below is done in qint64, and the modulo wraps around both ends.
    const qint64 count = matches->size();

    qint64 row;
    if (currentResult.isValid()) {
        // With 5 matches and the current row 0, FindPrevious gives 0 + 5 - 1 = 4, the last row.
        row = direction == FindNext ? currentResult.row() + 1 : currentResult.row() + count - 1;
    } else {
        // With no current result, FindNext takes the first match on currentPage or later, and the
        // other direction the last on currentPage or earlier; adding count keeps a -1 from going
        // negative, so it wraps to the last row.
        row = direction == FindNext ? matches->lowerBound(currentPage)
                                    : matches->upperBound(currentPage) - 1 + count;
    }
    // The index carries the view, so it points at the match level.
    return QPersistentModelIndex(createIndex(int(row % count), 0, view));
}

bool SearchModel::hasResults(SearchableView* view) const
{
    const Matches* matches = matchesOf(view);
    return matches != nullptr && !matches->isEmpty();
}

bool SearchModel::hasResultsOnPage(SearchableView* view, int page) const
{
    return numberOfResultsOnPage(view, page) > 0;
}

int SearchModel::numberOfResultsOnPage(SearchableView* view, int page) const
{
    const Matches* matches = matchesOf(view);
    if (matches == nullptr) {
        return 0;
    }
    return matches->upperBound(page) - matches->lowerBound(page);
}

QList<QRectF> SearchModel::resultsOnPage(SearchableView* view, int page) const
{
    const Matches* matches = matchesOf(view);
    return matches != nullptr ? matches->onPage(page) : QList<QRectF>();
}

QString SearchModel::fetchMatchedText(SearchableView* view, const SearchMatch& match) const
{
    const TextCacheObject* object = fetchText(view, match);
    return object != nullptr ? object->first : QString();
}

QString SearchModel::fetchSurroundingText(SearchableView* view, const SearchMatch& match) const
{
    const TextCacheObject* object = fetchText(view, match);
    return object != nullptr ? object->second : QString();
}

SearchModel::TextCacheKey SearchModel::textCacheKey(SearchableView* view, const SearchMatch& match)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // Page and rectangle are written into bytes, so equal matches make equal keys; the view comes
    // first so that keys can be found by view.
    stream << qint32(match.page) << match.rect;
    return TextCacheKey(view, bytes);
}

const SearchModel::TextCacheObject* SearchModel::fetchText(SearchableView* view,
                                                           const SearchMatch& match) const
{
    const TextCacheKey key = textCacheKey(view, match);
    // Returns null while the text is read, and starts at most one job for a key.
    if (const TextCacheObject* object = m_textCache.object(key)) {
        return object;
    }

    if (m_textJobs.size() < kMaximumTextJobs && !m_textJobs.contains(key)) {
        // The number tells this job from a later one for the same key after a drop and a new
        // start.
        const quint64 number = ++m_lastTextJob;
        const auto isCurrent = [this, key, number] {
            const auto it = m_textJobs.constFind(key);
            return it != m_textJobs.cend() && it->number == number;
        };
        // Reads start jobs from const data(); their results change the model.
        auto* self = const_cast<SearchModel*>(this);
        const PoolWork<TextJob> work = m_courier.run(
            isCurrent,
            [key, context = view->searchContextJob(match.page, match.rect)] {
                return TextJob{key, context()};
            },
            [self](const TextJob& job) { self->onTextJobFinished(job); });
        m_textJobs.insert(key, PendingTextJob{work, number});
    }
    return nullptr;
}

void SearchModel::onTextJobFinished(const TextJob& job)
{
    if (const auto it = m_textJobs.constFind(job.key); it != m_textJobs.cend()) {
        // Removing the entry lets a later read of the same key start a new job if the text leaves
        // the cache.
        m_textJobs.erase(it);
    }

    SearchableView* view = job.key.first;
    const Matches* matches = matchesOf(view);
    // A view whose results were cleared meanwhile takes no text.
    if (matches == nullptr) {
        return;
    }
    const qsizetype cost = job.object.first.size() + job.object.second.size();
    m_textCache.insert(job.key, new TextCacheObject(job.object), cost);
    // Readers fetch again; they do not know which rows asked.
    if (!matches->isEmpty()) {
        // Spans all of the view's matches, since the job does not know which rows share its key.
        emit dataChanged(createIndex(0, 0, view), createIndex(int(matches->size()) - 1, 0, view));
    }
}

QList<SearchableView*>::const_iterator SearchModel::findViewPosition(SearchableView* view) const
{
    // std::less gives a total order on pointers, which the sorted m_views needs.
    return std::lower_bound(m_views.cbegin(), m_views.cend(), view, std::less<SearchableView*>());
}

const SearchModel::Matches* SearchModel::matchesOf(SearchableView* view) const
{
    const auto it = m_results.constFind(view);
    return it != m_results.cend() ? &it.value() : nullptr;
}

} // namespace vellum
