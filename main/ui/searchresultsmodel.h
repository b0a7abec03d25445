#ifndef SEARCHRESULTSMODEL_H
#define SEARCHRESULTSMODEL_H

#include <QAbstractTableModel>
#include <QCache>
#include <QList>
#include <QModelIndex>
#include <QRectF>
#include <QString>

#include <functional>

// The results of one document view as a flat list of two columns, page and text, read from the search
// model (vellum::SearchModel, or any model with its roles) row by row as the list asks for them: no row
// is copied, so a list of hundreds of thousands of results costs what the rows on screen cost.
//
// While it follows its source, the rows the source files under the view's row are only noted; flush()
// lists them, in as few insertions as they form runs, so that a view over this model and its selection
// move with them once per refresh. Until then each row still reads the result it showed. A source that
// files rows elsewhere (another view's results) costs a comparison.
class SearchResultsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role
    {
        // QPersistentModelIndex: the row's result in the source.
        SourceIndexRole = Qt::UserRole
    };

    // A run of rows listed by a flush: first row (in the list as it is after the flush) and count.
    struct Run
    {
        int first = 0;
        int count = 0;
    };

    explicit SearchResultsModel(QObject* parent = nullptr);

    // The model and the function that finds the view's row in it; the results are that row's children.
    void setSource(QAbstractItemModel* source, std::function<QModelIndex()> root);
    // Follows the source and lists every row it holds now (true), or lets go of it and lists nothing.
    void setFollowing(bool on);
    bool isFollowing() const { return m_following; }

    // Lists the rows noted since the last flush, from the top; the runs as they now stand.
    QList<Run> flush();
    // The row a row listed before the flush has after it.
    static int rowAfter(int row, const QList<Run>& runs);
    // Whether the texts of the source's rows changed since the last call.
    bool takeTextsChanged();
    // Tells the views that the texts of these rows may have changed.
    void textsChanged(int first, int last);
    // Reads the texts of these rows, which starts fetching those not fetched yet.
    void prefetchTexts(int first, int last);

    // The result of a row in the source; invalid outside the list.
    QModelIndex sourceIndex(int row) const;
    // The row of a result of the source; -1 when it is not listed.
    int rowOf(const QModelIndex& sourceIndex) const;

    // Rows of the source read so far, for tests and benchmarks: the work the list does.
    qint64 rowsRead() const { return m_rowsRead; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // The source filed rows, or texts came: a flush has work.
    void sourceChanged();

private:
    // Source rows filed since the last flush: runs in the source's present row numbers, ascending and
    // apart from each other.
    struct Pending
    {
        int first = 0;
        int count = 0;
    };

    struct TextKey
    {
        int page = 0;
        QRectF rect;
        bool operator==(const TextKey& other) const { return page == other.page && rect == other.rect; }
    };
    friend size_t qHash(const TextKey& key, size_t seed);

    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onRowsRemoved(const QModelIndex& parent);
    void onDataChanged(const QModelIndex& topLeft);
    void relist();
    int sourceRow(int row) const;
    QString text(const QModelIndex& source) const;

    QAbstractItemModel* m_source = nullptr;
    std::function<QModelIndex()> m_root;
    bool m_following = false;
    QList<QMetaObject::Connection> m_connections;
    int m_count = 0;
    QList<Pending> m_pending;
    bool m_textsChanged = false;
    mutable qint64 m_rowsRead = 0;
    // The longest text each result showed lately: a row does not fall back to the bare match while its
    // surrounding text is evicted from the source's cache and fetched again.
    mutable QCache<TextKey, QString> m_shownTexts;
};

#endif // SEARCHRESULTSMODEL_H
