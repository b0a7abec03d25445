#include "titlebarfixer.h"

#include "hostwindow.h"

#include <QEvent>

bool TitleBarFixer::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Restoring changes the palette again; the bar is transparent by then, so this does not loop.
    if ((type == QEvent::PaletteChange || type == QEvent::StyleChange) && m_targetWindow &&
        !m_targetWindow->titlebarAppearsTransparent()) {
        m_targetWindow->setTitlebarAppearsTransparent(true);
    }
    return QObject::eventFilter(watched, event);
}
