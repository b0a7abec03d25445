/*
 * Routes a graphics view's key, wheel, mouse and context-menu events: what the view's settings,
 * bindings or text selection claim is handled here, and the rest goes to the view's default
 * handlers in m_defaults. Page commands go to the host. In the non-continuous mode, turnRow lets
 * arrow keys, skip bindings and the wheel go on to the neighbouring row when the scroll bar is
 * already at its edge. Selection drags run from mousePress through mouseMove to mouseRelease on
 * m_selection.
 */
#include "viewinput.h"

#include "items/pageitem.h"
#include "settings/settings.h"
#include "settings/shortcuthandler.h"
#include "view/displaystate.h"
#include "view/documentlayout.h"
#include "view/documentselection.h"
#include "view/pageitems.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QWheelEvent>

namespace vellum {

namespace {

// The keys the scroll area scrolls with; keyPress passes them to the parent when they carry
// modifiers that no binding matched.
bool isNavigationKey(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down ||
           key == Qt::Key_PageUp || key == Qt::Key_PageDown;
}

// A setting of modifiers may hold mouse buttons too, which then count while held.
bool wheelModifiersMatch(Qt::KeyboardModifiers setting, const QWheelEvent* event)
{
    // A NoModifier setting never matches. Otherwise it matches when the held keys equal it
    // exactly, or when any mouse button it names is held, whatever the keys: with
    // Ctrl|RightButton, Ctrl alone fails and a held right button matches.
    return setting != Qt::NoModifier &&
           (event->modifiers() == setting || (event->buttons().toInt() & setting.toInt()) != 0);
}

} // namespace

// The referenced objects are kept, not copied, and must outlive this object; settings and the
// shortcut handler are looked up once here.
ViewInput::ViewInput(QGraphicsView& view, Host& host, const PageItems& pageItems, const DisplayState& display,
                     DocumentSelection& selection, Defaults defaults)
    : m_view(view), m_host(host), m_pageItems(pageItems), m_display(display), m_selection(selection),
      m_defaults(std::move(defaults)), m_settings(Settings::instance()),
      m_shortcutHandler(ShortcutHandler::instance())
{
}

// True only when it turned the page. Backward needs the bar at its top and a page other than 1.
// Forward needs the bar at its bottom and a page other than the last row's first page, as the
// layout gives it.
bool ViewInput::turnRow(bool backward)
{
    QScrollBar* verticalBar = m_view.verticalScrollBar();
    if (m_display.continuousMode()) {
        return false;
    }

    if (backward) {
        if (verticalBar->value() != verticalBar->minimum() || m_host.currentPage() == 1) {
            return false;
        }
        m_host.previousPage();
        // The previous row opens at its bottom, so reading goes on upward from where it was.
        verticalBar->setValue(verticalBar->maximum());
        return true;
    }

    if (verticalBar->value() != verticalBar->maximum() ||
        m_host.currentPage() == m_display.layout().currentPage(m_host.numberOfPages())) {
        return false;
    }
    m_host.nextPage();
    verticalBar->setValue(verticalBar->minimum());
    return true;
}

void ViewInput::keyPress(QKeyEvent* event)
{
    // Copying a selection comes before the check for open editors.
    if (event->matches(QKeySequence::Copy) && m_selection.hasSelection()) {
        m_selection.copy();
        event->accept();
        return;
    }

    // While any page has an editor open, every key goes to the default handler unchanged, so
    // bindings take no keys from the editor.
    for (const PageItem* pageItem : m_pageItems) {
        if (pageItem->hasOpenEditors()) {
            m_defaults.keyPress(event);
            return;
        }
    }

    const QKeySequence keySequence(QKeyCombination(event->modifiers(), Qt::Key(event->key())));
    const QScrollBar* verticalBar = m_view.verticalScrollBar();
    // With no vertical range the page fits, so Up and Down turn pages instead of scrolling.
    const bool noVerticalRange = verticalBar->minimum() == verticalBar->maximum();
    const bool noHorizontalBar = !m_view.horizontalScrollBar()->isVisible();

    int replacementKey = 0;
    bool stepped = false;

    // Always true, so it can stand after && and runs only when the condition before it holds.
    const auto step = [this](bool backward) {
        if (backward) {
            m_host.previousPage();
        } else {
            m_host.nextPage();
        }
        return true;
    };

    if (m_shortcutHandler->matchesSkipBackward(keySequence)) {
        replacementKey = Qt::Key_PageUp;
        stepped = turnRow(true);
    } else if (m_shortcutHandler->matchesSkipForward(keySequence)) {
        replacementKey = Qt::Key_PageDown;
        stepped = turnRow(false);
    } else if (m_shortcutHandler->matchesMoveUp(keySequence)) {
        replacementKey = Qt::Key_Up;
        stepped = noVerticalRange && step(true);
    } else if (m_shortcutHandler->matchesMoveDown(keySequence)) {
        replacementKey = Qt::Key_Down;
        stepped = noVerticalRange && step(false);
    } else if (m_shortcutHandler->matchesMoveLeft(keySequence)) {
        replacementKey = Qt::Key_Left;
        stepped = noHorizontalBar && step(true);
    } else if (m_shortcutHandler->matchesMoveRight(keySequence)) {
        replacementKey = Qt::Key_Right;
        stepped = noHorizontalBar && step(false);
    }

    if (stepped) {
        event->accept();
        return;
    }

    // A matched binding that turned no page scrolls as its plain key.
    if (replacementKey != 0) {
        // The scroll area scrolls as for the plain key, whatever binding matched.
        QKeyEvent replacement(event->type(), replacementKey, Qt::NoModifier, event->text(),
                              event->isAutoRepeat(), ushort(event->count()));
        m_defaults.keyPress(&replacement);
        return;
    }

    // A navigation key with modifiers that no binding has goes to the parent, which may have a use for it.
    if (isNavigationKey(event->key())) {
        event->ignore();
        return;
    }

    m_defaults.keyPress(event);
}

void ViewInput::wheel(QWheelEvent* event)
{
    // Both axes feed one sign: a vertical turn (0, 120) gives 120, which counts as up, and a
    // sideways one (120, 0) gives -120, which counts as down.
    const int delta = event->angleDelta().y() - event->angleDelta().x();
    const Settings::DocumentView& settings = m_settings->documentView();

    // Up zooms in or turns anticlockwise.
    using Command = void (Host::*)();
    // Zoom is tried before rotate, so zoom wins when both settings are the same.
    const struct
    {
        Qt::KeyboardModifiers modifiers;
        Command up;
        Command down;
    } commands[] = {{settings.zoomModifiers(), &Host::zoomIn, &Host::zoomOut},
                    {settings.rotateModifiers(), &Host::rotateLeft, &Host::rotateRight}};
    for (const auto& command : commands) {
        if (wheelModifiersMatch(command.modifiers, event)) {
            (m_host.*(delta > 0 ? command.up : command.down))();
            event->accept();
            return;
        }
    }

    if (wheelModifiersMatch(settings.scrollModifiers(), event)) {
        // The scroll area scrolls sideways only for a turn that is already sideways; some platforms turn an
        // Alt wheel so before it arrives, and every other turn is turned here.
        QPoint pixelDelta = event->pixelDelta();
        QPoint angleDelta = event->angleDelta();
        // A turn that is mostly vertical is swapped, so (0, 120) becomes (120, 0) and scrolls
        // sideways.
        if (qAbs(angleDelta.y()) > qAbs(angleDelta.x())) {
            pixelDelta = pixelDelta.transposed();
            angleDelta = angleDelta.transposed();
        }
        QWheelEvent scrollEvent(event->position(), event->globalPosition(), pixelDelta, angleDelta,
                                event->buttons(), Qt::AltModifier, Qt::NoScrollPhase, false,
                                Qt::MouseEventNotSynthesized, QPointingDevice::primaryPointingDevice());
        m_defaults.wheel(&scrollEvent);
        event->accept();
        return;
    }

    // With other modifiers or in continuous mode, the default handler scrolls.
    if (event->modifiers() != Qt::NoModifier || m_display.continuousMode()) {
        m_defaults.wheel(event);
        return;
    }

    // Turning the wheel past the row's top or bottom edge goes on to the next row.
    if ((delta > 0 && turnRow(true)) || (delta < 0 && turnRow(false))) {
        event->accept();
        return;
    }

    m_defaults.wheel(event);
}

void ViewInput::mousePress(QMouseEvent* event)
{
    // Back and forward jump through the history, and the default handler still sees the press.
    if (event->button() == Qt::BackButton || event->button() == Qt::ForwardButton) {
        event->accept();
        if (event->button() == Qt::BackButton) {
            m_host.jumpBackward();
        } else {
            m_host.jumpForward();
        }
        m_defaults.mousePress(event);
        return;
    }

    // A plain left press starts a selection only when the selection takes it; otherwise the
    // default handler gets it.
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier &&
        m_selection.press(event->position().toPoint(), m_display.rubberBandMode())) {
        event->accept();
        return;
    }

