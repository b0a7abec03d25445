/*
 * Declares the process-wide preferences object and the groups through which callers read and write
 * it. Settings owns one store and five group members that share a pointer to it. Each group
 * reaches the store only through the protected Group helpers, which look a private Key up in the
 * table in settings.cpp for its path, default and check. PageItem and DocumentView copy some
 * values into members, filled by sync() and updated by their setters only when the write is
 * accepted; every other getter queries the store at each call. The object is reached through
 * instance() and cannot be copied or moved.
 */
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
#include <QVariant>

#include <utility>

// Groups keep the store as a QSettings pointer; only Settings names the concrete store type.
class QSettings;

namespace Drummel {
class DMStoreSettings;
}

namespace vellum {

// Fixed underlying type: the stored integer is taken as it is, also a value no enumerator names.
enum BackgroundMode : int
{
    // Also the table default. setBackgroundMode removes a stored style sheet for this value.
    DefaultBackgroundMode = 0,
    // setBackgroundMode writes a dark style sheet for this value.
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

private:
    // One per preference; its key in the store, its default and the values it accepts are in the
    // table in settings.cpp.
    enum class Key
    {
        // The order of the enumerators has no effect on the store, which is keyed by the path
        // strings from the table. A new enumerator needs a matching case in Settings::entry. Keys
        // from here on are stored under "pageItem/".
        CacheSize,
        UseTiling,
        TileSize,
        KeepObsoletePixmaps,
        UseDevicePixelRatio,
        DecoratePages,
        DecorateLinks,
        DecorateFormFields,
        PageBackgroundColor,
        PaperColor,
        HighlightColor,
        AnnotationColor,
        CopyToClipboardModifiers,
        AddAnnotationModifiers,
        ZoomToSelectionModifiers,
        OpenInSourceEditorModifiers,
        AnnotationOverlay,
        FormFieldOverlay,

        // Stored under "presentationView/".
        Synchronize,
        Screen,
        PresentationBackgroundColor,

        // Stored under "documentView/".
        Prefetch,
        PrefetchDistance,
        PagesPerRow,
        MinimalScrolling,
        HighlightCurrentThumbnail,
        LimitThumbnailsToResults,
        PageSpacing,
        ThumbnailSpacing,
        ThumbnailSize,
        OpenUrl,
        AutoRefresh,
        AutoRefreshTimeout,
        PrefetchTimeout,
        MinimumScaleFactor,
        MaximumScaleFactor,
        ZoomFactor,
        MatchCase,
        WholeWords,
        ParallelSearchExecution,
        HighlightDuration,
        SourceEditor,
        ZoomModifiers,
        RotateModifiers,
        ScrollModifiers,
        ContinuousMode,
        LayoutMode,
        RightToLeftMode,
        ScaleMode,
        ScaleFactor,
        Rotation,
        InvertColors,
        ConvertToGrayscale,
        TrimMargins,
        CompositionMode,
        HighlightAll,

        // Stored under "mainWindow/".
        TrackRecentlyUsed,
        RecentlyUsedCount,
        RecentlyUsed,
        KeepRecentlyClosed,
        RecentlyClosedCount,
        RestoreTabs,
        RestoreBookmarks,
        RestorePerFileSettings,
        PerFileSettingsLimit,
        SaveDatabaseInterval,
        CurrentTabIndex,
        BackgroundMode,
        TabPosition,
        TabVisibility,
        SpreadTabs,
        NewTabNextToCurrentTab,
        ExitAfterLastTab,
        DocumentTitleAsTabTitle,
        CurrentPageInWindowTitle,
        InstanceNameInWindowTitle,
        ExtendedSearchDock,
        UsePageLabel,
        SynchronizeOutlineView,
        SynchronizeSplitViews,
        FileToolBar,
        EditToolBar,
        ViewToolBar,
        DocumentContextMenu,
        TabContextMenu,
        ScrollableMenus,
        SearchableMenus,
        ToggleToolAndMenuBarsWithFullscreen,
        IconTheme,
        StyleSheet,
        Geometry,
        State,
        OpenPath,
        SavePath,
        SettingsDialogSize,
        FontsDialogSize,
        ContentsDialogSize,

