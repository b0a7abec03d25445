#include "pagematches.h"

#include "textcharacters.h"

#include <goo/gmem.h>
#include <poppler/TextOutputDev.h>
#include <poppler/UnicodeTypeTable.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace vellum {
namespace Model {
namespace PdfCore {

namespace {

struct FreeWithLibrary
{
    void operator()(void* memory) const { gfree(memory); }
};
template <typename T> using LibraryArray = std::unique_ptr<T[], FreeWithLibrary>;

bool isLeftToRight(Unicode c)
{
    return characterType(c) == CharacterType::LeftToRight;
}

bool isRightToLeft(Unicode c)
{
    return characterType(c) == CharacterType::RightToLeft;
}

bool isNumber(Unicode c)
{
    return characterType(c) == CharacterType::Number;
}

// Whether the page's text runs mostly from left to right, as the library counted it while laying the page
// out (it keeps the answer to itself): its letters of either direction, one against the other.
bool isMostlyLeftToRight(const TextPage& page)
{
    long balance = 0;
    for (const TextFlow* flow = page.getFlows(); flow != nullptr; flow = flow->getNext()) {
        for (const TextBlock* block = flow->getBlocks(); block != nullptr; block = block->getNext()) {
            for (const TextLine* line = block->getLines(); line != nullptr; line = line->getNext()) {
                for (const TextWord* word = line->getWords(); word != nullptr; word = word->nextWord()) {
                    for (int i = 0; i < word->getLength(); ++i) {
                        const Unicode c = *word->getChar(i);
                        if (isLeftToRight(c)) {
                            ++balance;
                        } else if (isRightToLeft(c)) {
                            --balance;
                        }
                    }
                }
            }
        }
    }
    return balance >= 0;
}

// The query in the visual order the library puts it in for the page's direction: runs of right-to-left
// characters reversed.
std::vector<Unicode> visualOrder(const std::vector<Unicode>& text, bool leftToRight)
{
    const int length = int(text.size());
    std::vector<Unicode> out;
    out.reserve(text.size());
    if (leftToRight) {
        int i = 0;
        while (i < length) {
            int j = i;
            while (j < length && !isRightToLeft(text[size_t(j)])) {
                ++j;
            }
            out.insert(out.end(), text.begin() + i, text.begin() + j);
            i = j;
            while (j < length && !(isLeftToRight(text[size_t(j)]) || isNumber(text[size_t(j)]))) {
                ++j;
            }
            for (int k = j - 1; k >= i; --k) {
                out.push_back(text[size_t(k)]);
            }
            i = j;
        }
    } else {
        int i = length - 1;
        while (i >= 0) {
            int j = i;
            while (j >= 0 && !(isLeftToRight(text[size_t(j)]) || isNumber(text[size_t(j)]))) {
                --j;
            }
            for (int k = i; k > j; --k) {
                out.push_back(text[size_t(k)]);
            }
            i = j;
            while (j >= 0 && !isRightToLeft(text[size_t(j)])) {
                --j;
            }
            for (int k = j + 1; k <= i; ++k) {
                out.push_back(text[size_t(k)]);
            }
            i = j;
        }
    }
    return out;
}

// One match with what decides whether and when the library's find returns it.
struct Match
{
    double xMin;
    double yMin;
    double xMax;
    double yMax;
    double lineTop;
    double blockBottom;
};

// A line's text as the library builds it for finding: its words with a space after those followed by
// one, and its box, the union of the words' boxes; the edges of its characters only for a line with a
// match.
struct LineText
{
    const TextLine* line = nullptr;
    std::vector<Unicode> text;
    // The text case folded, made with the text when it is all ASCII.
    std::vector<Unicode> folded;
    bool ascii = true;
    // The near edge of every character and the far edge of the last.
    std::vector<double> edges;
    int rotation = 0;
    double xMin = 0.0;
    double yMin = 0.0;
    double xMax = 0.0;
    double yMax = 0.0;

