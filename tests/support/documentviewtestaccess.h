#ifndef LEAF_TEST_DOCUMENTVIEWTESTACCESS_H
#define LEAF_TEST_DOCUMENTVIEWTESTACCESS_H

#include "model/document.h"
#include "view/documentsearch.h"
#include "view/documentview.h"
#include "view/searchtask.h"

#include <memory>

namespace vellum {

// What tests of the document view reach beyond its public interface.
struct DocumentViewTestAccess
{
    // Opens a document made by the test (a fake one) as if the factory had loaded it from filePath.
    static bool open(DocumentView& view, const QString& filePath, Model::Document* document)
    {
        return view.openLoaded(filePath, std::unique_ptr<Model::Document>(document));
    }

    static bool printUsingQt(DocumentView& view, QPrinter* printer, const PrintOptions& options, int fromPage,
                             int toPage)
    {
        return view.m_controller->printRange(printer, options, fromPage, toPage, view.printProgress());
    }

    // The state alone, as if the items had not caught up.
    static void setRubberBandMode(DocumentView& view, RubberBandMode mode)
    {
        view.m_display = view.m_display.withRubberBandMode(mode);
    }
    static void setRotation(DocumentView& view, Rotation rotation)
    {
        view.m_display = view.m_display.withRotation(rotation);
    }

    static QString resolveFileName(const DocumentView& view, const QString& fileName)
    {
        return view.m_links->resolveFileName(fileName);
    }

    static void openInSourceEditor(DocumentView& view, const QString& fileName, int line, int column)
    {
        view.m_links->openInSourceEditor(LinkHandler::SourceLink{fileName, line, column});
    }

    // Marks the view as opening or printing for as long as the returned object lives.
    using BusyScope = DocumentController::BusyScope;
    static std::unique_ptr<BusyScope> busy(DocumentView& view)
    {
        return std::make_unique<BusyScope>(view.controller());
    }

    // The task of the current search run.
    static SearchTask* searchTask(const DocumentView& view) { return view.m_search->task(); }

    static void onAutoRefreshTimeout(DocumentView& view) { view.controller()->onAutoRefreshTimeout(); }
    static QTimer* autoRefreshTimer(const DocumentView& view)
    {
        return view.controller()->m_autoRefreshTimer;
    }

    // Display state and navigation.
    static void saveLeftAndTop(const DocumentView& view, qreal& left, qreal& top)
    {
        view.saveLeftAndTop(left, top);
    }
    static QTimer* prefetchTimer(const DocumentView& view) { return view.m_prefetchTimer; }
    static QTimer* textPrewarmTimer(const DocumentView& view) { return view.m_textPrewarmTimer; }
    static void onPrefetchTimeout(DocumentView& view) { view.onPrefetchTimeout(); }
};

} // namespace vellum

#endif // LEAF_TEST_DOCUMENTVIEWTESTACCESS_H