        // Stored under "printDialog/".
        CollateCopies,
        PageOrder,
        Orientation,
        ColorMode,
        Duplex,
        FitToPage
    };

    // Defined in settings.cpp, so only that file can read a row's fields.
    struct Entry;
    // Returns a fresh row by value; nothing holds on to it between calls.
    static Entry entry(Key key);

    // Reads and writes the store through the table.
    class Group
    {
    protected:
        // The pointer is not owned. The groups are members of Settings, which also owns the store.
        explicit Group(QSettings* settings) : m_settings(settings) {}

        // The stored value, or the default when there is none or the check refuses what is stored.
        QVariant value(Key key) const;
        // For preferences whose default the caller knows (a dialog's size hint).
        QVariant value(Key key, const QVariant& defaultValue) const;
        // True only for a key present in the store, whatever the table default.
        bool contains(Key key) const;

        // Used by setValue(), and called directly by setters that store a converted form, as
        // setCacheSize does.
        bool accepts(Key key, const QVariant& value) const;
        // Writes value unless the check refuses it; returns whether it was written.
        bool setValue(Key key, const QVariant& value);
        // Writes without the check, for a value stored in another form than the one checked.
        void store(Key key, const QVariant& value);
        // Afterwards value() gives the table default.
        void remove(Key key);

        // Writes a cached preference and, when the check takes it, its member.
        template <typename T> void cache(Key key, T& member, const T& value)
        {
            // The member and the store change together or not at all. For example,
            // setPagesPerRow(0) is refused by atLeastOne and m_pagesPerRow keeps its value.
            if (setValue(key, QVariant::fromValue(value))) {
                member = value;
            }
        }

        // Colours may be stored as QColor or as a colour name; anything else reads as an invalid colour.
        QColor color(Key key) const { return value(key).value<QColor>(); }
        // Rebuilds the integer the setters store. A non-numeric stored value converts to 0, which
        // means no modifiers.
        Qt::KeyboardModifiers modifiers(Key key) const
        {
            return Qt::KeyboardModifiers::fromInt(value(key).toInt());
        }

    private:
        QSettings* m_settings; // owned by Settings
    };

public:
    // Page rendering preferences; inherited privately, so callers see only the named accessors.
    // Most getters return members filled by sync(), while the annotation colour, the modifier
    // combinations and the overlay flags are read from the store at each call.
    class PageItem : private Group
    {
    public:
        // The cached getters hold stored values only after this runs; instance() and
        // Settings::sync() call it.
        void sync();

        // In kilobytes, as parseCacheSize returns it.
        int cacheSize() const { return m_cacheSize; }
        // Refuses negative sizes; the store receives the "<n>K" text form.
        void setCacheSize(int cacheSize);

        bool useTiling() const { return m_useTiling; }
        // UseTiling has no check, so the store and the member both change on every call.
        void setUseTiling(bool value) { cache(Key::UseTiling, m_useTiling, value); }

        // No setter: it changes only when the store is edited and sync() runs, and values below 1
        // read as 1024.
        int tileSize() const { return m_tileSize; }

        const QIcon& errorIcon() const { return m_errorIcon; }

        bool keepObsoletePixmaps() const { return m_keepObsoletePixmaps; }
        void setKeepObsoletePixmaps(bool value)
        {
            cache(Key::KeepObsoletePixmaps, m_keepObsoletePixmaps, value);
        }

        bool useDevicePixelRatio() const { return m_useDevicePixelRatio; }
        void setUseDevicePixelRatio(bool value)
        {
            cache(Key::UseDevicePixelRatio, m_useDevicePixelRatio, value);
        }

        bool decoratePages() const { return m_decoratePages; }
        void setDecoratePages(bool value) { cache(Key::DecoratePages, m_decoratePages, value); }

        bool decorateLinks() const { return m_decorateLinks; }
        void setDecorateLinks(bool value) { cache(Key::DecorateLinks, m_decorateLinks, value); }

