#include "pdfpagematches.h"

#include "pdftextcharacters.h"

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

// What the library learnt of the page as a whole while laying it out: the rotation of most of its text
// and its main direction. Neither is in its interface; both are counted again as it counts them.
struct PageDirection
{
    int primaryRotation = 0;
    bool leftToRight = true;
};

PageDirection pageDirection(const TextPage& page)
{
    std::array<long, 4> characters{};
    long leftToRight = 0;
    for (const TextFlow* flow = page.getFlows(); flow != nullptr; flow = flow->getNext()) {
        for (const TextBlock* block = flow->getBlocks(); block != nullptr; block = block->getNext()) {
            for (const TextLine* line = block->getLines(); line != nullptr; line = line->getNext()) {
                for (const TextWord* word = line->getWords(); word != nullptr; word = word->nextWord()) {
                    // A line's length counts the spaces between its words.
                    characters[size_t(word->getRotation() & 3)] +=
                        word->getLength() + (word->hasSpaceAfter() ? 1 : 0);
                    for (int i = 0; i < word->getLength(); ++i) {
                        const Unicode c = *word->getChar(i);
                        if (isLeftToRight(c)) {
                            ++leftToRight;
                        } else if (isRightToLeft(c)) {
                            --leftToRight;
                        }
                    }
                }
            }
        }
    }

    PageDirection direction;
    for (int rotation = 0; rotation < 4; ++rotation) {
        if (characters[size_t(rotation)] > characters[size_t(direction.primaryRotation)]) {
            direction.primaryRotation = rotation;
        }
    }
    direction.leftToRight = leftToRight >= 0;
    return direction;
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
// one, the near edge of every character and the far edge of the last, and its box, the union of the
// words' boxes.
struct LineText
{
    std::vector<Unicode> text;
    std::vector<double> edges;
    int rotation = 0;
    double xMin = 0.0;
    double yMin = 0.0;
    double xMax = 0.0;
    double yMax = 0.0;

    void read(const TextLine& line)
    {
        text.clear();
        edges.clear();
        bool first = true;
        for (const TextWord* word = line.getWords(); word != nullptr; word = word->nextWord()) {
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
            // The far edge of a word stands where its next character would begin: at the space after it,
            // or at the end of the line, unless the next word follows without a space.
            edges.resize(text.size());
            for (int i = 0; i < word->getLength(); ++i) {
                text.push_back(*word->getChar(i));
                edges.push_back(word->getEdge(i));
            }
            edges.push_back(word->getEdge(word->getLength()));
            if (word->hasSpaceAfter()) {
                text.push_back(0x20);
            }
        }
        edges.resize(text.size() + 1);
    }

    // The box of the characters [start, end) of the line's text, as the library gives it.
    void box(int start, int end, Match& match) const
    {
        switch (rotation) {
        case 0:
            match.xMin = edges[size_t(start)];
            match.xMax = edges[size_t(end)];
            match.yMin = yMin;
            match.yMax = yMax;
            break;
        case 1:
            match.xMin = xMin;
            match.xMax = xMax;
            match.yMin = edges[size_t(start)];
            match.yMax = edges[size_t(end)];
            break;
        case 2:
            match.xMin = edges[size_t(end)];
            match.xMax = edges[size_t(start)];
            match.yMin = yMin;
            match.yMax = yMax;
            break;
        default:
            match.xMin = xMin;
            match.xMax = xMax;
            match.yMin = edges[size_t(end)];
            match.yMax = edges[size_t(start)];
            break;
        }
    }
};

bool isAscii(const std::vector<Unicode>& text)
{
    return std::all_of(text.begin(), text.end(), [](Unicode c) { return c < 0x80; });
}

} // namespace

QList<QRectF> findMatches(const TextPage& page, const QString& text, bool matchCase, bool wholeWords,
                          const std::function<bool()>& isCanceled)
{
    const QList<uint> characters = text.toUcs4();
    if (characters.isEmpty()) {
        return {};
    }
    const PageDirection direction = pageDirection(page);

    // The query as the library compares it: in visual order, normalised (NFKC), case folded.
    const std::vector<Unicode> ordered =
        visualOrder(std::vector<Unicode>(characters.cbegin(), characters.cend()), direction.leftToRight);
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
                line.read(*textLine);
                if (line.text.empty()) {
                    continue;
                }

                // Compared normalised, each character of the normalised text standing for the character
                // of the line it came from. Text in ASCII is its own normal form.
                const Unicode* normalized = line.text.data();
                int normalizedLength = int(line.text.size());
                const int* origins = nullptr;
                LibraryArray<Unicode> normalizedText;
                LibraryArray<int> normalizedOrigins;
                if (isAscii(line.text)) {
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
                                                              &normalizedLength, &originArray, true));
                    normalizedOrigins.reset(originArray);
                    normalized = normalizedText.get();
                    origins = originArray;
                }
                if (!matchCase) {
                    folded.assign(normalized, normalized + normalizedLength);
                    std::transform(folded.begin(), folded.end(), folded.begin(), foldCase);
                    normalized = folded.data();
                }

                const int last = normalizedLength - int(query.size());
                const Unicode first = query.front();
                for (int j = 0; j <= last; ++j) {
                    if (normalized[j] != first ||
                        !std::equal(query.begin() + 1, query.end(), normalized + j + 1)) {
                        continue;
                    }
                    const int end = j + int(query.size());
                    if (wholeWords && ((j > 0 && isWordCharacter(normalized[j - 1])) ||
                                       (end < normalizedLength && isWordCharacter(normalized[end])))) {
                        continue;
                    }
                    // A match inside a character the normal form splits (a ligature) covers all of it.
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
        if (direction.primaryRotation == 0 && (match.lineTop < lastY || match.blockBottom < lastY)) {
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

} // namespace Model
} // namespace vellum
