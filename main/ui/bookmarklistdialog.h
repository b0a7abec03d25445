#ifndef BOOKMARKLISTDIALOG_H
#define BOOKMARKLISTDIALOG_H

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

// Every stored bookmark as a tree of files and their bookmarks, to open, rename and delete. Run
// modally by its owner, which carries out jumpToPage.
class BookmarkListDialog : public QDialog
{
    Q_OBJECT

public:
    // openFileNames: the file names (without folder) of the documents open in the main window; only
    // their bookmarks can be opened.
    BookmarkListDialog(const QList<QString>& openFileNames, QWidget* parent = nullptr);

signals:
    void jumpToPage(QString fileName, int pageNumber);

private slots:
    void updateBtnStates();
    void loadTreeData();
    void treeViewItemChanged(QStandardItem* item);
    void onDeleteButtonClicked();

private:
    QStandardItem* chosenItem() const;
    void onOpenButtonClicked();
    void showStoreOutOfStep(const QString& message);

    QTreeView* m_treeView = nullptr;
    QStandardItemModel* m_model = nullptr; // child of the dialog
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_renameButton = nullptr;
    QPushButton* m_openButton = nullptr;
    QStringList m_openFileNames;
};

#endif // BOOKMARKLISTDIALOG_H
