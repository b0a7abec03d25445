/*
 * Tests the progress card shown while a document loads: how it trims the title, maps progress onto
 * its bar, handles cancel requests, finishes, places itself and moves when dragged. parts() finds
 * the card's two labels, bar and button by type, and sendMouse drives the drag with explicit
 * button states. Each test builds its own card. finishedHidesTheCard alone puts one on the heap
 * and waits for it to be deleted.
 */
#include "documentprogressdialog.h"

#include "screenshot.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {

// The four widgets of the card that the tests look at. The dialog owns all of them.
struct Parts
{
    QLabel* title;
    QProgressBar* bar;
    QLabel* status;
    QPushButton* cancel;
};

Parts parts(DocumentProgressDialog& dialog)
{
    // The first label found is taken as the title and the second as the status line. value() gives
    // null where a label is missing.
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
    return {labels.value(0), dialog.findChild<QProgressBar*>(), labels.value(1),
            dialog.findChild<QPushButton*>()};
}

void sendMouse(QWidget* widget, QEvent::Type type, QPoint local, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    // The global position follows from the widget's place on screen, so the local difference
    // between two events is also their global difference. sendEvent delivers at once, so the
    // card's position can be checked right after each call.
    QMouseEvent event(type, QPointF(local), QPointF(widget->mapToGlobal(local)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestDocumentProgressDialog : public QObject
{
    Q_OBJECT

private slots:
    void title_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        // 38 characters is the longest title shown whole.
        const QString s38 = QStringLiteral("Minutes of the annual meeting 2024.wpd");
        QTest::newRow("38 characters whole") << s38 << s38;
        // Past 38 characters the title keeps its first 34 and gets three dots. "Minutes of the
        // annual meetings 202" is exactly 34 characters.
        QTest::newRow("39 characters cut to 34 and dots")
            << QStringLiteral("Minutes of the annual meetings 2024.wpd")
            << "Minutes of the annual meetings 202...";
        QTest::newRow("markup shown literally") << "<b>Report</b> & <i>more</i>.wpd"
                                                << "<b>Report</b> & <i>more</i>.wpd";
        // A character of two UTF-16 units straddling the cut is dropped whole.
        QTest::newRow("no half character")
            << QString(33, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x93\x84") +
                   QString(10, QLatin1Char('b'))
            << QString(33, QLatin1Char('a')) + "...";
    }

    void title()
    {
        QFETCH(QString, title);
        QFETCH(QString, shown);
        DocumentProgressDialog dialog(title);
        const Parts p = parts(dialog);
        // The title is plain text, so markup in a file name is shown as typed.
        QCOMPARE(p.title->text(), shown);
        QCOMPARE(p.title->textFormat(), Qt::PlainText);
        // Before any progress arrives, the status reads "Loading".
        QCOMPARE(p.status->text(), QStringLiteral("Loading"));
    }

    // Wide letters that the character rule lets through are cut with an ellipsis to fit the card.
    void wideTitleFitsTheCard()
    {
        // 36 wide characters pass the 38-character rule but are too wide for the label. The shown
        // text must end in a single ellipsis character, and its width in the label's font must fit
        // inside the label's contents.
        DocumentProgressDialog dialog(QString(36, QChar(0x6587)));
        dialog.show();
        const Parts p = parts(dialog);
        QVERIFY(p.title->text().endsWith(QChar(0x2026)));
        QVERIFY(p.title->fontMetrics().horizontalAdvance(p.title->text()) <= p.title->contentsRect().width());
    }

    void progress_data()
    {
        QTest::addColumn<bool>("busyFirst");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("status");

        // The bar runs from 0 to 1000 and shows current out of total on that scale, so 100 of 400
        // gives 250.
        QTest::newRow("quarter") << false << 100 << 400 << "Page 100" << 1000 << 250 << "Page 100";
        // 1 of 2000 is 0.5 on the bar, which rounds up to 1.
        QTest::newRow("rounds half away from zero") << false << 1 << 2000 << "" << 1000 << 1 << "Loading";
        // 1 of 3 is 333.33, which rounds down to 333.
        QTest::newRow("rounds down") << false << 1 << 3 << "" << 1000 << 333 << "Loading";
        // 5 of 4 is capped at 1000. An empty detail leaves the status as it was.
        QTest::newRow("over the total is full, empty detail keeps status")
            << false << 5 << 4 << "" << 1000 << 1000 << "Loading";
        // A negative current shows as 0, and a non-empty detail replaces the status.
        QTest::newRow("below zero is empty") << false << -3 << 10 << "Starting" << 1000 << 0 << "Starting";
        // A total of 0 turns the bar into a busy indicator with maximum 0.
        QTest::newRow("no total is busy") << false << 1 << 0 << "" << 0 << 0 << "Loading";
        // A busy bar goes back to the range 0 to 1000 as soon as a total arrives, so 1 of 2 gives
        // 500.
        QTest::newRow("busy, then half") << true << 1 << 2 << "" << 1000 << 500 << "Loading";
        QTest::newRow("plugin text shown literally")
            << false << 1 << 2 << "<b>page</b> 1 & 2" << 1000 << 500 << "<b>page</b> 1 & 2";
    }

    void progress()
    {
        QFETCH(bool, busyFirst);
        QFETCH(int, current);
        QFETCH(int, total);
        QFETCH(QString, detail);
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(QString, status);

        DocumentProgressDialog dialog(QStringLiteral("a.wpd"));
        const Parts p = parts(dialog);
        if (busyFirst) {
            // A zero total comes first, putting the bar in its busy state before the row's own
            // call.
            dialog.onProgress(0, 0, QString());
            QCOMPARE(p.bar->maximum(), 0);
        }
        dialog.onProgress(current, total, detail);
        QCOMPARE(p.bar->minimum(), 0);
        QCOMPARE(p.bar->maximum(), maximum);
        // A busy bar's value means nothing, so only its range is checked.
        if (maximum > 0) {
            QCOMPARE(p.bar->value(), value);
        }
        QCOMPARE(p.status->text(), status);
        QCOMPARE(p.status->textFormat(), Qt::PlainText);
    }

    void cancel_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("requests");
        QTest::newRow("Cancel button") << "button" << 1;
        QTest::newRow("Escape") << "escape" << 1;
        QTest::newRow("close request") << "close" << 1;
        QTest::newRow("Space does nothing") << "space" << 0;
        QTest::newRow("Return does nothing") << "return" << 0;
    }

    // The card stays on screen after a cancel; only its owner ends it.
    void cancel()
    {
        QFETCH(QString, how);
        QFETCH(int, requests);
        DocumentProgressDialog dialog(QStringLiteral("a.wpd"));
        QSignalSpy spy(&dialog, &DocumentProgressDialog::cancelRequested);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const Parts p = parts(dialog);

        // Each way of cancelling is tried twice. A count of 1 after two tries shows that the
        // request is sent once only.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (how == "button") {
                QTest::mouseClick(p.cancel, Qt::LeftButton);
            } else if (how == "escape") {
                QTest::keyClick(&dialog, Qt::Key_Escape);
            } else if (how == "close") {
                // close() returns false, because a close request is turned into a cancel request
                // and the card stays.
                QVERIFY(!dialog.close());
            } else if (how == "space") {
                QTest::keyClick(&dialog, Qt::Key_Space);
            } else {
                QTest::keyClick(&dialog, Qt::Key_Return);
            }
        }
        QCOMPARE(spy.count(), requests);
        QVERIFY(dialog.isVisible());
        // The button is disabled once a cancel was requested, and stays enabled when the keys did
        // nothing.
        QCOMPARE(p.cancel->isEnabled(), requests == 0);
        // Without focus the button cannot be pressed by Space or Return, which is why those keys
        // do nothing.
        QCOMPARE(p.cancel->focusPolicy(), Qt::NoFocus);
    }

    void finishedHidesTheCard_data()
    {
        QTest::addColumn<bool>("success");
        QTest::newRow("success") << true;
        QTest::newRow("failure") << false;
    }

    void finishedHidesTheCard()
    {
        QFETCH(bool, success);
        // Created on the heap under a QPointer, which turns null once the dialog is deleted.
        QPointer<DocumentProgressDialog> dialog = new DocumentProgressDialog(QStringLiteral("a.wpd"));
        QSignalSpy spy(dialog.data(), &DocumentProgressDialog::cancelRequested);
        dialog->show();
        // The bar is made busy first, so the checks below show that finishing fills it.
        dialog->onProgress(0, 0, QString());
        // The finishing step logs this debug line, and its absence fails the test.
        QTest::ignoreMessage(QtDebugMsg, "DocumentProgressDialog close");
        // Success and failure end the same way: the card hidden, the button disabled, the bar full
        // at 1000 of 1000, and no cancel request.
        dialog->onFinished(success);
        const Parts p = parts(*dialog);
        QVERIFY(!dialog->isVisible());
        QVERIFY(!p.cancel->isEnabled());
        QCOMPARE(p.bar->maximum(), 1000);
        QCOMPARE(p.bar->value(), 1000);
        QCOMPARE(spy.count(), 0);
        QTest::ignoreMessage(QtDebugMsg, "~DocumentProgressDialog");
        // The destructor, which logs the second line, runs from the event loop, so the test waits
        // until the pointer turns null.
        dialog->deleteLater();
        QTRY_VERIFY(dialog.isNull());
    }

    void centring_data()
    {
        QTest::addColumn<QString>("parent");
        QTest::newRow("visible parent window") << "window";
        QTest::newRow("hidden parent window") << "hidden";
        QTest::newRow("no parent") << "none";
    }

    void centring()
    {
        QFETCH(QString, parent);
        QWidget window;
        // A window at (100, 80) with an inner widget at (40, 30) in it, so the window and the
        // widget have different centres.
        window.setGeometry(100, 80, 900, 700);
        auto* inner = new QWidget(&window);
        inner->setGeometry(40, 30, 300, 200);
        QRect reference;
        if (parent == "window") {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // With its window on screen, the card centres on the window's frame.
            reference = window.frameGeometry();
        } else if (parent == "hidden") {
            // With the window hidden, the card centres on the parent widget's own rectangle in
            // global coordinates.
            reference = QRect(inner->mapToGlobal(QPoint(0, 0)), inner->size());
        } else {
            // Without a parent, the card centres on the primary screen's available area.
            reference = QGuiApplication::primaryScreen()->availableGeometry();
        }
        DocumentProgressDialog dialog(QStringLiteral("a.wpd"), parent == "none" ? nullptr : inner);
        // The card is never shown here, so its place is set while it is constructed.
        QCOMPARE(dialog.geometry().center(), reference.center());
    }

    void dragMovesTheCard()
    {
        DocumentProgressDialog dialog(QStringLiteral("a.wpd"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QPoint start = dialog.pos();

        // A press at (50, 40) and a move to (80, 60) with the left button held move the card by
        // (30, 20), the distance the pointer travelled.
        sendMouse(&dialog, QEvent::MouseButtonPress, {50, 40}, Qt::LeftButton, Qt::LeftButton);
        sendMouse(&dialog, QEvent::MouseMove, {80, 60}, Qt::NoButton, Qt::LeftButton);
        QCOMPARE(dialog.pos(), start + QPoint(30, 20));
        sendMouse(&dialog, QEvent::MouseButtonRelease, {80, 60}, Qt::LeftButton, Qt::NoButton);
        // After the release, a move no longer drags.
        sendMouse(&dialog, QEvent::MouseMove, {120, 90}, Qt::NoButton, Qt::NoButton);
        QCOMPARE(dialog.pos(), start + QPoint(30, 20));

        // Only the left button drags.
        sendMouse(&dialog, QEvent::MouseButtonPress, {50, 40}, Qt::RightButton, Qt::RightButton);
        // A press and a move with the right button keep the position from the left-button drag.
        sendMouse(&dialog, QEvent::MouseMove, {90, 90}, Qt::NoButton, Qt::RightButton);
        QCOMPARE(dialog.pos(), start + QPoint(30, 20));
    }

    void screenshot()
    {
        // The title and the detail both carry markup, which must be shown as text.
        DocumentProgressDialog dialog(QStringLiteral("<b>Quarterly report</b> & notes for the board.wpd"));
        dialog.onProgress(2, 5, QStringLiteral("Converting page 2 of 5 <i>(tables)</i>"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The image is also saved under the name document-progress-card.
        const QImage shot = leaftest::screenshot(&dialog, QStringLiteral("document-progress-card"));
        // The corners stay transparent around the rounded card.
        QCOMPARE(shot.pixelColor(0, 0).alpha(), 0);
        // The centre pixel is fully opaque, so the card is drawn over a window that is otherwise
        // transparent.
        QCOMPARE(shot.pixelColor(shot.width() / 2, shot.height() / 2).alpha(), 255);
    }
};

QTEST_MAIN(TestDocumentProgressDialog)
#include "tst_documentprogressdialog.moc"
