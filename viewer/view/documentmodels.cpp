/*
 * Builds the outline and properties models of the shown document only on their first request, and
 * carries the expanded outline entries over a refresh. reset() drops both models; after a refresh
 * it moves the paths kept by aboutToRefresh() into the pending set, which outline() empties into
 * the model it builds, so they are applied once.
 */
#include "documentmodels.h"

#include "view/documentcontroller.h"
#include "view/outlinemodel.h"
#include "view/propertiesmodel.h"

#include <utility>

namespace vellum {

void DocumentModels::reset(const QString& title, bool refreshed)
{
    // Made again on the next request, for the new document.
    delete std::exchange(m_outline, nullptr);
    // Without a refresh the pending paths are emptied, so a new document never expands entries of
    // the one before.
    m_pendingExpandedPaths = refreshed ? std::exchange(m_refreshExpandedPaths, {}) : QSet<QByteArray>();

    delete std::exchange(m_properties, nullptr);
    m_title = title;
}

QAbstractItemModel* DocumentModels::properties() const
{
    if (m_properties == nullptr && m_controller.document() != nullptr) {
        m_properties = new PropertiesModel(m_controller.properties(), m_parent);
    }
    return m_properties;
}

QAbstractItemModel* DocumentModels::outline() const
{
    const Model::Document* document = m_controller.document();
    if (m_outline == nullptr && document != nullptr) {
        const Model::Outline outline = document->outline();
        if (!outline.isEmpty()) {
            m_outline = new OutlineModel(outline, m_pages, m_parent);
        } else {
            // A document without an outline still gets a model, built from the page labels alone.
            m_outline = new FallbackOutlineModel(m_pages, m_parent);
        }
        // Emptied here so that expandedPaths() reads from the model from now on.
        const QSet<QByteArray> expandedPaths = std::exchange(m_pendingExpandedPaths, {});
        if (!expandedPaths.isEmpty()) {
            expandOutlinePaths(m_outline, expandedPaths);
        }
    }
    return m_outline;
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
    // outline() builds the model first if needed; with no document it is null and nothing is
    // restored.
    if (outline() != nullptr && !expandedPaths.isEmpty()) {
        expandOutlinePaths(m_outline, expandedPaths);
    }
}

} // namespace vellum
