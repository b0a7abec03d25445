#ifndef VELLUM_SETTINGS_H
#define VELLUM_SETTINGS_H

#include "global.h"

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPageLayout>
#include <QPrinter>
#include <QSize>
#include <QString>
#include <QStringList>

class QSettings;

namespace vellum {

// Fixed underlying type: the stored integer is taken as it is, also a value no enumerator names.
enum BackgroundMode : int
{
    DefaultBackgroundMode = 0,
    DarkBackgroundMode = 1
};

namespace Defaults {

namespace DocumentView {
// True when the system locale reads right to left.
bool rightToLeftMode();
} // namespace DocumentView

namespace MainWindow {
// The user's documents folder, default of the open and save paths.
QString path();
} // namespace MainWindow

} // namespace Defaults

// Process-wide viewer preferences over the store "vellum"/"vellum". Values read on hot paths
// (painting, tiling, rendering, layout) are cached in plain members by sync(); the rest are
// looked up in the store at each call.
class Settings : public QObject
{
    Q_OBJECT

public:
    class PageItem
    {
    public:
        void sync();

        int cacheSize() const { return m_cacheSize; }
        void setCacheSize(int cacheSize);

        bool useTiling() const { return m_useTiling; }
        void setUseTiling(bool useTiling);

        int tileSize() const { return m_tileSize; }

        const QIcon& errorIcon() const { return m_errorIcon; }

        bool keepObsoletePixmaps() const { return m_keepObsoletePixmaps; }
        void setKeepObsoletePixmaps(bool keepObsoletePixmaps);

        bool useDevicePixelRatio() const { return m_useDevicePixelRatio; }
        void setUseDevicePixelRatio(bool useDevicePixelRatio);

        bool decoratePages() const { return m_decoratePages; }
        void setDecoratePages(bool decoratePages);

        bool decorateLinks() const { return m_decorateLinks; }
        void setDecorateLinks(bool decorateLinks);

        bool decorateFormFields() const { return m_decorateFormFields; }
        void setDecorateFormFields(bool decorateFormFields);

        const QColor& backgroundColor() const { return m_backgroundColor; }
        void setBackgroundColor(const QColor& backgroundColor);

        const QColor& paperColor() const { return m_paperColor; }
        void setPaperColor(const QColor& paperColor);

        const QColor& highlightColor() const { return m_highlightColor; }
        void setHighlightColor(const QColor& highlightColor);

        QColor annotationColor() const;
        void setAnnotationColor(const QColor& annotationColor);

        Qt::KeyboardModifiers copyToClipboardModifiers() const;
        void setCopyToClipboardModifiers(Qt::KeyboardModifiers modifiers);

        Qt::KeyboardModifiers addAnnotationModifiers() const;
        void setAddAnnotationModifiers(Qt::KeyboardModifiers modifiers);

        Qt::KeyboardModifiers zoomToSelectionModifiers() const;
        void setZoomToSelectionModifiers(Qt::KeyboardModifiers modifiers);

        Qt::KeyboardModifiers openInSourceEditorModifiers() const;
        void setOpenInSourceEditorModifiers(Qt::KeyboardModifiers modifiers);

        bool annotationOverlay() const;
        void setAnnotationOverlay(bool overlay);

        bool formFieldOverlay() const;
        void setFormFieldOverlay(bool overlay);

    private:
        friend class Settings;
        explicit PageItem(QSettings* settings) : m_settings(settings) {}

        QSettings* m_settings; // owned by Settings

        int m_cacheSize = 0;
        bool m_useTiling = false;
        int m_tileSize = 0;
        QIcon m_errorIcon;
        bool m_keepObsoletePixmaps = false;
        bool m_useDevicePixelRatio = false;
        bool m_decoratePages = false;
        bool m_decorateLinks = false;
        bool m_decorateFormFields = false;
        QColor m_backgroundColor;
        QColor m_paperColor;
        QColor m_highlightColor;
    };

    class PresentationView
    {
    public:
        bool synchronize() const;
        void setSynchronize(bool synchronize);

        // -1 or an index into the current screen list.
        int screen() const;
        void setScreen(int screen);

        QColor backgroundColor() const;
        void setBackgroundColor(const QColor& backgroundColor);

    private:
        friend class Settings;
        explicit PresentationView(QSettings* settings) : m_settings(settings) {}

        QSettings* m_settings; // owned by Settings
    };

    class DocumentView
    {
    public:
        void sync();

        bool prefetch() const { return m_prefetch; }
        void setPrefetch(bool prefetch);

        int prefetchDistance() const { return m_prefetchDistance; }
        void setPrefetchDistance(int prefetchDistance);

        int pagesPerRow() const { return m_pagesPerRow; }
        void setPagesPerRow(int pagesPerRow);

        bool minimalScrolling() const { return m_minimalScrolling; }
        void setMinimalScrolling(bool minimalScrolling);

