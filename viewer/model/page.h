#ifndef VELLUM_MODEL_PAGE_H
#define VELLUM_MODEL_PAGE_H

#include "global.h"
#include "link.h"
#include "textcharacter.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>

namespace vellum {
namespace Model {

class Annotation;
class FormField;

// One page of a document. A page carries no state that changes after its creation, so one page object
// serves the GUI thread, render tasks, the search and the loaders at once; every operation may be called
// from any thread. A page must be destroyed before its document.
//
// Units: page points are 1/72 inch from the top-left corner of the page as the file defines it (its own
// rotation applied, none of the viewer's); normalized page coordinates run from 0 to 1 across the page
// with the same origin and axes. Operations returning pointers hand out new objects that the caller owns.
class Page
{
public:
    virtual ~Page() = default;

    // Page points; width and height swapped for pages the file turns by a quarter. Fixed for the page's
    // life, like label(): both answer at once, without waiting for renders or searches of the document.
    virtual QSizeF size() const = 0;

    // The page at the given resolutions (dots per inch, scale and device pixel ratio already applied),
    // turned clockwise by rotation. boundingRect is in pixels of the whole rendered page; only that part is
    // rendered, the whole page when it is null. A null image on failure. shouldAbort, when given, is asked
    // now and then on the rendering's thread, while it waits for the document too; once it says yes the
    // rendering ends early, and its image (null or unfinished) is not to be shown.
    virtual QImage render(qreal horizontalResolution, qreal verticalResolution, Rotation rotation,
                          QRect boundingRect, const std::function<bool()>& shouldAbort = {}) const = 0;

    virtual QString label() const = 0;

    virtual QList<Link*> links() const = 0;

    // Text inside rect (page points), whitespace simplified.
    virtual QString text(const QRectF& rect) const = 0;
    // Like text(), from the page's cached text boxes.
    virtual QString cachedText(const QRectF& rect) const = 0;
    virtual QList<TextCharacter> textCharacters() const = 0;

    // Every occurrence on the page, in page points, in the library's order. shouldAbort, when given, is
    // asked on the searching thread while the search waits for the document; once it says yes the search
    // ends with no results, which are not to be reported.
    virtual QList<QRectF> search(const QString& text, bool matchCase, bool wholeWords,
                                 const std::function<bool()>& shouldAbort = {}) const = 0;

    virtual QList<Annotation*> annotations() const = 0;

    // Whether the three operations below work; may inform the user when they do not, so call it on the GUI
    // thread.
    virtual bool canAddAndRemoveAnnotations() const = 0;
    // boundary is in normalized page coordinates; null when nothing was added.
    virtual Annotation* addTextAnnotation(const QRectF& boundary, const QColor& color) = 0;
    virtual Annotation* addHighlightAnnotation(const QRectF& boundary, const QColor& color) = 0;
    // The caller still deletes the annotation object.
    virtual void removeAnnotation(Annotation* annotation) = 0;

    virtual QList<FormField*> formFields() const = 0;
};

} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_PAGE_H
