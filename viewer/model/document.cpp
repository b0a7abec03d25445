#include "document.h"

#include "searchhandle.h"

namespace vellum {
namespace Model {

std::unique_ptr<SearchHandle> Document::openSearchHandle() const
{
    return nullptr;
}

} // namespace Model
} // namespace vellum
