#include "documentview.h"

#include "items/pageitem.h"
#include "settings/settings.h"
#include "settings/shortcuthandler.h"
#include "view/documentlayout.h"
#include "view/documentselection.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QWheelEvent>

namespace vellum {

namespace {

// While a selection is dragged within this many pixels of the viewport's top or bottom edge, every move
// scrolls by the step.
constexpr int kAutoScrollMargin = 32;
constexpr int kAutoScrollStep = 24;

bool isNavigationKey(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down ||
           key == Qt::Key_PageUp || key == Qt::Key_PageDown;
}

// A setting of modifiers may hold mouse buttons too, which then count while held.
bool wheelModifiersMatch(Qt::KeyboardModifiers setting, const QWheelEvent* event)
{
    return setting != Qt::NoModifier &&
           (event->modifiers() == setting || (event->buttons().toInt() & setting.toInt()) != 0);
}

} // namespace

void DocumentView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy) && hasTextSelection()) {
        copySelectedText();
        event->accept();
        return;
    }

    for (const PageItem* pageItem : std::as_const(m_pageItems)) {
        if (pageItem->hasOpenEditors()) {
            QGraphicsView::keyPressEvent(event);
            return;
        }
    }

    const QKeySequence keySequence(QKeyCombination(event->modifiers(), Qt::Key(event->key())));
    QScrollBar* verticalBar = verticalScrollBar();
    const bool noVerticalRange = verticalBar->minimum() == verticalBar->maximum();
    const bool noHorizontalBar = !horizontalScrollBar()->isVisible();

    int replacementKey = 0;
    bool stepped = false;

    if (s_shortcutHandler->matchesSkipBackward(keySequence)) {
        replacementKey = Qt::Key_PageUp;
        if (!m_continuousMode && verticalBar->value() == verticalBar->minimum() && m_currentPage != 1) {
            previousPage();
            verticalBar->setValue(verticalBar->maximum());
            stepped = true;
        }
    } else if (s_shortcutHandler->matchesSkipForward(keySequence)) {
        replacementKey = Qt::Key_PageDown;
        if (!m_continuousMode && verticalBar->value() == verticalBar->maximum() &&
            m_currentPage != m_layout->currentPage(numberOfPages())) {
            nextPage();
            verticalBar->setValue(verticalBar->minimum());
            stepped = true;
        }
    } else if (s_shortcutHandler->matchesMoveUp(keySequence)) {
        replacementKey = Qt::Key_Up;
        if (noVerticalRange) {
            previousPage();
            stepped = true;
        }
    } else if (s_shortcutHandler->matchesMoveDown(keySequence)) {
        replacementKey = Qt::Key_Down;
        if (noVerticalRange) {
            nextPage();
            stepped = true;
        }
    } else if (s_shortcutHandler->matchesMoveLeft(keySequence)) {
        replacementKey = Qt::Key_Left;
        if (noHorizontalBar) {
            previousPage();
            stepped = true;
        }
    } else if (s_shortcutHandler->matchesMoveRight(keySequence)) {
        replacementKey = Qt::Key_Right;
        if (noHorizontalBar) {
            nextPage();
            stepped = true;
        }
    }

    if (stepped) {
        event->accept();
        return;
    }

    if (replacementKey != 0) {
        // The scroll area scrolls as for the plain key, whatever binding matched.
        QKeyEvent replacement(event->type(), replacementKey, Qt::NoModifier, event->text(),
                              event->isAutoRepeat(), ushort(event->count()));
        QGraphicsView::keyPressEvent(&replacement);
        return;
    }

    // A navigation key with modifiers that no binding has goes to the parent, which may have a use for it.
    if (isNavigationKey(event->key())) {
        event->ignore();
        return;
    }

    QGraphicsView::keyPressEvent(event);
}

void DocumentView::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y() - event->angleDelta().x();
    const Settings::DocumentView& settings = s_settings->documentView();

    if (wheelModifiersMatch(settings.zoomModifiers(), event)) {
        if (delta > 0) {
            zoomIn();
        } else {
            zoomOut();
        }
        event->accept();
        return;
    }

    if (wheelModifiersMatch(settings.rotateModifiers(), event)) {
        if (delta > 0) {
            rotateLeft();
        } else {
            rotateRight();
        }
        event->accept();
        return;
    }

    if (wheelModifiersMatch(settings.scrollModifiers(), event)) {
        // The scroll area scrolls sideways only for a turn that is already sideways; some platforms turn an
        // Alt wheel so before it arrives, and every other turn is turned here.
        QPoint pixelDelta = event->pixelDelta();
        QPoint angleDelta = event->angleDelta();
        if (qAbs(angleDelta.y()) > qAbs(angleDelta.x())) {
            pixelDelta = pixelDelta.transposed();
            angleDelta = angleDelta.transposed();
        }
        QWheelEvent scrollEvent(event->position(), event->globalPosition(), pixelDelta, angleDelta,
                                event->buttons(), Qt::AltModifier, Qt::NoScrollPhase, false,
                                Qt::MouseEventNotSynthesized, QPointingDevice::primaryPointingDevice());
        QGraphicsView::wheelEvent(&scrollEvent);
        event->accept();
        return;
    }

    if (event->modifiers() != Qt::NoModifier || m_continuousMode) {
        QGraphicsView::wheelEvent(event);
        return;
    }

    // One row of pages at a time: turning the wheel past its top or bottom edge goes on to the next row.
    QScrollBar* verticalBar = verticalScrollBar();
    if (delta > 0 && verticalBar->value() == verticalBar->minimum() && m_currentPage != 1) {
        previousPage();
        verticalBar->setValue(verticalBar->maximum());
        event->accept();
        return;
    }
    if (delta < 0 && verticalBar->value() == verticalBar->maximum() &&
        m_currentPage != m_layout->currentPage(numberOfPages())) {
        nextPage();
        verticalBar->setValue(verticalBar->minimum());
        event->accept();
        return;
    }

    QGraphicsView::wheelEvent(event);
}

