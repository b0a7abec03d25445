#include "documentmodels.h"

#include "view/documentview.h"
#include "view/outlinemodel.h"
#include "view/propertiesmodel.h"

#include <utility>

namespace vellum {

void DocumentModels::reset(const Model::PropertyList& properties, bool refreshed)
{
    // Made again on the next request, for the new document.
    delete std::exchange(m_outline, nullptr);
    m_pendingExpandedPaths = refreshed ? std::exchange(m_refreshExpandedPaths, {}) : QSet<QByteArray>();

    delete std::exchange(m_properties, new PropertiesModel(properties, &m_view));
}

QAbstractItemModel* DocumentModels::outline() const
{
    const Model::Document* document = m_view.document();
    if (m_outline == nullptr && document != nullptr) {
        const Model::Outline outline = document->outline();
        if (!outline.isEmpty()) {
            m_outline = new OutlineModel(outline, &m_view);
        } else {
            m_outline = new FallbackOutlineModel(&m_view);
        }
        const QSet<QByteArray> expandedPaths = std::exchange(m_pendingExpandedPaths, {});
        if (!expandedPaths.isEmpty()) {
            expandOutlinePaths(m_outline, expandedPaths);
        }
    }
    return m_outline;
}

QString DocumentModels::title() const
{
    if (m_properties != nullptr) {
        for (int row = 0, rows = m_properties->rowCount(); row < rows; ++row) {
            if (m_properties->index(row, 0).data().toString() == QLatin1String("Title")) {
                return m_properties->index(row, 1).data().toString();
            }
        }
    }
    return QString();
}

QSet<QByteArray> DocumentModels::expandedPaths() const
{
    // Not built since the last refresh: what that refresh kept still stands.
    if (m_outline == nullptr) {
        return m_pendingExpandedPaths;
    }

    return expandedOutlinePaths(m_outline);
}

void DocumentModels::restoreExpandedPaths(const QSet<QByteArray>& expandedPaths)
{
    if (outline() != nullptr && !expandedPaths.isEmpty()) {
        expandOutlinePaths(m_outline, expandedPaths);
    }
}

} // namespace vellum
