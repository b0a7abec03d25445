/*
 * Presents the children of one source row as a two-column list without copying them. m_count holds
 * only the listed rows, while rows the source inserts wait as pending runs until flush() lists
 * them. sourceRow() and rowOf() translate between list rows and source rows by stepping over those
 * runs, so each row keeps showing its result until the flush. setFollowing() connects or drops the
 * source's signals, and relist() resets the list to the source's current child count. Texts are
 * read on demand, and a cache keyed by page and rectangle keeps the longest text each result has
 * shown.
 */
#include "searchresultsmodel.h"

#include "view/searchmodel.h"

#include <QCoreApplication>
#include <QHashFunctions>
#include <QPersistentModelIndex>
#include <QTextDocument>

#include <utility>

namespace {

enum Column
{
    PageColumn = 0,
    TextColumn = 1
};

// Results whose longest text is kept: a few screens of the list.
constexpr int kShownTexts = 1000;

} // namespace

// Hashes every field that operator== compares, so equal keys hash alike; the rectangle enters by
// its four coordinates.
size_t qHash(const SearchResultsModel::TextKey& key, size_t seed)
{
    return qHashMulti(seed, key.page, key.rect.x(), key.rect.y(), key.rect.width(), key.rect.height());
}

// The cache limit counts texts, since each insertion costs one.
SearchResultsModel::SearchResultsModel(QObject* parent)
    : QAbstractTableModel(parent), m_shownTexts(kShownTexts)
{
}

void SearchResultsModel::setSource(QAbstractItemModel* source, std::function<QModelIndex()> root)
{
    // Following is dropped before the source changes, so the old source's connections go and the
    // old rows are cleared; restoring it relists from the new source.
    const bool following = m_following;
    setFollowing(false);
    m_source = source;
    m_root = std::move(root);
    setFollowing(following);
}

void SearchResultsModel::setFollowing(bool on)
{
    // Without a source or a root function there is nothing to follow, so the request becomes
    // letting go.
    if (m_source == nullptr || !m_root) {
        on = false;
    }
    // An unchanged state neither reconnects nor resets the list.
    if (on == m_following) {
        return;
    }
    m_following = on;
    // Connections from an earlier follow are dropped first, so no handler is ever connected twice.
    for (const QMetaObject::Connection& connection : std::as_const(m_connections)) {
        disconnect(connection);
    }
    m_connections.clear();
    if (on) {
        // Moves, resets and layout changes may reorder anything, so they relist from scratch
        // instead of adjusting the pending runs; rowsRemoved and dataChanged use only their first
        // argument, hence the lambdas.
        m_connections = {
            connect(m_source, &QAbstractItemModel::rowsInserted, this, &SearchResultsModel::onRowsInserted),
            connect(m_source, &QAbstractItemModel::rowsRemoved, this,
                    [this](const QModelIndex& parent) { onRowsRemoved(parent); }),
            connect(m_source, &QAbstractItemModel::dataChanged, this,
                    [this](const QModelIndex& topLeft) { onDataChanged(topLeft); }),
            connect(m_source, &QAbstractItemModel::modelReset, this, &SearchResultsModel::relist),
            connect(m_source, &QAbstractItemModel::layoutChanged, this, &SearchResultsModel::relist),
            connect(m_source, &QAbstractItemModel::rowsMoved, this, &SearchResultsModel::relist)};
    }
    // Texts held from before are dropped along with the old rows.
    m_shownTexts.clear();
    relist();
}

void SearchResultsModel::relist()
{
    // The reset covers both the new m_count and the dropped runs: every row the source holds now
    // is listed, so no run is pending any more. m_root() is called only while following, which
    // guarantees it is set.
    beginResetModel();
    const QModelIndex root = m_following ? m_root() : QModelIndex();
    m_count = root.isValid() ? m_source->rowCount(root) : 0;
    m_pending.clear();
    m_textsChanged = false;
    endResetModel();
}