void DocumentView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::BackButton) {
        event->accept();
        jumpBackward();
        QGraphicsView::mousePressEvent(event);
        return;
    }
    if (event->button() == Qt::ForwardButton) {
        event->accept();
        jumpForward();
        QGraphicsView::mousePressEvent(event);
        return;
    }

    if (event->button() != Qt::LeftButton || event->modifiers() != Qt::NoModifier) {
        QGraphicsView::mousePressEvent(event);
        return;
    }

    const QPoint pos = event->position().toPoint();
    int page = 0;
    int index = -1;
    bool hit = textCharacterAtViewportPos(pos, page, index, false);

    clearTextSelection();

    // Links, annotations, form fields and their editors take a plain click even over text, and so does an
    // armed rubber band.
    if (hit && m_rubberBandMode != ByModifiersMode) {
        hit = false;
    }
    if (hit) {
        const PageItem* pageItem = m_pageItems.at(page - 1);
        if (pageItem->hasInteractiveElementAt(pageItem->mapFromScene(mapToScene(pos)))) {
            hit = false;
        }
    }

    if (!hit) {
        QGraphicsView::mousePressEvent(event);
        return;
    }

    m_selection->begin(page, index);

    event->accept();
}

void DocumentView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_selection->isSelecting()) {
        QGraphicsView::mouseMoveEvent(event);
        return;
    }

    const QPoint pos = event->position().toPoint();

    QScrollBar* verticalBar = verticalScrollBar();
    if (pos.y() < kAutoScrollMargin) {
        verticalBar->setValue(verticalBar->value() - kAutoScrollStep);
    } else if (pos.y() > viewport()->height() - kAutoScrollMargin) {
        verticalBar->setValue(verticalBar->value() + kAutoScrollStep);
    }

    int page = 0;
    int index = -1;
    if (textCharacterAtViewportPos(pos, page, index, true)) {
        m_selection->extendTo(page, index);
    }

    event->accept();
}

void DocumentView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_selection->isSelecting() && event->button() == Qt::LeftButton) {
        m_selection->finish();
        event->accept();
        return;
    }

    QGraphicsView::mouseReleaseEvent(event);
}

void DocumentView::contextMenuEvent(QContextMenuEvent* event)
{
    if (hasTextSelection()) {
        QMenu menu(this);
        const QAction* copyAction = menu.addAction(tr("Copy"));
        if (menu.exec(event->globalPos()) == copyAction) {
            copySelectedText();
        }
        event->accept();
        return;
    }

    const Settings::DocumentView& settings = s_settings->documentView();
    const int wheelModifiers =
        (settings.zoomModifiers() | settings.rotateModifiers() | settings.scrollModifiers()).toInt();
    if (event->reason() == QContextMenuEvent::Mouse && (wheelModifiers & Qt::RightButton) != 0) {
        // The right button is part of a wheel gesture.
        event->accept();
        return;
    }

    event->ignore();
    QGraphicsView::contextMenuEvent(event);
    if (!event->isAccepted()) {
        event->accept();
        emit customContextMenuRequested(event->pos());
    }
}

PageItem* DocumentView::pageItemAtViewportPos(const QPoint& viewportPos) const
{
    const QPointF scenePos = mapToScene(viewportPos);

    for (PageItem* pageItem : m_pageItems) {
        if (pageItem->isVisible() && pageItem->contains(pageItem->mapFromScene(scenePos))) {
            return pageItem;
        }
    }
    return nullptr;
}

bool DocumentView::textCharacterAtViewportPos(const QPoint& viewportPos, int& page, int& index,
                                              bool nearest) const
{
    const PageItem* pageItem = pageItemAtViewportPos(viewportPos);
    if (pageItem == nullptr) {
        return false;
    }

    index = pageItem->textCharacterIndexAt(pageItem->mapFromScene(mapToScene(viewportPos)), nearest);
    if (index < 0) {
        return false;
    }

    page = pageItem->index() + 1;
    return true;
}

void DocumentView::clearTextSelection()
{
    m_selection->clear();
}

bool DocumentView::hasTextSelection() const
{
    return m_selection->hasSelection();
}

QString DocumentView::selectedText() const
{
    return m_selection->selectedText();
}

bool DocumentView::isSelectingText() const
{
    return m_selection->isSelecting();
}

void DocumentView::copySelectedText()
{
    const QString text = selectedText();
    if (!text.isEmpty()) {
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    }
}

void DocumentView::copy()
{
    if (hasTextSelection()) {
        copySelectedText();
    }
}

} // namespace vellum
