#ifndef CREDENTIALREDACTION_H
#define CREDENTIALREDACTION_H

#include <string>

namespace Drummel {

// The text with the user information of everything address-like in it replaced by "***": what stands
// before the last '@' of a word, or of a quoted stretch (curl quotes what it could not read, spaces and
// all), is taken for a user and password when it holds a ':' ("u:pw@host", "mailto:u:pw@host",
// "http:\\u:pw@host"), and for user information when it follows "scheme:" and slashes or backslashes
// (or a leading "//") and holds no '/', '\\', '?' or '#' itself ("https://token@host"). A scheme and
// its slashes stay; a word with an '@' and neither stays whole (an e-mail address "a@b",
// "/path/pic@2x.png"). Bytes other than ASCII are passed over as they are, so UTF-8 stays whole.
std::string redactCredentials(const std::string& text);

} // namespace Drummel

#endif // CREDENTIALREDACTION_H
