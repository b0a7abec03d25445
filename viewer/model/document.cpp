#include "document.h"

#include "searchhandle.h"

#include <QDebug>

namespace vellum {
namespace Model {

std::unique_ptr<SearchHandle> Document::openSearchHandle() const
{
    return nullptr;
}

QString Document::title() const
{
    for (const auto& [key, value] : properties()) {
        if (key == QLatin1String("Title")) {
            return value;
        }
    }
    return QString();
}

void Document::logWarning(const QString& message) const
{
    qWarning().noquote() << message;
}

} // namespace Model
} // namespace vellum
