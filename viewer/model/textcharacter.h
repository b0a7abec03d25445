#ifndef VELLUM_MODEL_TEXTCHARACTER_H
#define VELLUM_MODEL_TEXTCHARACTER_H

#include <QRectF>
#include <QString>

namespace vellum {
namespace Model {

struct TextCharacter
{
    QString text;         // exactly one character: two UTF-16 units for one outside the BMP
    QRectF rect;          // page points; null when hasRect is false
    bool hasRect = false; // false for the space the model inserts after a word
};

} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_TEXTCHARACTER_H
