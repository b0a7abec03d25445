#ifndef VELLUM_MODEL_TEXTCHARACTER_H
#define VELLUM_MODEL_TEXTCHARACTER_H

#include "global.h"

#include <QRectF>
#include <QString>

namespace vellum {
namespace Model {

struct TextCharacter
{
    QString text;         // exactly one character: two UTF-16 units for one outside the BMP
    QRectF rect;          // page points; null when hasRect is false
    bool hasRect = false; // false for the space the model inserts after a word
    // The way the character's line runs on the page, in quarter turns clockwise: Rotation0 left to right,
    // Rotation90 downwards, Rotation180 right to left (upside down), Rotation270 upwards.
    Rotation direction = Rotation0;
    // The character's place in the order in which the page's content stream draws its text (0 drawn
    // first); -1 where that order is not known (a space the model inserts, a page read without it).
    int drawn = -1;
};

} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_TEXTCHARACTER_H
