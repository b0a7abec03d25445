/*
 * Tests an overlay widget that, while waiting, covers its parent, takes clicks meant for siblings
 * beneath it and runs a spinner timer. Each test builds a fresh 300 x 200 black parent holding the
 * overlay and a button over its lower half, then finds the timer inside the child named
 * waitSpinner. Resetting the parent deletes the overlay and the button with it. The tests check
 * the idle state, covering and uncovering, following a resize, hiding and showing with the parent,
 * and that text is shown as plain text on a light sheet.
 */
#include "waitoverlay.h"

#include "screenshot.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class TestWaitOverlay : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_parent = std::make_unique<QWidget>();
        m_parent->resize(300, 200);
        QPalette palette = m_parent->palette();
        palette.setColor(QPalette::Window, Qt::black);
        m_parent->setPalette(palette);
        m_parent->setAutoFillBackground(true);
        // Owned by the parent, so the raw pointer is never deleted here.
        m_overlay = new WaitOverlay(m_parent.get());
        // Made after the overlay, so it lies above it until the overlay is raised.
        m_sibling = new QPushButton(QStringLiteral("Click me"), m_parent.get());
        m_sibling->setGeometry(0, 100, 300, 100);
        m_parent->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_parent.get()));
        m_timer = m_overlay->findChild<QWidget*>("waitSpinner")->findChild<QTimer*>();
        QVERIFY(m_timer);
    }

    void cleanup() { m_parent.reset(); }

    void startsHiddenOverTheParent()
    {
        QVERIFY(!m_overlay->isVisible());
        QCOMPARE(m_overlay->geometry(), QRect(0, 0, 300, 200));
        QCOMPARE(m_overlay->text(), QStringLiteral("Waiting..."));
        QVERIFY(!m_timer->isActive());
    }

    void waitingCoversAndBlocksTheParent()
    {
        m_overlay->setWaiting(true);
        QVERIFY(m_overlay->isVisible());
        QCOMPARE(m_overlay->geometry(), m_parent->rect());
        // The point (10, 150) lies on the button, so hitting the overlay or one of its children
        // shows that it was raised above the button.
        QWidget* hit = m_parent->childAt(10, 150);
        QVERIFY(hit == m_overlay || m_overlay->isAncestorOf(hit));
        QVERIFY(m_timer->isActive());

        m_overlay->setWaiting(false);
        QVERIFY(!m_overlay->isVisible());
        QVERIFY(!m_timer->isActive());
        // Once hidden, the overlay no longer takes the point, and the button gets it again.
        QCOMPARE(m_parent->childAt(10, 150), m_sibling);
    }

    void followsTheParentsSize()
    {
        m_overlay->setWaiting(true);
        m_parent->resize(520, 410);
        // Retried, since the overlay may take the new size only after the parent's resize is
        // handled.
        QTRY_COMPARE(m_overlay->geometry(), QRect(0, 0, 520, 410));
        QWidget* hit = m_parent->childAt(500, 400);
        QVERIFY(hit == m_overlay || m_overlay->isAncestorOf(hit));
    }

    void hidesWithTheParent()
    {
        m_overlay->setWaiting(true);
        m_parent->hide();
        QVERIFY(!m_overlay->isVisible());
        QVERIFY(!m_timer->isActive());
        m_parent->show();
        QVERIFY(m_overlay->isVisible());
        QVERIFY(m_timer->isActive());
    }

    void looksLikeAWhiteSheetWithPlainText()
    {
        m_overlay->setText(QStringLiteral("<b>Saving</b> & checking"));
        m_overlay->setWaiting(true);
        // Markup in the text must show literally rather than as bold.
        QCOMPARE(m_overlay->findChild<QLabel*>()->textFormat(), Qt::PlainText);
        const QImage shot = leaftest::screenshot(m_parent.get(), QStringLiteral("wait-overlay"));
        const QColor corner = shot.pixelColor(5, 5);
        // The corner must be light but neither white nor the black parent: its red lies between
        // 190 and 230.
        QVERIFY2(corner.red() > 190 && corner.red() < 230, qPrintable(corner.name()));
    }

private:
    std::unique_ptr<QWidget> m_parent;
    WaitOverlay* m_overlay = nullptr;
    QPushButton* m_sibling = nullptr;
    QTimer* m_timer = nullptr;
};

QTEST_MAIN(TestWaitOverlay)
#include "tst_waitoverlay.moc"
