#include "credentialredaction.h"

#include <algorithm>
#include <string_view>

namespace Drummel {
namespace {

constexpr std::string_view kHidden = "***";
// A quoted stretch is looked for no further than this: a text full of stray quotes costs no more than
// a pass over this many bytes per quote.
constexpr std::size_t kLongestQuote = 4096;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Letters, digits and every byte of a character beyond ASCII: what a quote inside a word touches.
bool isWordByte(char c)
{
    return isAlpha(c) || isDigit(c) || static_cast<unsigned char>(c) >= 0x80;
}

bool isSlash(char c)
{
    return c == '/' || c == '\\';
}

bool isQuote(char c)
{
    return c == '\'' || c == '"' || c == '`';
}

// What may stand right before an address in a text: a bracket, a quote left open.
bool isOpener(char c)
{
    return isQuote(c) || c == '(' || c == '<' || c == '[' || c == '{';
}

// The length of "scheme:" at the start of the text, or 0.
std::size_t schemeLength(std::string_view text)
{
    if (text.empty() || !isAlpha(text[0])) {
        return 0;
    }
    std::size_t i = 1;
    while (i < text.size() &&
           (isAlpha(text[i]) || isDigit(text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.')) {
        ++i;
    }
    return i < text.size() && text[i] == ':' ? i + 1 : 0;
}

// Where the quote at `open` closes: the same quote before the end of the text or a character that is
// no part of a word; npos when it does not (an apostrophe, a quote left open).
std::size_t closingQuote(std::string_view text, std::size_t open)
{
    if (open > 0 && isWordByte(text[open - 1])) {
        return std::string_view::npos;
    }
    const std::size_t last = std::min(text.size(), open + 1 + kLongestQuote);
    for (std::size_t i = open + 1; i < last; ++i) {
        if (text[i] == text[open] && (i + 1 == text.size() || !isWordByte(text[i + 1]))) {
            return i;
        }
    }
    return std::string_view::npos;
}

// One word, or the inside of one quoted stretch: its user information up to its last '@', hidden.
void appendRedacted(std::string& out, std::string_view stretch)
{
    const std::size_t at = stretch.rfind('@');
    if (at == std::string_view::npos) {
        out += stretch;
        return;
    }
    std::size_t begin = 0;
    while (begin < at && (isSpace(stretch[begin]) || isOpener(stretch[begin]))) {
        ++begin;
    }
    const std::string_view head = stretch.substr(begin, at - begin);
    const std::size_t scheme = schemeLength(head);
    std::size_t slashes = scheme;
    while (slashes < head.size() && isSlash(head[slashes])) {
        ++slashes;
    }
    std::size_t start = 0;
    bool hidden = false;
    if (slashes > scheme) {
        // After "scheme://", "http:\\" or a leading "//" comes user information, unless a path is what
        // runs up to the '@' ("/home/me/pic@2x.png"); a ':' in it may be a password with a '/' in it.
        start = slashes;
        const std::string_view user = head.substr(start);
        hidden = !user.empty() && (user.find(':') != std::string_view::npos ||
                                   user.find_first_of("/\\?#") == std::string_view::npos);
    } else {
        // Without slashes only "user:password" is taken for one; a scheme stays when a ':' follows it
        // ("mailto:u:pw@host"). "mailto:u@host" reads as user "mailto" and password "u" as well.
        start = scheme != 0 && head.find(':', scheme) != std::string_view::npos ? scheme : 0;
        hidden = head.substr(start).find(':') != std::string_view::npos;
    }
    if (!hidden) {
        out += stretch;
        return;
    }
    out += stretch.substr(0, begin + start);
    out += kHidden;
    out += stretch.substr(at);
}

} // namespace

std::string redactCredentials(const std::string& text)
{
    if (text.find('@') == std::string::npos) {
        return text;
    }
    const std::string_view all(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < all.size()) {
        if (isSpace(all[i])) {
            out += all[i++];
            continue;
        }
        if (isQuote(all[i])) {
            const std::size_t close = closingQuote(all, i);
            if (close != std::string_view::npos) {
                out += all[i];
                appendRedacted(out, all.substr(i + 1, close - i - 1));
                out += all[close];
                i = close + 1;
                continue;
            }
        }
        // A word ends at a space or where a quoted stretch begins ("proxy='http://u:p w@host'").
        std::size_t end = i + 1;
        while (end < all.size() && !isSpace(all[end]) &&
               !(isQuote(all[end]) && closingQuote(all, end) != std::string_view::npos)) {
            ++end;
        }
        appendRedacted(out, all.substr(i, end - i));
        i = end;
    }
    return out;
}

} // namespace Drummel
