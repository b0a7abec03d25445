/*
 * Wraps a std::string as an immutable byte buffer; both factories copy or move the bytes into it,
 * and Bytes, Length and ToString read that one string.
 */
#include "idmdata.h"

namespace Drummel {
namespace {

class DMData final : public IDMData
{
public:
    explicit DMData(std::string bytes) : m_bytes(std::move(bytes)) {}

    // For an empty buffer this is the string's own empty storage, not null, so callers may pass it
    // on without a null check.
    const char* Bytes() const override { return m_bytes.data(); }
    std::size_t Length() const override { return m_bytes.size(); }
    std::string ToString() const override { return m_bytes; }

private:
    const std::string m_bytes;
};

} // namespace

std::shared_ptr<const IDMData> IDMData::MallocData(const void* bytes, std::size_t length)
{
    // A null pointer or a zero length both give an empty buffer; bytes is read only when both are
    // set.
    if (!bytes || length == 0) {
        return std::make_shared<DMData>(std::string());
    }
    return std::make_shared<DMData>(std::string(static_cast<const char*>(bytes), length));
}

std::shared_ptr<const IDMData> IDMData::MallocData(std::string bytes)
{
    return std::make_shared<DMData>(std::move(bytes));
}

} // namespace Drummel
