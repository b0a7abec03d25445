#include "settings.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <limits>
#include <utility>

namespace vellum {

namespace {

constexpr int kDefaultCacheSize = 131072; // kilobytes
constexpr int kDefaultTileSize = 1024;
constexpr int kDefaultPrefetchDistance = 1;
constexpr int kDefaultPagesPerRow = 3;
constexpr qreal kDefaultPageSpacing = 5.0;
constexpr qreal kDefaultThumbnailSpacing = 3.0;
constexpr qreal kDefaultMinimumScaleFactor = 0.1;
constexpr qreal kDefaultMaximumScaleFactor = 50.0;

// Colours may be stored as QColor or as a colour name; anything else reads as an invalid colour.
QColor colorValue(const QSettings* settings, QAnyStringView key, const QColor& defaultValue)
{
    return settings->value(key, QVariant::fromValue(defaultValue)).value<QColor>();
}

Qt::KeyboardModifiers modifiersValue(const QSettings* settings, QAnyStringView key,
                                     Qt::KeyboardModifiers defaultValue)
{
    return Qt::KeyboardModifiers::fromInt(settings->value(key, defaultValue.toInt()).toInt());
}

void setModifiersValue(QSettings* settings, QAnyStringView key, Qt::KeyboardModifiers modifiers)
{
    settings->setValue(key, modifiers.toInt());
}

// "<n>M" is megabytes, "<n>K" kilobytes, a bare number bytes; the result is in kilobytes.
int parseCacheSize(const QString& stored)
{
    const QString text = stored.trimmed();
    bool ok = false;

    if (text.endsWith(QLatin1Char('M'))) {
        const int megabytes = QStringView(text).chopped(1).toInt(&ok);
        if (!ok) {
            return kDefaultCacheSize;
        }
        // 64 bits: more than 2097151M would overflow an int.
        const qint64 kilobytes = qint64(megabytes) * 1024;
        return int(
            std::clamp<qint64>(kilobytes, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }

    if (text.endsWith(QLatin1Char('K'))) {
        const int kilobytes = QStringView(text).chopped(1).toInt(&ok);
        return ok ? kilobytes : kDefaultCacheSize;
    }

    const int bytes = text.toInt(&ok);
    return ok ? bytes / 1024 : kDefaultCacheSize;
}

// Hand-edited limits that qBound would assert on read as the defaults, both together.
std::pair<qreal, qreal> scaleFactorLimits(const QSettings* settings)
{
    const qreal minimum =
        settings->value("documentView/minimumScaleFactor", kDefaultMinimumScaleFactor).toDouble();
    const qreal maximum =
        settings->value("documentView/maximumScaleFactor", kDefaultMaximumScaleFactor).toDouble();

    if (minimum > 0.0 && minimum <= maximum) {
        return {minimum, maximum};
    }
    return {kDefaultMinimumScaleFactor, kDefaultMaximumScaleFactor};
}

QStringList trimmedEntries(const QStringList& entries)
{
    QStringList trimmed;
    trimmed.reserve(entries.size());
    for (const QString& entry : entries) {
        trimmed.append(entry.trimmed());
    }
    return trimmed;
}

QStringList defaultFileToolBar()
{
    return {QStringLiteral("open"), QStringLiteral("openInNewTab"), QStringLiteral("openContainingFolder"),
            QStringLiteral("refresh")};
}

QStringList defaultEditToolBar()
{
    return {QStringLiteral("firstPage"),   QStringLiteral("jumpBackward"), QStringLiteral("previousPage"),
            QStringLiteral("currentPage"), QStringLiteral("nextPage"),     QStringLiteral("jumpForward"),
            QStringLiteral("jumpToPage"),  QStringLiteral("lastPage")};
}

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

QStringList defaultDocumentContextMenu()
{
    return {QStringLiteral("previousPage"), QStringLiteral("nextPage"),    QStringLiteral("firstPage"),
            QStringLiteral("lastPage"),     QStringLiteral("separator"),   QStringLiteral("jumpToPage"),
            QStringLiteral("jumpBackward"), QStringLiteral("jumpForward"), QStringLiteral("separator"),
            QStringLiteral("setFirstPage"), QStringLiteral("separator"),   QStringLiteral("findPrevious"),
            QStringLiteral("findNext"),     QStringLiteral("cancelSearch")};
}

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

bool Defaults::DocumentView::rightToLeftMode()
{
    return QLocale::system().textDirection() == Qt::RightToLeft;
}

QString Defaults::MainWindow::path()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

Settings* Settings::s_instance = nullptr;

Settings* Settings::instance()
{
    if (s_instance == nullptr) {
        s_instance = new Settings(QCoreApplication::instance());
        s_instance->sync();
    }
    return s_instance;
}

Settings::Settings(QObject* parent)
    : QObject(parent), m_settings(new QSettings(QStringLiteral("vellum"), QStringLiteral("vellum"), this)),
      m_pageItem(m_settings), m_presentationView(m_settings), m_documentView(m_settings),
      m_mainWindow(m_settings), m_printDialog(m_settings)
{
}

Settings::~Settings()
{
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

void Settings::sync()
{
    m_settings->sync();
    m_pageItem.sync();
    m_documentView.sync();
}

void Settings::PageItem::sync()
{
    m_cacheSize = parseCacheSize(
        m_settings->value("pageItem/cacheSize", QStringLiteral("%1K").arg(kDefaultCacheSize)).toString());
    m_useTiling = m_settings->value("pageItem/useTiling", false).toBool();

    // The tiling divides by the tile size.
    const int tileSize = m_settings->value("pageItem/tileSize", kDefaultTileSize).toInt();
    m_tileSize = tileSize >= 1 ? tileSize : kDefaultTileSize;

    m_keepObsoletePixmaps = m_settings->value("pageItem/keepObsoletePixmaps", false).toBool();
    m_useDevicePixelRatio = m_settings->value("pageItem/useDevicePixelRatio", true).toBool();
    m_decoratePages = m_settings->value("pageItem/decoratePages", true).toBool();
    m_decorateLinks = m_settings->value("pageItem/decorateLinks", true).toBool();
    m_decorateFormFields = m_settings->value("pageItem/decorateFormFields", true).toBool();
    m_backgroundColor = colorValue(m_settings, "pageItem/backgroundColor", QColor(Qt::darkGray));
    m_paperColor = colorValue(m_settings, "pageItem/paperColor", QColor(Qt::white));
    m_highlightColor = colorValue(m_settings, "pageItem/highlightColor", QColor(Qt::yellow));
}

void Settings::PageItem::setCacheSize(int cacheSize)
{
    if (cacheSize < 0) {
        return;
    }
    m_cacheSize = cacheSize;
    m_settings->setValue("pageItem/cacheSize", QStringLiteral("%1K").arg(cacheSize));
}

void Settings::PageItem::setUseTiling(bool useTiling)
{
    m_useTiling = useTiling;
    m_settings->setValue("pageItem/useTiling", useTiling);
}

void Settings::PageItem::setKeepObsoletePixmaps(bool keepObsoletePixmaps)
{
    m_keepObsoletePixmaps = keepObsoletePixmaps;
    m_settings->setValue("pageItem/keepObsoletePixmaps", keepObsoletePixmaps);
}

void Settings::PageItem::setUseDevicePixelRatio(bool useDevicePixelRatio)
{
    m_useDevicePixelRatio = useDevicePixelRatio;
    m_settings->setValue("pageItem/useDevicePixelRatio", useDevicePixelRatio);
}

void Settings::PageItem::setDecoratePages(bool decoratePages)
{
    m_decoratePages = decoratePages;
    m_settings->setValue("pageItem/decoratePages", decoratePages);
}

void Settings::PageItem::setDecorateLinks(bool decorateLinks)
{
    m_decorateLinks = decorateLinks;
    m_settings->setValue("pageItem/decorateLinks", decorateLinks);
}

void Settings::PageItem::setDecorateFormFields(bool decorateFormFields)
{
    m_decorateFormFields = decorateFormFields;
    m_settings->setValue("pageItem/decorateFormFields", decorateFormFields);
}

void Settings::PageItem::setBackgroundColor(const QColor& backgroundColor)
{
    m_backgroundColor = backgroundColor;
    m_settings->setValue("pageItem/backgroundColor", QVariant::fromValue(backgroundColor));
}

void Settings::PageItem::setPaperColor(const QColor& paperColor)
{
    m_paperColor = paperColor;
    m_settings->setValue("pageItem/paperColor", QVariant::fromValue(paperColor));
}

void Settings::PageItem::setHighlightColor(const QColor& highlightColor)
{
    m_highlightColor = highlightColor;
    m_settings->setValue("pageItem/highlightColor", QVariant::fromValue(highlightColor));
}

QColor Settings::PageItem::annotationColor() const
{
    return colorValue(m_settings, "pageItem/annotationColor", QColor(Qt::yellow));
}

void Settings::PageItem::setAnnotationColor(const QColor& annotationColor)
{
    m_settings->setValue("pageItem/annotationColor", QVariant::fromValue(annotationColor));
}

Qt::KeyboardModifiers Settings::PageItem::copyToClipboardModifiers() const
{
    return modifiersValue(m_settings, "pageItem/copyToClipboardModifiers", Qt::ShiftModifier);
}

void Settings::PageItem::setCopyToClipboardModifiers(Qt::KeyboardModifiers modifiers)
{
    setModifiersValue(m_settings, "pageItem/copyToClipboardModifiers", modifiers);
}

Qt::KeyboardModifiers Settings::PageItem::addAnnotationModifiers() const
{
    return modifiersValue(m_settings, "pageItem/addAnnotationModifiers", Qt::ControlModifier);
}

void Settings::PageItem::setAddAnnotationModifiers(Qt::KeyboardModifiers modifiers)
{
    setModifiersValue(m_settings, "pageItem/addAnnotationModifiers", modifiers);
}

Qt::KeyboardModifiers Settings::PageItem::zoomToSelectionModifiers() const
{
    return modifiersValue(m_settings, "pageItem/zoomToSelectionModifiers",
                          Qt::ShiftModifier | Qt::ControlModifier);
}

void Settings::PageItem::setZoomToSelectionModifiers(Qt::KeyboardModifiers modifiers)
{
    setModifiersValue(m_settings, "pageItem/zoomToSelectionModifiers", modifiers);
}

Qt::KeyboardModifiers Settings::PageItem::openInSourceEditorModifiers() const
{
    return modifiersValue(m_settings, "pageItem/openInSourceEditorModifiers", Qt::NoModifier);
}

void Settings::PageItem::setOpenInSourceEditorModifiers(Qt::KeyboardModifiers modifiers)
{
    setModifiersValue(m_settings, "pageItem/openInSourceEditorModifiers", modifiers);
}

bool Settings::PageItem::annotationOverlay() const
{
    return m_settings->value("pageItem/annotationOverlay", false).toBool();
}

void Settings::PageItem::setAnnotationOverlay(bool overlay)
{
    m_settings->setValue("pageItem/annotationOverlay", overlay);
}

bool Settings::PageItem::formFieldOverlay() const
{
    return m_settings->value("pageItem/formFieldOverlay", true).toBool();
}

void Settings::PageItem::setFormFieldOverlay(bool overlay)
{
    m_settings->setValue("pageItem/formFieldOverlay", overlay);
}

bool Settings::PresentationView::synchronize() const
{
    return m_settings->value("presentationView/synchronize", false).toBool();
}

void Settings::PresentationView::setSynchronize(bool synchronize)
{
    m_settings->setValue("presentationView/synchronize", synchronize);
}

int Settings::PresentationView::screen() const
{
    const int screen = m_settings->value("presentationView/screen", -1).toInt();
    // Screens may have gone since the index was stored.
    if (screen < -1 || screen >= QGuiApplication::screens().size()) {
        return -1;
    }
    return screen;
}

void Settings::PresentationView::setScreen(int screen)
{
    m_settings->setValue("presentationView/screen", screen);
}

QColor Settings::PresentationView::backgroundColor() const
{
    return colorValue(m_settings, "presentationView/backgroundColor", QColor());
}

void Settings::PresentationView::setBackgroundColor(const QColor& backgroundColor)
{
    m_settings->setValue("presentationView/backgroundColor", QVariant::fromValue(backgroundColor));
}

void Settings::DocumentView::sync()
{
    m_prefetch = m_settings->value("documentView/prefetch", false).toBool();

    // Values the setters would refuse can only come from a hand-edited store; the layouts divide
    // by the pages per row and step by the prefetch distance, so such values read as defaults.
    const int prefetchDistance =
        m_settings->value("documentView/prefetchDistance", kDefaultPrefetchDistance).toInt();
    m_prefetchDistance = prefetchDistance >= 1 ? prefetchDistance : kDefaultPrefetchDistance;
    const int pagesPerRow = m_settings->value("documentView/pagesPerRow", kDefaultPagesPerRow).toInt();
    m_pagesPerRow = pagesPerRow >= 1 ? pagesPerRow : kDefaultPagesPerRow;

    m_minimalScrolling = m_settings->value("documentView/minimalScrolling", false).toBool();
    m_highlightCurrentThumbnail = m_settings->value("documentView/highlightCurrentThumbnail", false).toBool();
    m_limitThumbnailsToResults = m_settings->value("documentView/limitThumbnailsToResults", false).toBool();

    // Written so that NaN fails the test as well.
    const qreal pageSpacing = m_settings->value("documentView/pageSpacing", kDefaultPageSpacing).toDouble();
    m_pageSpacing = pageSpacing >= 0.0 ? pageSpacing : kDefaultPageSpacing;
    const qreal thumbnailSpacing =
        m_settings->value("documentView/thumbnailSpacing", kDefaultThumbnailSpacing).toDouble();
    m_thumbnailSpacing = thumbnailSpacing >= 0.0 ? thumbnailSpacing : kDefaultThumbnailSpacing;

    m_thumbnailSize = m_settings->value("documentView/thumbnailSize", 150.0).toDouble();
}

void Settings::DocumentView::setPrefetch(bool prefetch)
{
    m_prefetch = prefetch;
    m_settings->setValue("documentView/prefetch", prefetch);
}

void Settings::DocumentView::setPrefetchDistance(int prefetchDistance)
{
    if (prefetchDistance < 1) {
        return;
    }
    m_prefetchDistance = prefetchDistance;
    m_settings->setValue("documentView/prefetchDistance", prefetchDistance);
}

void Settings::DocumentView::setPagesPerRow(int pagesPerRow)
{
    if (pagesPerRow < 1) {
        return;
    }
    m_pagesPerRow = pagesPerRow;
    m_settings->setValue("documentView/pagesPerRow", pagesPerRow);
}

void Settings::DocumentView::setMinimalScrolling(bool minimalScrolling)
{
    m_minimalScrolling = minimalScrolling;
    m_settings->setValue("documentView/minimalScrolling", minimalScrolling);
}

void Settings::DocumentView::setHighlightCurrentThumbnail(bool highlightCurrentThumbnail)
{
    m_highlightCurrentThumbnail = highlightCurrentThumbnail;
    m_settings->setValue("documentView/highlightCurrentThumbnail", highlightCurrentThumbnail);
}

void Settings::DocumentView::setLimitThumbnailsToResults(bool limitThumbnailsToResults)
{
    m_limitThumbnailsToResults = limitThumbnailsToResults;
    m_settings->setValue("documentView/limitThumbnailsToResults", limitThumbnailsToResults);
}

void Settings::DocumentView::setPageSpacing(qreal pageSpacing)
{
    if (!(pageSpacing >= 0.0)) {
        return;
    }
    m_pageSpacing = pageSpacing;
    m_settings->setValue("documentView/pageSpacing", pageSpacing);
}

void Settings::DocumentView::setThumbnailSpacing(qreal thumbnailSpacing)
{
    if (!(thumbnailSpacing >= 0.0)) {
        return;
    }
    m_thumbnailSpacing = thumbnailSpacing;
    m_settings->setValue("documentView/thumbnailSpacing", thumbnailSpacing);
}

void Settings::DocumentView::setThumbnailSize(qreal thumbnailSize)
{
    if (!(thumbnailSize >= 0.0)) {
        return;
    }
    m_thumbnailSize = thumbnailSize;
    m_settings->setValue("documentView/thumbnailSize", thumbnailSize);
}

bool Settings::DocumentView::openUrl() const
{
    return m_settings->value("documentView/openUrl", false).toBool();
}

void Settings::DocumentView::setOpenUrl(bool openUrl)
{
    m_settings->setValue("documentView/openUrl", openUrl);
}

bool Settings::DocumentView::autoRefresh() const
{
    return m_settings->value("documentView/autoRefresh", false).toBool();
}

void Settings::DocumentView::setAutoRefresh(bool autoRefresh)
{
    m_settings->setValue("documentView/autoRefresh", autoRefresh);
}

int Settings::DocumentView::autoRefreshTimeout() const
{
    return m_settings->value("documentView/autoRefreshTimeout", 750).toInt();
}

int Settings::DocumentView::prefetchTimeout() const
{
    return m_settings->value("documentView/prefetchTimeout", 250).toInt();
}

qreal Settings::DocumentView::minimumScaleFactor() const
{
    return scaleFactorLimits(m_settings).first;
}

qreal Settings::DocumentView::maximumScaleFactor() const
{
    return scaleFactorLimits(m_settings).second;
}

qreal Settings::DocumentView::zoomFactor() const
{
    return m_settings->value("documentView/zoomFactor", 1.1).toDouble();
}

void Settings::DocumentView::setZoomFactor(qreal zoomFactor)
{
    m_settings->setValue("documentView/zoomFactor", zoomFactor);
}

bool Settings::DocumentView::matchCase() const
{
    return m_settings->value("documentView/matchCase", false).toBool();
}

void Settings::DocumentView::setMatchCase(bool matchCase)
{
    m_settings->setValue("documentView/matchCase", matchCase);
}

bool Settings::DocumentView::wholeWords() const
{
    return m_settings->value("documentView/wholeWords", false).toBool();
}

void Settings::DocumentView::setWholeWords(bool wholeWords)
{
    m_settings->setValue("documentView/wholeWords", wholeWords);
}

bool Settings::DocumentView::parallelSearchExecution() const
{
    return m_settings->value("documentView/parallelSearchExecution", false).toBool();
}

void Settings::DocumentView::setParallelSearchExecution(bool parallelSearchExecution)
{
    m_settings->setValue("documentView/parallelSearchExecution", parallelSearchExecution);
}

int Settings::DocumentView::highlightDuration() const
{
    return m_settings->value("documentView/highlightDuration", 5000).toInt();
}

void Settings::DocumentView::setHighlightDuration(int highlightDuration)
{
    if (highlightDuration < 0) {
        return;
    }
    m_settings->setValue("documentView/highlightDuration", highlightDuration);
}

QString Settings::DocumentView::sourceEditor() const
{
    return m_settings->value("documentView/sourceEditor", QString()).toString();
}

void Settings::DocumentView::setSourceEditor(const QString& sourceEditor)
{
    m_settings->setValue("documentView/sourceEditor", sourceEditor);
}

Qt::KeyboardModifiers Settings::DocumentView::zoomModifiers() const
{
    return modifiersValue(m_settings, "documentView/zoomModifiers", Qt::ControlModifier);
}

void Settings::DocumentView::setZoomModifiers(Qt::KeyboardModifiers modifiers)
{
    setModifiersValue(m_settings, "documentView/zoomModifiers", modifiers);
}

Qt::KeyboardModifiers Settings::DocumentView::rotateModifiers() const
{
    return modifiersValue(m_settings, "documentView/rotateModifiers", Qt::ShiftModifier);
}

void Settings::DocumentView::setRotateModifiers(Qt::KeyboardModifiers modifiers)
{
    setModifiersValue(m_settings, "documentView/rotateModifiers", modifiers);
}

Qt::KeyboardModifiers Settings::DocumentView::scrollModifiers() const
{
    return modifiersValue(m_settings, "documentView/scrollModifiers", Qt::AltModifier);
}

void Settings::DocumentView::setScrollModifiers(Qt::KeyboardModifiers modifiers)
{
    setModifiersValue(m_settings, "documentView/scrollModifiers", modifiers);
}

bool Settings::DocumentView::continuousMode() const
{
    return m_settings->value("documentView/continuousMode", false).toBool();
}

void Settings::DocumentView::setContinuousMode(bool continuousMode)
{
    m_settings->setValue("documentView/continuousMode", continuousMode);
}

LayoutMode Settings::DocumentView::layoutMode() const
{
    return static_cast<LayoutMode>(
        m_settings->value("documentView/layoutMode", uint(SinglePageMode)).toUInt());
}

void Settings::DocumentView::setLayoutMode(LayoutMode layoutMode)
{
    m_settings->setValue("documentView/layoutMode", uint(layoutMode));
}

bool Settings::DocumentView::rightToLeftMode() const
{
    return m_settings->value("documentView/rightToLeftMode", Defaults::DocumentView::rightToLeftMode())
        .toBool();
}

void Settings::DocumentView::setRightToLeftMode(bool rightToLeftMode)
{
    m_settings->setValue("documentView/rightToLeftMode", rightToLeftMode);
}

ScaleMode Settings::DocumentView::scaleMode() const
{
    return static_cast<ScaleMode>(
        m_settings->value("documentView/scaleMode", uint(ScaleFactorMode)).toUInt());
}

void Settings::DocumentView::setScaleMode(ScaleMode scaleMode)
{
    m_settings->setValue("documentView/scaleMode", uint(scaleMode));
}

qreal Settings::DocumentView::scaleFactor() const
{
    return m_settings->value("documentView/scaleFactor", 1.0).toDouble();
}

void Settings::DocumentView::setScaleFactor(qreal scaleFactor)
{
    m_settings->setValue("documentView/scaleFactor", scaleFactor);
}

Rotation Settings::DocumentView::rotation() const
{
    return static_cast<Rotation>(m_settings->value("documentView/rotation", uint(Rotation0)).toUInt());
}

void Settings::DocumentView::setRotation(Rotation rotation)
{
    m_settings->setValue("documentView/rotation", uint(rotation));
}

bool Settings::DocumentView::invertColors() const
{
    return m_settings->value("documentView/invertColors", false).toBool();
}

void Settings::DocumentView::setInvertColors(bool invertColors)
{
    m_settings->setValue("documentView/invertColors", invertColors);
}

bool Settings::DocumentView::convertToGrayscale() const
{
    return m_settings->value("documentView/convertToGrayscale", false).toBool();
}

void Settings::DocumentView::setConvertToGrayscale(bool convertToGrayscale)
{
    m_settings->setValue("documentView/convertToGrayscale", convertToGrayscale);
}

bool Settings::DocumentView::trimMargins() const
{
    return m_settings->value("documentView/trimMargins", false).toBool();
}

void Settings::DocumentView::setTrimMargins(bool trimMargins)
{
    m_settings->setValue("documentView/trimMargins", trimMargins);
}

CompositionMode Settings::DocumentView::compositionMode() const
{
    return static_cast<CompositionMode>(
        m_settings->value("documentView/compositionMode", uint(DefaultCompositionMode)).toInt());
}

void Settings::DocumentView::setCompositionMode(CompositionMode compositionMode)
{
    m_settings->setValue("documentView/compositionMode", uint(compositionMode));
}

bool Settings::DocumentView::highlightAll() const
{
    return m_settings->value("documentView/highlightAll", false).toBool();
}

void Settings::DocumentView::setHighlightAll(bool highlightAll)
{
    m_settings->setValue("documentView/highlightAll", highlightAll);
}

bool Settings::MainWindow::trackRecentlyUsed() const
{
    return m_settings->value("mainWindow/trackRecentlyUsed", false).toBool();
}

void Settings::MainWindow::setTrackRecentlyUsed(bool trackRecentlyUsed)
{
    m_settings->setValue("mainWindow/trackRecentlyUsed", trackRecentlyUsed);
}

int Settings::MainWindow::recentlyUsedCount() const
{
    return m_settings->value("mainWindow/recentlyUsedCount", 10).toInt();
}

void Settings::MainWindow::setRecentlyUsedCount(int recentlyUsedCount)
{
    m_settings->setValue("mainWindow/recentlyUsedCount", recentlyUsedCount);
}

QStringList Settings::MainWindow::recentlyUsed() const
{
    return m_settings->value("mainWindow/recentlyUsed", QStringList()).toStringList();
}

void Settings::MainWindow::setRecentlyUsed(const QStringList& recentlyUsed)
{
    m_settings->setValue("mainWindow/recentlyUsed", recentlyUsed);
}

bool Settings::MainWindow::keepRecentlyClosed() const
{
    return m_settings->value("mainWindow/keepRecentlyClosed", false).toBool();
}

void Settings::MainWindow::setKeepRecentlyClosed(bool keepRecentlyClosed)
{
    m_settings->setValue("mainWindow/keepRecentlyClosed", keepRecentlyClosed);
}

int Settings::MainWindow::recentlyClosedCount() const
{
    return m_settings->value("mainWindow/recentlyClosedCount", 5).toInt();
}

void Settings::MainWindow::setRecentlyClosedCount(int recentlyClosedCount)
{
    m_settings->setValue("mainWindow/recentlyClosedCount", recentlyClosedCount);
}

bool Settings::MainWindow::restoreTabs() const
{
    return m_settings->value("mainWindow/restoreTabs", false).toBool();
}

void Settings::MainWindow::setRestoreTabs(bool restoreTabs)
{
    m_settings->setValue("mainWindow/restoreTabs", restoreTabs);
}

bool Settings::MainWindow::restoreBookmarks() const
{
    return m_settings->value("mainWindow/restoreBookmarks", false).toBool();
}

void Settings::MainWindow::setRestoreBookmarks(bool restoreBookmarks)
{
    m_settings->setValue("mainWindow/restoreBookmarks", restoreBookmarks);
}

bool Settings::MainWindow::restorePerFileSettings() const
{
    return m_settings->value("mainWindow/restorePerFileSettings", false).toBool();
}

void Settings::MainWindow::setRestorePerFileSettings(bool restorePerFileSettings)
{
    m_settings->setValue("mainWindow/restorePerFileSettings", restorePerFileSettings);
}

int Settings::MainWindow::perFileSettingsLimit() const
{
    return m_settings->value("mainWindow/perFileSettingsLimit", 1000).toInt();
}

int Settings::MainWindow::saveDatabaseInterval() const
{
    return m_settings->value("mainWindow/saveDatabaseInterval", 300000).toInt();
}

void Settings::MainWindow::setSaveDatabaseInterval(int saveDatabaseInterval)
{
    m_settings->setValue("mainWindow/saveDatabaseInterval", saveDatabaseInterval);
}

int Settings::MainWindow::currentTabIndex() const
{
    return m_settings->value("mainWindow/currentTabIndex", -1).toInt();
}

void Settings::MainWindow::setCurrentTabIndex(int currentTabIndex)
{
    m_settings->setValue("mainWindow/currentTabIndex", currentTabIndex);
}

BackgroundMode Settings::MainWindow::backgroundMode() const
{
    return static_cast<BackgroundMode>(
        m_settings->value("mainWindow/backgroundMode", int(DefaultBackgroundMode)).toInt());
}

void Settings::MainWindow::setBackgroundMode(BackgroundMode backgroundMode)
{
    if (backgroundMode == DarkBackgroundMode) {
        m_settings->setValue("mainWindow/styleSheet",
                             QStringLiteral("QWidget {background-color:#1e1e1e; color: #dcdcdc;}"));
    } else if (backgroundMode == DefaultBackgroundMode && m_settings->contains("mainWindow/styleSheet")) {
        m_settings->remove("mainWindow/styleSheet");
    }
    m_settings->setValue("mainWindow/backgroundMode", int(backgroundMode));
}

int Settings::MainWindow::tabPosition() const
{
    return m_settings->value("mainWindow/tabPosition", 0).toInt();
}

void Settings::MainWindow::setTabPosition(int tabPosition)
{
    if (tabPosition < 0 || tabPosition > 3) {
        return;
    }
    m_settings->setValue("mainWindow/tabPosition", tabPosition);
}

int Settings::MainWindow::tabVisibility() const
{
    return m_settings->value("mainWindow/tabVisibility", 0).toInt();
}

void Settings::MainWindow::setTabVisibility(int tabVisibility)
{
    if (tabVisibility < 0 || tabVisibility > 2) {
        return;
    }
    m_settings->setValue("mainWindow/tabVisibility", tabVisibility);
}

bool Settings::MainWindow::spreadTabs() const
{
    return m_settings->value("mainWindow/spreadTabs", false).toBool();
}

void Settings::MainWindow::setSpreadTabs(bool spreadTabs)
{
    m_settings->setValue("mainWindow/spreadTabs", spreadTabs);
}

bool Settings::MainWindow::newTabNextToCurrentTab() const
{
    return m_settings->value("mainWindow/newTabNextToCurrentTab", true).toBool();
}

void Settings::MainWindow::setNewTabNextToCurrentTab(bool newTabNextToCurrentTab)
{
    m_settings->setValue("mainWindow/newTabNextToCurrentTab", newTabNextToCurrentTab);
}

bool Settings::MainWindow::exitAfterLastTab() const
{
    return m_settings->value("mainWindow/exitAfterLastTab", false).toBool();
}

void Settings::MainWindow::setExitAfterLastTab(bool exitAfterLastTab)
{
    m_settings->setValue("mainWindow/exitAfterLastTab", exitAfterLastTab);
}

bool Settings::MainWindow::documentTitleAsTabTitle() const
{
    return m_settings->value("mainWindow/documentAsTabTitle", true).toBool();
}

void Settings::MainWindow::setDocumentTitleAsTabTitle(bool documentTitleAsTabTitle)
{
    m_settings->setValue("mainWindow/documentAsTabTitle", documentTitleAsTabTitle);
}

bool Settings::MainWindow::currentPageInWindowTitle() const
{
    return m_settings->value("mainWindow/currentPageInWindowTitle", false).toBool();
}

void Settings::MainWindow::setCurrentPageInWindowTitle(bool currentPageInWindowTitle)
{
    m_settings->setValue("mainWindow/currentPageInWindowTitle", currentPageInWindowTitle);
}

bool Settings::MainWindow::instanceNameInWindowTitle() const
{
    return m_settings->value("mainWindow/instanceNameInWindowTitle", false).toBool();
}

void Settings::MainWindow::setInstanceNameInWindowTitle(bool instanceNameInWindowTitle)
{
    m_settings->setValue("mainWindow/instanceNameInWindowTitle", instanceNameInWindowTitle);
}

bool Settings::MainWindow::extendedSearchDock() const
{
    return m_settings->value("mainWindow/extendedSearchDock", false).toBool();
}

void Settings::MainWindow::setExtendedSearchDock(bool extendedSearchDock)
{
    m_settings->setValue("mainWindow/extendedSearchDock", extendedSearchDock);
}

bool Settings::MainWindow::usePageLabel() const
{
    return m_settings->value("mainWindow/usePageLabel", true).toBool();
}

void Settings::MainWindow::setUsePageLabel(bool usePageLabel)
{
    m_settings->setValue("mainWindow/usePageLabel", usePageLabel);
}

bool Settings::MainWindow::synchronizeOutlineView() const
{
    return m_settings->value("mainWindow/synchronizeOutlineView", false).toBool();
}

void Settings::MainWindow::setSynchronizeOutlineView(bool synchronizeOutlineView)
{
    m_settings->setValue("mainWindow/synchronizeOutlineView", synchronizeOutlineView);
}

bool Settings::MainWindow::synchronizeSplitViews() const
{
    return m_settings->value("mainWindow/synchronizeSplitViews", true).toBool();
}

void Settings::MainWindow::setSynchronizeSplitViews(bool synchronizeSplitViews)
{
    m_settings->setValue("mainWindow/synchronizeSplitViews", synchronizeSplitViews);
}

QStringList Settings::MainWindow::fileToolBar() const
{
    return m_settings->value("mainWindow/fileToolBar", defaultFileToolBar()).toStringList();
}

void Settings::MainWindow::setFileToolBar(const QStringList& fileToolBar)
{
    m_settings->setValue("mainWindow/fileToolBar", trimmedEntries(fileToolBar));
}

QStringList Settings::MainWindow::editToolBar() const
{
    return m_settings->value("mainWindow/editToolBar", defaultEditToolBar()).toStringList();
}

void Settings::MainWindow::setEditToolBar(const QStringList& editToolBar)
{
    m_settings->setValue("mainWindow/editToolBar", trimmedEntries(editToolBar));
}

QStringList Settings::MainWindow::viewToolBar() const
{
    return m_settings->value("mainWindow/viewToolBar", defaultViewToolBar()).toStringList();
}

void Settings::MainWindow::setViewToolBar(const QStringList& viewToolBar)
{
    m_settings->setValue("mainWindow/viewToolBar", trimmedEntries(viewToolBar));
}

QStringList Settings::MainWindow::documentContextMenu() const
{
    return m_settings->value("mainWindow/documentContextMenu", defaultDocumentContextMenu()).toStringList();
}

void Settings::MainWindow::setDocumentContextMenu(const QStringList& documentContextMenu)
{
    m_settings->setValue("mainWindow/documentContextMenu", trimmedEntries(documentContextMenu));
}

QStringList Settings::MainWindow::tabContextMenu() const
{
    return m_settings->value("mainWindow/tabContextMenu", defaultTabContextMenu()).toStringList();
}

void Settings::MainWindow::setTabContextMenu(const QStringList& tabContextMenu)
{
    m_settings->setValue("mainWindow/tabContextMenu", trimmedEntries(tabContextMenu));
}

bool Settings::MainWindow::scrollableMenus() const
{
    return m_settings->value("mainWindow/scrollableMenus", false).toBool();
}

void Settings::MainWindow::setScrollableMenus(bool scrollableMenus)
{
    m_settings->setValue("mainWindow/scrollableMenus", scrollableMenus);
}

bool Settings::MainWindow::searchableMenus() const
{
    return m_settings->value("mainWindow/searchableMenus", false).toBool();
}

void Settings::MainWindow::setSearchableMenus(bool searchableMenus)
{
    m_settings->setValue("mainWindow/searchableMenus", searchableMenus);
}

bool Settings::MainWindow::toggleToolAndMenuBarsWithFullscreen() const
{
    return m_settings->value("mainWindow/toggleToolAndMenuBarsWithFullscreen", false).toBool();
}

void Settings::MainWindow::setToggleToolAndMenuBarsWithFullscreen(bool toggleToolAndMenuBarsWithFullscreen)
{
    m_settings->setValue("mainWindow/toggleToolAndMenuBarsWithFullscreen",
                         toggleToolAndMenuBarsWithFullscreen);
}

bool Settings::MainWindow::hasIconTheme() const
{
    return m_settings->contains("mainWindow/iconTheme");
}

QString Settings::MainWindow::iconTheme() const
{
    return m_settings->value("mainWindow/iconTheme").toString();
}

bool Settings::MainWindow::hasStyleSheet() const
{
    return m_settings->contains("mainWindow/styleSheet");
}

QString Settings::MainWindow::styleSheet() const
{
    return m_settings->value("mainWindow/styleSheet").toString();
}

QByteArray Settings::MainWindow::geometry() const
{
    return m_settings->value("mainWindow/geometry").toByteArray();
}

void Settings::MainWindow::setGeometry(const QByteArray& geometry)
{
    m_settings->setValue("mainWindow/geometry", geometry);
}

QByteArray Settings::MainWindow::state() const
{
    return m_settings->value("mainWindow/state").toByteArray();
}

void Settings::MainWindow::setState(const QByteArray& state)
{
    m_settings->setValue("mainWindow/state", state);
}

QString Settings::MainWindow::openPath() const
{
    return m_settings->value("mainWindow/openPath", Defaults::MainWindow::path()).toString();
}

void Settings::MainWindow::setOpenPath(const QString& openPath)
{
    m_settings->setValue("mainWindow/openPath", openPath);
}

QString Settings::MainWindow::savePath() const
{
    return m_settings->value("mainWindow/savePath", Defaults::MainWindow::path()).toString();
}

void Settings::MainWindow::setSavePath(const QString& savePath)
{
    m_settings->setValue("mainWindow/savePath", savePath);
}

QSize Settings::MainWindow::settingsDialogSize(QSize sizeHint) const
{
    return m_settings->value("mainWindow/settingsDialogSize", sizeHint).toSize();
}

void Settings::MainWindow::setSettingsDialogSize(QSize settingsDialogSize)
{
    m_settings->setValue("mainWindow/settingsDialogSize", settingsDialogSize);
}

QSize Settings::MainWindow::fontsDialogSize(QSize sizeHint) const
{
    return m_settings->value("mainWindow/fontsDialogSize", sizeHint).toSize();
}

void Settings::MainWindow::setFontsDialogSize(QSize fontsDialogSize)
{
    m_settings->setValue("mainWindow/fontsDialogSize", fontsDialogSize);
}

QSize Settings::MainWindow::contentsDialogSize(QSize sizeHint) const
{
    return m_settings->value("mainWindow/contentsDialogSize", sizeHint).toSize();
}

void Settings::MainWindow::setContentsDialogSize(QSize contentsDialogSize)
{
    m_settings->setValue("mainWindow/contentsDialogSize", contentsDialogSize);
}

bool Settings::PrintDialog::collateCopies() const
{
    return m_settings->value("printDialog/collateCopies", false).toBool();
}

void Settings::PrintDialog::setCollateCopies(bool collateCopies)
{
    m_settings->setValue("printDialog/collateCopies", collateCopies);
}

QPrinter::PageOrder Settings::PrintDialog::pageOrder() const
{
    return static_cast<QPrinter::PageOrder>(
        m_settings->value("printDialog/pageOrder", int(QPrinter::FirstPageFirst)).toInt());
}

void Settings::PrintDialog::setPageOrder(QPrinter::PageOrder pageOrder)
{
    m_settings->setValue("printDialog/pageOrder", int(pageOrder));
}

QPageLayout::Orientation Settings::PrintDialog::orientation() const
{
    return static_cast<QPageLayout::Orientation>(
        m_settings->value("printDialog/orientation", int(QPageLayout::Portrait)).toInt());
}

void Settings::PrintDialog::setOrientation(QPageLayout::Orientation orientation)
{
    m_settings->setValue("printDialog/orientation", int(orientation));
}

QPrinter::ColorMode Settings::PrintDialog::colorMode() const
{
    return static_cast<QPrinter::ColorMode>(
        m_settings->value("printDialog/colorMode", int(QPrinter::Color)).toInt());
}

void Settings::PrintDialog::setColorMode(QPrinter::ColorMode colorMode)
{
    m_settings->setValue("printDialog/colorMode", int(colorMode));
}

QPrinter::DuplexMode Settings::PrintDialog::duplex() const
{
    return static_cast<QPrinter::DuplexMode>(
        m_settings->value("printDialog/duplex", int(QPrinter::DuplexNone)).toInt());
}

void Settings::PrintDialog::setDuplex(QPrinter::DuplexMode duplex)
{
    m_settings->setValue("printDialog/duplex", int(duplex));
}

bool Settings::PrintDialog::fitToPage() const
{
    return m_settings->value("printDialog/fitToPage", false).toBool();
}

void Settings::PrintDialog::setFitToPage(bool fitToPage)
{
    m_settings->setValue("printDialog/fitToPage", fitToPage);
}

} // namespace vellum
