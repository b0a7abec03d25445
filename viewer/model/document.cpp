#include "document.h"

#include "searchhandle.h"

#include <QDebug>

namespace vellum {
namespace Model {

std::unique_ptr<SearchHandle> Document::openSearchHandle() const
{
    return nullptr;
}

QString titleOf(const PropertyList& properties)
{
    for (const auto& [key, value] : properties) {
        if (key == QLatin1String("Title")) {
            return value;
        }
    }
    return QString();
}

QString Document::title() const
{
    return titleOf(properties());
}

void Document::logWarning(const QString& message) const
{
    qWarning().noquote() << message;
}

} // namespace Model
} // namespace vellum