        bool highlightCurrentThumbnail() const { return m_highlightCurrentThumbnail; }
        void setHighlightCurrentThumbnail(bool highlightCurrentThumbnail);

        bool limitThumbnailsToResults() const { return m_limitThumbnailsToResults; }
        void setLimitThumbnailsToResults(bool limitThumbnailsToResults);

        qreal pageSpacing() const { return m_pageSpacing; }
        void setPageSpacing(qreal pageSpacing);

        qreal thumbnailSpacing() const { return m_thumbnailSpacing; }
        void setThumbnailSpacing(qreal thumbnailSpacing);

        qreal thumbnailSize() const { return m_thumbnailSize; }
        void setThumbnailSize(qreal thumbnailSize);

        bool openUrl() const;
        void setOpenUrl(bool openUrl);

        bool autoRefresh() const;
        void setAutoRefresh(bool autoRefresh);

        int autoRefreshTimeout() const;
        int prefetchTimeout() const;

        // A pair of limits that qBound cannot use (minimum not positive or above the maximum)
        // reads as both defaults.
        qreal minimumScaleFactor() const;
        qreal maximumScaleFactor() const;

        qreal zoomFactor() const;
        void setZoomFactor(qreal zoomFactor);

        bool matchCase() const;
        void setMatchCase(bool matchCase);

        bool wholeWords() const;
        void setWholeWords(bool wholeWords);

        bool parallelSearchExecution() const;
        void setParallelSearchExecution(bool parallelSearchExecution);

        int highlightDuration() const;
        void setHighlightDuration(int highlightDuration);

        QString sourceEditor() const;
        void setSourceEditor(const QString& sourceEditor);

        Qt::KeyboardModifiers zoomModifiers() const;
        void setZoomModifiers(Qt::KeyboardModifiers modifiers);

        Qt::KeyboardModifiers rotateModifiers() const;
        void setRotateModifiers(Qt::KeyboardModifiers modifiers);

        Qt::KeyboardModifiers scrollModifiers() const;
        void setScrollModifiers(Qt::KeyboardModifiers modifiers);

        // Display state: read by a new document view, written back when a view changes it.
        // Enumerations come back unchecked; callers handle values outside them.
        bool continuousMode() const;
        void setContinuousMode(bool continuousMode);

        LayoutMode layoutMode() const;
        void setLayoutMode(LayoutMode layoutMode);

        bool rightToLeftMode() const;
        void setRightToLeftMode(bool rightToLeftMode);

        ScaleMode scaleMode() const;
        void setScaleMode(ScaleMode scaleMode);

        qreal scaleFactor() const;
        void setScaleFactor(qreal scaleFactor);

        Rotation rotation() const;
        void setRotation(Rotation rotation);

        bool invertColors() const;
        void setInvertColors(bool invertColors);

        bool convertToGrayscale() const;
        void setConvertToGrayscale(bool convertToGrayscale);

        bool trimMargins() const;
        void setTrimMargins(bool trimMargins);

        CompositionMode compositionMode() const;
        void setCompositionMode(CompositionMode compositionMode);

        bool highlightAll() const;
        void setHighlightAll(bool highlightAll);

    private:
        friend class Settings;
        explicit DocumentView(QSettings* settings) : m_settings(settings) {}

        QSettings* m_settings; // owned by Settings

        bool m_prefetch = false;
        int m_prefetchDistance = 1;
        int m_pagesPerRow = 1;
        bool m_minimalScrolling = false;
        bool m_highlightCurrentThumbnail = false;
        bool m_limitThumbnailsToResults = false;
        qreal m_pageSpacing = 0.0;
        qreal m_thumbnailSpacing = 0.0;
        qreal m_thumbnailSize = 0.0;
    };

    class MainWindow
    {
    public:
        bool trackRecentlyUsed() const;
        void setTrackRecentlyUsed(bool trackRecentlyUsed);

        int recentlyUsedCount() const;
        void setRecentlyUsedCount(int recentlyUsedCount);

        QStringList recentlyUsed() const;
        void setRecentlyUsed(const QStringList& recentlyUsed);

        bool keepRecentlyClosed() const;
        void setKeepRecentlyClosed(bool keepRecentlyClosed);

        int recentlyClosedCount() const;
        void setRecentlyClosedCount(int recentlyClosedCount);

        bool restoreTabs() const;
        void setRestoreTabs(bool restoreTabs);

        bool restoreBookmarks() const;
        void setRestoreBookmarks(bool restoreBookmarks);

        bool restorePerFileSettings() const;
        void setRestorePerFileSettings(bool restorePerFileSettings);

        int perFileSettingsLimit() const;

        int saveDatabaseInterval() const;
        void setSaveDatabaseInterval(int saveDatabaseInterval);

        int currentTabIndex() const;
        void setCurrentTabIndex(int currentTabIndex);

        BackgroundMode backgroundMode() const;
        void setBackgroundMode(BackgroundMode backgroundMode);

