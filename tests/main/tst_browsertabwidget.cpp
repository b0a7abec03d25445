#include "browsertabbar.h"
#include "browsertabwidget.h"
#include "documentviewfixture.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCursor>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// A page as the main window adds it: a widget that names its file.
QWidget* page(const QString& path)
{
    auto* widget = new QWidget;
    widget->setProperty("sourceFilePath", path);
    return widget;
}

// A page that refuses to close while asked to.
class RefusingPage : public QWidget
{
public:
    bool refuse = true;
    int asked = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++asked;
        event->setAccepted(!refuse);
    }
};

QString fileName(const QString& path)
{
    return path.section('/', -1);
}

// Adds pages the way the main window does: the tab, then its path in the list of open files.
void open(BrowserTabWidget& tabs, const QStringList& paths)
{
    for (const QString& path : paths) {
        tabs.addTab(page(path), fileName(path));
        tabs.appendOpenFile(path);
    }
}

// A shown tab strip of the given width, with the mouse away from it.
struct Strip
{
    explicit Strip(int width)
    {
        QCursor::setPos(window.mapToGlobal(QPoint(width - 5, 395)));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        tabs = new BrowserTabWidget(&window);
        tabs->setMinimumHeight(200);
        layout->addWidget(tabs);
        layout->addStretch();
        window.resize(width, 400);
    }
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
    BrowserTabBar* bar() const { return tabs->browserTabBar(); }
    QColor pixel(QPoint pos) const { return bar()->grab().toImage().pixelColor(pos); }

    QWidget window;
    BrowserTabWidget* tabs;
};

const QColor kPlusNormal("#e6e6e6");
const QColor kPlusHovered("#E7EDF3");
const QColor kPlusInk("#0e0f0f");

} // namespace

class TestBrowserTabWidget : public QObject
{
    Q_OBJECT

private slots:
    void tabWidthsShareTheBar_data()
    {
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("barWidth");
        QTest::addColumn<int>("expectedOrZero");

        // Zero: the share, (bar width - tab height) / tabs, lies within the bounds.
        QTest::newRow("one tab is at most 180") << 1 << 1000 << 180;
        QTest::newRow("eighty tabs are at least 18") << 80 << 1000 << 18;
        QTest::newRow("seven tabs share the bar") << 7 << 1000 << 0;
        QTest::newRow("a narrow bar") << 3 << 300 << 0;
    }

    void tabWidthsShareTheBar()
    {
        QFETCH(int, tabs);
        QFETCH(int, barWidth);
        QFETCH(int, expectedOrZero);

        Strip strip(barWidth);
        QStringList paths;
        for (int i = 0; i < tabs; ++i)
            paths << QStringLiteral("/docs/report %1.pdf").arg(i);
        open(*strip.tabs, paths);
        QVERIFY(strip.show());
        QCOMPARE(strip.bar()->width(), barWidth);

        // Within the bounds the tabs fill the bar, so the pixels left by the division widen some tabs by one.
        const int height = strip.bar()->tabRect(0).height();
        const int expected = expectedOrZero ? expectedOrZero : (barWidth - height) / tabs;
        const int slack = expectedOrZero ? 0 : 1;
        QVERIFY(expected > 18 || expectedOrZero);
        for (int i = 0; i < tabs; ++i) {
            const int width = strip.bar()->tabRect(i).width();
            QVERIFY2(width >= expected && width <= expected + slack, qPrintable(QString::number(width)));
        }
        const QRect plus = strip.bar()->plusRect();
        QCOMPARE(plus, QRect(strip.bar()->tabRect(tabs - 1).right() + 1, (strip.bar()->height() - height) / 2,
                             height, height - 1));
    }

    // A long file name is elided in its tab and widens neither the strip nor a window holding it.
    void longNamesAreElided()
    {
        Strip strip(600);
        const QString name = QString(300, QLatin1Char('x')) + QStringLiteral(".pdf");
        open(*strip.tabs, {QStringLiteral("/docs/") + name});
        QVERIFY(strip.show());
        QVERIFY(strip.tabs->minimumSizeHint().width() < 300);
        QCOMPARE(strip.window.width(), 600);
        QCOMPARE(strip.bar()->tabRect(0).width(), 180);
        QCOMPARE(strip.bar()->elideMode(), Qt::ElideMiddle);
    }

