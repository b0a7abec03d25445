/*
 * Shows every stored bookmark as a two-level tree: a row per file, with its bookmarks below, each
 * bookmark row keeping its page and stored title in extra data roles. The selection decides which
 * of Delete, Rename and Open are enabled. Rename opens the view's own editor, and the edited text
 * comes back through itemChanged and goes to the store. Delete writes to the store before touching
 * the tree, and Open only emits jumpToPage. When the store refuses a change, the tree is reloaded
 * from the store and a warning is shown.
 */
#include "bookmarklistdialog.h"

#include "bookmarkmanager.h"
#include "nativemessagebox.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The page is kept with each bookmark row without being shown, and is passed to the store and to
// jumpToPage.
constexpr int kPageRole = Qt::UserRole;
// The title as the store holds it, which tells the store which of several bookmarks on one page the
// user means, and lets a rename be told apart from the dialog's own updates.
constexpr int kStoredTitleRole = Qt::UserRole + 1;

// Names are shown as typed, on one row: a line break shows as a visible mark instead of hiding the
// rest of the name below the row.
class OneLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        QString text = QStyledItemDelegate::displayText(value, locale);
        // A "\r\n" pair becomes one break first, so it shows as one mark rather than two; "a\r\nb"
        // and "a\nb" look the same. Only the shown text changes; the editor and the store keep the
        // breaks.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        for (const QChar lineBreak : {QChar(u'\n'), QChar(u'\r'), QChar(QChar::LineSeparator)}) {
            text.replace(lineBreak, QChar(0x21B5));
        }
        return text;
    }
};

QPushButton* barButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFixedSize(68, 22);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: white; color: black; border: 1px solid #dcdcdc; border-radius: 4px; "
        "font-size: 12px; }"
        "QPushButton:pressed { background-color: #f0f0f0; }"
        "QPushButton:disabled { color: #aaaaaa; border-color: #eeeeee; }"));
    // Starts disabled; updateBtnStates enables it once a row is chosen.
    button->setEnabled(false);
    // No bar button becomes the dialog's default, so Return, for example when ending a rename,
    // presses none of them.
    button->setAutoDefault(false);
    return button;
}

} // namespace