        bool decorateFormFields() const { return m_decorateFormFields; }
        void setDecorateFormFields(bool value)
        {
            cache(Key::DecorateFormFields, m_decorateFormFields, value);
        }

        const QColor& backgroundColor() const { return m_backgroundColor; }
        // No check on colours: any QColor, valid or not, is stored and cached.
        void setBackgroundColor(const QColor& value)
        {
            cache(Key::PageBackgroundColor, m_backgroundColor, value);
        }

        const QColor& paperColor() const { return m_paperColor; }
        void setPaperColor(const QColor& value) { cache(Key::PaperColor, m_paperColor, value); }

        const QColor& highlightColor() const { return m_highlightColor; }
        void setHighlightColor(const QColor& value) { cache(Key::HighlightColor, m_highlightColor, value); }

        // Read from the store on every call, not cached.
        QColor annotationColor() const { return color(Key::AnnotationColor); }
        void setAnnotationColor(const QColor& value)
        {
            // AnnotationColor has no check, so the write always happens.
            setValue(Key::AnnotationColor, QVariant::fromValue(value));
        }

        Qt::KeyboardModifiers copyToClipboardModifiers() const
        {
            return modifiers(Key::CopyToClipboardModifiers);
        }
        void setCopyToClipboardModifiers(Qt::KeyboardModifiers value)
        {
            // Stored as the integer flags so that modifiers() can rebuild them.
            setValue(Key::CopyToClipboardModifiers, value.toInt());
        }

        Qt::KeyboardModifiers addAnnotationModifiers() const
        {
            return modifiers(Key::AddAnnotationModifiers);
        }
        void setAddAnnotationModifiers(Qt::KeyboardModifiers value)
        {
            setValue(Key::AddAnnotationModifiers, value.toInt());
        }

        Qt::KeyboardModifiers zoomToSelectionModifiers() const
        {
            return modifiers(Key::ZoomToSelectionModifiers);
        }
        void setZoomToSelectionModifiers(Qt::KeyboardModifiers value)
        {
            setValue(Key::ZoomToSelectionModifiers, value.toInt());
        }

        Qt::KeyboardModifiers openInSourceEditorModifiers() const
        {
            return modifiers(Key::OpenInSourceEditorModifiers);
        }
        void setOpenInSourceEditorModifiers(Qt::KeyboardModifiers value)
        {
            setValue(Key::OpenInSourceEditorModifiers, value.toInt());
        }

        bool annotationOverlay() const { return value(Key::AnnotationOverlay).toBool(); }
        void setAnnotationOverlay(bool value) { setValue(Key::AnnotationOverlay, value); }

        bool formFieldOverlay() const { return value(Key::FormFieldOverlay).toBool(); }
        void setFormFieldOverlay(bool value) { setValue(Key::FormFieldOverlay, value); }

    private:
        friend class Settings;
        // Only Settings constructs the groups, passing its store.
        explicit PageItem(QSettings* settings) : Group(settings) {}

        // 0 until sync() runs; afterwards kilobytes from the store.
        int m_cacheSize = 0;
        bool m_useTiling = false;
        // 0 until sync() runs; afterwards at least 1, because of the read check.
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

    // Presentation preferences, all read from the store at each call.
    class PresentationView : private Group
    {
    public:
        bool synchronize() const { return value(Key::Synchronize).toBool(); }
        void setSynchronize(bool value) { setValue(Key::Synchronize, value); }

        // -1 or an index into the current screen list.
        int screen() const { return value(Key::Screen).toInt(); }
        // Stores any integer, since the Screen check guards reads only. An index the current
        // screens do not cover reads back as -1.
        void setScreen(int value) { setValue(Key::Screen, value); }

        // An invalid colour when nothing is stored.
        QColor backgroundColor() const { return color(Key::PresentationBackgroundColor); }
        void setBackgroundColor(const QColor& value)
        {
            setValue(Key::PresentationBackgroundColor, QVariant::fromValue(value));
        }

    private:
        friend class Settings;
        explicit PresentationView(QSettings* settings) : Group(settings) {}
    };