void SearchResultsModel::onRowsInserted(const QModelIndex& parent, int first, int last)
{
    // A view's row of the source is found afresh each time: other views' rows come and go around it.
    if (!parent.isValid() || parent != m_root()) {
        return;
    }
    // Runs stay in present source numbers. Example: with pending {5,3} (rows 5–7), inserting rows
    // 8–9 stops the scan at that run, since 5+3 is not below 8, and 5 ≤ 8, so it grows to {5,5}.
    // Inserting rows 2–3 instead puts {2,2} before it and moves it to {7,3}.
    const int count = last - first + 1;
    int i = 0;
    // A run ending exactly at first touches the new rows and is extended rather than stepped over.
    while (i < m_pending.size() && m_pending.at(i).first + m_pending.at(i).count < first) {
        ++i;
    }
    if (i < m_pending.size() && m_pending.at(i).first <= first) {
        // Inside a run or right at either end of it: the run grows.
        m_pending[i].count += count;
    } else {
        m_pending.insert(i, Pending{first, count});
    }
    // The runs below move down.
    for (++i; i < m_pending.size(); ++i) {
        m_pending[i].first += count;
    }
    // Nothing is listed here; the signal only says a flush has work.
    emit sourceChanged();
}

void SearchResultsModel::onRowsRemoved(const QModelIndex& parent)
{
    // The source removes a view's row when the view clears its results; results under it never go alone.
    const QModelIndex root = m_root();
    // A removal under the view's row, or one elsewhere that leaves the view's row gone while rows
    // are listed or pending, means the results were cleared, so the list is rebuilt from what the
    // source holds now.
    if (parent.isValid() ? parent == root : !root.isValid() && (m_count > 0 || !m_pending.isEmpty())) {
        relist();
        emit sourceChanged();
    }
}

void SearchResultsModel::onDataChanged(const QModelIndex& topLeft)
{
    // Only changes under the view's row count; the table reads the flag through takeTextsChanged()
    // on its next refresh.
    const QModelIndex parent = topLeft.parent();
    if (parent.isValid() && parent == m_root()) {
        m_textsChanged = true;
        emit sourceChanged();
    }
}

QList<SearchResultsModel::Run> SearchResultsModel::flush()
{
    // Example: with 10 rows listed and pending {2,2},{7,3}, rows 2–3 are inserted first (12
    // listed), then rows 7–9 (15 listed).
    QList<Run> runs;
    runs.reserve(m_pending.size());
    // From the top: the runs above one are listed when it is, so its first row is where it will stay.
    while (!m_pending.isEmpty()) {
        const Pending run = m_pending.constFirst();
        beginInsertRows(QModelIndex(), run.first, run.first + run.count - 1);
        // m_pending and m_count both show the insertion by the time endInsertRows() notifies the
        // views.
        m_pending.removeFirst();
        m_count += run.count;
        endInsertRows();
        runs.append(Run{run.first, run.count});
    }
    return runs;
}

int SearchResultsModel::rowAfter(int row, const QList<Run>& runs)
{
    // Runs come in flush order with list rows after the flush; each one starting at or above the
    // row pushes it down by its count. Example: runs {2,2},{7,3} take row 5 to 7, then 7 ≥ 7 takes
    // it to 10.
    for (const Run& run : runs) {
        if (run.first <= row) {
            row += run.count;
        } else {
            break;
        }
    }
    return row;
}

bool SearchResultsModel::takeTextsChanged()
{
    // Reads and clears the flag in one step, so each batch of changes is reported once.
    return std::exchange(m_textsChanged, false);
}

void SearchResultsModel::textsChanged(int first, int last)
{
    // Clamped to the listed rows; an empty or out-of-range span emits nothing.
    first = qMax(0, first);
    last = qMin(m_count - 1, last);
    if (first <= last) {
        emit dataChanged(index(first, PageColumn), index(last, TextColumn),
                         {Qt::DisplayRole, Qt::ToolTipRole});
    }
}

// Reading through text() is what makes the source fetch; the clamp lets callers pass ranges that
// run past either end.
void SearchResultsModel::prefetchTexts(int first, int last)
{
    first = qMax(0, first);
    last = qMin(m_count - 1, last);
    for (int row = first; row <= last; ++row) {
        const QModelIndex source = sourceIndex(row);
        if (source.isValid()) {
            ++m_rowsRead;
            text(source);
        }
    }
}

