/*
 * Tests the About dialog: its fixed size and texts, and an icon taken from the application window
 * icon, which initTestCase makes solid red. It also checks that More Info sends the product page
 * through Common's URL opener hook. Lastly, it follows the lifetime of boxes made by
 * About::showAboutWindow, both under a real modal run and under a replaced About::Runner.
 * liveBoxes scans every application widget, so each lifetime test can show that no box is left
 * behind.
 */
#include "about.h"

#include "common.h"
#include "modalanswer.h"
#include "productconstants.h"
#include "screenshot.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrl>

namespace {

QList<About*> liveBoxes()
{
    // Scans all widgets, top-level or not, so a box that has a parent is found as well.
    QList<About*> boxes;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* box = qobject_cast<About*>(widget)) {
            boxes << box;
        }
    }
    return boxes;
}

QIcon redIcon()
{
    QPixmap pixmap(128, 128);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

} // namespace

class TestAbout : public QObject
{
    Q_OBJECT

private slots:
    // A solid red window icon makes the dialog's icon easy to recognise, since its centre pixel
    // must then be red.
    void initTestCase() { QGuiApplication::setWindowIcon(redIcon()); }

    void editionTexts()
    {
        About box;
        QCOMPARE(box.windowTitle(), QStringLiteral("About"));
        QCOMPARE(box.size(), QSize(340, 240));
        auto* product = box.findChild<QLabel*>("lab_product");
        auto* version = box.findChild<QLabel*>("lab_version");
        auto* notice = box.findChild<QLabel*>("lab_copyright");
        QCOMPARE(product->text(), ProductConstants::ProductFullName);
        QCOMPARE(product->textFormat(), Qt::PlainText);
        QCOMPARE(version->text(), QStringLiteral("Version 5.0.0"));
        // The notice is rich text that carries the current year, so the expected string changes
        // with the year the test runs in.
        QVERIFY(
            notice->text().contains(QStringLiteral("&#169;</font> %1 ").arg(QDate::currentDate().year())));
        QCOMPARE(box.findChild<QPushButton*>("btnMoreInfo")->text(), QStringLiteral("More Info"));

        const QImage icon = box.findChild<QLabel*>("iconLabel")->pixmap().toImage();
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.pixelColor(icon.width() / 2, icon.height() / 2), QColor(Qt::red));
    }

    void moreInfoOpensTheProductPage()
    {
        QList<QUrl> opened;
        // The hook captures the local list by reference, so the previous opener is put back before
        // any check can return from the test.
        const Common::UrlOpener previous = Common::setUrlOpener([&](const QUrl& url) {
            opened << url;
            return true;
        });
        About box;
        box.show();
        QTest::mouseClick(box.findChild<QPushButton*>("btnMoreInfo"), Qt::LeftButton);
        Common::setUrlOpener(previous);
        QCOMPARE(opened, QList<QUrl>{QUrl(ProductConstants::ProductHomeUrl)});
        QVERIFY(box.isVisible());
    }

    // The real modal run, closed by Escape; each call builds a fresh box that does not outlive it.
    void modalRunEndsWithTheBox()
    {
        // Two runs show that a second call builds a new box rather than reusing the first.
        for (int run = 0; run < 2; ++run) {
            bool seen = false;
            const leaftest::ModalAnswer<About> answer([&](About* box) {
                seen = true;
                // Inside the modal run exactly one box exists, it has no parent, and Escape ends
                // the run.
                QCOMPARE(box->parentWidget(), nullptr);
                QCOMPARE(liveBoxes().size(), 1);
                QTest::keyClick(box, Qt::Key_Escape);
            });
            About::showAboutWindow();
            QVERIFY(seen);
            QCOMPARE(liveBoxes(), QList<About*>());
        }
    }

    void runnerGetsTheBoxOverTheActiveWindow()
    {
        QWidget window;
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // A QPointer becomes null when its object is destroyed, so after showAboutWindow returns
        // it shows the box did not outlive the call.
        QPointer<About> seen;
        const About::Runner previous = About::setRunner([&](About& box) { seen = &box; });
        About::showAboutWindow();
        About::setRunner(previous);
        QVERIFY(seen.isNull());
        QCOMPARE(liveBoxes(), QList<About*>());

        // With an active window the box is parented to it, and closing it inside the runner ends
        // the call.
        About::setRunner([&](About& box) {
            QCOMPARE(box.parentWidget(), &window);
            box.close();
        });
        About::showAboutWindow();
        About::setRunner(previous);
        // Deferred deletions are flushed so that any box scheduled with deleteLater is gone before
        // the count.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(liveBoxes(), QList<About*>());
    }

    void screenshot()
    {
        About box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        leaftest::screenshot(&box, QStringLiteral("about"));
        // Every text fits its label.
        for (const char* name : {"lab_product", "lab_version"}) {
            auto* label = box.findChild<QLabel*>(name);
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(), name);
        }
    }
};

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
