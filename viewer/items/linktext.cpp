/*
 * Builds the text shown for a link target. A target of up to 240 UTF-16 units is copied whole. A
 * longer one keeps its first 160 and last 79 units around an ellipsis, so the cost stays fixed.
 * Code points in the control, format, surrogate or line/paragraph separator categories become
 * U+FFFD. A newline is then inserted every 80 units.
 */
#include "linktext.h"

namespace vellum {

namespace {

// 240 * 2 / 3 = 160 head units, and 240 − 160 − 1 = 79 tail units; with the ellipsis that makes
// exactly 240.
constexpr qsizetype kHeadLength = LinkText::kMaximumLength * 2 / 3;
constexpr qsizetype kTailLength = LinkText::kMaximumLength - kHeadLength - 1;

// Characters that would break, reorder or hide what the user reads: controls, line and paragraph
// separators, invisible formatting (bidirectional overrides among them), unpaired surrogates.
bool isShownAsReplacement(char32_t ucs)
{
    switch (QChar::category(ucs)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

void appendShown(QString& out, QStringView part)
{
    for (qsizetype i = 0; i < part.size(); ++i) {
        char32_t ucs = part.at(i).unicode();
        qsizetype length = 1;
        // Only a high surrogate directly followed by a low one is joined; a lone surrogate stays
        // one unit and is replaced.
        if (part.at(i).isHighSurrogate() && i + 1 < part.size() && part.at(i + 1).isLowSurrogate()) {
            ucs = QChar::surrogateToUcs4(part.at(i), part.at(i + 1));
            length = 2;
        }
        if (isShownAsReplacement(ucs)) {
            out += QChar(QChar::ReplacementCharacter);
        } else {
            out += part.mid(i, length);
        }
        // Skips the second unit of a joined pair. A replaced pair yields one U+FFFD for two units,
        // so the output can be shorter than the input.
        i += length - 1;
    }
}

} // namespace

QString LinkText::elided(QStringView text)
{
    QString shown;
    shown.reserve(kMaximumLength + 1);
    if (text.size() <= kMaximumLength) {
        appendShown(shown, text);
    } else {
        // Cuts never fall inside a surrogate pair.
        const qsizetype head = text.at(kHeadLength - 1).isHighSurrogate() ? kHeadLength - 1 : kHeadLength;
        // For 1000 units the tail starts at 920. If unit 920 is a low surrogate the start moves to
        // 921, and the tail is one unit shorter.
        qsizetype tail = text.size() - kTailLength;
        if (text.at(tail).isLowSurrogate()) {
            ++tail;
        }
        appendShown(shown, text.left(head));
        shown += QChar(0x2026);
        appendShown(shown, text.mid(tail));
    }

    QString result;
    result.reserve(shown.size() + shown.size() / kLineLength);
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // A break never goes before a low surrogate; the line then runs to 81 units instead of
        // splitting the pair.
        if (i - lineStart >= kLineLength && !shown.at(i).isLowSurrogate()) {
            result += QLatin1Char('\n');
            lineStart = i;
        }
        result += shown.at(i);
    }
    return result;
}

} // namespace vellum
