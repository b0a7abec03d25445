#include "document.h"

#include "searchhandle.h"

#include <QDebug>

namespace vellum {
namespace Model {

std::unique_ptr<SearchHandle> Document::openSearchHandle() const
{
    return nullptr;
}

void Document::logWarning(const QString& message) const
{
    qWarning().noquote() << message;
}

} // namespace Model
} // namespace vellum