        int tabPosition() const;
        void setTabPosition(int tabPosition);

        int tabVisibility() const;
        void setTabVisibility(int tabVisibility);

        bool spreadTabs() const;
        void setSpreadTabs(bool spreadTabs);

        bool newTabNextToCurrentTab() const;
        void setNewTabNextToCurrentTab(bool newTabNextToCurrentTab);

        bool exitAfterLastTab() const;
        void setExitAfterLastTab(bool exitAfterLastTab);

        bool documentTitleAsTabTitle() const;
        void setDocumentTitleAsTabTitle(bool documentTitleAsTabTitle);

        bool currentPageInWindowTitle() const;
        void setCurrentPageInWindowTitle(bool currentPageInWindowTitle);

        bool instanceNameInWindowTitle() const;
        void setInstanceNameInWindowTitle(bool instanceNameInWindowTitle);

        bool extendedSearchDock() const;
        void setExtendedSearchDock(bool extendedSearchDock);

        bool usePageLabel() const;
        void setUsePageLabel(bool usePageLabel);

        bool synchronizeOutlineView() const;
        void setSynchronizeOutlineView(bool synchronizeOutlineView);

        bool synchronizeSplitViews() const;
        void setSynchronizeSplitViews(bool synchronizeSplitViews);

        // Action lists name actions by object name; "separator" stands for a separator.
        QStringList fileToolBar() const;
        void setFileToolBar(const QStringList& fileToolBar);

        QStringList editToolBar() const;
        void setEditToolBar(const QStringList& editToolBar);

        QStringList viewToolBar() const;
        void setViewToolBar(const QStringList& viewToolBar);

        QStringList documentContextMenu() const;
        void setDocumentContextMenu(const QStringList& documentContextMenu);

        QStringList tabContextMenu() const;
        void setTabContextMenu(const QStringList& tabContextMenu);

        bool scrollableMenus() const;
        void setScrollableMenus(bool scrollableMenus);

        bool searchableMenus() const;
        void setSearchableMenus(bool searchableMenus);

        bool toggleToolAndMenuBarsWithFullscreen() const;
        void setToggleToolAndMenuBarsWithFullscreen(bool toggleToolAndMenuBarsWithFullscreen);

        bool hasIconTheme() const;
        QString iconTheme() const;

        bool hasStyleSheet() const;
        QString styleSheet() const;

        QByteArray geometry() const;
        void setGeometry(const QByteArray& geometry);

        QByteArray state() const;
        void setState(const QByteArray& state);

        QString openPath() const;
        void setOpenPath(const QString& openPath);

        QString savePath() const;
        void setSavePath(const QString& savePath);

        QSize settingsDialogSize(QSize sizeHint) const;
        void setSettingsDialogSize(QSize settingsDialogSize);

        QSize fontsDialogSize(QSize sizeHint) const;
        void setFontsDialogSize(QSize fontsDialogSize);

        QSize contentsDialogSize(QSize sizeHint) const;
        void setContentsDialogSize(QSize contentsDialogSize);

    private:
        friend class Settings;
        explicit MainWindow(QSettings* settings) : m_settings(settings) {}

        QSettings* m_settings; // owned by Settings
    };

    class PrintDialog
    {
    public:
        bool collateCopies() const;
        void setCollateCopies(bool collateCopies);

        QPrinter::PageOrder pageOrder() const;
        void setPageOrder(QPrinter::PageOrder pageOrder);

        QPageLayout::Orientation orientation() const;
        void setOrientation(QPageLayout::Orientation orientation);

        QPrinter::ColorMode colorMode() const;
        void setColorMode(QPrinter::ColorMode colorMode);

        QPrinter::DuplexMode duplex() const;
        void setDuplex(QPrinter::DuplexMode duplex);

        bool fitToPage() const;
        void setFitToPage(bool fitToPage);

    private:
        friend class Settings;
        explicit PrintDialog(QSettings* settings) : m_settings(settings) {}

        QSettings* m_settings; // owned by Settings
    };

    // Creates and synchronises the object on first use, with the application object as parent.
    static Settings* instance();
    ~Settings() override;

    void sync();

    PageItem& pageItem() { return m_pageItem; }
    PresentationView& presentationView() { return m_presentationView; }
    DocumentView& documentView() { return m_documentView; }
    MainWindow& mainWindow() { return m_mainWindow; }
    PrintDialog& printDialog() { return m_printDialog; }

private:
    Q_DISABLE_COPY_MOVE(Settings)
    explicit Settings(QObject* parent);

    static Settings* s_instance;

    QSettings* m_settings; // child of this object
    PageItem m_pageItem;
    PresentationView m_presentationView;
    DocumentView m_documentView;
    MainWindow m_mainWindow;
    PrintDialog m_printDialog;
};

} // namespace vellum

#endif // VELLUM_SETTINGS_H
