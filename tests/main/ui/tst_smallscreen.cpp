#include "documenttabwidget.h"
#include "documentviewfixture.h"
#include "hostwindow.h"
#include "mainwindowbench.h"
#include "nswindowcreator.h"
#include "offscreenscreen.h"
#include "screenshot.h"
#include "view/documentview.h"
#include "windowpresenter.h"

#include <QScreen>
#include <QTest>
#include <QToolButton>

// The program's window on a screen smaller than the window's usual size: a netbook's 1024 x 600
// screen less a panel of 24 pixels. The window and its minimum fit the usable area, and at its
// smallest every part of the reader is still inside it.

namespace {

const QSize kUsable(1024, 576);

// Parts of the window that stick out of the host window's area, by object name.
QStringList outside(QWidget* host, const QList<QWidget*>& widgets)
{
    QStringList names;
    for (QWidget* widget : widgets) {
        if (!widget->isVisible()) {
            continue;
        }
        const QRect onHost(widget->mapTo(host, QPoint(0, 0)), widget->size());
        if (!host->rect().contains(onHost)) {
            names << widget->objectName();
        }
    }
    return names;
}

} // namespace

class TestSmallScreen : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_bench = std::make_unique<leaftest::MainWindowBench>();
        QVERIFY(m_bench->isValid());
        m_messages = std::make_unique<leaftest::MessageLog>();
    }

    void cleanup()
    {
        m_messages.reset();
        m_bench.reset();
    }

    void windowFitsTheUsableArea()
    {
        const QRect usable = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(usable.size(), kUsable);

        MainWindow window;
        WindowPresenter::show(&window, WindowPresenter::Handlers());
        auto* host = qobject_cast<HostWindow*>(window.window());
        QVERIFY(host != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(host));

        // With the window manager's frame (the offscreen platform draws one of 2 pixels).
        const QRect outer = host->frameGeometry();
        QVERIFY2(usable.contains(outer), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                        .arg(outer.x())
                                                        .arg(outer.y())
                                                        .arg(outer.width())
                                                        .arg(outer.height())));
        QCOMPARE(host->minimumSize().boundedTo(kUsable), host->minimumSize());
        QCOMPARE(window.minimumHeight() + NSWindowCreator::kTitleBarHeight, host->minimumHeight());

        // At its smallest: the empty page's button, then a document's page, are inside the window.
        host->resize(host->minimumSize());
        MainWindowForm& form = MainWindowTestAccess::form(window);
        QTRY_COMPARE(window.size(), host->size() - QSize(0, NSWindowCreator::kTitleBarHeight));
        QList<QWidget*> parts = form.toolbarWidget->findChildren<QWidget*>();
        parts << form.toolbarWidget << form.btnOpenFile;
        QCOMPARE(outside(host, parts), QStringList());

        window.openFile(m_bench->pdf(QStringLiteral("Twelve pages.pdf"), "text-12pages.pdf"));
        QTRY_VERIFY(window.currentTabWidget() != nullptr);
        parts.removeLast();
        parts << form.tabWidget << window.currentTabWidget()->findChild<vellum::DocumentView*>();
        QTRY_COMPARE(outside(host, parts), QStringList());
        leaftest::finishRenders();
        QCoreApplication::processEvents();
        leaftest::screenshot(host, QStringLiteral("mainwindow-small-screen"));
    }

private:
    std::unique_ptr<leaftest::MainWindowBench> m_bench;
    std::unique_ptr<leaftest::MessageLog> m_messages;
};

int main(int argc, char** argv)
{
    if (!leaftest::useOffscreenScreen(kUsable)) {
        return 1;
    }
    QApplication app(argc, argv);
    TestSmallScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_smallscreen.moc"
