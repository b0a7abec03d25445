/*
 * Tests Splitter, which keeps as its current widget the pane that holds the focus and emits
 * currentWidgetChanged only when that pane changes. The Window fixture nests line edits inside the
 * second pane, nestedA two levels deep, so that focus on any descendant counts for its pane. An
 * edit outside the splitter shows that focus leaving the splitter keeps the current pane.
 * setCurrentWidget accepts only direct panes, and setUniformSizes gives every pane the same share.
 */
#include "widgets/splitter.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using vellum::Splitter;

namespace {

// Three panes; the second holds two nested line edits. An edit outside the splitter takes the
// focus elsewhere.
struct Window
{
    // The raw pointers get their parents from the layouts built in the constructor, so top deletes
    // them all.
    QWidget top;
    Splitter* splitter = new Splitter(Qt::Horizontal);
    QLineEdit* first = new QLineEdit;
    QWidget* second = new QWidget;
    QLineEdit* nestedA = new QLineEdit;
    QLineEdit* nestedB = new QLineEdit;
    QLineEdit* third = new QLineEdit;
    QLineEdit* outside = new QLineEdit;

    Window()
    {
        // nestedA sits in a frame inside second, which makes it a grandchild of the pane rather
        // than a direct child.
        auto* inner = new QVBoxLayout(second);
        auto* frame = new QWidget;
        auto* frameLayout = new QVBoxLayout(frame);
        frameLayout->addWidget(nestedA);
        inner->addWidget(frame);
        inner->addWidget(nestedB);
        splitter->addWidget(first);
        splitter->addWidget(second);
        splitter->addWidget(third);

        auto* layout = new QVBoxLayout(&top);
        layout->addWidget(splitter);
        layout->addWidget(outside);
        top.resize(600, 300);
    }
};

} // namespace

class TestSplitter : public QObject
{
    Q_OBJECT

private slots:
    void focusPicksTheCurrentWidget()
    {
        Window window;
        window.top.show();
        // The window must be active for setFocus to give real focus and deliver focus events.
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        window.first->setFocus();
        QTRY_VERIFY(window.first->hasFocus());

        QSignalSpy spy(window.splitter, &vellum::Splitter::currentWidgetChanged);
        // Focus on first already made it current before the spy was attached.
        QCOMPARE(window.splitter->currentWidget(), window.first);

        window.nestedA->setFocus();
        QTRY_VERIFY(window.nestedA->hasFocus());
        QCOMPARE(spy.count(), 1);
        // The signal names the pane, second, not the focused nestedA.
        QCOMPARE(spy.at(0).at(0).value<QWidget*>(), window.second);
        QCOMPARE(window.splitter->currentWidget(), window.second);

        // Within the same pane, and out of the splitter: nothing more.
        window.nestedB->setFocus();
        QTRY_VERIFY(window.nestedB->hasFocus());
        window.outside->setFocus();
        QTRY_VERIFY(window.outside->hasFocus());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(window.splitter->currentWidget(), window.second);

        window.third->setFocus();
        QTRY_VERIFY(window.third->hasFocus());
        QCOMPARE(spy.count(), 2);
        QCOMPARE(window.splitter->currentWidget(), window.third);
    }

    void setCurrentWidgetWithoutMovingTheFocus()
    {
        Window window;
        // The window is never shown, so the current widget changes here without any focus change.
        QSignalSpy spy(window.splitter, &vellum::Splitter::currentWidgetChanged);

        window.splitter->setCurrentWidget(window.third);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(window.splitter->currentWidget(), window.third);

        window.splitter->setCurrentWidget(window.third);
        // Repeating the current pane, a widget outside the splitter, a nested edit, nullptr and a
        // handle are all ignored.
        window.splitter->setCurrentWidget(window.outside);
        window.splitter->setCurrentWidget(window.nestedA);
        window.splitter->setCurrentWidget(nullptr);
        // A handle is no widget of the splitter.
        window.splitter->setCurrentWidget(window.splitter->handle(1));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(window.splitter->currentWidget(), window.third);
    }

    void currentWidgetOfAnEmptySplitter()
    {
        Splitter splitter(Qt::Vertical);
        QCOMPARE(splitter.currentWidget(), nullptr);
        // With no panes, setUniformSizes must still cope and leave the sizes empty.
        splitter.setUniformSizes();
        QVERIFY(splitter.sizes().isEmpty());
    }

    void uniformSizes_data()
    {
        QTest::addColumn<int>("orientation");

        QTest::newRow("horizontal") << int(Qt::Horizontal);
        QTest::newRow("vertical") << int(Qt::Vertical);
    }

    void uniformSizes()
    {
        QFETCH(int, orientation);

        Splitter splitter{Qt::Orientation(orientation)};
        // A zero handle width leaves all 300 pixels to the panes, so the thirds come out exact.
        splitter.setHandleWidth(0);
        for (int i = 0; i < 3; ++i) {
            auto* pane = new QWidget;
            // A small minimum lets the 25-pixel panes keep the sizes asked for.
            pane->setMinimumSize(1, 1);
            splitter.addWidget(pane);
        }
        splitter.resize(300, 300);
        splitter.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splitter));
        // Unequal sizes are set first so that the uniform result cannot be the layout's default.
        splitter.setSizes({250, 25, 25});
        QCOMPARE(splitter.sizes(), (QList<int>{250, 25, 25}));

        splitter.setUniformSizes();
        // 300 pixels over three panes gives 100 each.
        QCOMPARE(splitter.sizes(), (QList<int>{100, 100, 100}));
    }
};

QTEST_MAIN(TestSplitter)
#include "tst_splitter.moc"