    void read(const TextLine& textLine, bool fold)
    {
        line = &textLine;
        text.clear();
        folded.clear();
        edges.clear();
        ascii = true;
        bool first = true;
        for (const TextWord* word = textLine.getWords(); word != nullptr; word = word->nextWord()) {
            double wordXMin;
            double wordYMin;
            double wordXMax;
            double wordYMax;
            word->getBBox(&wordXMin, &wordYMin, &wordXMax, &wordYMax);
            if (first) {
                rotation = word->getRotation() & 3;
                xMin = wordXMin;
                yMin = wordYMin;
                xMax = wordXMax;
                yMax = wordYMax;
                first = false;
            } else {
                xMin = std::min(xMin, wordXMin);
                yMin = std::min(yMin, wordYMin);
                xMax = std::max(xMax, wordXMax);
                yMax = std::max(yMax, wordYMax);
            }
            const int length = word->getLength();
            for (int i = 0; i < length; ++i) {
                const Unicode c = *word->getChar(i);
                ascii = ascii && c < 0x80;
                text.push_back(c);
                if (fold) {
                    folded.push_back(foldCase(c));
                }
            }
            if (word->hasSpaceAfter()) {
                text.push_back(0x20);
                if (fold) {
                    folded.push_back(0x20);
                }
            }
        }
    }

    void readEdges()
    {
        if (!edges.empty()) {
            return;
        }
        // The far edge of a word stands where its next character would begin: at the space after it, or at
        // the end of the line, unless the next word follows without a space.
        size_t before = 0;
        for (const TextWord* word = line->getWords(); word != nullptr; word = word->nextWord()) {
            edges.resize(before);
            const int length = word->getLength();
            for (int i = 0; i <= length; ++i) {
                edges.push_back(word->getEdge(i));
            }
            before += size_t(length) + (word->hasSpaceAfter() ? 1 : 0);
        }
        edges.resize(text.size() + 1);
    }