    m_defaults.mousePress(event);
}

void ViewInput::mouseMove(QMouseEvent* event)
{
    if (!m_selection.isSelecting()) {
        m_defaults.mouseMove(event);
        return;
    }

    m_selection.dragTo(event->position().toPoint());
    event->accept();
}

void ViewInput::mouseRelease(QMouseEvent* event)
{
    // Only the left button's release ends a selection; other releases go to the default handler.
    if (m_selection.isSelecting() && event->button() == Qt::LeftButton) {
        m_selection.finish();
        event->accept();
        return;
    }

    m_defaults.mouseRelease(event);
}

void ViewInput::contextMenu(QContextMenuEvent* event)
{
    if (m_selection.hasSelection()) {
        // The menu runs modally here and is destroyed on return.
        QMenu menu(&m_view);
        // The view's own text.
        const QAction* copyAction =
            menu.addAction(QCoreApplication::translate("vellum::DocumentView", "Copy"));
        if (menu.exec(event->globalPos()) == copyAction) {
            m_selection.copy();
        }
        event->accept();
        return;
    }

    const Settings::DocumentView& settings = m_settings->documentView();
    const int wheelModifiers =
        (settings.zoomModifiers() | settings.rotateModifiers() | settings.scrollModifiers()).toInt();
    // When the right button is part of a wheel setting, its menu is swallowed, so holding it for a
    // gesture opens no menu.
    if (event->reason() == QContextMenuEvent::Mouse && (wheelModifiers & Qt::RightButton) != 0) {
        // The right button is part of a wheel gesture.
        event->accept();
        return;
    }

    // Ignored first, so that after the default handler isAccepted tells whether it used the event;
    // if not, the view's customContextMenuRequested is emitted with the event's position.
    event->ignore();
    m_defaults.contextMenu(event);
    if (!event->isAccepted()) {
        event->accept();
        emit m_view.customContextMenuRequested(event->pos());
    }
}

} // namespace vellum