    // Document view preferences. The spacing, size, prefetch and thumbnail values are cached by
    // sync() and kept in step by cache(); the rest, including the display state, come from the
    // store at each call.
    class DocumentView : private Group
    {
    public:
        void sync();

        bool prefetch() const { return m_prefetch; }
        void setPrefetch(bool value) { cache(Key::Prefetch, m_prefetch, value); }

        // At least 1: the setter refuses smaller values and sync() replaces a stored one with 1.
        int prefetchDistance() const { return m_prefetchDistance; }
        // cache() refuses 0 or less and leaves the member unchanged.
        void setPrefetchDistance(int value) { cache(Key::PrefetchDistance, m_prefetchDistance, value); }

        // At least 1 as well, default 3.
        int pagesPerRow() const { return m_pagesPerRow; }
        void setPagesPerRow(int value) { cache(Key::PagesPerRow, m_pagesPerRow, value); }

        bool minimalScrolling() const { return m_minimalScrolling; }
        void setMinimalScrolling(bool value) { cache(Key::MinimalScrolling, m_minimalScrolling, value); }

        bool highlightCurrentThumbnail() const { return m_highlightCurrentThumbnail; }
        void setHighlightCurrentThumbnail(bool value)
        {
            cache(Key::HighlightCurrentThumbnail, m_highlightCurrentThumbnail, value);
        }

        bool limitThumbnailsToResults() const { return m_limitThumbnailsToResults; }
        void setLimitThumbnailsToResults(bool value)
        {
            cache(Key::LimitThumbnailsToResults, m_limitThumbnailsToResults, value);
        }

        // Neither negative nor NaN, through the same check on both paths.
        qreal pageSpacing() const { return m_pageSpacing; }
        void setPageSpacing(qreal value) { cache(Key::PageSpacing, m_pageSpacing, value); }

        qreal thumbnailSpacing() const { return m_thumbnailSpacing; }
        void setThumbnailSpacing(qreal value) { cache(Key::ThumbnailSpacing, m_thumbnailSpacing, value); }

        // The setter refuses negative sizes, but sync() takes a stored size as it is.
        qreal thumbnailSize() const { return m_thumbnailSize; }
        void setThumbnailSize(qreal value) { cache(Key::ThumbnailSize, m_thumbnailSize, value); }

        bool openUrl() const { return value(Key::OpenUrl).toBool(); }
        void setOpenUrl(bool value) { setValue(Key::OpenUrl, value); }

        bool autoRefresh() const { return value(Key::AutoRefresh).toBool(); }
        void setAutoRefresh(bool value) { setValue(Key::AutoRefresh, value); }

        // No setter; 750 unless the store is edited.
        int autoRefreshTimeout() const { return value(Key::AutoRefreshTimeout).toInt(); }
        // No setter; 250 unless the store is edited.
        int prefetchTimeout() const { return value(Key::PrefetchTimeout).toInt(); }

        // A pair of limits that qBound cannot use (minimum not positive or above the maximum)
        // reads as both defaults.
        qreal minimumScaleFactor() const { return scaleFactorLimits().first; }
        qreal maximumScaleFactor() const { return scaleFactorLimits().second; }

        // Stored without a check; default 1.1.
        qreal zoomFactor() const { return value(Key::ZoomFactor).toDouble(); }
        void setZoomFactor(qreal value) { setValue(Key::ZoomFactor, value); }

        bool matchCase() const { return value(Key::MatchCase).toBool(); }
        void setMatchCase(bool value) { setValue(Key::MatchCase, value); }

        bool wholeWords() const { return value(Key::WholeWords).toBool(); }
        void setWholeWords(bool value) { setValue(Key::WholeWords, value); }

        bool parallelSearchExecution() const { return value(Key::ParallelSearchExecution).toBool(); }
        void setParallelSearchExecution(bool value) { setValue(Key::ParallelSearchExecution, value); }

        int highlightDuration() const { return value(Key::HighlightDuration).toInt(); }
        // Negative durations are refused by the setter; zero is accepted.
        void setHighlightDuration(int value) { setValue(Key::HighlightDuration, value); }

