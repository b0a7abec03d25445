/*
 * Checks the bookmark list dialog against the bookmark store it shows. init fills the store with
 * two files, one of them with two bookmarks on the same page, opens the dialog with a list of open
 * files and routes message boxes into m_messages. Each test then works the tree's model and the
 * dialog's buttons, and compares the tree, read through shown(), with storedBookmarks(). The tree
 * and model pointers belong to the dialog and stay valid only until cleanup resets it.
 */
#include "bookmarklistdialog.h"

#include "bookmarkmanager.h"
#include "bookmarkstore.h"
#include "findbutton.h"
#include "nativemessagebox.h"
#include "screenshot.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTreeView>

namespace {

using leaftest::Bookmarks;
using leaftest::storedBookmarks;

// The tree's content in the same form as the store's.
QList<QPair<QString, Bookmarks>> shown(const QStandardItemModel* model)
{
    // Walks the two-level model. Each top-level row is a file whose text is its name, and each
    // child is a bookmark whose text is its title and whose page sits in Qt::UserRole. Children
    // are read in model order, so a comparison with the store also checks the order.
    QList<QPair<QString, Bookmarks>> result;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QStandardItem* file = model->item(row);
        Bookmarks bookmarks;
        for (int child = 0; child < file->rowCount(); ++child) {
            bookmarks.append({file->child(child)->text(), file->child(child)->data(Qt::UserRole).toInt()});
        }
        result.append({file->text(), bookmarks});
    }
    return result;
}

} // namespace

