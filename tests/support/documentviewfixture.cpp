/*
 * Shared helpers for the view tests. They reset the viewer's stored settings, open and show a
 * document view, wait for background renders to land, and inspect the resulting scene and images.
 * Each opening helper resizes the view, then opens the document, then shows the view. It returns
 * false after a warning at the first step that fails, so a test can stop there.
 */
#include "documentviewfixture.h"

#include "documentviewtestaccess.h"
#include "items/pageitem.h"
#include "settings/settings.h"
#include "view/documentview.h"
#include "workerpools.h"

#include <QCoreApplication>
#include <QDir>
#include <QGraphicsScene>
#include <QImage>
#include <QTest>
#include <QThreadPool>

#include <algorithm>

namespace leaftest {

namespace {

bool show(vellum::DocumentView& view)
{
    view.show();
    // Waits until the window system has exposed the view, so later grabs and paints act on a
    // visible window; a timeout gives false.
    if (!QTest::qWaitForWindowExposed(&view)) {
        qWarning("the document view was not exposed");
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<QSettings> viewerStore()
{
    // Builds a new store object on each call, and the caller owns it; writes through it go
    // straight to the stored values.
    return std::make_unique<QSettings>(QStringLiteral("vellum"), QStringLiteral("vellum"));
}

void resetViewerSettings()
{
    viewerStore()->clear();
    vellum::Settings::instance()->sync();
}

bool openShown(vellum::DocumentView& view, const QSize& size, const QString& filePath)
{
    // Sizing first means the document is opened into a view that already has the requested size.
    view.resize(size);
    if (!view.open(filePath)) {
        qWarning("could not open %s", qPrintable(filePath));
        return false;
    }
    return show(view);
}

bool openShown(vellum::DocumentView& view, const QSize& size, const QString& filePath,
               vellum::Model::Document* document)
{
    view.resize(size);
    if (!vellum::DocumentViewTestAccess::open(view, filePath, document)) {
        qWarning("could not open the document made for %s", qPrintable(filePath));
        return false;
    }
    return show(view);
}

void finishRenders()
{
    // The order matters. Waiting on the worker pools first lets every render finish and post its
    // result. Sending posted events then delivers those results before the caller inspects the
    // scene.
    vellum::WorkerPools::waitForDone();
    QCoreApplication::sendPostedEvents();
}

QList<vellum::PageItem*> pageItemsOf(const QGraphicsScene& scene)
{
    QList<vellum::PageItem*> items;
    // Takes every item of the scene and keeps only the page items. The sort by index below sets
    // the order, because the scene's stacking order need not follow page order.
    const QList<QGraphicsItem*> all = scene.items(Qt::AscendingOrder);
    for (QGraphicsItem* item : all) {
        if (auto* pageItem = dynamic_cast<vellum::PageItem*>(item)) {
            items.append(pageItem);
        }
    }
    std::sort(items.begin(), items.end(),
              [](const vellum::PageItem* a, const vellum::PageItem* b) { return a->index() < b->index(); });
    return items;
}

int darkPixels(const QImage& image, const QRect& rect)
{
    int dark = 0;
    // The bounds are inclusive, because QRect's right and bottom are the last column and row
    // inside it, so a 2 by 2 rectangle visits four pixels. A gray level of 127 counts as dark and
    // 128 does not.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                ++dark;
            }
        }
    }
    return dark;
}

bool saveScreenshot(const QImage& image, const QString& name)
{
    const QString path = QDir::temp().filePath(name);
    if (!image.save(path)) {
        qWarning("could not save %s", qPrintable(path));
        return false;
    }
    qInfo("screenshot: %s", qPrintable(path));
    return true;
}

} // namespace leaftest
