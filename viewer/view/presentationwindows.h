#ifndef VELLUM_PRESENTATIONWINDOWS_H
#define VELLUM_PRESENTATIONWINDOWS_H

#include "items/renderparam.h"
#include "items/sharedpage.h"

#include <QList>
#include <QPointer>

namespace vellum {

class PresentationView;

// The presentation windows open on a document view's pages: top-level windows, deleted when closed and
// at the latest before the pages they show go. GUI thread only.
class PresentationWindows
{
public:
    // A new window on the screen the settings name, shown at a page (from 1) with the view's rotation and
    // render flags.
    PresentationView* open(const QList<SharedPage>& pages, Rotation rotation, RenderFlags renderFlags,
                           int page);
    // Pages of a long document arrived with their sizes.
    void updatePageSizes();
    // Deletes the open windows at once, with their tiles canceled and waited for, so that none outlives
    // the pages it shows; asking them to close would delete them only later.
    void deleteAll();

private:
    QList<QPointer<PresentationView>> m_views;
};

} // namespace vellum

#endif // VELLUM_PRESENTATIONWINDOWS_H
