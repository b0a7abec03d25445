/*
 * Each test gets a fresh DocumentController, opened on a four-page FakeDocument at a path inside a
 * temporary folder, and a LinkHandler built on that controller. The handler's signals are recorded
 * with QSignalSpy. The source-editor test swaps the process starter and the message-box presenter
 * for recording lambdas and puts the defaults back before it compares anything. cleanup destroys
 * the handler before the controller it was given.
 */
#include "documentviewfixture.h"
#include "fakedocument.h"
#include "nativemessagebox.h"
#include "settings/settings.h"
#include "view/documentcontroller.h"
#include "view/linkhandler.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using vellum::DocumentController;
using vellum::LinkHandler;
using leaftest::FakeDocument;

// What a document's links lead to, without a view: the requests for the view, paths resolved against the
// document's folder, and nothing started for a page spot without a source position. The view's wiring and
// the URL rules are tested with the view (tst_documentview) and in tst_linktarget.
class TestLinkHandler : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Resetting the settings keeps values such as the source editor set by one test from
        // reaching the next.
        leaftest::resetViewerSettings();
        m_controller = std::make_unique<DocumentController>();
        // Nothing is written at docs/book.pdf because the document is handed over already loaded.
        // Its folder is the one fileLinks expects relative names to resolve against.
        QVERIFY(m_controller->openLoaded(m_dir.filePath(QStringLiteral("docs/book.pdf")),
                                         std::make_unique<FakeDocument>(4)));
        // The handler is given the controller itself, so it is built after the controller and
        // reset before it.
        m_handler = std::make_unique<LinkHandler>(*m_controller, nullptr);
    }
    void cleanup()
    {
        m_handler.reset();
        m_controller.reset();
    }

    void pageLinks_data()
    {
        QTest::addColumn<bool>("newTab");
        QTest::addColumn<qreal>("left");
        QTest::addColumn<qreal>("top");

        QTest::newRow("jump to a spot") << false << 0.25 << 0.5;
        // NaN for both coordinates asks for a jump that keeps the present position.
        QTest::newRow("jump keeping the position") << false << qQNaN() << qQNaN();
        QTest::newRow("new tab") << true << 0.25 << 0.5;
    }

    void pageLinks()
    {
        QFETCH(bool, newTab);
        QFETCH(qreal, left);
        QFETCH(qreal, top);

        QSignalSpy jumps(m_handler.get(), &LinkHandler::jumpRequested);
        QSignalSpy tabs(m_handler.get(), &LinkHandler::pageInNewTabRequested);
        // Arguments: whether to open a new tab, page 3, then the spot's left and top.
        m_handler->openPageLink(newTab, 3, left, top);

        // Each call emits exactly one of the two signals, never both.
        QCOMPARE(tabs.size(), newTab ? 1 : 0);
        QCOMPARE(jumps.size(), newTab ? 0 : 1);
        if (newTab) {
            QCOMPARE(tabs.at(0).at(0).toInt(), 3);
        } else {
            QCOMPARE(jumps.at(0).at(0).toInt(), 3);
            // NaN keeps that coordinate of the present position, so it must arrive as NaN.
            QCOMPARE(std::isnan(jumps.at(0).at(1).toReal()), std::isnan(left));
            QCOMPARE(std::isnan(jumps.at(0).at(2).toReal()), std::isnan(top));
            if (!std::isnan(left)) {
                QCOMPARE(jumps.at(0).at(1).toReal(), left);
                QCOMPARE(jumps.at(0).at(2).toReal(), top);
            }
        }
    }

    void fileLinks_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("filePath"); // %D: the document's folder

        QTest::newRow("beside the document") << "other.pdf"
                                             << "%D/other.pdf";
        QTest::newRow("below the document") << "sub/other.pdf"
                                            << "%D/sub/other.pdf";
        QTest::newRow("above the document") << "../other.pdf"
                                            << "%D/../other.pdf";
        QTest::newRow("absolute") << "/elsewhere/other.pdf"
                                  << "/elsewhere/other.pdf";
    }

    void fileLinks()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, filePath);
        // For example "%D/../other.pdf" becomes the temp folder's docs path followed by
        // "/../other.pdf". The expected path keeps ".." unresolved.
        filePath.replace(QStringLiteral("%D"), m_dir.filePath(QStringLiteral("docs")));

        QSignalSpy files(m_handler.get(), &LinkHandler::fileRequested);
        // The true flag and the 7 must come back unchanged as signal arguments 0 and 2.
        m_handler->openFileLink(true, fileName, 7);

        QCOMPARE(files.size(), 1);
        QCOMPARE(files.at(0).at(0).toBool(), true);
        QCOMPARE(files.at(0).at(1).toString(), filePath);
        QCOMPARE(files.at(0).at(2).toInt(), 7);
        // The same resolution is also checked directly, without a signal.
        QCOMPARE(m_handler->resolveFileName(fileName), filePath);
    }

    // Documents carry no source positions, so a request from a page starts nothing and says nothing,
    // even with an editor set; a link given directly starts it.
    void sourcePositionWithoutLinkStartsNothing()
    {
        // The result expected below shows the template split into a program, "editor", and one
        // argument, "path:4:2". %1, %2 and %3 are filled with the file, the line and the column.
        vellum::Settings::instance()->documentView().setSourceEditor(QStringLiteral("editor %1:%2:%3"));
        QList<QStringList> started;
        // No process runs: the starter records the program and its arguments and reports success
        // by returning true.
        LinkHandler::setProcessStarter([&started](const QString& program, const QStringList& arguments) {
            started << (QStringList{program} + arguments);
            return true;
        });
        QStringList messages;
        // Collecting the texts lets the test assert that no message was shown.
        NativeMessageBox::setPresenter(
            [&messages](NativeMessageBox::Kind, const QString&, const QString& text) { messages << text; });

        QVERIFY(m_handler->sourceLink(1, QPointF(10, 10)).fileName.isEmpty());
        m_handler->openSourcePosition(1, QPointF(10, 10));
        QVERIFY(started.isEmpty());

        // A relative name such as "main.tex" is resolved against the document's folder, docs.
        m_handler->openInSourceEditor(LinkHandler::SourceLink{QStringLiteral("main.tex"), 4, 2});

        // Resetting before any QCOMPARE matters: a failing comparison returns early, and the
        // lambdas would then stay installed while holding references to locals that no longer
        // exist.
        LinkHandler::setProcessStarter({});
        NativeMessageBox::setPresenter({});

        QCOMPARE(started, (QList<QStringList>{{QStringLiteral("editor"),
                                               m_dir.filePath(QStringLiteral("docs/main.tex")) + ":4:2"}}));
        QVERIFY(messages.isEmpty());
    }

private:
    // One temporary folder is shared by every test of the object and removed when the object is
    // destroyed.
    QTemporaryDir m_dir;
    std::unique_ptr<DocumentController> m_controller;
    std::unique_ptr<LinkHandler> m_handler;
};

QTEST_MAIN(TestLinkHandler)
#include "tst_linkhandler.moc"