    // The box of the characters [start, end) of the line's text, as the library gives it: along the line
    // from edge to edge, across it the line's box. Upside down and upwards, the end comes first.
    void box(int start, int end, Match& match) const
    {
        const double from = edges[size_t(rotation < 2 ? start : end)];
        const double to = edges[size_t(rotation < 2 ? end : start)];
        const bool horizontal = rotation % 2 == 0;
        match.xMin = horizontal ? from : xMin;
        match.xMax = horizontal ? to : xMax;
        match.yMin = horizontal ? yMin : from;
        match.yMax = horizontal ? yMax : to;
    }
};

} // namespace

QList<QRectF> findMatches(const TextPage& page, const QString& text, bool matchCase, bool wholeWords,
                          const std::function<bool()>& isCanceled)
{
    const QList<uint> characters = text.toUcs4();
    if (characters.isEmpty()) {
        return {};
    }

    // The query as the library compares it: in visual order, normalised (NFKC), case folded. Its visual
    // order depends on the page's direction only when it holds right-to-left letters or ends with a sign.
    const std::vector<Unicode> logical(characters.cbegin(), characters.cend());
    const bool dependsOnDirection = visualOrder(logical, true) != visualOrder(logical, false);
    const std::vector<Unicode> ordered =
        visualOrder(logical, !dependsOnDirection || isMostlyLeftToRight(page));
    int length = 0;
    const LibraryArray<Unicode> normalizedQuery(
        unicodeNormalizeNFKC(ordered.data(), int(ordered.size()), &length, nullptr));
    std::vector<Unicode> query(normalizedQuery.get(), normalizedQuery.get() + length);
    if (!matchCase) {
        std::transform(query.begin(), query.end(), query.begin(), foldCase);
    }
    if (query.empty()) {
        return {};
    }

    std::vector<Match> matches;
    // Characters of the page by rotation, as the library counts them to find the rotation of most text.
    std::array<long, 4> rotated{};
    LineText line;
    std::vector<Unicode> folded;
    std::vector<int> identity;
    int linesRead = 0;
    for (const TextFlow* flow = page.getFlows(); flow != nullptr; flow = flow->getNext()) {
        for (const TextBlock* block = flow->getBlocks(); block != nullptr; block = block->getNext()) {
            double blockXMin;
            double blockYMin;
            double blockXMax;
            double blockYMax;
            block->getBBox(&blockXMin, &blockYMin, &blockXMax, &blockYMax);
            for (const TextLine* textLine = block->getLines(); textLine != nullptr;
                 textLine = textLine->getNext()) {
                if (isCanceled && ++linesRead % 64 == 0 && isCanceled()) {
                    return {};
                }
                line.read(*textLine, !matchCase);
                rotated[size_t(line.rotation)] += long(line.text.size());
                if (line.text.empty()) {
                    continue;
                }

                // Compared normalised, each character of the normalised text standing for the character
                // of the line it came from. Text in ASCII is its own normal form.
                const Unicode* compared = matchCase ? line.text.data() : line.folded.data();
                int comparedLength = int(line.text.size());
                const int* origins = nullptr;
                LibraryArray<Unicode> normalizedText;
                LibraryArray<int> normalizedOrigins;
                if (line.ascii) {
                    if (identity.size() < line.text.size()) {
                        const size_t from = identity.size();
                        identity.resize(line.text.size());
                        for (size_t i = from; i < identity.size(); ++i) {
                            identity[i] = int(i);
                        }
                    }
                    origins = identity.data();
                } else {
                    int* originArray = nullptr;
                    normalizedText.reset(unicodeNormalizeNFKC(line.text.data(), int(line.text.size()),
                                                              &comparedLength, &originArray, true));
                    normalizedOrigins.reset(originArray);
                    origins = originArray;
                    compared = normalizedText.get();
                    if (!matchCase) {
                        folded.assign(compared, compared + comparedLength);
                        std::transform(folded.begin(), folded.end(), folded.begin(), foldCase);
                        compared = folded.data();
                    }
                }

                const int last = comparedLength - int(query.size());
                const Unicode first = query.front();
                for (int j = 0; j <= last; ++j) {
                    if (compared[j] != first ||
                        !std::equal(query.begin() + 1, query.end(), compared + j + 1)) {
                        continue;
                    }
                    const int end = j + int(query.size());
                    if (wholeWords && ((j > 0 && isWordCharacter(compared[j - 1])) ||
                                       (end < comparedLength && isWordCharacter(compared[end])))) {
                        continue;
                    }
                    // A match inside a character the normal form splits (a ligature) covers all of it.
                    line.readEdges();
                    Match match;
                    line.box(origins[j], origins[end - 1] + 1, match);
                    match.lineTop = line.yMin;
                    match.blockBottom = blockYMax;
                    // Never after any other position, so never found.
                    if (std::isnan(match.xMin) || std::isnan(match.yMin)) {
                        continue;
                    }
                    matches.push_back(match);
                }
            }
        }
    }
    int primaryRotation = 0;
    for (int rotation = 1; rotation < 4; ++rotation) {
        if (rotated[size_t(rotation)] > rotated[size_t(primaryRotation)]) {
            primaryRotation = rotation;
        }
    }

    // The library's find returns the match that comes first from the top, then from the left, after the
    // last one returned, starting from the page's top left corner; of matches at one position, the one it
    // meets first. With most of the text upright it passes over blocks that end and lines that begin
    // above the last match, and never finds what they hold after it.
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        return a.yMin < b.yMin || (a.yMin == b.yMin && a.xMin < b.xMin);
    });
    QList<QRectF> results;
    double lastX = 0.0;
    double lastY = 0.0;
    for (const Match& match : matches) {
        if (!(match.yMin > lastY || (match.yMin == lastY && match.xMin > lastX))) {
            continue;
        }
        if (primaryRotation == 0 && (match.lineTop < lastY || match.blockBottom < lastY)) {
            continue;
        }
        lastX = match.xMin;
        lastY = match.yMin;
        // Made as the library's Qt interface makes them, so that they compare equal to the last bit.
        QRectF rect;
        rect.setLeft(match.xMin);
        rect.setTop(match.yMin);
        rect.setRight(match.xMax);
        rect.setBottom(match.yMax);
        results.append(rect);
    }
    return results;
}

} // namespace PdfCore
} // namespace Model
} // namespace vellum