int SearchResultsModel::sourceRow(int row) const
{
    // Rows filed but not listed yet are stepped over.
    for (const Pending& run : m_pending) {
        // Example: with pending {2,2}, list row 1 stays 1 and list row 2 becomes source row 4.
        if (run.first <= row) {
            row += run.count;
        } else {
            break;
        }
    }
    return row;
}

QModelIndex SearchResultsModel::sourceIndex(int row) const
{
    // Rows outside the list are rejected before m_root() is asked, and a root that is gone gives
    // an invalid index.
    if (!m_following || row < 0 || row >= m_count) {
        return QModelIndex();
    }
    const QModelIndex root = m_root();
    return root.isValid() ? m_source->index(sourceRow(row), 0, root) : QModelIndex();
}

int SearchResultsModel::rowOf(const QModelIndex& sourceIndex) const
{
    // Indexes of other models or other parents, or any taken while not following, map to no row.
    if (!m_following || !sourceIndex.isValid() || sourceIndex.model() != m_source ||
        sourceIndex.parent() != m_root()) {
        return -1;
    }
    int row = sourceIndex.row();
    // Back through the runs not listed yet, from the bottom.
    for (qsizetype i = m_pending.size() - 1; i >= 0; --i) {
        const Pending& run = m_pending.at(i);
        if (row >= run.first + run.count) {
            row -= run.count;
        } else if (row >= run.first) {
            return -1;
        }
    }
    // Rows beyond the listed count map to none.
    return row < m_count ? row : -1;
}

int SearchResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int SearchResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant SearchResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles go to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (section == PageColumn) {
        return QCoreApplication::translate("SearchResultsTable", "Page");
    }
    if (section == TextColumn) {
        return QCoreApplication::translate("SearchResultsTable", "Result");
    }
    return QVariant();
}

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_count) {
        return QVariant();
    }
    const bool textRole =
        index.column() == TextColumn && (role == Qt::DisplayRole || role == Qt::ToolTipRole);
    const bool pageRole = index.column() == PageColumn && role == Qt::DisplayRole;
    // Other roles return before the source is touched, so they neither read a row nor count in
    // rowsRead.
    if (!textRole && !pageRole && role != SourceIndexRole) {
        return QVariant();
    }
    const QModelIndex source = sourceIndex(index.row());
    if (!source.isValid()) {
        return QVariant();
    }
    if (role == SourceIndexRole) {
        // Persistent, so the handle stays on its result as rows are inserted or removed around it.
        return QVariant::fromValue(QPersistentModelIndex(source));
    }
    // Each page or text read counts; SourceIndexRole reads do not.
    ++m_rowsRead;
    if (pageRole) {
        return QString::number(source.data(vellum::SearchModel::PageRole).toInt());
    }
    const QString shown = text(source);
    if (role == Qt::ToolTipRole) {
        // Document text is never read as markup: the tooltip gets it escaped.
        return shown.isEmpty() ? QString() : Qt::convertFromPlainText(shown, Qt::WhiteSpaceNormal);
    }
    return shown;
}

QString SearchResultsModel::text(const QModelIndex& source) const
{
    // Reading a text starts fetching it.
    QString text = source.data(vellum::SearchModel::SurroundingTextRole).toString();
    // Falls back from surrounding text to matched text to search text, taking the first that is
    // not empty.
    if (text.isEmpty()) {
        text = source.data(vellum::SearchModel::MatchedTextRole).toString();
    }
    if (text.isEmpty()) {
        text = source.data(vellum::SearchModel::SearchTextRole).toString();
    }
    // Results are told apart by page and rectangle; two results sharing both share one entry.
    const TextKey key{source.data(vellum::SearchModel::PageRole).toInt(),
                      source.data(vellum::SearchModel::RectRole).toRectF()};
    // A held text that is longer and contains the new one wins, since the new one is a shorter
    // fallback. Example: with "a quick fox" held and "quick" read now, the held text is shown and
    // kept.
    if (const QString* held = m_shownTexts.object(key)) {
        if (*held == text) {
            return text;
        }
        if (held->size() > text.size() && held->contains(text, Qt::CaseSensitive)) {
            return *held;
        }
    }
    // Otherwise the new text replaces the entry; QCache owns the string and evicts the least
    // recently used entries beyond kShownTexts.
    m_shownTexts.insert(key, new QString(text));
    return text;
}
