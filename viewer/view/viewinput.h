#ifndef VELLUM_VIEWINPUT_H
#define VELLUM_VIEWINPUT_H

#include <functional>

class QContextMenuEvent;
class QGraphicsView;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

namespace vellum {

class DisplayState;
class DocumentSelection;
class PageItems;
class Settings;
class ShortcutHandler;

// What keys, the wheel, the mouse and the context menu do in a document view: the shortcut table's
// page steps and scrolling, the wheel's zoom, rotation and row turns, the back and forward buttons, the
// text selection's drags and its Copy menu. An event it leaves alone goes to the view's defaults, the
// QGraphicsView handlers that scroll and hand events to the page items. GUI thread only.
class ViewInput
{
public:
    // The QGraphicsView handlers of the view, which a derived class alone may call.
    struct Defaults
    {
        std::function<void(QKeyEvent*)> keyPress;
        std::function<void(QWheelEvent*)> wheel;
        std::function<void(QMouseEvent*)> mousePress;
        std::function<void(QMouseEvent*)> mouseMove;
        std::function<void(QMouseEvent*)> mouseRelease;
        std::function<void(QContextMenuEvent*)> contextMenu;
    };

    // What the input asks of the view: its pages (from 1) and the commands that keys, wheel and buttons
    // give.
    class Host
    {
    public:
        virtual int currentPage() const = 0;
        virtual int numberOfPages() const = 0;
        virtual void previousPage() = 0;
        virtual void nextPage() = 0;
        virtual void jumpBackward() = 0;
        virtual void jumpForward() = 0;
        virtual void zoomIn() = 0;
        virtual void zoomOut() = 0;
        virtual void rotateLeft() = 0;
        virtual void rotateRight() = 0;

    protected:
        ~Host() = default;
    };

    // All are the view's and outlive the input; view is the widget itself, whose scroll bars it moves and
    // whose context menu it raises.
    ViewInput(QGraphicsView& view, Host& host, const PageItems& pageItems, const DisplayState& display,
              DocumentSelection& selection, Defaults defaults);

    void keyPress(QKeyEvent* event);
    void wheel(QWheelEvent* event);
    void mousePress(QMouseEvent* event);
    void mouseMove(QMouseEvent* event);
    void mouseRelease(QMouseEvent* event);
    void contextMenu(QContextMenuEvent* event);

private:
    // Outside continuous mode, one row of pages at a time: a step backward past the top edge of the
    // vertical scroll bar goes to the previous row's bottom, one forward past its bottom edge to the next
    // row's top. False when the bar is not at that edge or there is no row in that direction.
    bool turnRow(bool backward);

    QGraphicsView& m_view;
    Host& m_host;
    const PageItems& m_pageItems;
    const DisplayState& m_display;
    DocumentSelection& m_selection;
    const Defaults m_defaults;
    Settings* m_settings;
    ShortcutHandler* m_shortcutHandler;
};

} // namespace vellum

#endif // VELLUM_VIEWINPUT_H
