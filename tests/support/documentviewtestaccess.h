#ifndef LEAF_TEST_DOCUMENTVIEWTESTACCESS_H
#define LEAF_TEST_DOCUMENTVIEWTESTACCESS_H

#include "model/document.h"
#include "view/documentsearch.h"
#include "view/documentview.h"
#include "view/searchtask.h"

#include <QGraphicsRectItem>
#include <QList>
#include <QPersistentModelIndex>

#include <memory>

namespace vellum {

// What tests of the document view reach beyond its public interface.
struct DocumentViewTestAccess
{
    // Opens a document made by the test (a fake one) as if the factory had loaded it from filePath.
    static bool open(DocumentView& view, const QString& filePath, Model::Document* document)
    {
        return view.openDocument(filePath, std::unique_ptr<Model::Document>(document));
    }

    static bool printUsingQt(DocumentView& view, QPrinter* printer, const PrintOptions& options, int fromPage,
                             int toPage)
    {
        return view.printUsingQt(printer, options, fromPage, toPage);
    }

    static const QList<PageItem*>& pageItems(const DocumentView& view) { return view.m_pageItems; }
    static Model::Document* document(const DocumentView& view) { return view.m_document.get(); }

    static bool continuousMode(const DocumentView& view) { return view.m_continuousMode; }
    static bool rightToLeftMode(const DocumentView& view) { return view.m_rightToLeftMode; }
    static ScaleMode scaleMode(const DocumentView& view) { return view.m_scaleMode; }
    static qreal scaleFactor(const DocumentView& view) { return view.m_scaleFactor; }
    static RenderFlags renderFlags(const DocumentView& view) { return view.m_renderFlags; }
    static bool highlightAll(const DocumentView& view) { return view.m_highlightAll; }
    static void setRubberBandMode(DocumentView& view, RubberBandMode mode) { view.m_rubberBandMode = mode; }
    static void setRotation(DocumentView& view, Rotation rotation) { view.m_rotation = rotation; }

    static QString resolveFileName(const DocumentView& view, const QString& fileName)
    {
        return view.resolveFileName(fileName);
    }

    static void openInSourceEditor(DocumentView& view, const QString& fileName, int line, int column)
    {
        view.openInSourceEditor(DocumentView::SourceLink{fileName, line, column});
    }

    // Marks the view as opening or printing for as long as the returned object lives.
    using BusyScope = DocumentView::BusyScope;
    static std::unique_ptr<BusyScope> busy(DocumentView& view) { return std::make_unique<BusyScope>(&view); }

    static SearchTask* searchTask(const DocumentView& view) { return view.m_search->task(); }
    static const QPersistentModelIndex& currentResult(const DocumentView& view)
    {
        return view.currentSearchResult();
    }

    static bool hasTextSelection(const DocumentView& view) { return view.hasTextSelection(); }
    static QString selectedText(const DocumentView& view) { return view.selectedText(); }
    static bool selecting(const DocumentView& view) { return view.isSelectingText(); }

    static void onAutoRefreshTimeout(DocumentView& view) { view.onAutoRefreshTimeout(); }
    static QTimer* autoRefreshTimer(const DocumentView& view) { return view.m_autoRefreshTimer; }

    // Display state and navigation.
    static Rotation rotation(const DocumentView& view) { return view.m_rotation; }
    static RubberBandMode rubberBandMode(const DocumentView& view) { return view.m_rubberBandMode; }
    static Rotation effectiveRotationForPage(const DocumentView& view, int page)
    {
        return view.effectiveRotationForPage(page);
    }
    static QList<JumpPosition> past(const DocumentView& view) { return view.m_past; }
    static QList<JumpPosition> future(const DocumentView& view) { return view.m_future; }
    static void saveLeftAndTop(const DocumentView& view, qreal& left, qreal& top)
    {
        view.saveLeftAndTop(left, top);
    }
    static QTimer* prefetchTimer(const DocumentView& view) { return view.m_prefetchTimer; }
    static QTimer* textPrewarmTimer(const DocumentView& view) { return view.m_textPrewarmTimer; }
    static void onPrefetchTimeout(DocumentView& view) { view.onPrefetchTimeout(); }
    static QGraphicsRectItem* highlight(const DocumentView& view) { return view.m_highlight; }

    // Every page of a long document has been made and laid out with its size.
    static bool allPagesArrived(const DocumentView& view) { return view.allPagesArrived(); }
};

} // namespace vellum

#endif // LEAF_TEST_DOCUMENTVIEWTESTACCESS_H
