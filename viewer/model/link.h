#ifndef VELLUM_MODEL_LINK_H
#define VELLUM_MODEL_LINK_H

#include <QPainterPath>
#include <QString>
#include <QtNumeric>

namespace vellum {
namespace Model {

// A link of a page or the destination of an outline entry. Page::links() hands out instances made with
// `new`; the caller deletes them.
//
// page >= 1 with an empty target: a page of this document; page >= 1 with a target: a page of the PDF
// file named by target; page == -1 with a target: a URL or a file to launch.
struct Link
{
    QPainterPath boundary; // normalized page coordinates; empty for outline entries
    int page = -1;         // 1-based target page, -1 for none
    qreal left = qQNaN();  // normalized position for the view's left edge; NaN keeps the current one
    qreal top = qQNaN();   // normalized position for the view's top edge; NaN keeps the current one
    QString target;
};

} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_LINK_H
