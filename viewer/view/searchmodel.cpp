#include "searchmodel.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>

#include <algorithm>
#include <functional>

namespace vellum {

namespace {

constexpr int kMaximumTextCacheCost = 4194304; // characters
constexpr int kMaximumTextJobs = 20;

bool pageBefore(const SearchMatch& match, int page)
{
    return match.page < page;
}

bool pageAfter(int page, const SearchMatch& match)
{
    return page < match.page;
}

int lowerBound(const QList<SearchMatch>& matches, int page)
{
    return int(std::lower_bound(matches.cbegin(), matches.cend(), page, pageBefore) - matches.cbegin());
}

int upperBound(const QList<SearchMatch>& matches, int page)
{
    return int(std::upper_bound(matches.cbegin(), matches.cend(), page, pageAfter) - matches.cbegin());
}

} // namespace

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
    const QList<SearchMatch>* matches = matchesOf(m_views.value(parent.row(), nullptr));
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

    auto* view = static_cast<SearchableView*>(index.internalPointer());
    if (view == nullptr) {
        view = m_views.value(index.row(), nullptr);
        const QList<SearchMatch>* matches = matchesOf(view);
        if (matches == nullptr) {
            return QVariant();
        }
        switch (role) {
        case Qt::DisplayRole:
            if (index.column() == 0) {
                return view->title();
            }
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

    const QList<SearchMatch>* matches = matchesOf(view);
    if (matches == nullptr || index.row() >= matches->size()) {
        return QVariant();
    }
    const SearchMatch& match = matches->at(index.row());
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
    case MatchedTextRole:
        return fetchMatchedText(view, match);
    case SurroundingTextRole:
        return fetchSurroundingText(view, match);
    default:
        return QVariant();
    }
}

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

QModelIndex SearchModel::findOrInsertView(SearchableView* view)
{
    const auto position = findViewPosition(view);
    const int row = int(position - m_views.cbegin());
    if (position == m_views.cend() || *position != view) {
        beginInsertRows(QModelIndex(), row, row);
        m_views.insert(row, view);
        m_results.insert(view, QList<SearchMatch>());
        endInsertRows();
    }
    return createIndex(row, 0, nullptr);
}

void SearchModel::insertResults(SearchableView* view, int page, const QList<QRectF>& results)
{
    if (results.isEmpty()) {
        return;
    }

    const QModelIndex parent = findOrInsertView(view);
    QList<SearchMatch>& matches = m_results[view];
    const int position = lowerBound(matches, page);

    beginInsertRows(parent, position, position + int(results.size()) - 1);
    matches.insert(position, results.size(), SearchMatch());
    for (int i = 0; i < results.size(); ++i) {
        matches[position + i] = SearchMatch{page, results.at(i)};
    }
    endInsertRows();
}

void SearchModel::dropTextJobs(SearchableView* view)
{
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
    dropTextJobs(view);
    removeView(view);
}

void SearchModel::updateProgress(SearchableView* view)
{
    const QModelIndex row = findView(view);
    if (row.isValid()) {
        emit dataChanged(row, row);
    }
}

QPersistentModelIndex SearchModel::findResult(SearchableView* view,
                                              const QPersistentModelIndex& currentResult, int currentPage,
                                              FindDirection direction) const
{
    const QList<SearchMatch>* matches = matchesOf(view);
    if (matches == nullptr || matches->isEmpty()) {
        return QPersistentModelIndex();
    }
    const qint64 count = matches->size();

    qint64 row;
    if (currentResult.isValid()) {
        row = direction == FindNext ? currentResult.row() + 1 : currentResult.row() + count - 1;
    } else {
        row = direction == FindNext ? lowerBound(*matches, currentPage)
                                    : upperBound(*matches, currentPage) - 1 + count;
    }
    return QPersistentModelIndex(createIndex(int(row % count), 0, view));
}

bool SearchModel::hasResults(SearchableView* view) const
{
    const QList<SearchMatch>* matches = matchesOf(view);
    return matches != nullptr && !matches->isEmpty();
}

bool SearchModel::hasResultsOnPage(SearchableView* view, int page) const
{
    return numberOfResultsOnPage(view, page) > 0;
}

int SearchModel::numberOfResultsOnPage(SearchableView* view, int page) const
{
    const QList<SearchMatch>* matches = matchesOf(view);
    if (matches == nullptr) {
        return 0;
    }
    return upperBound(*matches, page) - lowerBound(*matches, page);
}

QList<QRectF> SearchModel::resultsOnPage(SearchableView* view, int page) const
{
    QList<QRectF> results;
    const QList<SearchMatch>* matches = matchesOf(view);
    if (matches == nullptr) {
        return results;
    }
    const int end = upperBound(*matches, page);
    for (int i = lowerBound(*matches, page); i < end; ++i) {
        results.append(matches->at(i).rect);
    }
    return results;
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
    stream << qint32(match.page) << match.rect;
    return TextCacheKey(view, bytes);
}

const SearchModel::TextCacheObject* SearchModel::fetchText(SearchableView* view,
                                                           const SearchMatch& match) const
{
    const TextCacheKey key = textCacheKey(view, match);
    if (const TextCacheObject* object = m_textCache.object(key)) {
        return object;
    }

    if (m_textJobs.size() < kMaximumTextJobs && !m_textJobs.contains(key)) {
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
        m_textJobs.erase(it);
    }

    SearchableView* view = job.key.first;
    const QList<SearchMatch>* matches = matchesOf(view);
    if (matches == nullptr) {
        return;
    }
    const qsizetype cost = job.object.first.size() + job.object.second.size();
    m_textCache.insert(job.key, new TextCacheObject(job.object), cost);
    // Readers fetch again; they do not know which rows asked.
    if (!matches->isEmpty()) {
        emit dataChanged(createIndex(0, 0, view), createIndex(int(matches->size()) - 1, 0, view));
    }
}

QList<SearchableView*>::const_iterator SearchModel::findViewPosition(SearchableView* view) const
{
    return std::lower_bound(m_views.cbegin(), m_views.cend(), view, std::less<SearchableView*>());
}

const QList<SearchMatch>* SearchModel::matchesOf(SearchableView* view) const
{
    const auto it = m_results.constFind(view);
    return it != m_results.cend() ? &it.value() : nullptr;
}

} // namespace vellum