        // Empty by default.
        QString sourceEditor() const { return value(Key::SourceEditor).toString(); }
        void setSourceEditor(const QString& value) { setValue(Key::SourceEditor, value); }

        Qt::KeyboardModifiers zoomModifiers() const { return modifiers(Key::ZoomModifiers); }
        void setZoomModifiers(Qt::KeyboardModifiers value) { setValue(Key::ZoomModifiers, value.toInt()); }

        Qt::KeyboardModifiers rotateModifiers() const { return modifiers(Key::RotateModifiers); }
        void setRotateModifiers(Qt::KeyboardModifiers value)
        {
            setValue(Key::RotateModifiers, value.toInt());
        }

        Qt::KeyboardModifiers scrollModifiers() const { return modifiers(Key::ScrollModifiers); }
        void setScrollModifiers(Qt::KeyboardModifiers value)
        {
            setValue(Key::ScrollModifiers, value.toInt());
        }

        // Display state: read by a new document view, written back when a view changes it.
        // Enumerations come back unchecked; callers handle values outside them.
        bool continuousMode() const { return value(Key::ContinuousMode).toBool(); }
        void setContinuousMode(bool value) { setValue(Key::ContinuousMode, value); }

        LayoutMode layoutMode() const { return static_cast<LayoutMode>(value(Key::LayoutMode).toUInt()); }
        // Written as unsigned to match the type of the table default.
        void setLayoutMode(LayoutMode value) { setValue(Key::LayoutMode, uint(value)); }

        bool rightToLeftMode() const { return value(Key::RightToLeftMode).toBool(); }
        void setRightToLeftMode(bool value) { setValue(Key::RightToLeftMode, value); }

        ScaleMode scaleMode() const { return static_cast<ScaleMode>(value(Key::ScaleMode).toUInt()); }
        void setScaleMode(ScaleMode value) { setValue(Key::ScaleMode, uint(value)); }

        qreal scaleFactor() const { return value(Key::ScaleFactor).toDouble(); }
        void setScaleFactor(qreal value) { setValue(Key::ScaleFactor, value); }

        Rotation rotation() const { return static_cast<Rotation>(value(Key::Rotation).toUInt()); }
        void setRotation(Rotation value) { setValue(Key::Rotation, uint(value)); }

        bool invertColors() const { return value(Key::InvertColors).toBool(); }
        void setInvertColors(bool value) { setValue(Key::InvertColors, value); }

        bool convertToGrayscale() const { return value(Key::ConvertToGrayscale).toBool(); }
        void setConvertToGrayscale(bool value) { setValue(Key::ConvertToGrayscale, value); }

        bool trimMargins() const { return value(Key::TrimMargins).toBool(); }
        void setTrimMargins(bool value) { setValue(Key::TrimMargins, value); }

        CompositionMode compositionMode() const
        {
            return static_cast<CompositionMode>(value(Key::CompositionMode).toInt());
        }
        void setCompositionMode(CompositionMode value) { setValue(Key::CompositionMode, uint(value)); }

        bool highlightAll() const { return value(Key::HighlightAll).toBool(); }
        void setHighlightAll(bool value) { setValue(Key::HighlightAll, value); }

    private:
        friend class Settings;
        explicit DocumentView(QSettings* settings) : Group(settings) {}

        // Reads both limits together so that a bad pair falls back as one.
        std::pair<qreal, qreal> scaleFactorLimits() const;

        bool m_prefetch = false;
        // Starts at 1 rather than 0, so the at-least-one rule holds even before sync() runs.
        int m_prefetchDistance = 1;
        int m_pagesPerRow = 1;
        bool m_minimalScrolling = false;
        bool m_highlightCurrentThumbnail = false;
        bool m_limitThumbnailsToResults = false;
        // 0 until sync() runs.
        qreal m_pageSpacing = 0.0;
        qreal m_thumbnailSpacing = 0.0;
        qreal m_thumbnailSize = 0.0;
    };

