#ifndef VELLUM_MODEL_OUTLINE_H
#define VELLUM_MODEL_OUTLINE_H

#include "link.h"

#include <QList>
#include <QString>

namespace vellum {
namespace Model {

struct OutlineNode
{
    QString title;
    Link link; // boundary stays empty; page is -1 when the entry has no destination
    QList<OutlineNode> children;
};

// A document outline: its top-level entries in document order.
using Outline = QList<OutlineNode>;

} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_OUTLINE_H
