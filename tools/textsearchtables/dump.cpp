// Prints the character tables the viewer's one-pass page search needs, as C++ source: the character
// types and the case mapping that the text library's own find uses. Compiled against the library's
// source tree by tools/make_text_search_tables.sh.

#include "UnicodeTypeTable.cc"

#include <cstdio>

namespace {

const char* typeName(Unicode c)
{
    switch (getType(c)) {
    case 'L':
        return "LeftToRight";
    case 'R':
        return "RightToLeft";
    case '#':
        return "Number";
    default:
        return nullptr;
    }
}

} // namespace

int main()
{
    std::printf("// Runs of characters of the Basic Multilingual Plane by type; the others have none.\n");
    std::printf("constexpr TypeRun kTypeRuns[] = {\n");
    for (Unicode c = 0; c <= 0xffff;) {
        const char* name = typeName(c);
        Unicode last = c;
        while (last < 0xffff && typeName(last + 1) == name) {
            ++last;
        }
        if (name != nullptr) {
            std::printf("    {0x%04X, 0x%04X, CharacterType::%s},\n", c, last, name);
        }
        c = last + 1;
    }
    std::printf("};\n\n");

    // Runs of characters mapped by the same offset, every stride-th character from the first.
    std::printf("// Runs of characters that the case mapping moves by the same offset: every stride-th from the\n");
    std::printf("// first to the last. The others map to themselves.\n");
    std::printf("constexpr FoldRun kFoldRuns[] = {\n");
    const Unicode end = 0x110000;
    Unicode c = 0;
    while (c < end) {
        if (unicodeToUpper(c) == c) {
            ++c;
            continue;
        }
        const long delta = long(unicodeToUpper(c)) - long(c);
        Unicode next = c + 1;
        while (next < end && unicodeToUpper(next) == next) {
            ++next;
        }
        Unicode last = c;
        if (next < end && next - c <= 2 && long(unicodeToUpper(next)) - long(next) == delta) {
            const Unicode stride = next - c;
            last = next;
            for (;;) {
                const Unicode candidate = last + stride;
                bool gapIsIdentity = true;
                for (Unicode between = last + 1; between < candidate; ++between) {
                    gapIsIdentity = gapIsIdentity && unicodeToUpper(between) == between;
                }
                if (candidate >= end || !gapIsIdentity ||
                    long(unicodeToUpper(candidate)) - long(candidate) != delta) {
                    break;
                }
                last = candidate;
            }
            std::printf("    {0x%04X, 0x%04X, %ld, %u},\n", c, last, delta, stride);
        } else {
            std::printf("    {0x%04X, 0x%04X, %ld, 1},\n", c, last, delta);
        }
        c = last + 1;
    }
    std::printf("};\n");
    return 0;
}