    // Tab texts are file names: "&" is a character, not a shortcut marker.
    void tabTextsArePlainText()
    {
        Strip strip(800);
        open(*strip.tabs, {QStringLiteral("/docs/Tom & Jerry.pdf"), QStringLiteral("/docs/&Minutes.pdf")});
        QVERIFY(strip.show());
        for (int i = 0; i < 2; ++i)
            QVERIFY(QKeySequence::mnemonic(strip.tabs->tabText(i)).isEmpty());
        const QString markup = QStringLiteral("<b>bold</b>.pdf");
        strip.tabs->setTabToolTip(0, markup);
        const QPoint pos = strip.bar()->tabRect(0).center();
        QHelpEvent help(QEvent::ToolTip, pos, strip.bar()->mapToGlobal(pos));
        QVERIFY(QCoreApplication::sendEvent(strip.bar(), &help));
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY2(QToolTip::text().contains(markup.toHtmlEscaped()), qPrintable(QToolTip::text()));
        QToolTip::hideText();
    }

    void plusButtonWithoutTabs()
    {
        BrowserTabBar bar(nullptr);
        bar.resize(500, 40);
        QSignalSpy requested(&bar, &BrowserTabBar::addTabRequested);
        QCOMPARE(bar.plusRect(), QRect(5, 5, 30, 30));

        // Before the bar is painted it knows no plus button.
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(8, 8));
        QCOMPARE(requested.count(), 0);

        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QTRY_COMPARE(bar.grab().toImage().pixelColor(6, 6), kPlusNormal);
        QTest::mouseClick(&bar, Qt::RightButton, {}, QPoint(8, 8));
        QCOMPARE(requested.count(), 0);
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(8, 8));
        QCOMPARE(requested.count(), 1);
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(36, 20));
        QCOMPARE(requested.count(), 1);
    }

    void plusButtonAfterTheTabs()
    {
        Strip strip(800);
        open(*strip.tabs, {QStringLiteral("/docs/a.pdf"), QStringLiteral("/docs/b.pdf")});
        QSignalSpy clicked(strip.tabs, &BrowserTabWidget::addFileClicked);
        QVERIFY(strip.show());
        const QRect plus = strip.bar()->plusRect();
        QVERIFY(plus.left() > strip.bar()->tabRect(1).right());
        QVERIFY(strip.bar()->rect().contains(plus));

        // The sign: a dark cross of 13 pixels each way around the button's centre, on the button's colour.
        const QPoint c((plus.left() + plus.right()) / 2, (plus.top() + plus.bottom()) / 2);
        QTRY_COMPARE(strip.pixel(c), kPlusInk);
        for (const QPoint& arm : {QPoint(6, 0), QPoint(-6, 0), QPoint(0, 6), QPoint(0, -6)})
            QCOMPARE(strip.pixel(c + arm), kPlusInk);
        for (const QPoint& off : {QPoint(8, 0), QPoint(0, 8), QPoint(3, 3)})
            QCOMPARE(strip.pixel(c + off), kPlusNormal);

        QTest::mouseMove(strip.bar(), c + QPoint(3, 3));
        QTRY_COMPARE(strip.pixel(c + QPoint(3, 3)), kPlusHovered);
        QTest::mouseMove(strip.bar(), strip.bar()->tabRect(0).center());
        QTRY_COMPARE(strip.pixel(c + QPoint(3, 3)), kPlusNormal);
        QTest::mouseMove(strip.bar(), c + QPoint(3, 3));
        QTRY_COMPARE(strip.pixel(c + QPoint(3, 3)), kPlusHovered);
        QTest::mouseMove(&strip.window, QPoint(400, 390));
        QTRY_COMPARE(strip.pixel(c + QPoint(3, 3)), kPlusNormal);

        QTest::mouseClick(strip.bar(), Qt::LeftButton, {}, c);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(strip.tabs->count(), 2);
    }

    void openFilesFollowTheTabs()
    {
        Strip strip(900);
        const QStringList paths{QStringLiteral("/docs/a.pdf"), QStringLiteral("/docs/b.wpd"),
                                QStringLiteral("/docs/c.pdf"), QStringLiteral("/docs/d.xps")};
        open(*strip.tabs, paths);
        QVERIFY(strip.show());
        QSignalSpy allClosed(strip.tabs, &BrowserTabWidget::allTabClosed);
        QCOMPARE(strip.tabs->openFiles(), paths);

        strip.tabs->appendOpenFile(QStringLiteral("/docs/b.wpd"));
        strip.tabs->appendOpenFile(QStringLiteral("/docs/B.wpd"));
        QCOMPARE(strip.tabs->isOpened(QStringLiteral("/docs/B.wpd")), 4);
        QCOMPARE(strip.tabs->isOpened(QStringLiteral("/docs/A.pdf")), -1);
        QCOMPARE(strip.tabs->openFiles().count(QStringLiteral("/docs/b.wpd")), 1);
        strip.tabs->addTab(page(QStringLiteral("/docs/B.wpd")), QStringLiteral("B.wpd"));

        // Closing through the close button drops the page and its path, so a path's position stays
        // its tab's index.
        QPointer<QWidget> second = strip.tabs->widget(1);
        strip.tabs->setCurrentIndex(3);
        auto* close = qobject_cast<QAbstractButton*>(strip.bar()->tabButton(1, QTabBar::RightSide));
        QVERIFY(close);
        close->click();
        QVERIFY(second.isNull());
        QCOMPARE(strip.tabs->count(), 4);
        QCOMPARE(strip.tabs->isOpened(QStringLiteral("/docs/b.wpd")), -1);
        for (const QString& path : strip.tabs->openFiles()) {
            const int index = strip.tabs->isOpened(path);
            strip.tabs->setCurrentIndex(index);
            QCOMPARE(strip.tabs->currentWidget()->property("sourceFilePath").toString(), path);
        }

        // A page whose path is not listed leaves the list alone.
        auto* stranger = page(QStringLiteral("/docs/elsewhere.pdf"));
        strip.tabs->insertTab(0, stranger, QStringLiteral("elsewhere.pdf"));
        const QStringList before = strip.tabs->openFiles();
        emit strip.tabs->tabCloseRequested(0);
        QCOMPARE(strip.tabs->openFiles(), before);

        // Removing a page by other means is not closing it: its path stays and no signal comes.
        strip.tabs->removeTab(0);
        QCOMPARE(strip.tabs->count(), 3);
        QCOMPARE(allClosed.count(), 0);

        // A page may refuse to close (a document whose edits the user keeps): its tab and path stay.
        RefusingPage* refusing = new RefusingPage;
        refusing->setProperty("sourceFilePath", QStringLiteral("/docs/kept.pdf"));
        strip.tabs->addTab(refusing, QStringLiteral("kept.pdf"));
        strip.tabs->appendOpenFile(QStringLiteral("/docs/kept.pdf"));
        emit strip.tabs->tabCloseRequested(strip.tabs->count() - 1);
        QCOMPARE(refusing->asked, 1);
        QCOMPARE(strip.tabs->count(), 4);
        QVERIFY(strip.tabs->openFiles().contains(QStringLiteral("/docs/kept.pdf")));
        refusing->refuse = false;

        while (strip.tabs->count() > 0)
            emit strip.tabs->tabCloseRequested(strip.tabs->count() - 1);
        QCOMPARE(allClosed.count(), 1);
        QCOMPARE(strip.tabs->openFiles(), QStringList{QStringLiteral("/docs/a.pdf")});
    }

    void screenshot()
    {
        Strip strip(900);
        open(*strip.tabs, {QStringLiteral("/docs/Quarterly report.wpd"),
                           QStringLiteral("/docs/") + QString(120, QLatin1Char('n')) + QStringLiteral(".pdf"),
                           QStringLiteral("/docs/Tom & Jerry.pdf")});
        QVERIFY(strip.show());
        const QRect plus = strip.bar()->plusRect();
        QTest::mouseMove(strip.bar(), plus.center());
        QTRY_COMPARE(strip.pixel(plus.topLeft() + QPoint(1, 1)), kPlusHovered);
        QVERIFY(leaftest::saveScreenshot(strip.window.grab(QRect(0, 0, 900, 60)).toImage(), "tab-strip.png"));
    }
};

QTEST_MAIN(TestBrowserTabWidget)
#include "tst_browsertabwidget.moc"