    // Window, tab, menu and path preferences, all read from the store at each call. The private
    // trimmed() normalises action lists before they are stored.
    class MainWindow : private Group
    {
    public:
        bool trackRecentlyUsed() const { return value(Key::TrackRecentlyUsed).toBool(); }
        void setTrackRecentlyUsed(bool value) { setValue(Key::TrackRecentlyUsed, value); }

        // Stored without a check; default 10.
        int recentlyUsedCount() const { return value(Key::RecentlyUsedCount).toInt(); }
        void setRecentlyUsedCount(int value) { setValue(Key::RecentlyUsedCount, value); }

        QStringList recentlyUsed() const { return value(Key::RecentlyUsed).toStringList(); }
        // Stored as given; nothing here cuts the list to recentlyUsedCount.
        void setRecentlyUsed(const QStringList& value) { setValue(Key::RecentlyUsed, value); }

        bool keepRecentlyClosed() const { return value(Key::KeepRecentlyClosed).toBool(); }
        void setKeepRecentlyClosed(bool value) { setValue(Key::KeepRecentlyClosed, value); }

        int recentlyClosedCount() const { return value(Key::RecentlyClosedCount).toInt(); }
        void setRecentlyClosedCount(int value) { setValue(Key::RecentlyClosedCount, value); }

        bool restoreTabs() const { return value(Key::RestoreTabs).toBool(); }
        void setRestoreTabs(bool value) { setValue(Key::RestoreTabs, value); }

        bool restoreBookmarks() const { return value(Key::RestoreBookmarks).toBool(); }
        void setRestoreBookmarks(bool value) { setValue(Key::RestoreBookmarks, value); }

        bool restorePerFileSettings() const { return value(Key::RestorePerFileSettings).toBool(); }
        void setRestorePerFileSettings(bool value) { setValue(Key::RestorePerFileSettings, value); }

        // No setter; 1000 unless the store is edited.
        int perFileSettingsLimit() const { return value(Key::PerFileSettingsLimit).toInt(); }

        int saveDatabaseInterval() const { return value(Key::SaveDatabaseInterval).toInt(); }
        // Default 300000; no check.
        void setSaveDatabaseInterval(int value) { setValue(Key::SaveDatabaseInterval, value); }

        // -1 by default.
        int currentTabIndex() const { return value(Key::CurrentTabIndex).toInt(); }
        void setCurrentTabIndex(int value) { setValue(Key::CurrentTabIndex, value); }

        BackgroundMode backgroundMode() const
        {
            // Any stored int comes back, including one no enumerator names.
            return static_cast<BackgroundMode>(value(Key::BackgroundMode).toInt());
        }
        // Also writes or removes the style sheet.
        void setBackgroundMode(BackgroundMode backgroundMode);

        int tabPosition() const { return value(Key::TabPosition).toInt(); }
        // The setter refuses values outside 0 to 3, but a stored one is returned unchanged.
        void setTabPosition(int value) { setValue(Key::TabPosition, value); }

        int tabVisibility() const { return value(Key::TabVisibility).toInt(); }
        // The setter refuses values outside 0 to 2, but a stored one is returned unchanged.
        void setTabVisibility(int value) { setValue(Key::TabVisibility, value); }

        bool spreadTabs() const { return value(Key::SpreadTabs).toBool(); }
        void setSpreadTabs(bool value) { setValue(Key::SpreadTabs, value); }

        bool newTabNextToCurrentTab() const { return value(Key::NewTabNextToCurrentTab).toBool(); }
        void setNewTabNextToCurrentTab(bool value) { setValue(Key::NewTabNextToCurrentTab, value); }

        bool exitAfterLastTab() const { return value(Key::ExitAfterLastTab).toBool(); }
        void setExitAfterLastTab(bool value) { setValue(Key::ExitAfterLastTab, value); }

        bool documentTitleAsTabTitle() const { return value(Key::DocumentTitleAsTabTitle).toBool(); }
        void setDocumentTitleAsTabTitle(bool value) { setValue(Key::DocumentTitleAsTabTitle, value); }

        bool currentPageInWindowTitle() const { return value(Key::CurrentPageInWindowTitle).toBool(); }
        void setCurrentPageInWindowTitle(bool value) { setValue(Key::CurrentPageInWindowTitle, value); }

