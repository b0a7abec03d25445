/*
 * Qt Test cases for BookmarkDialog, each opening the dialog on a white 640x420 parent widget,
 * driving it by mouse or keyboard and then reading back what BookmarkManager stored. init empties
 * the config folder before every test, so each one starts without a bookmarks file, and cleanup
 * destroys the parent along with any dialog still open. A dialog expected to close is held in a
 * QPointer and must emit the debug message "~BookmarkDialog" as it is destroyed. The save-failure
 * case swaps the NativeMessageBox presenter for a lambda that records titles, and resets it before
 * leaving.
 */
#include "bookmarkdialog.h"

#include "bookmarkmanager.h"
#include "bookmarkstore.h"
#include "filefaults.h"
#include "findbutton.h"
#include "nativemessagebox.h"
#include "screenshot.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

// The bookmarks of one file as (title, page) pairs, in stored order.
leaftest::Bookmarks stored(const QString& fileName)
{
    // Entries for the same file are concatenated, so the result holds every matching bookmark in
    // the order storedBookmarks returns them.
    leaftest::Bookmarks result;
    for (const auto& [file, bookmarks] : leaftest::storedBookmarks()) {
        if (file == fileName) {
            result += bookmarks;
        }
    }
    return result;
}

} // namespace

class TestBookmarkDialog : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Tests such as cancelStoresNothing rely on this, since they check that no bookmarks file
        // exists afterwards.
        QVERIFY(leaftest::emptyConfigFolder());
        m_tab = std::make_unique<QWidget>();
        m_tab->resize(640, 420);
        m_tab->setStyleSheet(QStringLiteral("background: white;"));
        m_tab->show();
        // Waiting for exposure makes the geometry checks and screenshot reflect a laid-out,
        // painted widget.
        QVERIFY(QTest::qWaitForWindowExposed(m_tab.get()));
    }

    void cleanup() { m_tab.reset(); }

    void defaultName_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("name");
        // The proposed name is the text before the first dot, an underscore and the page:
        // "notes.draft.wpd" on page 7 gives "notes_7".
        QTest::newRow("text before the first dot") << "notes.draft.wpd" << 7 << "notes_7";
        QTest::newRow("no dot") << "README" << 12 << "README_12";
        QTest::newRow("markup and wide letters") << "<b>日本</b>.wpd" << 1 << "<b>日本</b>_1";
    }

    void defaultName()
    {
        QFETCH(QString, fileName);
        QFETCH(int, page);
        QFETCH(QString, name);
        // Parented to the tab, so cleanup deletes it with m_tab.
        auto* dialog = new BookmarkDialog(fileName, page, m_tab.get());
        dialog->show();
        auto* edit = dialog->findChild<QLineEdit*>();
        QVERIFY(edit);
        QCOMPARE(edit->text(), name);
        // The line edit must hold focus so that typing and Return reach it without a click.
        QCOMPARE(dialog->focusWidget(), edit);
    }

    // A card in the middle of the dimmed tab, inside the tab rather than a window of its own.
    void coversTheTabWithACentredCard()
    {
        auto* dialog = new BookmarkDialog(QStringLiteral("notes.wpd"), 3, m_tab.get());
        dialog->show();
        QVERIFY(!dialog->isWindow());
        // The dialog is a child filling the whole tab rectangle.
        QCOMPARE(dialog->geometry(), QRect(0, 0, 640, 420));
        auto* card = dialog->findChild<QWidget*>(QStringLiteral("contentWidget"));
        QVERIFY(card);
        // The 350x115 card is centred: x = (640 - 350) / 2 = 145, y = (420 - 115) / 2 = 152.
        QCOMPARE(card->geometry(), QRect((640 - 350) / 2, (420 - 115) / 2, 350, 115));

        const QImage shot = leaftest::screenshot(m_tab.get(), QStringLiteral("bookmark-name-card"));
        // The point (10, 10) lies outside the card, where the white background must show dimmed,
        // with red between 130 and 180.
        const QColor dimmed = shot.pixelColor(10, 10);
        QVERIFY2(dimmed.red() > 130 && dimmed.red() < 180, qPrintable(dimmed.name()));
        QCOMPARE(shot.pixelColor(card->geometry().center().x(), card->geometry().top() + 4),
                 QColor(Qt::white));
    }

    void add_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QStringList>("titles"); // stored on page 7 afterwards

        QTest::newRow("default name")
            << QStringLiteral("notes_7") << true << QStringList{"existing", "notes_7"};
        // An empty name leaves the dialog open and stores nothing new.
        QTest::newRow("empty name does nothing") << QString() << false << QStringList{"existing"};
        QTest::newRow("blanks only are stored as typed")
            << QStringLiteral("   ") << true << QStringList{"existing", "   "};
        // The dialog still closes, but the store keeps a single "existing" entry.
        QTest::newRow("duplicate of an existing one")
            << QStringLiteral("existing") << true << QStringList{"existing"};
        QTest::newRow("markup and right-to-left text as typed")
            << QStringLiteral("<b>a & b</b> \u05e9\u05dc\u05d5\u05dd") << true
            << QStringList{"existing", "<b>a & b</b> \u05e9\u05dc\u05d5\u05dd"};
    }

    void add()
    {
        QFETCH(QString, typed);
        QFETCH(bool, closes);
        QFETCH(QStringList, titles);
        // One bookmark is stored first so order and duplicate handling can be checked against it.
        QVERIFY(BookmarkManager::instance()->addBookmark("notes.draft.wpd", 7, "existing"));

        QPointer<BookmarkDialog> dialog =
            new BookmarkDialog(QStringLiteral("notes.draft.wpd"), 7, m_tab.get());
        dialog->show();
        dialog->findChild<QLineEdit*>()->setText(typed);
        if (closes) {
            // ignoreMessage is set before the click and also makes the test fail if the
            // destructor's message never appears.
            QTest::ignoreMessage(QtDebugMsg, "~BookmarkDialog");
        }
        QTest::mouseClick(leaftest::buttonWithText(dialog, QStringLiteral("Add")), Qt::LeftButton);

        if (closes) {
            // QTRY_VERIFY keeps processing events until the dialog is gone, so deletion after the
            // click is still caught.
            QTRY_VERIFY(dialog.isNull());
        } else {
            // Running pending events first lets any queued close or deletion happen before the
            // dialog is checked as still shown.
            QCoreApplication::processEvents();
            QVERIFY(dialog && dialog->isVisible());
        }
        QStringList actual;
        for (const auto& [title, page] : stored("notes.draft.wpd")) {
            // Every stored bookmark for this file must be on page 7.
            QCOMPARE(page, 7);
            actual << title;
        }
        QCOMPARE(actual, titles);
    }

    // The proposed name starts selected, so that typing replaces it; Return or Enter adds the name.
    void typedNameAddedByTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }

    void typedNameAddedByTheKeyboard()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QPointer<BookmarkDialog> dialog = new BookmarkDialog(QStringLiteral("R-intro.pdf"), 1, m_tab.get());
        dialog->show();
        auto* edit = dialog->findChild<QLineEdit*>();
        // The proposed name starts fully selected, so the typed text below replaces it instead of
        // appending.
        QCOMPARE(edit->selectedText(), QStringLiteral("R-intro_1"));

        QTest::keyClicks(edit, QStringLiteral("First"));
        QCOMPARE(edit->text(), QStringLiteral("First"));
        QTest::ignoreMessage(QtDebugMsg, "~BookmarkDialog");
        QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(dialog.isNull());
        // Exactly one bookmark, titled with the typed text, is stored for page 1.
        QCOMPARE(stored("R-intro.pdf"), (leaftest::Bookmarks{{QStringLiteral("First"), 1}}));
    }

    void cancelStoresNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel button") << false;
        QTest::newRow("Escape key") << true;
    }

    void cancelStoresNothing()
    {
        QFETCH(bool, escape);
        QPointer<BookmarkDialog> dialog = new BookmarkDialog(QStringLiteral("a.wpd"), 2, m_tab.get());
        dialog->show();
        QTest::ignoreMessage(QtDebugMsg, "~BookmarkDialog");
        if (escape) {
            QTest::keyClick(dialog->findChild<QLineEdit*>(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(leaftest::buttonWithText(dialog, QStringLiteral("Cancel")), Qt::LeftButton);
        }
        QTRY_VERIFY(dialog.isNull());
        // Cancelling must not even create the bookmarks file.
        QVERIFY(!QFile::exists(BookmarkManager::instance()->filePath()));
    }

    void failedSaveIsReportedAndTheCardStays()
    {
        QStringList messages;
        // Instead of showing a native box, the presenter records each message title.
        NativeMessageBox::setPresenter(
            [&](NativeMessageBox::Kind, const QString& title, const QString&) { messages << title; });
        QPointer<BookmarkDialog> dialog = new BookmarkDialog(QStringLiteral("a.wpd"), 2, m_tab.get());
        dialog->show();
        {
            // Within this block the folder holding the bookmarks file is made unwritable, so the
            // save triggered by Add fails.
            leaftest::UnwritableFolder readOnly(
                QFileInfo(BookmarkManager::instance()->filePath()).absolutePath());
            if (!readOnly.ok()) {
                // The presenter is reset before skipping, because its lambda captures the local
                // messages list.
                NativeMessageBox::setPresenter({});
                QSKIP("this file system cannot make a folder unwritable for this user");
            }
            // The failed write is expected to log this warning, naming a file ending in
            // _bookmarks.json.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not write .*_bookmarks\\.json"));
            QTest::mouseClick(leaftest::buttonWithText(dialog, QStringLiteral("Add")), Qt::LeftButton);
        }
        // Reset before messages goes out of scope so later tests don't call into a dangling
        // capture.
        NativeMessageBox::setPresenter({});
        QCOMPARE(messages, QStringList{"The bookmark could not be saved."});
        QCoreApplication::processEvents();
        // After a failed save the dialog stays open with its name unchanged, so the user can try
        // again.
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->findChild<QLineEdit*>()->text(), QStringLiteral("a_2"));
    }

private:
    std::unique_ptr<QWidget> m_tab;
};

// QTEST_MAIN supplies main and runs each private slot; the moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestBookmarkDialog)
#include "tst_bookmarkdialog.moc"
