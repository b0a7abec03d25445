/*
 * Opens presentation views on a document's pages and keeps weak pointers to them, so that the
 * document view can pass on new page sizes or delete every window at once. A closed window deletes
 * itself, and its pointer then turns null.
 */
#include "presentationwindows.h"

#include "settings/settings.h"
#include "view/presentationview.h"

#include <QGuiApplication>
#include <QScreen>

#include <utility>

namespace vellum {

PresentationView* PresentationWindows::open(const QList<SharedPage>& pages, Rotation rotation,
                                            RenderFlags renderFlags, int page)
{
    const int screen = Settings::instance()->presentationView().screen();

    auto* presentationView = new PresentationView(pages, nullptr);

    // -1 names the first listed screen, the primary one.
    const QList<QScreen*> screens = QGuiApplication::screens();
    // A negative screen setting such as -1 becomes index 0; an index past the last screen leaves
    // the view's default geometry.
    const int index = qMax(screen, 0);
    if (index < screens.size()) {
        presentationView->setGeometry(screens.at(index)->geometry());
    }

    presentationView->show();
    // Closing the window deletes the view, which nulls its QPointer in m_views.
    presentationView->setAttribute(Qt::WA_DeleteOnClose);

    presentationView->setRotation(rotation);
    presentationView->setRenderFlags(renderFlags);
    // false keeps the opening jump out of the view's jump history.
    presentationView->jumpToPage(page, false);

    // Drops the pointers of windows already closed, so the list does not grow with every window
    // opened.
    m_views.removeIf([](const QPointer<PresentationView>& view) { return view.isNull(); });
    m_views.append(presentationView);
    return presentationView;
}

void PresentationWindows::updatePageSizes()
{
    for (const QPointer<PresentationView>& presentationView : std::as_const(m_views)) {
        if (presentationView != nullptr) {
            presentationView->updatePageSizes();
        }
    }
}

void PresentationWindows::deleteAll()
{
    // std::exchange empties m_views before any view goes; data() is null for a window already
    // closed, and deleting null does nothing.
    for (const QPointer<PresentationView>& presentationView : std::exchange(m_views, {})) {
        delete presentationView.data();
    }
}

} // namespace vellum
