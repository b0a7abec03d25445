/*
 * Switches a fixed-width panel between a thumbnail view and a search-results table held in one
 * stack, and keeps an open state apart from which of the two the stack shows. Activating a result
 * in the table is passed on as the panel's own searchResultActivated signal.
 */
#include "leftpanel.h"

#include "thumbnailview.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kPanelWidth = 200;

} // namespace

LeftPanel::LeftPanel(QWidget* parent) : QWidget(parent)
{
    setFixedWidth(kPanelWidth);

    m_stack = new QStackedWidget(this);
    m_thumbnailView = new ThumbnailView(m_stack);
    m_resultsTable = new SearchResultsTable(m_stack);
    m_stack->addWidget(m_thumbnailView);
    m_stack->addWidget(m_resultsTable);
    m_stack->setCurrentWidget(m_thumbnailView);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    connect(m_resultsTable, &SearchResultsTable::resultActivated, this, &LeftPanel::searchResultActivated);
}

void LeftPanel::openThumbnails()
{
    m_state = Thumbnails;
    m_stack->setCurrentWidget(m_thumbnailView);
}

void LeftPanel::closePanel()
{
    // Only the state changes; the stack keeps showing whichever page it had.
    m_state = Closed;
}

void LeftPanel::showThumbnails()
{
    // A closed panel keeps its Closed state, yet its stack still switches, so the thumbnails are
    // what it holds.
    if (m_state != Closed) {
        m_state = Thumbnails;
    }
    m_stack->setCurrentWidget(m_thumbnailView);
}

void LeftPanel::showSearchResults()
{
    m_state = SearchResults;
    m_stack->setCurrentWidget(m_resultsTable);
}

void LeftPanel::setThumbnailScene(QGraphicsScene* scene)
{
    m_thumbnailView->setThumbnailScene(scene);
}

void LeftPanel::syncCurrentThumbnail(const QList<vellum::ThumbnailItem*>& thumbnails, int page)
{
    // Pages count from 1. For example, page 3 of a list of 5 picks thumbnails.at(2), while page 0
    // or page 6 is ignored.
    if (page >= 1 && page <= thumbnails.size()) {
        m_thumbnailView->setCurrentThumbnail(thumbnails.at(page - 1));
    }
}

void LeftPanel::clearSearchResults()
{
    m_resultsTable->clearResults();
}
