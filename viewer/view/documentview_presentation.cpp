#include "documentview.h"

#include "settings/settings.h"
#include "view/presentationview.h"

#include <QGuiApplication>
#include <QScreen>

namespace vellum {

void DocumentView::startPresentation()
{
    const int screen = s_settings->presentationView().screen();

    auto* presentationView = new PresentationView(m_controller->sharedPages(), nullptr);

    // -1 names the first listed screen, the primary one.
    const QList<QScreen*> screens = QGuiApplication::screens();
    const int index = qMax(screen, 0);
    if (index < screens.size()) {
        presentationView->setGeometry(screens.at(index)->geometry());
    }

    presentationView->show();
    presentationView->setAttribute(Qt::WA_DeleteOnClose);

    connect(this, &QObject::destroyed, presentationView, &QWidget::close);
    connect(this, &DocumentView::documentChanged, presentationView, &QWidget::close);

    presentationView->setRotation(m_display.rotation());
    presentationView->setRenderFlags(m_display.renderFlags());
    presentationView->jumpToPage(m_currentPage, false);

    // A jump to the page already shown emits nothing, which ends the echo between the two views.
    if (s_settings->presentationView().synchronize()) {
        connect(this, &DocumentView::currentPageChanged, presentationView, &PresentationView::jumpToPage);
        connect(presentationView, &PresentationView::currentPageChanged, this,
                [this](int page, bool trackChange) { jumpToPage(page, trackChange); });
    }

    m_presentationViews.removeIf([](const QPointer<PresentationView>& view) { return view.isNull(); });
    m_presentationViews.append(presentationView);
}

void DocumentView::deletePresentationViews()
{
    for (const QPointer<PresentationView>& presentationView : std::exchange(m_presentationViews, {})) {
        delete presentationView.data();
    }
}

} // namespace vellum
