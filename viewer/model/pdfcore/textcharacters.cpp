/*
 * Gives the library's character type and case folding from two run tables: types come from a
 * whole-plane array filled once from kTypeRuns, and folding comes from a binary search of
 * kFoldRuns.
 */
#include "textcharacters.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace vellum {
namespace Model {
namespace PdfCore {

namespace {

struct TypeRun
{
    char32_t first;
    char32_t last;
    CharacterType type;
};

// Maps first, first + stride, and so on up to last by adding offset; kFoldRuns must be sorted by
// first.
struct FoldRun
{
    char32_t first;
    char32_t last;
    int offset;
    char32_t stride;
};

#include "textcharactertables.inc"

// Looked up for every character of a searched page: a table of the whole plane, made once.
const std::array<CharacterType, 0x10000>& typeTable()
{
    static const std::array<CharacterType, 0x10000> s_table = [] {
        std::array<CharacterType, 0x10000> table;
        table.fill(CharacterType::Other);
        for (const TypeRun& run : kTypeRuns) {
            // Plus one because last is inclusive.
            std::fill(table.begin() + run.first, table.begin() + run.last + 1, run.type);
        }
        return table;
    }();
    return s_table;
}

} // namespace

CharacterType characterType(char32_t c)
{
    return c <= 0xffff ? typeTable()[c] : CharacterType::Other;
}

char32_t foldCaseBeyondAscii(char32_t c)
{
    const FoldRun* const end = std::end(kFoldRuns);
    const FoldRun* const run =
        std::upper_bound(std::begin(kFoldRuns), end, c,
                         [](char32_t value, const FoldRun& candidate) { return value < candidate.first; });
    // Below every run's first, so c is left unchanged.
    if (run == std::begin(kFoldRuns)) {
        return c;
    }
    const FoldRun& found = *std::prev(run);
    // Given first 0x100, stride 2 and offset 1, 0x102 folds to 0x103, while 0x103, one off the
    // stride, stays.
    if (c > found.last || (c - found.first) % found.stride != 0) {
        return c;
    }
    return char32_t(int(c) + found.offset);
}

} // namespace PdfCore
} // namespace Model
} // namespace vellum