class TestBookmarkListDialog : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Each test starts from an empty configuration, so the store holds exactly the four
        // bookmarks added below.
        QVERIFY(leaftest::emptyConfigFolder());
        BookmarkManager* store = BookmarkManager::instance();
        QVERIFY(store->addBookmark("a.wpd", 1, "Intro"));
        QVERIFY(store->addBookmark("a.wpd", 3, "<b>bold</b> & co"));
        // "Same page" shares page 3 with the bookmark before it, so the rename and delete tests
        // show that the selected bookmark is hit and not the first one found by file and page.
        QVERIFY(store->addBookmark("a.wpd", 3, "Same page"));
        QVERIFY(store->addBookmark("b.wpd", 2, "B"));

        // The list names the files open in the program. c.wpd has no bookmarks and gets no row,
        // and b.wpd has bookmarks but is not in the list, which decides whether Open is enabled.
        m_dialog = std::make_unique<BookmarkListDialog>(QStringList{"a.wpd", "c.wpd"});
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
        m_tree = m_dialog->findChild<QTreeView*>();
        QVERIFY(m_tree);
        m_model = qobject_cast<QStandardItemModel*>(m_tree->model());
        QVERIFY(m_model);
        m_messages.clear();
        // Message boxes are recorded by title instead of shown, so a test can check that no error
        // came or which one did.
        NativeMessageBox::setPresenter(
            [this](NativeMessageBox::Kind, const QString& title, const QString&) { m_messages << title; });
    }

    void cleanup()
    {
        // The presenter is cleared first, since its lambda captures this test object.
        NativeMessageBox::setPresenter({});
        m_dialog.reset();
    }

    void treeShowsTheStore()
    {
        // Two rows, a.wpd and b.wpd, because only files with bookmarks appear. File rows cannot be
        // edited while bookmark rows can, and b.wpd's row is expanded though it is not among the
        // open files.
        QCOMPARE(shown(m_model), storedBookmarks());
        QCOMPARE(m_model->rowCount(), 2);
        QVERIFY(!m_model->item(0)->isEditable());
        QVERIFY(m_model->item(0)->child(0)->isEditable());
        QVERIFY(m_tree->isExpanded(m_model->index(1, 0)));
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Bookmarks"));
    }

    void buttonStates_data()
    {
        QTest::addColumn<int>("fileRow");     // -1: nothing current
        QTest::addColumn<int>("bookmarkRow"); // -1: the file row itself
        QTest::addColumn<bool>("canDelete");
        QTest::addColumn<bool>("canRename");
        QTest::addColumn<bool>("canOpen");
        // Delete works on a file row or a bookmark, Rename only on a bookmark, and Open only on a
        // bookmark of a file in the dialog's open list. Row 0 is a.wpd, which is open, and row 1
        // is b.wpd, which is not.
        QTest::newRow("nothing") << -1 << -1 << false << false << false;
        QTest::newRow("file") << 0 << -1 << true << false << false;
        QTest::newRow("bookmark of an open file") << 0 << 1 << true << true << true;
        QTest::newRow("bookmark of a file not open") << 1 << 0 << true << true << false;
    }

    void buttonStates()
    {
        QFETCH(int, fileRow);
        QFETCH(int, bookmarkRow);
        QFETCH(bool, canDelete);
        QFETCH(bool, canRename);
        QFETCH(bool, canOpen);
        if (fileRow >= 0) {
            const QModelIndex file = m_model->index(fileRow, 0);
            const QModelIndex index = bookmarkRow < 0 ? file : m_model->index(bookmarkRow, 0, file);
            // A real click on the row's centre goes through the view's own selection handling, and
            // the comparison after it shows the click landed on the intended row.
            QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {}, m_tree->visualRect(index).center());
            QCOMPARE(m_tree->currentIndex(), index);
        }
        QCOMPARE(button("Delete")->isEnabled(), canDelete);
        QCOMPARE(button("Rename")->isEnabled(), canRename);
        QCOMPARE(button("Open")->isEnabled(), canOpen);
    }

    void openAsksForThePage()
    {
        QSignalSpy spy(m_dialog.get(), &BookmarkListDialog::jumpToPage);
        // Bookmark 2 of a.wpd is "Same page" on page 3, so the signal must carry "a.wpd" and 3.
        select(0, 2);
        QTest::mouseClick(button("Open"), Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first(), (QVariantList{"a.wpd", 3}));
        // Opening a bookmark leaves the dialog on screen.
        QVERIFY(m_dialog->isVisible());
    }

    // The selected bookmark is renamed, not the first one on its page.
    void rename_data()
    {
        QTest::addColumn<QString>("newTitle");
        QTest::newRow("plain") << "Chapter two";
        QTest::newRow("markup and ampersand") << "<i>x</i> & <b>y</b>";
        QTest::newRow("right to left") << "\u05e9\u05dc\u05d5\u05dd";
        QTest::newRow("empty") << "";
    }

    void rename()
    {
        QFETCH(QString, newTitle);
        select(0, 2);
        QTest::mouseClick(button("Rename"), Qt::LeftButton);
        QLineEdit* editor = nullptr;
        // The view creates the editor after the Rename click, so the check retries until a visible
        // line edit exists.
        QTRY_VERIFY((editor = m_tree->findChild<QLineEdit*>()) && editor->isVisible());
        // The editor holds the selected bookmark's title, not "<b>bold</b> & co", which is the
        // first bookmark on page 3.
        QCOMPARE(editor->text(), QStringLiteral("Same page"));
        editor->setText(newTitle);
        // The rename logs a debug line with the file name and the new title. Declaring it keeps it
        // out of the test output, and its absence fails the test.
        QTest::ignoreMessage(
            QtDebugMsg, qPrintable(QStringLiteral("书签重命名成功: \"a.wpd\"  ->  \"%1\"").arg(newTitle)));
        QTest::keyClick(editor, Qt::Key_Return);

        // Only the third entry changes, and an empty title is stored as it is.
        const Bookmarks expected{{"Intro", 1}, {"<b>bold</b> & co", 3}, {newTitle, 3}};
        QTRY_COMPARE(storedBookmarks().first().second, expected);
        // The tree shows the same content as the store after the rename.
        QCOMPARE(shown(m_model), storedBookmarks());
        QVERIFY(m_messages.isEmpty());
    }

    void deleting_data()
    {
        QTest::addColumn<int>("fileRow");
        QTest::addColumn<int>("bookmarkRow");
        QTest::addColumn<QStringList>("files"); // left in the store, each with its bookmarks unless named
        // Row one removes only "Same page". Row two selects a.wpd's file row, which removes the
        // file with all three bookmarks. Row three removes b.wpd's only bookmark, and the file
        // goes with it.
        QTest::newRow("the selected one of two on a page") << 0 << 2 << QStringList{"a.wpd", "b.wpd"};
        QTest::newRow("a file with all its bookmarks") << 0 << -1 << QStringList{"b.wpd"};
        QTest::newRow("the last bookmark takes its file along") << 1 << 0 << QStringList{"a.wpd"};
    }

    void deleting()
    {
        QFETCH(int, fileRow);
        QFETCH(int, bookmarkRow);
        QFETCH(QStringList, files);
        const QList<QPair<QString, Bookmarks>> before = storedBookmarks();
        select(fileRow, bookmarkRow);
        QTest::mouseClick(button("Delete"), Qt::LeftButton);

        QList<QPair<QString, Bookmarks>> expected;
        // The expected store is the one from before, less the files no longer listed, in their old
        // order.
        for (const auto& file : before) {
            if (files.contains(file.first)) {
                expected.append(file);
            }
        }
        // A single bookmark is removed only when its file stays. In the first row this drops index
        // 2 of a.wpd, leaving "Intro" and "<b>bold</b> & co". In the third row b.wpd is dropped
        // whole, so no index into expected is used.
        if (bookmarkRow >= 0 && files.contains(before.at(fileRow).first)) {
            expected[fileRow].second.removeAt(bookmarkRow);
        }
        QCOMPARE(storedBookmarks(), expected);
        QCOMPARE(shown(m_model), expected);
        QVERIFY(m_messages.isEmpty());
    }

    // Another window changed the file after the list was read: the dialog says so and shows the store.
    void storeChangedUnderneath_data()
    {
        QTest::addColumn<bool>("renaming");
        QTest::newRow("rename") << true;
        QTest::newRow("delete") << false;
    }

    void storeChangedUnderneath()
    {
        QFETCH(bool, renaming);
        // The store changes behind the dialog. The model still shows "Same page" at row 0, child
        // 2, though the store no longer has it, and d.wpd is not in the tree.
        QVERIFY(BookmarkManager::instance()->removeBookmark("a.wpd", 3, "Same page"));
        QVERIFY(BookmarkManager::instance()->addBookmark("d.wpd", 5, "Added elsewhere"));
        const auto before = storedBookmarks();

        select(0, 2);
        if (renaming) {
            // The rename starts by changing the item's text in the model, with no editor opened.
            m_model->item(0)->child(2)->setText("Renamed");
        } else {
            QTest::mouseClick(button("Delete"), Qt::LeftButton);
        }
        // The check waits until exactly one error box has been recorded.
        QTRY_COMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages.first(), renaming ? QStringLiteral("The bookmark could not be renamed.")
                                              : QStringLiteral("The bookmark could not be deleted."));
        // The failed operation changed nothing in the store, and the tree now matches the store,
        // with d.wpd included and "Same page" gone.
        QCOMPARE(storedBookmarks(), before);
        QCOMPARE(shown(m_model), before);
        // Rename is disabled after the tree is read again from the store.
        QVERIFY(!button("Rename")->isEnabled());
    }

    void screenshot()
    {
        BookmarkManager* store = BookmarkManager::instance();
        // The names that follow carry markup, entities, right-to-left text, a line break, a long
        // title and a non-Latin file name, so the image shows how each one is drawn.
        QVERIFY(store->addBookmark("<b>Report</b> & minutes.wpd", 4, "<b>not bold</b> &amp; & co"));
        QVERIFY(store->addBookmark("<b>Report</b> & minutes.wpd", 5,
                                   "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"));
        QVERIFY(store->addBookmark("<b>Report</b> & minutes.wpd", 6, "line one\nline two"));
        QVERIFY(store->addBookmark(
            "<b>Report</b> & minutes.wpd", 7,
            "A very long bookmark name that goes on and on well past the width of the list "
            "and then some more"));
        QVERIFY(store->addBookmark("日本語の文書.wpd", 1, "第一章"));
        // Only a.wpd is open in this dialog.
        BookmarkListDialog dialog({"a.wpd"});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* tree = dialog.findChild<QTreeView*>();
        // Makes the first bookmark of file row 2 current, so the image shows a current row.
        tree->setCurrentIndex(tree->model()->index(0, 0, tree->model()->index(2, 0)));
        // A line break must not hide the rest of a name below its row.
        const QModelIndex twoLines = tree->model()->index(2, 0, tree->model()->index(2, 0));
        auto* delegate = qobject_cast<QStyledItemDelegate*>(tree->itemDelegateForIndex(twoLines));
        QVERIFY(delegate);
        // The delegate's display text puts a single character in place of the line break, so the
        // name stays on one line of its row.
        QCOMPARE(delegate->displayText(twoLines.data(), QLocale()), QStringLiteral("line one\u21B5line two"));
        // Saves the image under the name bookmark-list.
        leaftest::screenshot(&dialog, QStringLiteral("bookmark-list"));
    }

private:
    // Finds the dialog's push button by its visible text.
    QPushButton* button(const QString& text) const { return leaftest::buttonWithText(m_dialog.get(), text); }

    void select(int fileRow, int bookmarkRow)
    {
        const QModelIndex file = m_model->index(fileRow, 0);
        // Sets the current index directly, without a click. A bookmarkRow of -1 selects the file
        // row itself.
        m_tree->setCurrentIndex(bookmarkRow < 0 ? file : m_model->index(bookmarkRow, 0, file));
    }

    // Owns the dialog, which cleanup destroys.
    std::unique_ptr<BookmarkListDialog> m_dialog;
    // Points into the dialog and is found again in each init.
    QTreeView* m_tree = nullptr;
    QStandardItemModel* m_model = nullptr;
    // Titles of the message boxes presented during a test, in order.
    QStringList m_messages;
};

QTEST_MAIN(TestBookmarkListDialog)
#include "tst_bookmarklistdialog.moc"
