#include "idmproductmeta.h"
#include "dmproductmeta.h"
#include "idmstringhelper.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <vector>

namespace Drummel {
namespace {

// The leading base-10 integer after optional white space and a sign. A text without digits, or whose
// number does not fit in 32 bits, reads 0: such parts come from the update endpoint's answer and
// must never end the program.
int leadingNumber(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t digits = i;
    std::int64_t value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        value = value * 10 + (text[i] - '0');
        if (value > std::int64_t(INT_MAX) + 1) {
            return 0;
        }
        ++i;
    }
    if (i == digits) {
        return 0;
    }
    value = negative ? -value : value;
    return value > INT_MAX || value < INT_MIN ? 0 : static_cast<int>(value);
}

std::string part(const std::vector<std::string>& parts, std::size_t index)
{
    return index < parts.size() ? parts[index] : std::string();
}

} // namespace

std::shared_ptr<IDMProductMeta> IDMProductMeta::MallocProductMeta(const std::string& productId)
{
    return std::make_shared<DMProductMeta>(productId);
}

int IDMProductMeta::GetMajorVersion(const std::string& version)
{
    return leadingNumber(part(IDMStringHelper::Split(version, "."), 0));
}

int IDMProductMeta::GetMinorVersion(const std::string& version)
{
    return leadingNumber(part(IDMStringHelper::Split(version, "."), 1));
}

int IDMProductMeta::GetPatchVersion(const std::string& version)
{
    const std::vector<std::string> parts = IDMStringHelper::Split(version, ".");
    if (parts.size() < 3) {
        return 0;
    }
    return leadingNumber(part(IDMStringHelper::Split(parts[2], "("), 0));
}

int IDMProductMeta::GetBuildVersion(const std::string& version)
{
    const std::size_t open = version.find('(');
    const std::size_t close = version.find(')');
    // A closing parenthesis before the opening one leaves no text between them.
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return 0;
    }
    return leadingNumber(version.substr(open + 1, close - open));
}

int IDMProductMeta::GetMajorVersion() const
{
    return GetMajorVersion(GetVersion());
}

int IDMProductMeta::GetMinorVersion() const
{
    return GetMinorVersion(GetVersion());
}

int IDMProductMeta::GetPatchVersion() const
{
    return GetPatchVersion(GetVersion());
}

int IDMProductMeta::GetBuildVersion() const
{
    return GetBuildVersion(GetVersion());
}

} // namespace Drummel
