#ifndef LEAF_TEST_DOCUMENTVIEWFIXTURE_H
#define LEAF_TEST_DOCUMENTVIEWFIXTURE_H

#include <QList>
#include <QSettings>
#include <QSize>
#include <QString>

#include <memory>

class QGraphicsScene;
class QImage;
class QRect;

namespace vellum {
class DocumentView;
class PageItem;
namespace Model {
class Document;
}
} // namespace vellum

// The set-up the tests of the document and presentation views share.

namespace leaftest {

// The viewer settings store, written behind the settings object's back as another run would have left it.
std::unique_ptr<QSettings> viewerStore();

// Empties the viewer settings store and has the settings object read it again, so that a test starts
// from the defaults whatever the one before it stored.
void resetViewerSettings();

// Sizes the view, opens filePath in it and shows it. False, with a warning that names the step, unless
// the document opened and the view is exposed.
bool openShown(vellum::DocumentView& view, const QSize& size, const QString& filePath);

// The same for a document made by the test, opened as if loaded from filePath; the view owns it.
bool openShown(vellum::DocumentView& view, const QSize& size, const QString& filePath,
               vellum::Model::Document* document);

// Waits for the renders in flight and delivers their results, which the dispatcher drops once their
// items are gone.
void finishRenders();

// The page items of a scene in page order.
QList<vellum::PageItem*> pageItemsOf(const QGraphicsScene& scene);

// How many pixels of the rectangle are closer to black than to white.
int darkPixels(const QImage& image, const QRect& rect);

// Saves a screenshot to the temporary folder under name and logs where, for a person to look at.
bool saveScreenshot(const QImage& image, const QString& name);

} // namespace leaftest

#endif // LEAF_TEST_DOCUMENTVIEWFIXTURE_H
