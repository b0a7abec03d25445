#include "documentview.h"

#include "settings/settings.h"
#include "view/presentationview.h"

namespace vellum {

void DocumentView::startPresentation()
{
    PresentationView* presentationView = m_presentations.open(
        m_controller->sharedPages(), m_display.rotation(), m_display.renderFlags(), m_currentPage);

    connect(this, &QObject::destroyed, presentationView, &QWidget::close);
    connect(this, &DocumentView::documentChanged, presentationView, &QWidget::close);

    // A jump to the page already shown emits nothing, which ends the echo between the two views.
    if (s_settings->presentationView().synchronize()) {
        connect(this, &DocumentView::currentPageChanged, presentationView, &PresentationView::jumpToPage);
        connect(presentationView, &PresentationView::currentPageChanged, this,
                [this](int page, bool trackChange) { jumpToPage(page, trackChange); });
    }
}

} // namespace vellum