        bool instanceNameInWindowTitle() const { return value(Key::InstanceNameInWindowTitle).toBool(); }
        void setInstanceNameInWindowTitle(bool value) { setValue(Key::InstanceNameInWindowTitle, value); }

        bool extendedSearchDock() const { return value(Key::ExtendedSearchDock).toBool(); }
        void setExtendedSearchDock(bool value) { setValue(Key::ExtendedSearchDock, value); }

        bool usePageLabel() const { return value(Key::UsePageLabel).toBool(); }
        void setUsePageLabel(bool value) { setValue(Key::UsePageLabel, value); }

        bool synchronizeOutlineView() const { return value(Key::SynchronizeOutlineView).toBool(); }
        void setSynchronizeOutlineView(bool value) { setValue(Key::SynchronizeOutlineView, value); }

        bool synchronizeSplitViews() const { return value(Key::SynchronizeSplitViews).toBool(); }
        void setSynchronizeSplitViews(bool value) { setValue(Key::SynchronizeSplitViews, value); }

        // Action lists name actions by object name; "separator" stands for a separator. The setters
        // store each entry trimmed.
        QStringList fileToolBar() const { return value(Key::FileToolBar).toStringList(); }
        void setFileToolBar(const QStringList& value) { setValue(Key::FileToolBar, trimmed(value)); }

        QStringList editToolBar() const { return value(Key::EditToolBar).toStringList(); }
        void setEditToolBar(const QStringList& value) { setValue(Key::EditToolBar, trimmed(value)); }

        QStringList viewToolBar() const { return value(Key::ViewToolBar).toStringList(); }
        void setViewToolBar(const QStringList& value) { setValue(Key::ViewToolBar, trimmed(value)); }

        QStringList documentContextMenu() const { return value(Key::DocumentContextMenu).toStringList(); }
        void setDocumentContextMenu(const QStringList& value)
        {
            setValue(Key::DocumentContextMenu, trimmed(value));
        }

        QStringList tabContextMenu() const { return value(Key::TabContextMenu).toStringList(); }
        void setTabContextMenu(const QStringList& value) { setValue(Key::TabContextMenu, trimmed(value)); }

        bool scrollableMenus() const { return value(Key::ScrollableMenus).toBool(); }
        void setScrollableMenus(bool value) { setValue(Key::ScrollableMenus, value); }

        bool searchableMenus() const { return value(Key::SearchableMenus).toBool(); }
        void setSearchableMenus(bool value) { setValue(Key::SearchableMenus, value); }

        bool toggleToolAndMenuBarsWithFullscreen() const
        {
            return value(Key::ToggleToolAndMenuBarsWithFullscreen).toBool();
        }
        void setToggleToolAndMenuBarsWithFullscreen(bool value)
        {
            setValue(Key::ToggleToolAndMenuBarsWithFullscreen, value);
        }

        // True only when the key exists. There is no setter here, so the value comes from editing
        // the store.
        bool hasIconTheme() const { return contains(Key::IconTheme); }
        // An empty string when the key is absent, since the table has no default.
        QString iconTheme() const { return value(Key::IconTheme).toString(); }

        bool hasStyleSheet() const { return contains(Key::StyleSheet); }
        // Present after setBackgroundMode(DarkBackgroundMode) or after editing the store.
        QString styleSheet() const { return value(Key::StyleSheet).toString(); }

        // Empty when nothing is stored.
        QByteArray geometry() const { return value(Key::Geometry).toByteArray(); }
        void setGeometry(const QByteArray& value) { setValue(Key::Geometry, value); }

        QByteArray state() const { return value(Key::State).toByteArray(); }
        void setState(const QByteArray& value) { setValue(Key::State, value); }

        QString openPath() const { return value(Key::OpenPath).toString(); }
        void setOpenPath(const QString& value) { setValue(Key::OpenPath, value); }

        QString savePath() const { return value(Key::SavePath).toString(); }
        void setSavePath(const QString& value) { setValue(Key::SavePath, value); }

