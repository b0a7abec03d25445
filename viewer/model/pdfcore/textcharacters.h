#ifndef VELLUM_MODEL_PDFCORE_TEXTCHARACTERS_H
#define VELLUM_MODEL_PDFCORE_TEXTCHARACTERS_H

#include <cstdint>

namespace vellum {
namespace Model {
namespace PdfCore {

// What the PDF library's own find knows of a character, from its own tables, which it does not export:
// the character's type, which tells letters and numbers from the rest and the direction of the text, and
// the case mapping under which it compares text without regard to case. Characters outside the Basic
// Multilingual Plane have no type there.
enum class CharacterType : std::uint8_t
{
    Other,
    LeftToRight,
    RightToLeft,
    Number
};

CharacterType characterType(char32_t c);

// What a whole word may neither begin after nor continue with: letters of either direction and numbers,
// which for the library include the signs around numbers ("#", "%", "+", ",", "-", ".", "/", ":").
inline bool isWordCharacter(char32_t c)
{
    return characterType(c) != CharacterType::Other;
}

char32_t foldCaseBeyondAscii(char32_t c);

// Both sides of a comparison without regard to case go through it. Called for every character of a
// searched page, hence inline for ASCII.
inline char32_t foldCase(char32_t c)
{
    if (c < 0x80) {
        return c - U'A' < 26 ? c + (U'a' - U'A') : c;
    }
    return foldCaseBeyondAscii(c);
}

} // namespace PdfCore
} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_PDFCORE_TEXTCHARACTERS_H
