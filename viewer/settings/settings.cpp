/*
 * Maps each preference key to its path in the store, its default and an optional check, and
 * implements the reads and writes that go through that mapping. A Group read calls entry() for the
 * key and asks the store with the table default. It falls back to that default when a check that
 * guards reads refuses what is stored. A write through setValue() runs the checks that guard
 * writes first and drops any value they refuse. The cache size is kept in the store as text with a
 * unit suffix and parsed here into kilobytes; Settings::sync() refreshes the store, then reloads
 * the members that PageItem and DocumentView cache.
 */
#include "settings.h"

#include "dmstoresettings.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <limits>

namespace vellum {

namespace {

// The default cache size: 128 megabytes in kilobytes. The table stores it as the text "131072K",
// and parseCacheSize returns it when the stored text cannot be parsed.
constexpr int kDefaultCacheSize = 131072; // kilobytes

using Check = bool (*)(const QVariant& value);

// What a check guards: the values a setter takes, what is read back from a store that may have
// been edited by hand, or both.
enum class Guard
{
    // The check runs only in accepts(), so setters refuse bad values but a value already in the
    // store is read as it is.
    Writes,
    // The check runs only in value(Key). Setters store anything, and a stored value the check
    // refuses reads as the table default.
    Reads,
    // The check runs on both paths, so a refused value can neither be written nor read back.
    Both
};

// Guards values used as a divisor or a step: 0 and -3 fail, 1 passes. A value that does not
// convert reads as 0 and so fails too.
bool atLeastOne(const QVariant& value)
{
    return value.toInt() >= 1;
}

// Zero passes. A value that does not convert to an integer reads as 0 and so passes as well.
bool notNegative(const QVariant& value)
{
    return value.toInt() >= 0;
}

// Written so that NaN fails as well.
bool notNegativeReal(const QVariant& value)
{
    // A string that does not convert reads as 0.0 and passes.
    return value.toDouble() >= 0.0;
}

// North, south, west, east.
bool tabPosition(const QVariant& value)
{
    // Accepts 0 to 3, one value for each position listed above; 4 or -1 fail.
    return value.toInt() >= 0 && value.toInt() <= 3;
}

// As needed, always, never.
bool tabVisibility(const QVariant& value)
{
    // Accepts 0 to 2, one value for each mode listed above.
    return value.toInt() >= 0 && value.toInt() <= 2;
}

// Screens may have gone since the index was stored; -1 means none chosen.
bool screenIndex(const QVariant& value)
{
    // The screen list is queried at each call, so an index that was valid when stored can fail
    // later. With two screens, 1 passes; once one of them is gone, the same 1 fails and the read
    // falls back to -1.
    const int screen = value.toInt();
    return screen >= -1 && screen < QGuiApplication::screens().size();
}

// Wraps a colour so that the table holds a QColor variant, the form that color() reads back with
// value<QColor>().
QVariant colorValue(const QColor& color)
{
    return QVariant::fromValue(color);
}

// Modifiers are stored as their integer flags; modifiers() in the header rebuilds them with
// fromInt.
int modifiersValue(Qt::KeyboardModifiers modifiers)
{
    return modifiers.toInt();
}

// "<n>M" is megabytes, "<n>K" kilobytes, a bare number bytes; the result is in kilobytes.
int parseCacheSize(const QString& stored)
{
    // Surrounding whitespace is dropped first, so " 512M " parses like "512M". Only upper-case
    // suffixes are recognised: "512m" falls through to the bare-number case, fails to parse and
    // gives the default.
    const QString text = stored.trimmed();
    bool ok = false;

    // Example: "512M" chops to "512", and 512 * 1024 = 524288 kilobytes. A number that does not
    // fit an int, or no number at all as in "M", gives the default.
    if (text.endsWith(QLatin1Char('M'))) {
        const int megabytes = QStringView(text).chopped(1).toInt(&ok);
        if (!ok) {
            return kDefaultCacheSize;
        }
        // 64 bits: more than 2097151M would overflow an int.
        const qint64 kilobytes = qint64(megabytes) * 1024;
        // Example: "3000000M" is 3072000000 kilobytes, above the int maximum of 2147483647, so the
        // result is clamped to that maximum.
        return int(
            std::clamp<qint64>(kilobytes, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }

    // "64K" gives 64, since the number is already in the unit returned.
    if (text.endsWith(QLatin1Char('K'))) {
        const int kilobytes = QStringView(text).chopped(1).toInt(&ok);
        return ok ? kilobytes : kDefaultCacheSize;
    }

    // A bare number is bytes, divided by 1024 with integer division: "1048576" gives 1024 and
    // "1000" gives 0. A number too large for an int fails to parse and gives the default.
    const int bytes = text.toInt(&ok);
    return ok ? bytes / 1024 : kDefaultCacheSize;
}

// Always writes the kilobyte form: 131072 becomes "131072K". Text written here therefore parses
// back through the 'K' branch to the same number.
QString cacheSizeText(int kilobytes)
{
    return QStringLiteral("%1K").arg(kilobytes);
}

// The list returned for the file tool bar when the store holds none; it is built again at each
// entry() call.
QStringList defaultFileToolBar()
{
    return {QStringLiteral("open"), QStringLiteral("openInNewTab"), QStringLiteral("openContainingFolder"),
            QStringLiteral("refresh")};
}

// The list returned for the edit tool bar when the store holds none.
QStringList defaultEditToolBar()
{
    return {QStringLiteral("firstPage"),   QStringLiteral("jumpBackward"), QStringLiteral("previousPage"),
            QStringLiteral("currentPage"), QStringLiteral("nextPage"),     QStringLiteral("jumpForward"),
            QStringLiteral("jumpToPage"),  QStringLiteral("lastPage")};
}

// The list returned for the view tool bar when the store holds none.
QStringList defaultViewToolBar()
{
    return {QStringLiteral("scaleFactor"),
            QStringLiteral("originalSize"),
            QStringLiteral("zoomIn"),
            QStringLiteral("zoomOut"),
            QStringLiteral("fitToPageWidthMode"),
            QStringLiteral("fitToPageSizeMode"),
            QStringLiteral("continuousMode"),
            QStringLiteral("twoPagesMode"),
            QStringLiteral("twoPagesWithCoverPageMode"),
            QStringLiteral("multiplePagesMode"),
            QStringLiteral("rotateLeft"),
            QStringLiteral("rotateRight"),
            QStringLiteral("fullscreen")};
}

// The list returned for the document context menu when the store holds none; "separator" appears
// several times on purpose.
QStringList defaultDocumentContextMenu()
{
    return {QStringLiteral("previousPage"), QStringLiteral("nextPage"),    QStringLiteral("firstPage"),
            QStringLiteral("lastPage"),     QStringLiteral("separator"),   QStringLiteral("jumpToPage"),
            QStringLiteral("jumpBackward"), QStringLiteral("jumpForward"), QStringLiteral("separator"),
            QStringLiteral("setFirstPage"), QStringLiteral("separator"),   QStringLiteral("findPrevious"),
            QStringLiteral("findNext"),     QStringLiteral("cancelSearch")};
}

// The list returned for the tab context menu when the store holds none.
QStringList defaultTabContextMenu()
{
    return {QStringLiteral("openCopyInNewTab"),      QStringLiteral("openCopyInNewWindow"),
            QStringLiteral("openContainingFolder"),  QStringLiteral("separator"),
            QStringLiteral("splitViewHorizontally"), QStringLiteral("splitViewVertically"),
            QStringLiteral("closeCurrentView"),      QStringLiteral("separator"),
            QStringLiteral("closeAllTabs"),          QStringLiteral("closeAllTabsButThisOne"),
            QStringLiteral("closeAllTabsToTheLeft"), QStringLiteral("closeAllTabsToTheRight")};
}

} // namespace

// One row of the table, built by entry() at each call and never kept.
struct Settings::Entry
{
    // The path in the store, section and name separated by a slash, such as "pageItem/cacheSize".
    const char* key;
    QVariant defaultValue; // invalid: the getter's caller gives it, or there is none
    // Null for preferences without a restriction; value() and accepts() then let every value
    // through.
    Check check = nullptr;
    // Defaults to Writes, so a row that names a check but no guard checks setters only, as
    // TabPosition and HighlightDuration do.
    Guard guard = Guard::Writes;
};

// The table. A switch rather than an array: the compiler reports a key left out, and the defaults
// that depend on the system (locale, documents folder) are taken at each read.
Settings::Entry Settings::entry(Key key)
{
    // clang-format off
    switch (key) {
    // The default is the text form, so a missing key parses like a stored one. The check compares
    // the integer a setter passes, because setCacheSize calls accepts() before turning the number
    // into text.
    case Key::CacheSize:                   return {"pageItem/cacheSize", cacheSizeText(kDefaultCacheSize), notNegative};
    case Key::UseTiling:                   return {"pageItem/useTiling", false};
    // Checked on reads only, as there is no setter: a stored 0 or a negative value reads as 1024.
    case Key::TileSize:                    return {"pageItem/tileSize", 1024, atLeastOne, Guard::Reads}; // the tiling divides by it
    case Key::KeepObsoletePixmaps:         return {"pageItem/keepObsoletePixmaps", false};
    case Key::UseDevicePixelRatio:         return {"pageItem/useDevicePixelRatio", true};
    case Key::DecoratePages:               return {"pageItem/decoratePages", true};
    case Key::DecorateLinks:               return {"pageItem/decorateLinks", true};
    case Key::DecorateFormFields:          return {"pageItem/decorateFormFields", true};
    // Colours have no check, so any QColor, valid or not, is written and read back.
    case Key::PageBackgroundColor:         return {"pageItem/backgroundColor", colorValue(Qt::darkGray)};
    case Key::PaperColor:                  return {"pageItem/paperColor", colorValue(Qt::white)};
    case Key::HighlightColor:              return {"pageItem/highlightColor", colorValue(Qt::yellow)};
    case Key::AnnotationColor:             return {"pageItem/annotationColor", colorValue(Qt::yellow)};
    // Shift, stored as its integer flag value.
    case Key::CopyToClipboardModifiers:    return {"pageItem/copyToClipboardModifiers", modifiersValue(Qt::ShiftModifier)};
    case Key::AddAnnotationModifiers:      return {"pageItem/addAnnotationModifiers", modifiersValue(Qt::ControlModifier)};
    case Key::ZoomToSelectionModifiers:    return {"pageItem/zoomToSelectionModifiers", modifiersValue(Qt::ShiftModifier | Qt::ControlModifier)};
    case Key::OpenInSourceEditorModifiers: return {"pageItem/openInSourceEditorModifiers", modifiersValue(Qt::NoModifier)};
    case Key::AnnotationOverlay:           return {"pageItem/annotationOverlay", false};
    case Key::FormFieldOverlay:            return {"pageItem/formFieldOverlay", true};

    case Key::Synchronize:                 return {"presentationView/synchronize", false};
    // -1, the default, means no screen chosen. Only reads are checked, because the screen list can
    // change after the value is written.
    case Key::Screen:                      return {"presentationView/screen", -1, screenIndex, Guard::Reads};
    // A default-constructed QColor, which is invalid.
    case Key::PresentationBackgroundColor: return {"presentationView/backgroundColor", colorValue(QColor())};

    // Values the setters refuse can only come from a hand-edited store; the layouts divide by the
    // pages per row and step by the prefetch distance, so such values read as defaults.
    case Key::Prefetch:                    return {"documentView/prefetch", false};
    // With both guards, setPrefetchDistance(0) writes nothing and keeps the cached value, and a
    // stored 0 reads as 1.
    case Key::PrefetchDistance:            return {"documentView/prefetchDistance", 1, atLeastOne, Guard::Both};
    case Key::PagesPerRow:                 return {"documentView/pagesPerRow", 3, atLeastOne, Guard::Both};
    case Key::MinimalScrolling:            return {"documentView/minimalScrolling", false};
    case Key::HighlightCurrentThumbnail:   return {"documentView/highlightCurrentThumbnail", false};
    case Key::LimitThumbnailsToResults:    return {"documentView/limitThumbnailsToResults", false};
    // With both guards, a negative spacing or NaN is refused by the setter and read as 5.0 from
    // the store.
    case Key::PageSpacing:                 return {"documentView/pageSpacing", 5.0, notNegativeReal, Guard::Both};
    case Key::ThumbnailSpacing:            return {"documentView/thumbnailSpacing", 3.0, notNegativeReal, Guard::Both};
    // Guards writes only, so a negative size already in the store is returned unchanged.
    case Key::ThumbnailSize:               return {"documentView/thumbnailSize", 150.0, notNegativeReal};
    case Key::OpenUrl:                     return {"documentView/openUrl", false};
    case Key::AutoRefresh:                 return {"documentView/autoRefresh", false};
    case Key::AutoRefreshTimeout:          return {"documentView/autoRefreshTimeout", 750};
    case Key::PrefetchTimeout:             return {"documentView/prefetchTimeout", 250};
    case Key::MinimumScaleFactor:          return {"documentView/minimumScaleFactor", 0.1};
    case Key::MaximumScaleFactor:          return {"documentView/maximumScaleFactor", 50.0};
    case Key::ZoomFactor:                  return {"documentView/zoomFactor", 1.1};
    case Key::MatchCase:                   return {"documentView/matchCase", false};
    case Key::WholeWords:                  return {"documentView/wholeWords", false};
    case Key::ParallelSearchExecution:     return {"documentView/parallelSearchExecution", false};
    // Zero passes. Negative durations are refused by the setter only.
    case Key::HighlightDuration:           return {"documentView/highlightDuration", 5000, notNegative};
    case Key::SourceEditor:                return {"documentView/sourceEditor", QString()};
    case Key::ZoomModifiers:               return {"documentView/zoomModifiers", modifiersValue(Qt::ControlModifier)};
    case Key::RotateModifiers:             return {"documentView/rotateModifiers", modifiersValue(Qt::ShiftModifier)};
    case Key::ScrollModifiers:             return {"documentView/scrollModifiers", modifiersValue(Qt::AltModifier)};
    case Key::ContinuousMode:              return {"documentView/continuousMode", false};
    // Enumerations are stored as unsigned integers, and the getters cast them back without a range
    // check.
    case Key::LayoutMode:                  return {"documentView/layoutMode", uint(SinglePageMode)};
    // Computed from the system locale whenever the key is absent, so the default follows the
    // locale until a value is stored.
    case Key::RightToLeftMode:             return {"documentView/rightToLeftMode", Defaults::DocumentView::rightToLeftMode()};
    case Key::ScaleMode:                   return {"documentView/scaleMode", uint(ScaleFactorMode)};
    case Key::ScaleFactor:                 return {"documentView/scaleFactor", 1.0};
    case Key::Rotation:                    return {"documentView/rotation", uint(Rotation0)};
    case Key::InvertColors:                return {"documentView/invertColors", false};
    case Key::ConvertToGrayscale:          return {"documentView/convertToGrayscale", false};
    case Key::TrimMargins:                 return {"documentView/trimMargins", false};
    case Key::CompositionMode:             return {"documentView/compositionMode", uint(DefaultCompositionMode)};
    case Key::HighlightAll:                return {"documentView/highlightAll", false};

    case Key::TrackRecentlyUsed:           return {"mainWindow/trackRecentlyUsed", false};
    case Key::RecentlyUsedCount:           return {"mainWindow/recentlyUsedCount", 10};
    case Key::RecentlyUsed:                return {"mainWindow/recentlyUsed", QStringList()};
    case Key::KeepRecentlyClosed:          return {"mainWindow/keepRecentlyClosed", false};
    case Key::RecentlyClosedCount:         return {"mainWindow/recentlyClosedCount", 5};
    case Key::RestoreTabs:                 return {"mainWindow/restoreTabs", false};
    case Key::RestoreBookmarks:            return {"mainWindow/restoreBookmarks", false};
    case Key::RestorePerFileSettings:      return {"mainWindow/restorePerFileSettings", false};
    case Key::PerFileSettingsLimit:        return {"mainWindow/perFileSettingsLimit", 1000};
    case Key::SaveDatabaseInterval:        return {"mainWindow/saveDatabaseInterval", 300000};
    case Key::CurrentTabIndex:             return {"mainWindow/currentTabIndex", -1};
    case Key::BackgroundMode:              return {"mainWindow/backgroundMode", int(DefaultBackgroundMode)};
    // Guards writes only: setTabPosition(4) stores nothing, but a stored 4 is returned unchanged.
    case Key::TabPosition:                 return {"mainWindow/tabPosition", 0, tabPosition};
    case Key::TabVisibility:               return {"mainWindow/tabVisibility", 0, tabVisibility};
    case Key::SpreadTabs:                  return {"mainWindow/spreadTabs", false};
    case Key::NewTabNextToCurrentTab:      return {"mainWindow/newTabNextToCurrentTab", true};
    case Key::ExitAfterLastTab:            return {"mainWindow/exitAfterLastTab", false};
    case Key::DocumentTitleAsTabTitle:     return {"mainWindow/documentAsTabTitle", true};
    case Key::CurrentPageInWindowTitle:    return {"mainWindow/currentPageInWindowTitle", false};
    case Key::InstanceNameInWindowTitle:   return {"mainWindow/instanceNameInWindowTitle", false};
    case Key::ExtendedSearchDock:          return {"mainWindow/extendedSearchDock", false};
    case Key::UsePageLabel:                return {"mainWindow/usePageLabel", true};
    case Key::SynchronizeOutlineView:      return {"mainWindow/synchronizeOutlineView", false};
    case Key::SynchronizeSplitViews:       return {"mainWindow/synchronizeSplitViews", true};
    case Key::FileToolBar:                 return {"mainWindow/fileToolBar", defaultFileToolBar()};
    case Key::EditToolBar:                 return {"mainWindow/editToolBar", defaultEditToolBar()};
    case Key::ViewToolBar:                 return {"mainWindow/viewToolBar", defaultViewToolBar()};
    case Key::DocumentContextMenu:         return {"mainWindow/documentContextMenu", defaultDocumentContextMenu()};
    case Key::TabContextMenu:              return {"mainWindow/tabContextMenu", defaultTabContextMenu()};
    case Key::ScrollableMenus:             return {"mainWindow/scrollableMenus", false};
    case Key::SearchableMenus:             return {"mainWindow/searchableMenus", false};
    case Key::ToggleToolAndMenuBarsWithFullscreen: return {"mainWindow/toggleToolAndMenuBarsWithFullscreen", false};
    // {} builds an invalid QVariant, so value() returns an invalid variant when nothing is stored.
    // hasIconTheme() tells an absent key from a stored empty one.
    case Key::IconTheme:                   return {"mainWindow/iconTheme", {}};
    case Key::StyleSheet:                  return {"mainWindow/styleSheet", {}};
    case Key::Geometry:                    return {"mainWindow/geometry", {}};
    case Key::State:                       return {"mainWindow/state", {}};
    // The documents folder as it is at the time of the read.
    case Key::OpenPath:                    return {"mainWindow/openPath", Defaults::MainWindow::path()};
    case Key::SavePath:                    return {"mainWindow/savePath", Defaults::MainWindow::path()};
    // No table default; the dialog getters pass the caller's size hint instead.
    case Key::SettingsDialogSize:          return {"mainWindow/settingsDialogSize", {}};
    case Key::FontsDialogSize:             return {"mainWindow/fontsDialogSize", {}};
    case Key::ContentsDialogSize:          return {"mainWindow/contentsDialogSize", {}};

    case Key::CollateCopies:               return {"printDialog/collateCopies", false};
    // Print enumerations are stored as plain ints.
    case Key::PageOrder:                   return {"printDialog/pageOrder", int(QPrinter::FirstPageFirst)};
    case Key::Orientation:                 return {"printDialog/orientation", int(QPageLayout::Portrait)};
    case Key::ColorMode:                   return {"printDialog/colorMode", int(QPrinter::Color)};
    case Key::Duplex:                      return {"printDialog/duplex", int(QPrinter::DuplexNone)};
    case Key::FitToPage:                   return {"printDialog/fitToPage", false};
    }
    // clang-format on
    Q_UNREACHABLE();
}

// Example: pagesPerRow stored as 0 is refused by atLeastOne and reads as 3. The same 0 for
// tabPosition is returned as it is, because that check guards writes only.
QVariant Settings::Group::value(Key key) const
{
    const Entry entry = Settings::entry(key);
    // The table default goes to the store as the fallback, so an absent key and a stored value
    // take the same path below.
    const QVariant stored = m_settings->value(entry.key, entry.defaultValue);
    if (entry.check != nullptr && entry.guard != Guard::Writes && !entry.check(stored)) {
        return entry.defaultValue;
    }
    return stored;
}

// Only the path comes from the table; the table default and the check are both bypassed.
QVariant Settings::Group::value(Key key, const QVariant& defaultValue) const
{
    return m_settings->value(Settings::entry(key).key, defaultValue);
}

// True only when the key is present in the store; a table default does not count.
bool Settings::Group::contains(Key key) const
{
    return m_settings->contains(Settings::entry(key).key);
}

// True when the key has no check or its check guards reads only, so a key guarded on reads accepts
// any value here.
bool Settings::Group::accepts(Key key, const QVariant& value) const
{
    const Entry entry = Settings::entry(key);
    return entry.check == nullptr || entry.guard == Guard::Reads || entry.check(value);
}

// Leaves the store untouched on refusal. cache() uses the result to decide whether to update its
// member.
bool Settings::Group::setValue(Key key, const QVariant& value)
{
    if (!accepts(key, value)) {
        return false;
    }
    store(key, value);
    return true;
}

// Skips accepts(). Used where the stored form differs from the checked one (the cache size text)
// or where the key has no setter.
void Settings::Group::store(Key key, const QVariant& value)
{
    m_settings->setValue(Settings::entry(key).key, value);
}

// Afterwards value() falls back to the table default and contains() returns false.
void Settings::Group::remove(Key key)
{
    m_settings->remove(Settings::entry(key).key);
}

// Called by entry() at each lookup of RightToLeftMode, so it tracks the current system locale.
bool Defaults::DocumentView::rightToLeftMode()
{
    return QLocale::system().textDirection() == Qt::RightToLeft;
}

// Empty when the platform reports no documents folder.
QString Defaults::MainWindow::path()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// Null until instance() first runs, and null again after that object is destroyed.
Settings* Settings::s_instance = nullptr;

// Later calls return the same pointer without syncing again; call sync() to reload after the store
// changes.
Settings* Settings::instance()
{
    if (s_instance == nullptr) {
        s_instance = new Settings(QCoreApplication::instance());
        // Without this, the cached members would keep their in-class starting values (cache size
        // 0, pages per row 1) until the first explicit sync().
        s_instance->sync();
    }
    return s_instance;
}

// The store is created first and handed to every group. This relies on m_settings being declared
// before the group members in the header, because members are constructed in declaration order.
Settings::Settings(QObject* parent)
    : QObject(parent),
      m_settings(new Drummel::DMStoreSettings(
          Drummel::DMStoreSettings::NativePath(QStringLiteral("vellum"), QStringLiteral("vellum")),
          QSettings::NativeFormat, this)),
      m_pageItem(m_settings), m_presentationView(m_settings), m_documentView(m_settings),
      m_mainWindow(m_settings), m_printDialog(m_settings)
{
}

// Clearing the pointer makes a later instance() create a new object instead of returning a
// destroyed one.
Settings::~Settings()
{
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

// The store is synchronised before the groups reload, so the cached members see what it now holds.
// PresentationView, MainWindow and PrintDialog cache nothing and need no reload.
void Settings::sync()
{
    m_settings->GuardedSync();
    m_pageItem.sync();
    m_documentView.sync();
}

// Reads each cached member through value(), so the same defaults and read checks apply as for
// uncached getters; a stored tile size of 0 becomes 1024 here.
void Settings::PageItem::sync()
{
    // The stored text goes through parseCacheSize; "256M", for example, sets m_cacheSize to
    // 262144.
    m_cacheSize = parseCacheSize(value(Key::CacheSize).toString());
    m_useTiling = value(Key::UseTiling).toBool();
    m_tileSize = value(Key::TileSize).toInt();
    m_keepObsoletePixmaps = value(Key::KeepObsoletePixmaps).toBool();
    m_useDevicePixelRatio = value(Key::UseDevicePixelRatio).toBool();
    m_decoratePages = value(Key::DecoratePages).toBool();
    m_decorateLinks = value(Key::DecorateLinks).toBool();
    m_decorateFormFields = value(Key::DecorateFormFields).toBool();
    m_backgroundColor = color(Key::PageBackgroundColor);
    m_paperColor = color(Key::PaperColor);
    m_highlightColor = color(Key::HighlightColor);
}

// The check is applied to the integer, then store() writes the text form so the store keeps the
// "<n>K" form that parseCacheSize expects. A negative size changes neither the member nor the
// store.
void Settings::PageItem::setCacheSize(int cacheSize)
{
    if (!accepts(Key::CacheSize, cacheSize)) {
        return;
    }
    m_cacheSize = cacheSize;
    store(Key::CacheSize, cacheSizeText(cacheSize));
}

// The read checks run here, so m_pagesPerRow and m_prefetchDistance never take a value below 1
// from the store.
void Settings::DocumentView::sync()
{
    m_prefetch = value(Key::Prefetch).toBool();
    m_prefetchDistance = value(Key::PrefetchDistance).toInt();
    m_pagesPerRow = value(Key::PagesPerRow).toInt();
    m_minimalScrolling = value(Key::MinimalScrolling).toBool();
    m_highlightCurrentThumbnail = value(Key::HighlightCurrentThumbnail).toBool();
    m_limitThumbnailsToResults = value(Key::LimitThumbnailsToResults).toBool();
    m_pageSpacing = value(Key::PageSpacing).toDouble();
    m_thumbnailSpacing = value(Key::ThumbnailSpacing).toDouble();
    m_thumbnailSize = value(Key::ThumbnailSize).toDouble();
}

// Hand-edited limits that qBound would assert on read as the defaults, both together.
std::pair<qreal, qreal> Settings::DocumentView::scaleFactorLimits() const
{
    // Both limits are read with their defaults but without a check, then tested together.
    const qreal minimum = value(Key::MinimumScaleFactor).toDouble();
    const qreal maximum = value(Key::MaximumScaleFactor).toDouble();

    // Example: 0.5 and 20 pass. 0 and 50 fail on the minimum, and 60 and 50 fail on the order. NaN
    // in either limit fails both comparisons, so all three of these cases give the pair 0.1 and
    // 50.
    if (minimum > 0.0 && minimum <= maximum) {
        return {minimum, maximum};
    }
    // Both defaults are returned together even when only one limit is bad, so the pair stays
    // ordered.
    return {Settings::entry(Key::MinimumScaleFactor).defaultValue.toDouble(),
            Settings::entry(Key::MaximumScaleFactor).defaultValue.toDouble()};
}

// Dark mode writes a fixed style sheet, default mode removes it if present, and any other integer
// leaves the style sheet as it is. The mode itself is written in every case.
void Settings::MainWindow::setBackgroundMode(BackgroundMode backgroundMode)
{
    if (backgroundMode == DarkBackgroundMode) {
        // store() is used because StyleSheet has no setter; hasStyleSheet() is true afterwards.
        store(Key::StyleSheet, QStringLiteral("QWidget {background-color:#1e1e1e; color: #dcdcdc;}"));
    } else if (backgroundMode == DefaultBackgroundMode && contains(Key::StyleSheet)) {
        remove(Key::StyleSheet);
    }
    store(Key::BackgroundMode, int(backgroundMode));
}

// Keeps empty entries and the order; "  open " becomes "open".
QStringList Settings::MainWindow::trimmed(const QStringList& entries)
{
    QStringList trimmed;
    trimmed.reserve(entries.size());
    for (const QString& entry : entries) {
        trimmed.append(entry.trimmed());
    }
    return trimmed;
}

} // namespace vellum