BookmarkListDialog::BookmarkListDialog(const QList<QString>& openFileNames, QWidget* parent)
    : QDialog(parent), m_openFileNames(openFileNames)
{
    setWindowTitle(QStringLiteral("Bookmarks"));
    setFixedSize(500, 528);
    setStyleSheet(QStringLiteral("* { font-size: 12px; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_model = new QStandardItemModel(this);
    m_treeView = new QTreeView(this);
    m_treeView->setModel(m_model);
    m_treeView->setItemDelegate(new OneLineDelegate(m_treeView));
    m_treeView->setHeaderHidden(true);
    m_treeView->setAlternatingRowColors(true);
    // Editing starts only from the Rename button, which calls edit on the current row.
    m_treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_treeView->setIndentation(20);
    m_treeView->setStyleSheet(
        QStringLiteral("QTreeView { border: none; color: black;alternate-background-color: #F7F7F7; "
                       "background-color: white; }"
                       "QTreeView::item { height: 20px; }"
                       "QTreeView QLineEdit {  background-color: white;  color: black;  border: 1px solid "
                       "rgb(59, 130, 247);  "
                       "border-radius: 2px;  padding: 0px;  margin: 2px;  font-size: 12px;}"));
    layout->addWidget(m_treeView);

    loadTreeData();

    auto* bar = new QWidget(this);
    bar->setFixedHeight(72);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(20, 0, 20, 0);
    barLayout->setSpacing(10);
    barLayout->addStretch();
    m_deleteButton = barButton(QStringLiteral("Delete"), bar);
    m_renameButton = barButton(QStringLiteral("Rename"), bar);
    m_openButton = barButton(QStringLiteral("Open"), bar);
    barLayout->addWidget(m_deleteButton);
    barLayout->addWidget(m_renameButton);
    barLayout->addWidget(m_openButton);
    layout->addWidget(bar);

    connect(m_treeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &BookmarkListDialog::updateBtnStates);
    connect(m_renameButton, &QPushButton::clicked, this,
            [this] { m_treeView->edit(m_treeView->currentIndex()); });
    connect(m_openButton, &QPushButton::clicked, this, &BookmarkListDialog::onOpenButtonClicked);
    connect(m_model, &QStandardItemModel::itemChanged, this, &BookmarkListDialog::treeViewItemChanged);
    connect(m_deleteButton, &QPushButton::clicked, this, &BookmarkListDialog::onDeleteButtonClicked);
}

void BookmarkListDialog::loadTreeData()
{
    // clear also drops the header labels, so they are set again.
    m_model->clear();
    m_model->setHorizontalHeaderLabels({QStringLiteral("Bookmarks")});

    // The expected shape is a "bookmarks" array of objects with "fileName" and a "children" array
    // of objects with "title" and "page"; missing keys give an empty name or page 0.
    const QJsonArray files =
        BookmarkManager::instance()->loadData().value(QStringLiteral("bookmarks")).toArray();
    for (const QJsonValue& fileValue : files) {
        const QJsonObject file = fileValue.toObject();
        auto* fileItem = new QStandardItem(file.value(QStringLiteral("fileName")).toString());
        // File rows cannot be edited; bookmark rows stay editable, which the Rename button relies
        // on.
        fileItem->setEditable(false);
        const QJsonArray children = file.value(QStringLiteral("children")).toArray();
        for (const QJsonValue& childValue : children) {
            const QJsonObject child = childValue.toObject();
            const QString title = child.value(QStringLiteral("title")).toString();
            auto* item = new QStandardItem(title);
            item->setData(child.value(QStringLiteral("page")).toInt(), kPageRole);
            item->setData(title, kStoredTitleRole);
            fileItem->appendRow(item);
        }
        m_model->appendRow(fileItem);
    }
    m_treeView->expandAll();
}

// Only a current item that is also selected counts: the view makes the first row current, unselected,
// when it takes the focus, and the buttons must not act on a row the user cannot see chosen.
QStandardItem* BookmarkListDialog::chosenItem() const
{
    const QModelIndex current = m_treeView->currentIndex();
    return m_treeView->selectionModel()->isSelected(current) ? m_model->itemFromIndex(current) : nullptr;
}

void BookmarkListDialog::updateBtnStates()
{
    const QStandardItem* item = chosenItem();
    const QStandardItem* parent = item != nullptr ? item->parent() : nullptr;
    m_deleteButton->setEnabled(item != nullptr);
    // Delete works on either kind of row, while Rename and Open work only on a bookmark row, and
    // Open only when that bookmark's file name is in the list of open files given at construction.
    // Example: with "a.pdf" open, a bookmark under "b.pdf" leaves Open greyed out.
    m_renameButton->setEnabled(parent != nullptr);
    m_openButton->setEnabled(parent != nullptr && m_openFileNames.contains(parent->text()));
}

void BookmarkListDialog::treeViewItemChanged(QStandardItem* item)
{
    QStandardItem* parent = item->parent();
    if (parent == nullptr) {
        return;
    }
    const QString title = item->data(kStoredTitleRole).toString();
    const QString newTitle = item->text();
    // itemChanged also fires when this handler stores the new title in its role; the texts then
    // match and it returns here, so each rename reaches the store once.
    if (newTitle == title) {
        return;
    }
    const QString fileName = parent->text();
    // The store finds the bookmark by file, page and the old stored title.
    if (!BookmarkManager::instance()->renameBookmark(fileName, item->data(kPageRole).toInt(), title,
                                                     newTitle)) {
        showStoreOutOfStep(QStringLiteral("The bookmark could not be renamed."));
        return;
    }
    qDebug() << "书签重命名成功:" << fileName << " -> " << newTitle;
    // The stored copy follows the store, so a second rename sends this title as the old one.
    item->setData(newTitle, kStoredTitleRole);
}

void BookmarkListDialog::onDeleteButtonClicked()
{
    QStandardItem* item = chosenItem();
    if (item == nullptr) {
        return;
    }
    QStandardItem* parent = item->parent();
    BookmarkManager* store = BookmarkManager::instance();
    // A file row is removed whole, sent with page -1 and no title.
    const bool removed = parent != nullptr
                             ? store->removeBookmark(parent->text(), item->data(kPageRole).toInt(),
                                                     item->data(kStoredTitleRole).toString())
                             : store->removeBookmark(item->text(), -1);
    if (!removed) {
        showStoreOutOfStep(QStringLiteral("The bookmark could not be deleted."));
        return;
    }
    if (parent != nullptr) {
        // The tree changes only after the store succeeds, so the two stay alike.
        parent->removeRow(item->row());
        // The store drops a file without bookmarks; so does the list.
        if (parent->rowCount() == 0) {
            m_model->removeRow(parent->row());
        }
    } else {
        m_model->removeRow(item->row());
    }
    // Removed rows can take the selection with them, so the buttons are checked again.
    updateBtnStates();
}

void BookmarkListDialog::onOpenButtonClicked()
{
    const QStandardItem* item = chosenItem();
    if (item == nullptr || item->parent() == nullptr) {
        return;
    }
    // Only the file name and page are emitted; the dialog itself stays open.
    emit jumpToPage(item->parent()->text(), item->data(kPageRole).toInt());
}

// The store did not find what the list shows (changed meanwhile) or could not write: show the store's
// real state instead of pretending. Later, because a rename arrives while the editor commits.
void BookmarkListDialog::showStoreOutOfStep(const QString& message)
{
    // Queued so that the reload, which deletes every item, runs after this handler and the
    // editor's commit have returned rather than underneath them; with this as the context, the
    // call is dropped if the dialog is gone first.
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            loadTreeData();
            updateBtnStates();
            NativeMessageBox::warning(
                this, message,
                QStringLiteral("The bookmarks were changed elsewhere or could not be saved. "
                               "The list now shows them as they are stored."));
        },
        Qt::QueuedConnection);
}