        QSize settingsDialogSize(QSize sizeHint) const
        {
            // The size hint is returned when nothing is stored; no check applies.
            return value(Key::SettingsDialogSize, sizeHint).toSize();
        }
        // Written without a check; a later read returns it instead of the hint.
        void setSettingsDialogSize(QSize value) { setValue(Key::SettingsDialogSize, value); }

        QSize fontsDialogSize(QSize sizeHint) const { return value(Key::FontsDialogSize, sizeHint).toSize(); }
        void setFontsDialogSize(QSize value) { setValue(Key::FontsDialogSize, value); }

        QSize contentsDialogSize(QSize sizeHint) const
        {
            return value(Key::ContentsDialogSize, sizeHint).toSize();
        }
        void setContentsDialogSize(QSize value) { setValue(Key::ContentsDialogSize, value); }

    private:
        friend class Settings;
        explicit MainWindow(QSettings* settings) : Group(settings) {}

        // Trims each entry, keeping empty ones and the order.
        static QStringList trimmed(const QStringList& entries);
    };

    // Print dialog choices, read from the store at each call; enumerations are stored as ints and
    // cast back without a range check.
    class PrintDialog : private Group
    {
    public:
        bool collateCopies() const { return value(Key::CollateCopies).toBool(); }
        void setCollateCopies(bool value) { setValue(Key::CollateCopies, value); }

        QPrinter::PageOrder pageOrder() const
        {
            return static_cast<QPrinter::PageOrder>(value(Key::PageOrder).toInt());
        }
        // Written as an int, the form the table default uses.
        void setPageOrder(QPrinter::PageOrder value) { setValue(Key::PageOrder, int(value)); }

        QPageLayout::Orientation orientation() const
        {
            return static_cast<QPageLayout::Orientation>(value(Key::Orientation).toInt());
        }
        void setOrientation(QPageLayout::Orientation value) { setValue(Key::Orientation, int(value)); }

        QPrinter::ColorMode colorMode() const
        {
            return static_cast<QPrinter::ColorMode>(value(Key::ColorMode).toInt());
        }
        void setColorMode(QPrinter::ColorMode value) { setValue(Key::ColorMode, int(value)); }

        QPrinter::DuplexMode duplex() const
        {
            return static_cast<QPrinter::DuplexMode>(value(Key::Duplex).toInt());
        }
        void setDuplex(QPrinter::DuplexMode value) { setValue(Key::Duplex, int(value)); }

        bool fitToPage() const { return value(Key::FitToPage).toBool(); }
        void setFitToPage(bool value) { setValue(Key::FitToPage, value); }

    private:
        friend class Settings;
        explicit PrintDialog(QSettings* settings) : Group(settings) {}
    };

    // Creates and synchronises the object on first use, with the application object as parent.
    static Settings* instance();
    // Clears the shared pointer when this object is the one instance() returned.
    ~Settings() override;

    // Syncs the store, then reloads the PageItem and DocumentView caches. Call it after the store
    // changes other than through the setters.
    void sync();

    // The references stay valid for as long as the Settings object lives.
    PageItem& pageItem() { return m_pageItem; }
    PresentationView& presentationView() { return m_presentationView; }
    DocumentView& documentView() { return m_documentView; }
    MainWindow& mainWindow() { return m_mainWindow; }
    PrintDialog& printDialog() { return m_printDialog; }

private:
    // Only instance() creates the object, through the private constructor; copies and moves are
    // disabled.
    Q_DISABLE_COPY_MOVE(Settings)
    explicit Settings(QObject* parent);

    static Settings* s_instance;

    // Must stay declared before the group members, which take it in the constructor's initialiser
    // list.
    Drummel::DMStoreSettings* m_settings; // child of this object
    // Every group holds the same store pointer; only PageItem and DocumentView carry cached state.
    PageItem m_pageItem;
    PresentationView m_presentationView;
    DocumentView m_documentView;
    MainWindow m_mainWindow;
    PrintDialog m_printDialog;
};

} // namespace vellum

#endif // VELLUM_SETTINGS_H
