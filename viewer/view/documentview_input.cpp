/*
 * Routes the view's key, wheel, mouse and context-menu events to m_input, which does all the
 * handling; none of these handlers calls the QGraphicsView base handler.
 */
#include "documentview.h"

#include "view/viewinput.h"

namespace vellum {

void DocumentView::keyPressEvent(QKeyEvent* event)
{
    m_input->keyPress(event);
}

void DocumentView::wheelEvent(QWheelEvent* event)
{
    m_input->wheel(event);
}

void DocumentView::mousePressEvent(QMouseEvent* event)
{
    m_input->mousePress(event);
}

void DocumentView::mouseMoveEvent(QMouseEvent* event)
{
    m_input->mouseMove(event);
}

void DocumentView::mouseReleaseEvent(QMouseEvent* event)
{
    m_input->mouseRelease(event);
}

void DocumentView::contextMenuEvent(QContextMenuEvent* event)
{
    m_input->contextMenu(event);
}

} // namespace vellum
