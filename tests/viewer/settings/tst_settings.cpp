/*
 * Exercises vellum::Settings against the per-user QSettings store named ("vellum", "vellum"). Each
 * test function starts from an emptied store and a newly created singleton. It reads or writes
 * preferences through std::function columns and checks both the returned value and what landed in
 * the store. Setter rows also re-read through a new instance to show that the next run sees the
 * same value. Locale and screen-dependent behaviour is checked by running this executable again as
 * a child process with a controlled environment and parsing the key=value lines it prints. The
 * order that matters is: delete the old instance, seed and sync the store, and only then call
 * Settings::instance().
 */
#include "settings/settings.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <cmath>
#include <functional>
#include <limits>

using vellum::Settings;

using Read = std::function<QVariant(Settings*)>;
using Apply = std::function<void(Settings*)>;
// Registering the two std::function aliases as metatypes lets them be QTest data columns, because
// QTest::addColumn and QFETCH carry each cell inside a QVariant. Read returns the value under test
// as a QVariant so one comparison serves bools, ints, reals, colours and lists. Apply performs a
// write and returns nothing.
Q_DECLARE_METATYPE(Read)
Q_DECLARE_METATYPE(Apply)

namespace {

// These integers are what Qt::KeyboardModifiers::toInt() yields for Shift, Control and Alt. The
// "modifiers as int" row proves this for Alt and Shift: it stores Qt::AltModifier |
// Qt::ShiftModifier and expects kAlt + kShift. Sums of these constants therefore stand for
// combined modifiers, and they are the plain integers the store holds.
constexpr int kShift = 33554432;
constexpr int kControl = 67108864;
constexpr int kAlt = 134217728;

// main() compares argv[1] with this text, and runChild() passes it, to tell the child run from a
// normal test run. Both sides must use this one constant or the child would run the whole test
// suite instead of childMain().
const char kChildArgument[] = "--child";

// A row of setters_data for a preference stored as the setter takes it: written under key, read back
// as written, also by the next run.
template <typename Group, typename T>
void storedAsGiven(const char* key, Group& (Settings::*group)(), T (Group::*get)() const,
                   void (Group::*set)(T), T value)
{
    // The lambdas capture the member pointers and the value by copy, because they run long after
    // this helper returns. The key is the row name and the stored key. The same
    // QVariant::fromValue(value) is given twice: once as what the store must hold and once as what
    // the getter must return, both right after the write and after re-reading through a new
    // instance in setters().
    QTest::newRow(key) << Apply([=](Settings* s) { ((s->*group)().*set)(value); }) << QString::fromLatin1(key)
                       << QVariant::fromValue(value)
                       << Read([=](Settings* s) { return QVariant::fromValue(((s->*group)().*get)()); })
                       << QVariant::fromValue(value);
}

// Writes the given keys into the store and returns a freshly created and synchronised object.
Settings* freshSettings(const QVariantMap& stored = {})
{
    // The previous instance is deleted first, so Settings::instance() below has to build a new
    // object that reads the seeded store. writesReachTheDisk shows that deleting an instance
    // flushes its writes. Doing this before clear() means those late writes are wiped as well
    // instead of reappearing after the seeding.
    delete Settings::instance();
    // This opens the same organisation and application pair that Settings reads, so clearing and
    // seeding here decides exactly what the new instance finds.
    QSettings store(QStringLiteral("vellum"), QStringLiteral("vellum"));
    // clear() removes every key, so a row sees only the keys in stored. The default-value rows
    // then really test the empty case.
    store.clear();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        store.setValue(it.key(), it.value());
    }
    // sync() pushes the seeded keys out before the singleton is created, so its first lookups and
    // any values it caches at construction see them.
    store.sync();
    // The caller gets the new instance back. init() ignores it, and the tests that seed keys use
    // it directly.
    return Settings::instance();
}

// Wraps a QColor in a QVariant so colour expectations and colour reads compare as variants of the
// same type. An invalid QColor() becomes a variant holding an invalid colour, not an invalid
// QVariant.
QVariant colorVariant(const QColor& color)
{
    return QVariant::fromValue(color);
}

// A new QSettings object is opened for every call, so the list reflects the store at that moment
// rather than something the Settings instance keeps. Tests use it to prove that reading a default,
// or a refused setter, adds no key.
QStringList storedKeys()
{
    return QSettings(QStringLiteral("vellum"), QStringLiteral("vellum")).allKeys();
}

// Returns an invalid QVariant when the key is absent. setters() and backgroundModeAndStyleSheet()
// compare against an invalid expectation to mean "nothing stored".
QVariant storedValue(const QString& key)
{
    return QSettings(QStringLiteral("vellum"), QStringLiteral("vellum")).value(key);
}

// Runs this executable as a child that prints what the settings read under the given environment.
QMap<QString, QString> runChild(const QMap<QString, QString>& environment, const QVariantMap& stored)
{
    // The temporary directory becomes the child's HOME and configuration root, so the child never
    // touches the real user store. It is removed when this function returns, after the child has
    // finished.
    QTemporaryDir home;
    if (!home.isValid()) {
        // An empty map is the failure signal. Callers check for it with QVERIFY(!child.isEmpty())
        // or by comparing specific keys, so a missing directory fails the test instead of hanging
        // it.
        return {};
    }
    // XDG_CONFIG_HOME is pointed at this path below. QSettings on Unix-like systems looks up the
    // user-scope file for ("vellum", "vellum") as vellum/vellum.conf under that root.
    const QString configHome = home.filePath(QStringLiteral("config"));
    {
        // Writing the INI file directly at that path seeds what the child's Settings will read.
        // The enclosing block destroys the QSettings object, and so writes the file, before the
        // child is started.
        QSettings store(configHome + QStringLiteral("/vellum/vellum.conf"), QSettings::IniFormat);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            store.setValue(it.key(), it.value());
        }
    }

    // The child starts from the parent's full environment so library paths and display variables
    // still work. Only the entries changed below differ.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Every locale variable is removed, so the LANG a test passes is the only thing deciding the
    // child's locale. Under POSIX rules LC_ALL, LC_MESSAGES, LC_CTYPE or LANGUAGE would otherwise
    // take precedence over LANG.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LC_CTYPE", "LANGUAGE", "LANG"}) {
        env.remove(QString::fromLatin1(name));
    }
    // HOME is replaced as well as XDG_CONFIG_HOME, so any path derived from the home directory
    // also stays inside the temporary directory.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    // Test-supplied variables are inserted last, so they override anything set above. For example,
    // QT_QPA_PLATFORM selects the offscreen platform with its screen file.
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
        env.insert(it.key(), it.value());
    }

    // The child is started with the same executable path and only the child flag. main() sends it
    // to childMain() instead of QTest::qExec.
    QProcess child;
    child.setProcessEnvironment(env);
    // QCoreApplication::applicationFilePath() is this test binary, so the child links against
    // exactly the same Settings code as the parent.
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildArgument)});
    // The child gets up to 120000 ms. A timeout, a crash or a non-zero exit code all lead to a
    // warning with the child's stderr and an empty result.
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        qWarning() << "child failed:" << child.readAllStandardError();
        return {};
    }

    QMap<QString, QString> values;
    // stdout is decoded as UTF-8 and split on newlines. The trailing newline leaves an empty last
    // element, which the check below skips.
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // equals > 0 skips lines with no '=' (indexOf returns -1) and lines that start with '='.
        // For "screen=1", the key is "screen" and the value is "1". Only the text after the first
        // '=' becomes the value.
        if (equals > 0) {
            values.insert(line.left(equals), line.mid(equals + 1));
        }
    }
    return values;
}

// Runs only in the child process. It prints the screen count seen by the platform plugin, the
// screen index Settings reports, the locale-derived right-to-left default and the effective
// right-to-left mode. Each is printed as a key=value line that runChild() parses. Bools are
// printed as 0 or 1 through int().
int childMain()
{
    Settings* settings = Settings::instance();
    QTextStream out(stdout);
    // The parent checks this count against the screens its configuration file describes. This
    // confirms the offscreen platform really read that file before the screen index is judged.
    out << "screens=" << QGuiApplication::screens().size() << '\n';
    out << "screen=" << settings->presentationView().screen() << '\n';
    // The default comes from vellum::Defaults rather than from Settings, so the parent can tell
    // the locale-derived default apart from a stored value that overrides it.
    out << "rightToLeftDefault=" << int(vellum::Defaults::DocumentView::rightToLeftMode()) << '\n';
    out << "rightToLeftMode=" << int(settings->documentView().rightToLeftMode()) << '\n';
    return 0;
}

} // namespace

// Each private slot is a QTest test function, and a slot with the _data suffix supplies the rows
// for the slot of the same name. QTest calls init() before and cleanup() after every row, so no
// row sees another row's writes or cached values.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    // Every row starts with an empty store and a new instance. Tests that need seeded keys call
    // freshSettings() again with their own map.
    void init() { freshSettings(); }
    // Deleting the instance after each row flushes its writes and leaves no cached state for the
    // next init().
    void cleanup() { delete Settings::instance(); }

    void instanceIsOneObjectOwnedByTheApplication()
    {
        // Repeated calls must return the same pointer; this is what makes Settings a singleton.
        Settings* settings = Settings::instance();
        QCOMPARE(Settings::instance(), settings);
        // The instance is parented to the application object, so Qt's object tree deletes it at
        // application shutdown if no test has done so.
        QCOMPARE(settings->parent(), QCoreApplication::instance());
        // metaObject()->className() checks that the Q_OBJECT macro is present with the vellum
        // namespace. A missing Q_OBJECT would report the base class name instead.
        QCOMPARE(settings->metaObject()->className(), "vellum::Settings");

        // Deleting the object by hand must clear the stored pointer. Otherwise the next instance()
        // would return a dangling pointer instead of the non-null, stable new one checked below.
        delete settings;
        Settings* fresh = Settings::instance();
        QVERIFY(fresh != nullptr);
        QCOMPARE(Settings::instance(), fresh);
    }

    // Lists every getter with the value it must report when the store is empty.
    // defaultsOnEmptyStore() also requires that none of these reads writes a key.
    void defaultsOnEmptyStore_data()
    {
        QTest::addColumn<Read>("read");
        QTest::addColumn<QVariant>("expected");

        // Each row is given a plain name rather than a key, because some readers, such as
        // errorIcon and defaultPath, do not correspond to one stored key.
        auto row = [](const char* name, Read read, const QVariant& expected) {
            QTest::newRow(name) << read << expected;
        };
        // Modifier flags are turned into their integer value so they can be compared with the
        // kShift, kControl and kAlt sums. For example, Shift together with Control compares equal
        // to kShift + kControl.
        auto modifiers = [](Qt::KeyboardModifiers value) {
            return QVariant(value.toInt());
        };

        // The cache size is measured in kilobytes. 131072 is the fallback that cacheSizeText()
        // also expects for unparsable text, which is 128 MiB expressed in KiB.
        row(
            "cacheSize", [](Settings* s) { return s->pageItem().cacheSize(); }, 131072);
        row(
            "useTiling", [](Settings* s) { return s->pageItem().useTiling(); }, false);
        row(
            "tileSize", [](Settings* s) { return s->pageItem().tileSize(); }, 1024);
        // Only the null state of the icon is compared, because QIcon has no value equality. With
        // nothing stored the getter must give a null icon.
        row(
            "errorIcon", [](Settings* s) { return s->pageItem().errorIcon().isNull(); }, true);
        row(
            "keepObsoletePixmaps", [](Settings* s) { return s->pageItem().keepObsoletePixmaps(); }, false);
        row(
            "useDevicePixelRatio", [](Settings* s) { return s->pageItem().useDevicePixelRatio(); }, true);
        row(
            "decoratePages", [](Settings* s) { return s->pageItem().decoratePages(); }, true);
        row(
            "decorateLinks", [](Settings* s) { return s->pageItem().decorateLinks(); }, true);
        row(
            "decorateFormFields", [](Settings* s) { return s->pageItem().decorateFormFields(); }, true);
        row(
            "pageItem backgroundColor",
            [](Settings* s) { return colorVariant(s->pageItem().backgroundColor()); },
            colorVariant(Qt::darkGray));
        row(
            "paperColor", [](Settings* s) { return colorVariant(s->pageItem().paperColor()); },
            colorVariant(Qt::white));
        row(
            "highlightColor", [](Settings* s) { return colorVariant(s->pageItem().highlightColor()); },
            colorVariant(Qt::yellow));
        row(
            "annotationColor", [](Settings* s) { return colorVariant(s->pageItem().annotationColor()); },
            colorVariant(Qt::yellow));
        row(
            "copyToClipboardModifiers",
            [=](Settings* s) { return modifiers(s->pageItem().copyToClipboardModifiers()); }, kShift);
        row(
            "addAnnotationModifiers",
            [=](Settings* s) { return modifiers(s->pageItem().addAnnotationModifiers()); }, kControl);
        row(
            "zoomToSelectionModifiers",
            [=](Settings* s) { return modifiers(s->pageItem().zoomToSelectionModifiers()); },
            kShift + kControl);
        row(
            "openInSourceEditorModifiers",
            [=](Settings* s) { return modifiers(s->pageItem().openInSourceEditorModifiers()); }, 0);
        row(
            "annotationOverlay", [](Settings* s) { return s->pageItem().annotationOverlay(); }, false);
        row(
            "formFieldOverlay", [](Settings* s) { return s->pageItem().formFieldOverlay(); }, true);

        row(
            "synchronize", [](Settings* s) { return s->presentationView().synchronize(); }, false);
        // -1 means that no particular screen was chosen. The bounded-screen tests map out-of-range
        // stored indices to this same value.
        row(
            "screen", [](Settings* s) { return s->presentationView().screen(); }, -1);
        row(
            "presentation backgroundColor",
            [](Settings* s) { return colorVariant(s->presentationView().backgroundColor()); },
            colorVariant(QColor()));

        row(
            "prefetch", [](Settings* s) { return s->documentView().prefetch(); }, false);
        row(
            "prefetchDistance", [](Settings* s) { return s->documentView().prefetchDistance(); }, 1);
        row(
            "pagesPerRow", [](Settings* s) { return s->documentView().pagesPerRow(); }, 3);
        row(
            "minimalScrolling", [](Settings* s) { return s->documentView().minimalScrolling(); }, false);
        row(
            "highlightCurrentThumbnail",
            [](Settings* s) { return s->documentView().highlightCurrentThumbnail(); }, false);
        row(
            "limitThumbnailsToResults",
            [](Settings* s) { return s->documentView().limitThumbnailsToResults(); }, false);
        row(
            "pageSpacing", [](Settings* s) { return s->documentView().pageSpacing(); }, 5.0);
        row(
            "thumbnailSpacing", [](Settings* s) { return s->documentView().thumbnailSpacing(); }, 3.0);
        row(
            "thumbnailSize", [](Settings* s) { return s->documentView().thumbnailSize(); }, 150.0);
        row(
            "openUrl", [](Settings* s) { return s->documentView().openUrl(); }, false);
        row(
            "autoRefresh", [](Settings* s) { return s->documentView().autoRefresh(); }, false);
        row(
            "autoRefreshTimeout", [](Settings* s) { return s->documentView().autoRefreshTimeout(); }, 750);
        row(
            "prefetchTimeout", [](Settings* s) { return s->documentView().prefetchTimeout(); }, 250);
        row(
            "minimumScaleFactor", [](Settings* s) { return s->documentView().minimumScaleFactor(); }, 0.1);
        row(
            "maximumScaleFactor", [](Settings* s) { return s->documentView().maximumScaleFactor(); }, 50.0);
        row(
            "zoomFactor", [](Settings* s) { return s->documentView().zoomFactor(); }, 1.1);
        row(
            "matchCase", [](Settings* s) { return s->documentView().matchCase(); }, false);
        row(
            "wholeWords", [](Settings* s) { return s->documentView().wholeWords(); }, false);
        row(
            "parallelSearchExecution",
            [](Settings* s) { return s->documentView().parallelSearchExecution(); }, false);
        row(
            "highlightDuration", [](Settings* s) { return s->documentView().highlightDuration(); }, 5000);
        row(
            "sourceEditor", [](Settings* s) { return s->documentView().sourceEditor(); }, QString());
        row(
            "zoomModifiers", [=](Settings* s) { return modifiers(s->documentView().zoomModifiers()); },
            kControl);
        row(
            "rotateModifiers", [=](Settings* s) { return modifiers(s->documentView().rotateModifiers()); },
            kShift);
        row(
            "scrollModifiers", [=](Settings* s) { return modifiers(s->documentView().scrollModifiers()); },
            kAlt);
        row(
            "continuousMode", [](Settings* s) { return s->documentView().continuousMode(); }, false);
        // Enumerations are cast to int so the expected value can be a plain number. 0 is the first
        // enumerator, and the stored form of these modes is an unsigned number, as the setter rows
        // show.
        row(
            "layoutMode", [](Settings* s) { return int(s->documentView().layoutMode()); }, 0);
        row(
            "scaleMode", [](Settings* s) { return int(s->documentView().scaleMode()); }, 0);
        row(
            "scaleFactor", [](Settings* s) { return s->documentView().scaleFactor(); }, 1.0);
        row(
            "rotation", [](Settings* s) { return int(s->documentView().rotation()); }, 0);
        row(
            "invertColors", [](Settings* s) { return s->documentView().invertColors(); }, false);
        row(
            "convertToGrayscale", [](Settings* s) { return s->documentView().convertToGrayscale(); }, false);
        row(
            "trimMargins", [](Settings* s) { return s->documentView().trimMargins(); }, false);
        row(
            "compositionMode", [](Settings* s) { return int(s->documentView().compositionMode()); }, 0);
        row(
            "highlightAll", [](Settings* s) { return s->documentView().highlightAll(); }, false);

        row(
            "trackRecentlyUsed", [](Settings* s) { return s->mainWindow().trackRecentlyUsed(); }, false);
        row(
            "recentlyUsedCount", [](Settings* s) { return s->mainWindow().recentlyUsedCount(); }, 10);
        // An absent list reads as an empty QStringList, not as an invalid variant. QCOMPARE would
        // fail on the type difference if it returned anything else.
        row(
            "recentlyUsed", [](Settings* s) { return s->mainWindow().recentlyUsed(); }, QStringList());
        row(
            "keepRecentlyClosed", [](Settings* s) { return s->mainWindow().keepRecentlyClosed(); }, false);
        row(
            "recentlyClosedCount", [](Settings* s) { return s->mainWindow().recentlyClosedCount(); }, 5);
        row(
            "restoreTabs", [](Settings* s) { return s->mainWindow().restoreTabs(); }, false);
        row(
            "restoreBookmarks", [](Settings* s) { return s->mainWindow().restoreBookmarks(); }, false);
        row(
            "restorePerFileSettings", [](Settings* s) { return s->mainWindow().restorePerFileSettings(); },
            false);
        row(
            "perFileSettingsLimit", [](Settings* s) { return s->mainWindow().perFileSettingsLimit(); }, 1000);
        row(
            "saveDatabaseInterval", [](Settings* s) { return s->mainWindow().saveDatabaseInterval(); },
            300000);
        // -1 stands for no current tab. storedAsGiven later checks that 2 round-trips unchanged.
        row(
            "currentTabIndex", [](Settings* s) { return s->mainWindow().currentTabIndex(); }, -1);
        row(
            "backgroundMode", [](Settings* s) { return int(s->mainWindow().backgroundMode()); }, 0);
        row(
            "tabPosition", [](Settings* s) { return s->mainWindow().tabPosition(); }, 0);
        row(
            "tabVisibility", [](Settings* s) { return s->mainWindow().tabVisibility(); }, 0);
        row(
            "spreadTabs", [](Settings* s) { return s->mainWindow().spreadTabs(); }, false);
        row(
            "newTabNextToCurrentTab", [](Settings* s) { return s->mainWindow().newTabNextToCurrentTab(); },
            true);
        row(
            "exitAfterLastTab", [](Settings* s) { return s->mainWindow().exitAfterLastTab(); }, false);
        row(
            "documentTitleAsTabTitle", [](Settings* s) { return s->mainWindow().documentTitleAsTabTitle(); },
            true);
        row(
            "currentPageInWindowTitle",
            [](Settings* s) { return s->mainWindow().currentPageInWindowTitle(); }, false);
        row(
            "instanceNameInWindowTitle",
            [](Settings* s) { return s->mainWindow().instanceNameInWindowTitle(); }, false);
        row(
            "extendedSearchDock", [](Settings* s) { return s->mainWindow().extendedSearchDock(); }, false);
        row(
            "usePageLabel", [](Settings* s) { return s->mainWindow().usePageLabel(); }, true);
        row(
            "synchronizeOutlineView", [](Settings* s) { return s->mainWindow().synchronizeOutlineView(); },
            false);
        row(
            "synchronizeSplitViews", [](Settings* s) { return s->mainWindow().synchronizeSplitViews(); },
            true);
        // The toolbar and menu defaults are action names in display order. "separator" entries can
        // repeat, so order and duplicates both matter in the comparison.
        row(
            "fileToolBar", [](Settings* s) { return s->mainWindow().fileToolBar(); },
            QStringList{"open", "openInNewTab", "openContainingFolder", "refresh"});
        row(
            "editToolBar", [](Settings* s) { return s->mainWindow().editToolBar(); },
            QStringList{"firstPage", "jumpBackward", "previousPage", "currentPage", "nextPage", "jumpForward",
                        "jumpToPage", "lastPage"});
        row(
            "viewToolBar", [](Settings* s) { return s->mainWindow().viewToolBar(); },
            QStringList{"scaleFactor", "originalSize", "zoomIn", "zoomOut", "fitToPageWidthMode",
                        "fitToPageSizeMode", "continuousMode", "twoPagesMode", "twoPagesWithCoverPageMode",
                        "multiplePagesMode", "rotateLeft", "rotateRight", "fullscreen"});
        row(
            "documentContextMenu", [](Settings* s) { return s->mainWindow().documentContextMenu(); },
            QStringList{"previousPage", "nextPage", "firstPage", "lastPage", "separator", "jumpToPage",
                        "jumpBackward", "jumpForward", "separator", "setFirstPage", "separator",
                        "findPrevious", "findNext", "cancelSearch"});
        row(
            "tabContextMenu", [](Settings* s) { return s->mainWindow().tabContextMenu(); },
            QStringList{"openCopyInNewTab", "openCopyInNewWindow", "openContainingFolder", "separator",
                        "splitViewHorizontally", "splitViewVertically", "closeCurrentView", "separator",
                        "closeAllTabs", "closeAllTabsButThisOne", "closeAllTabsToTheLeft",
                        "closeAllTabsToTheRight"});
        row(
            "scrollableMenus", [](Settings* s) { return s->mainWindow().scrollableMenus(); }, false);
        row(
            "searchableMenus", [](Settings* s) { return s->mainWindow().searchableMenus(); }, false);
        row(
            "toggleToolAndMenuBarsWithFullscreen",
            [](Settings* s) { return s->mainWindow().toggleToolAndMenuBarsWithFullscreen(); }, false);
        row(
            "hasIconTheme", [](Settings* s) { return s->mainWindow().hasIconTheme(); }, false);
        row(
            "iconTheme", [](Settings* s) { return s->mainWindow().iconTheme(); }, QString());
        row(
            "hasStyleSheet", [](Settings* s) { return s->mainWindow().hasStyleSheet(); }, false);
        row(
            "styleSheet", [](Settings* s) { return s->mainWindow().styleSheet(); }, QString());
        row(
            "geometry", [](Settings* s) { return s->mainWindow().geometry(); }, QByteArray());
        row(
            "state", [](Settings* s) { return s->mainWindow().state(); }, QByteArray());
        // The expected default path is computed at run time from the platform's documents folder,
        // so the rows hold on any machine. The lambdas do not capture it, because they only return
        // the getter's result.
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        row(
            "openPath", [](Settings* s) { return s->mainWindow().openPath(); }, documents);
        row(
            "savePath", [](Settings* s) { return s->mainWindow().savePath(); }, documents);
        // Checks the defaults function itself, which openPath and savePath are expected to fall
        // back to.
        row(
            "defaultPath", [](Settings*) { return vellum::Defaults::MainWindow::path(); }, documents);
        // These getters take the fallback size from the caller. With an empty store they must
        // return exactly the QSize passed in, whatever it is, as the 1×2 case shows.
        row(
            "settingsDialogSize",
            [](Settings* s) { return s->mainWindow().settingsDialogSize(QSize(640, 480)); }, QSize(640, 480));
        row(
            "fontsDialogSize", [](Settings* s) { return s->mainWindow().fontsDialogSize(QSize(300, 200)); },
            QSize(300, 200));
        row(
            "contentsDialogSize", [](Settings* s) { return s->mainWindow().contentsDialogSize(QSize(1, 2)); },
            QSize(1, 2));

        row(
            "collateCopies", [](Settings* s) { return s->printDialog().collateCopies(); }, false);
        // Printer enums are compared as int because QVariant comparisons would otherwise need each
        // enum type registered.
        row(
            "pageOrder", [](Settings* s) { return int(s->printDialog().pageOrder()); },
            int(QPrinter::FirstPageFirst));
        row(
            "orientation", [](Settings* s) { return int(s->printDialog().orientation()); },
            int(QPageLayout::Portrait));
        row(
            "colorMode", [](Settings* s) { return int(s->printDialog().colorMode()); }, int(QPrinter::Color));
        row(
            "duplex", [](Settings* s) { return int(s->printDialog().duplex()); }, int(QPrinter::DuplexNone));
        row(
            "fitToPage", [](Settings* s) { return s->printDialog().fitToPage(); }, false);
    }

    // Runs one default row on the instance created by init(). At this point the store is empty.
    void defaultsOnEmptyStore()
    {
        QFETCH(Read, read);
        QFETCH(QVariant, expected);

        // The getter result is compared with the expected QVariant, so the type matters as well as
        // the value: 5.0 as a double must not come back as an int.
        QCOMPARE(read(Settings::instance()), expected);
        // Reading a default writes nothing.
        QCOMPARE(storedKeys(), QStringList());
    }

    // Stored cache sizes are text with an optional upper-case K or M suffix, or a plain number of
    // bytes. The result is in kilobytes. Text that fails to parse, or that does not fit in an int,
    // falls back to the default 131072, while results beyond the int range after scaling are
    // clamped.
    void cacheSizeText_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("expected");

        // "64M" is 64 × 1024 = 65536 KiB, and "5000K" is taken as 5000 KiB unchanged.
        QTest::newRow("megabytes") << QVariant("64M") << 65536;
        QTest::newRow("kilobytes") << QVariant("5000K") << 5000;
        // With no suffix the number counts bytes and is divided by 1024 with truncation: 1048576
        // gives 1024, and 1000 gives 0.
        QTest::newRow("bytes") << QVariant("1048576") << 1024;
        QTest::newRow("bytes truncated") << QVariant("1000") << 0;
        // A numeric QVariant follows the same bytes rule as text without a suffix: 2048 / 1024 =
        // 2.
        QTest::newRow("bytes as a number") << QVariant(2048) << 2;
        // Surrounding spaces are trimmed before parsing, so " 256K " is 256.
        QTest::newRow("trimmed") << QVariant(" 256K ") << 256;
        // Suffixes are case-sensitive. "256k" and "64m" both fail to parse and give the default
        // 131072, not 256 or 65536.
        QTest::newRow("lower-case suffix") << QVariant("256k") << 131072;
        QTest::newRow("lower-case m") << QVariant("64m") << 131072;
        // Text with no digits, an empty string, a suffix with no digits and a fraction all count
        // as unparsable, and so fall back to the default.
        QTest::newRow("junk") << QVariant("abc") << 131072;
        QTest::newRow("empty") << QVariant("") << 131072;
        QTest::newRow("suffix alone") << QVariant("M") << 131072;
        QTest::newRow("fraction") << QVariant("12.5M") << 131072;
        // Negative sizes in the stored text pass through parsing as given: "-5K" is -5, and "-5M"
        // is -5 × 1024 = -5120.
        QTest::newRow("negative kilobytes") << QVariant("-5K") << -5;
        QTest::newRow("negative megabytes") << QVariant("-5M") << -5120;
        // 2097151 × 1024 = 2147482624, which still fits below INT_MAX 2147483647, so it is kept
        // exactly.
        QTest::newRow("largest megabytes in range") << QVariant("2097151M") << 2097151 * 1024;
        // 2097152 × 1024 = 2147483648, one past INT_MAX, so the result is clamped to INT_MAX
        // rather than wrapping to a negative number.
        QTest::newRow("megabytes capped") << QVariant("2097152M") << std::numeric_limits<int>::max();
        QTest::newRow("huge megabytes capped") << QVariant("2147483647M") << std::numeric_limits<int>::max();
        // -2147483648 × 1024 is far below INT_MIN, so it is clamped to INT_MIN.
        QTest::newRow("very negative megabytes capped")
            << QVariant("-2147483648M") << std::numeric_limits<int>::min();
        // Unlike an M product that overflows, a number that does not fit an int before scaling
        // counts as unparsable and gives the default. This holds both for "2147483648K" and for
        // the eleven-digit byte count.
        QTest::newRow("kilobytes beyond int") << QVariant("2147483648K") << 131072;
        QTest::newRow("bytes beyond int") << QVariant("99999999999") << 131072;
    }

    // Each row seeds only pageItem/cacheSize, then reads it through a new instance.
    void cacheSizeText()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, expected);

        // The key uses the group/name form, which QSettings maps to a [pageItem] section in the
        // file.
        Settings* settings = freshSettings({{QStringLiteral("pageItem/cacheSize"), stored}});
        QCOMPARE(settings->pageItem().cacheSize(), expected);
    }

    // Values that would reach divisions, qBound or the layouts unchecked: the store can be edited by hand.
    void storedValues_data()
    {
        // Each row seeds one key with a hand-edited value, then reads it through a getter, which
        // need not have the same name as the key.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<Read>("read");
        QTest::addColumn<QVariant>("expected");

        // Tile sizes must be positive. 0, negative numbers and text that is not a number all give
        // the default 1024, while 1 is the smallest accepted value.
        const Read tileSize = [](Settings* s) {
            return s->pageItem().tileSize();
        };
        QTest::newRow("tile size 512") << "pageItem/tileSize" << QVariant(512) << tileSize << QVariant(512);
        QTest::newRow("tile size 1") << "pageItem/tileSize" << QVariant(1) << tileSize << QVariant(1);
        // This is the zero tile size that the comment above warns would otherwise reach a
        // division.
        QTest::newRow("tile size 0") << "pageItem/tileSize" << QVariant(0) << tileSize << QVariant(1024);
        QTest::newRow("tile size -64") << "pageItem/tileSize" << QVariant(-64) << tileSize << QVariant(1024);
        QTest::newRow("tile size junk")
            << "pageItem/tileSize" << QVariant("big") << tileSize << QVariant(1024);

        const Read pagesPerRow = [](Settings* s) {
            return s->documentView().pagesPerRow();
        };
        QTest::newRow("pages per row 5")
            << "documentView/pagesPerRow" << QVariant(5) << pagesPerRow << QVariant(5);
        // Pages per row below 1 fall back to the default 3; they do not clamp to 1.
        QTest::newRow("pages per row 0")
            << "documentView/pagesPerRow" << QVariant(0) << pagesPerRow << QVariant(3);
        QTest::newRow("pages per row -2")
            << "documentView/pagesPerRow" << QVariant(-2) << pagesPerRow << QVariant(3);

        const Read prefetchDistance = [](Settings* s) {
            return s->documentView().prefetchDistance();
        };
        QTest::newRow("prefetch distance 4")
            << "documentView/prefetchDistance" << QVariant(4) << prefetchDistance << QVariant(4);
        // Prefetch distance below 1 gives the default 1. Here the default and the lower bound are
        // the same number.
        QTest::newRow("prefetch distance 0")
            << "documentView/prefetchDistance" << QVariant(0) << prefetchDistance << QVariant(1);
        QTest::newRow("prefetch distance -3")
            << "documentView/prefetchDistance" << QVariant(-3) << prefetchDistance << QVariant(1);

        // A stored NaN and the text "nan" must both be rejected. A plain less-than-zero check is
        // false for NaN, so that case is covered separately.
        const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
        const Read pageSpacing = [](Settings* s) {
            return s->documentView().pageSpacing();
        };
        // Zero spacing is valid: the lower bound is inclusive, and only negative values or NaN
        // give the default 5.0.
        QTest::newRow("page spacing 0")
            << "documentView/pageSpacing" << QVariant(0.0) << pageSpacing << QVariant(0.0);
        QTest::newRow("page spacing 7.5")
            << "documentView/pageSpacing" << QVariant(7.5) << pageSpacing << QVariant(7.5);
        QTest::newRow("page spacing -1")
            << "documentView/pageSpacing" << QVariant(-1.0) << pageSpacing << QVariant(5.0);
        QTest::newRow("page spacing NaN")
            << "documentView/pageSpacing" << QVariant(nan) << pageSpacing << QVariant(5.0);
        // QSettings hands back text, and the conversion to qreal evidently accepts "nan", so the
        // range check still has to catch it.
        QTest::newRow("page spacing text NaN")
            << "documentView/pageSpacing" << QVariant("nan") << pageSpacing << QVariant(5.0);

        const Read thumbnailSpacing = [](Settings* s) {
            return s->documentView().thumbnailSpacing();
        };
        QTest::newRow("thumbnail spacing 0")
            << "documentView/thumbnailSpacing" << QVariant(0.0) << thumbnailSpacing << QVariant(0.0);
        QTest::newRow("thumbnail spacing -0.5")
            << "documentView/thumbnailSpacing" << QVariant(-0.5) << thumbnailSpacing << QVariant(3.0);
        QTest::newRow("thumbnail spacing NaN")
            << "documentView/thumbnailSpacing" << QVariant(nan) << thumbnailSpacing << QVariant(3.0);

        const Read thumbnailSize = [](Settings* s) {
            return s->documentView().thumbnailSize();
        };
        // Thumbnail size is read back without a range check: a stored -4.0 comes back as -4.0,
        // even though the setter refuses -1.0 later.
        QTest::newRow("thumbnail size taken as stored")
            << "documentView/thumbnailSize" << QVariant(-4.0) << thumbnailSize << QVariant(-4.0);

        const Read paperColor = [](Settings* s) {
            return colorVariant(s->pageItem().paperColor());
        };
        QTest::newRow("colour stored as colour") << "pageItem/paperColor" << colorVariant(QColor(10, 20, 30))
                                                 << paperColor << colorVariant(QColor(10, 20, 30));
        // A colour stored as text is parsed as a colour name. "red" gives Qt::red, and "#102030"
        // gives the hex components 0x10, 0x20, 0x30, that is 16, 32 and 48.
        QTest::newRow("colour stored as name")
            << "pageItem/paperColor" << QVariant("red") << paperColor << colorVariant(Qt::red);
        QTest::newRow("colour stored as hex name")
            << "pageItem/paperColor" << QVariant("#102030") << paperColor << colorVariant(QColor(16, 32, 48));
        // Unparsable colour text gives an invalid QColor, not the default colour. Callers get
        // QColor() and must handle it themselves.
        QTest::newRow("colour stored as junk")
            << "pageItem/paperColor" << QVariant("notacolour") << paperColor << colorVariant(QColor());
        // A number is not converted to a colour at all, and also reads as an invalid QColor.
        QTest::newRow("colour stored as number")
            << "pageItem/paperColor" << QVariant(5) << paperColor << colorVariant(QColor());
        QTest::newRow("background colour as name")
            << "pageItem/backgroundColor" << QVariant("blue")
            << Read([](Settings* s) { return colorVariant(s->pageItem().backgroundColor()); })
            << colorVariant(Qt::blue);
        // The highlight colour follows the same rule as the paper colour: junk gives an invalid
        // colour, not the yellow default.
        QTest::newRow("highlight colour as junk")
            << "pageItem/highlightColor" << QVariant("nope")
            << Read([](Settings* s) { return colorVariant(s->pageItem().highlightColor()); })
            << colorVariant(QColor());
        // The named colour green is QColor(0, 128, 0), not Qt::green, which is (0, 255, 0).
        QTest::newRow("annotation colour as name")
            << "pageItem/annotationColor" << QVariant("green")
            << Read([](Settings* s) { return colorVariant(s->pageItem().annotationColor()); })
            << colorVariant(QColor(0, 128, 0));
        QTest::newRow("annotation colour as junk")
            << "pageItem/annotationColor" << QVariant("nope")
            << Read([](Settings* s) { return colorVariant(s->pageItem().annotationColor()); })
            << colorVariant(QColor());
        QTest::newRow("presentation colour as colour")
            << "presentationView/backgroundColor" << colorVariant(Qt::black)
            << Read([](Settings* s) { return colorVariant(s->presentationView().backgroundColor()); })
            << colorVariant(Qt::black);

        const Read screen = [](Settings* s) {
            return s->presentationView().screen();
        };
        // These rows assume the test process sees exactly one screen. Index 0 is kept, and 1 is
        // out of range and becomes -1.
        QTest::newRow("screen 0 of one") << "presentationView/screen" << QVariant(0) << screen << QVariant(0);
        QTest::newRow("screen 1 of one")
            << "presentationView/screen" << QVariant(1) << screen << QVariant(-1);
        QTest::newRow("screen -1") << "presentationView/screen" << QVariant(-1) << screen << QVariant(-1);
        // Every negative index collapses to -1, so -2 reads the same as "no screen chosen".
        QTest::newRow("screen -2") << "presentationView/screen" << QVariant(-2) << screen << QVariant(-1);

        const Read zoomModifiers = [](Settings* s) {
            return s->documentView().zoomModifiers().toInt();
        };
        // Stored modifiers are plain integers. 0 means no modifier and must not fall back to the
        // non-zero default.
        QTest::newRow("modifiers none")
            << "documentView/zoomModifiers" << QVariant(0) << zoomModifiers << QVariant(0);
        QTest::newRow("modifiers combined") << "documentView/zoomModifiers" << QVariant(kShift + kAlt)
                                            << zoomModifiers << QVariant(kShift + kAlt);
        QTest::newRow("page item modifiers none")
            << "pageItem/copyToClipboardModifiers" << QVariant(0)
            << Read([](Settings* s) { return s->pageItem().copyToClipboardModifiers().toInt(); })
            << QVariant(0);

        // An out-of-range layout mode stored as 7u comes back as 7: no enumeration check is made
        // on read.
        QTest::newRow("layout mode outside the enumeration")
            << "documentView/layoutMode" << QVariant(7u)
            << Read([](Settings* s) { return int(s->documentView().layoutMode()); }) << QVariant(7);
        // A stored false overrides the locale-derived default, so the lookup must tell "absent"
        // apart from "false".
        QTest::newRow("stored false wins")
            << "documentView/rightToLeftMode" << QVariant(false)
            << Read([](Settings* s) { return s->documentView().rightToLeftMode(); }) << QVariant(false);
        // A single string under a list key reads as a one-element list. This matters for
        // hand-written INI files, where a list of one item is just a plain value.
        QTest::newRow("string list as single string")
            << "mainWindow/recentlyUsed" << QVariant("/tmp/a.pdf")
            << Read([](Settings* s) { return s->mainWindow().recentlyUsed(); })
            << QVariant(QStringList{"/tmp/a.pdf"});
        // A stored path replaces the documents-folder default.
        QTest::newRow("stored path wins")
            << "mainWindow/openPath" << QVariant("/srv/docs")
            << Read([](Settings* s) { return s->mainWindow().openPath(); }) << QVariant("/srv/docs");
        QTest::newRow("stored dialog size wins")
            << "mainWindow/settingsDialogSize" << QVariant(QSize(800, 600))
            << Read([](Settings* s) { return s->mainWindow().settingsDialogSize(QSize(640, 480)); })
            << QVariant(QSize(800, 600));
        // hasStyleSheet depends on the key being present, not on its content: an empty string
        // still counts as a style sheet.
        QTest::newRow("empty style sheet exists")
            << "mainWindow/styleSheet" << QVariant(QString(""))
            << Read([](Settings* s) { return s->mainWindow().hasStyleSheet(); }) << QVariant(true);
        QTest::newRow("icon theme") << "mainWindow/iconTheme" << QVariant("breeze")
                                    << Read([](Settings* s) { return s->mainWindow().iconTheme(); })
                                    << QVariant("breeze");
        // The getter documentTitleAsTabTitle is backed by the key mainWindow/documentAsTabTitle.
        // Renaming either side would break existing stores.
        QTest::newRow("tab title key")
            << "mainWindow/documentAsTabTitle" << QVariant(false)
            << Read([](Settings* s) { return s->mainWindow().documentTitleAsTabTitle(); }) << QVariant(false);
        QTest::newRow("auto refresh timeout")
            << "documentView/autoRefreshTimeout" << QVariant(100)
            << Read([](Settings* s) { return s->documentView().autoRefreshTimeout(); }) << QVariant(100);
        QTest::newRow("prefetch timeout")
            << "documentView/prefetchTimeout" << QVariant(60)
            << Read([](Settings* s) { return s->documentView().prefetchTimeout(); }) << QVariant(60);
        QTest::newRow("per-file settings limit")
            << "mainWindow/perFileSettingsLimit" << QVariant(20)
            << Read([](Settings* s) { return s->mainWindow().perFileSettingsLimit(); }) << QVariant(20);
    }

    // Stores the row's single key, recreates the instance, then compares what the row's reader
    // returns.
    void storedValues()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(Read, read);
        QFETCH(QVariant, expected);

        // freshSettings returns the new instance, so the read sees only the seeded key plus
        // defaults.
        QCOMPARE(read(freshSettings({{key, stored}})), expected);
    }

    // The two scale factor limits are checked as a pair: the minimum must be above 0 and not above
    // the maximum. Otherwise both fall back to their defaults 0.1 and 50.0, even when only one of
    // them is bad.
    void scaleFactorLimits_data()
    {
        QTest::addColumn<QVariant>("minimum");
        QTest::addColumn<QVariant>("maximum");
        QTest::addColumn<qreal>("expectedMinimum");
        QTest::addColumn<qreal>("expectedMaximum");

        // An invalid QVariant marks a key that is not stored at all, as opposed to one stored with
        // an odd value.
        const QVariant absent;
        const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
        QTest::newRow("both stored") << QVariant(0.5) << QVariant(20.0) << 0.5 << 20.0;
        QTest::newRow("equal") << QVariant(2.0) << QVariant(2.0) << 2.0 << 2.0;
        QTest::newRow("minimum only") << QVariant(0.25) << absent << 0.25 << 50.0;
        QTest::newRow("maximum only") << absent << QVariant(8.0) << 0.1 << 8.0;
        // A zero or negative minimum with a valid maximum of 20.0 still resets both limits, so the
        // maximum also returns to 50.0.
        QTest::newRow("minimum zero") << QVariant(0.0) << QVariant(20.0) << 0.1 << 50.0;
        QTest::newRow("minimum negative") << QVariant(-1.0) << QVariant(20.0) << 0.1 << 50.0;
        // With a minimum of 60 and a maximum of 20 the order is wrong, so the result is 0.1 and
        // 50.0 rather than the two values swapped.
        QTest::newRow("minimum above maximum") << QVariant(60.0) << QVariant(20.0) << 0.1 << 50.0;
        // A stored maximum of 0.05 alone lies below the default minimum 0.1, so the pair is
        // checked after defaults are filled in, and both reset.
        QTest::newRow("maximum below default minimum") << absent << QVariant(0.05) << 0.1 << 50.0;
        // NaN in either limit fails the comparisons, so both limits reset.
        QTest::newRow("minimum NaN") << QVariant(nan) << QVariant(20.0) << 0.1 << 50.0;
        QTest::newRow("maximum NaN") << QVariant(0.5) << QVariant(nan) << 0.1 << 50.0;
        QTest::newRow("minimum junk") << QVariant("small") << QVariant(20.0) << 0.1 << 50.0;
    }

    // Only valid cells are seeded, so absent and stored-but-bad limits are distinct cases.
    void scaleFactorLimits()
    {
        QFETCH(QVariant, minimum);
        QFETCH(QVariant, maximum);
        QFETCH(qreal, expectedMinimum);
        QFETCH(qreal, expectedMaximum);

        QVariantMap stored;
        if (minimum.isValid()) {
            stored.insert(QStringLiteral("documentView/minimumScaleFactor"), minimum);
        }
        if (maximum.isValid()) {
            stored.insert(QStringLiteral("documentView/maximumScaleFactor"), maximum);
        }
        // Both limits come from one new instance, so a check that depends on both keys sees them
        // together.
        Settings* settings = freshSettings(stored);

        const qreal lower = settings->documentView().minimumScaleFactor();
        const qreal upper = settings->documentView().maximumScaleFactor();
        QCOMPARE(lower, expectedMinimum);
        QCOMPARE(upper, expectedMaximum);
        // The invariant checked on top of exact values: whatever was stored, zoom code receives a
        // positive minimum not above the maximum.
        QVERIFY(lower > 0.0 && lower <= upper);
    }

    // Each row writes one preference through its setter. It then checks the getter's result, the
    // single key written and its stored form, and finally what a new instance reads from just that
    // key.
    void setters_data()
    {
        QTest::addColumn<Apply>("apply");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expectedStored"); // invalid: nothing written
        QTest::addColumn<Read>("read");
        QTest::addColumn<QVariant>("expectedRead");

        // An invalid QVariant in expectedStored means the setter must refuse the value and leave
        // the store without the key.
        const QVariant nothing;
        const qreal nan = std::numeric_limits<qreal>::quiet_NaN();

        const Read cacheSize = [](Settings* s) {
            return s->pageItem().cacheSize();
        };
        // A negative cache size is refused outright, and the getter keeps the default 131072.
        QTest::newRow("cache size -1 refused")
            << Apply([](Settings* s) { s->pageItem().setCacheSize(-1); }) << "pageItem/cacheSize" << nothing
            << cacheSize << QVariant(131072);
        // Cache sizes are written as text with a K suffix, so 0 becomes "0K" and 65536 becomes
        // "65536K". This is the form cacheSizeText() parses back unchanged.
        QTest::newRow("cache size 0 as 0K")
            << Apply([](Settings* s) { s->pageItem().setCacheSize(0); }) << "pageItem/cacheSize"
            << QVariant("0K") << cacheSize << QVariant(0);
        QTest::newRow("cache size in K")
            << Apply([](Settings* s) { s->pageItem().setCacheSize(65536); }) << "pageItem/cacheSize"
            << QVariant("65536K") << cacheSize << QVariant(65536);

        const Read pagesPerRow = [](Settings* s) {
            return s->documentView().pagesPerRow();
        };
        // The setters refuse the same values that the read checks reject, so a refused write can
        // never produce a stored value that the next run would replace with the default.
        QTest::newRow("pages per row 0 refused")
            << Apply([](Settings* s) { s->documentView().setPagesPerRow(0); }) << "documentView/pagesPerRow"
            << nothing << pagesPerRow << QVariant(3);
        QTest::newRow("pages per row 1 accepted")
            << Apply([](Settings* s) { s->documentView().setPagesPerRow(1); }) << "documentView/pagesPerRow"
            << QVariant(1) << pagesPerRow << QVariant(1);

        const Read prefetchDistance = [](Settings* s) {
            return s->documentView().prefetchDistance();
        };
        QTest::newRow("prefetch distance -1 refused")
            << Apply([](Settings* s) { s->documentView().setPrefetchDistance(-1); })
            << "documentView/prefetchDistance" << nothing << prefetchDistance << QVariant(1);
        // A prefetch distance of 0 is refused on write, matching the read side's lower bound of 1.
        QTest::newRow("prefetch distance 0 refused")
            << Apply([](Settings* s) { s->documentView().setPrefetchDistance(0); })
            << "documentView/prefetchDistance" << nothing << prefetchDistance << QVariant(1);
        QTest::newRow("prefetch distance 2 accepted")
            << Apply([](Settings* s) { s->documentView().setPrefetchDistance(2); })
            << "documentView/prefetchDistance" << QVariant(2) << prefetchDistance << QVariant(2);

        const Read pageSpacing = [](Settings* s) {
            return s->documentView().pageSpacing();
        };
        QTest::newRow("page spacing -0.5 refused")
            << Apply([](Settings* s) { s->documentView().setPageSpacing(-0.5); })
            << "documentView/pageSpacing" << nothing << pageSpacing << QVariant(5.0);
        // The NaN rows capture nan by copy, because the lambda outlives this function's local
        // variable.
        QTest::newRow("page spacing NaN refused")
            << Apply([=](Settings* s) { s->documentView().setPageSpacing(nan); })
            << "documentView/pageSpacing" << nothing << pageSpacing << QVariant(5.0);
        QTest::newRow("page spacing 0 accepted")
            << Apply([](Settings* s) { s->documentView().setPageSpacing(0.0); }) << "documentView/pageSpacing"
            << QVariant(0.0) << pageSpacing << QVariant(0.0);

        const Read thumbnailSpacing = [](Settings* s) {
            return s->documentView().thumbnailSpacing();
        };
        QTest::newRow("thumbnail spacing -1 refused")
            << Apply([](Settings* s) { s->documentView().setThumbnailSpacing(-1.0); })
            << "documentView/thumbnailSpacing" << nothing << thumbnailSpacing << QVariant(3.0);
        QTest::newRow("thumbnail spacing NaN refused")
            << Apply([=](Settings* s) { s->documentView().setThumbnailSpacing(nan); })
            << "documentView/thumbnailSpacing" << nothing << thumbnailSpacing << QVariant(3.0);
        QTest::newRow("thumbnail spacing 2 accepted")
            << Apply([](Settings* s) { s->documentView().setThumbnailSpacing(2.0); })
            << "documentView/thumbnailSpacing" << QVariant(2.0) << thumbnailSpacing << QVariant(2.0);

        const Read thumbnailSize = [](Settings* s) {
            return s->documentView().thumbnailSize();
        };
        QTest::newRow("thumbnail size -1 refused")
            << Apply([](Settings* s) { s->documentView().setThumbnailSize(-1.0); })
            << "documentView/thumbnailSize" << nothing << thumbnailSize << QVariant(150.0);
        QTest::newRow("thumbnail size NaN refused")
            << Apply([=](Settings* s) { s->documentView().setThumbnailSize(nan); })
            << "documentView/thumbnailSize" << nothing << thumbnailSize << QVariant(150.0);
        QTest::newRow("thumbnail size 0 accepted")
            << Apply([](Settings* s) { s->documentView().setThumbnailSize(0.0); })
            << "documentView/thumbnailSize" << QVariant(0.0) << thumbnailSize << QVariant(0.0);

        const Read highlightDuration = [](Settings* s) {
            return s->documentView().highlightDuration();
        };
        QTest::newRow("highlight duration -1 refused")
            << Apply([](Settings* s) { s->documentView().setHighlightDuration(-1); })
            << "documentView/highlightDuration" << nothing << highlightDuration << QVariant(5000);
        QTest::newRow("highlight duration 0 accepted")
            << Apply([](Settings* s) { s->documentView().setHighlightDuration(0); })
            << "documentView/highlightDuration" << QVariant(0) << highlightDuration << QVariant(0);

        const Read tabPosition = [](Settings* s) {
            return s->mainWindow().tabPosition();
        };
        // The accepted tab positions run from 0 to 3. Both 4 and -1 are refused and leave the
        // default 0.
        QTest::newRow("tab position 4 refused")
            << Apply([](Settings* s) { s->mainWindow().setTabPosition(4); }) << "mainWindow/tabPosition"
            << nothing << tabPosition << QVariant(0);
        QTest::newRow("tab position -1 refused")
            << Apply([](Settings* s) { s->mainWindow().setTabPosition(-1); }) << "mainWindow/tabPosition"
            << nothing << tabPosition << QVariant(0);
        QTest::newRow("tab position 3 accepted")
            << Apply([](Settings* s) { s->mainWindow().setTabPosition(3); }) << "mainWindow/tabPosition"
            << QVariant(3) << tabPosition << QVariant(3);

        const Read tabVisibility = [](Settings* s) {
            return s->mainWindow().tabVisibility();
        };
        // The accepted tab visibility values run from 0 to 2.
        QTest::newRow("tab visibility -1 refused")
            << Apply([](Settings* s) { s->mainWindow().setTabVisibility(-1); }) << "mainWindow/tabVisibility"
            << nothing << tabVisibility << QVariant(0);
        QTest::newRow("tab visibility 3 refused")
            << Apply([](Settings* s) { s->mainWindow().setTabVisibility(3); }) << "mainWindow/tabVisibility"
            << nothing << tabVisibility << QVariant(0);
        QTest::newRow("tab visibility 2 accepted")
            << Apply([](Settings* s) { s->mainWindow().setTabVisibility(2); }) << "mainWindow/tabVisibility"
            << QVariant(2) << tabVisibility << QVariant(2);

        // Colours are stored as QColor variants, not as names, so the stored value compares equal
        // to colorVariant of the same colour.
        QTest::newRow("paper colour as colour")
            << Apply([](Settings* s) { s->pageItem().setPaperColor(QColor(1, 2, 3)); })
            << "pageItem/paperColor" << colorVariant(QColor(1, 2, 3))
            << Read([](Settings* s) { return colorVariant(s->pageItem().paperColor()); })
            << colorVariant(QColor(1, 2, 3));
        QTest::newRow("use tiling") << Apply([](Settings* s) { s->pageItem().setUseTiling(true); })
                                    << "pageItem/useTiling" << QVariant(true)
                                    << Read([](Settings* s) { return s->pageItem().useTiling(); })
                                    << QVariant(true);
        // Modifier flags are stored as their integer value, Alt plus Shift here, which is what the
        // seeded-store rows also feed back in.
        QTest::newRow("modifiers as int")
            << Apply([](Settings* s) {
                   s->pageItem().setAddAnnotationModifiers(Qt::AltModifier | Qt::ShiftModifier);
               })
            << "pageItem/addAnnotationModifiers" << QVariant(kAlt + kShift)
            << Read([](Settings* s) { return s->pageItem().addAnnotationModifiers().toInt(); })
            << QVariant(kAlt + kShift);
        // The setter writes any screen index, but the getter bounds it by the screens present.
        // With one screen, 5 reads back as -1, both now and after a reload.
        QTest::newRow("screen unbounded on write")
            << Apply([](Settings* s) { s->presentationView().setScreen(5); }) << "presentationView/screen"
            << QVariant(5) << Read([](Settings* s) { return s->presentationView().screen(); })
            << QVariant(-1);
        // Layout, composition, scale modes and rotation are written as unsigned integers.
        // TwoPagesMode is stored as 1u, LightenWithPaperColorMode as 2u, FitToPageSizeMode as 2u
        // and Rotation270 as 3u.
        QTest::newRow("layout mode as unsigned")
            << Apply([](Settings* s) { s->documentView().setLayoutMode(vellum::TwoPagesMode); })
            << "documentView/layoutMode" << QVariant(1u)
            << Read([](Settings* s) { return int(s->documentView().layoutMode()); }) << QVariant(1);
        QTest::newRow("composition mode round trip")
            << Apply([](Settings* s) {
                   s->documentView().setCompositionMode(vellum::LightenWithPaperColorMode);
               })
            << "documentView/compositionMode" << QVariant(2u)
            << Read([](Settings* s) { return int(s->documentView().compositionMode()); }) << QVariant(2);
        QTest::newRow("scale factor")
            << Apply([](Settings* s) { s->documentView().setScaleFactor(2.5); }) << "documentView/scaleFactor"
            << QVariant(2.5) << Read([](Settings* s) { return s->documentView().scaleFactor(); })
            << QVariant(2.5);
        QTest::newRow("right to left")
            << Apply([](Settings* s) { s->documentView().setRightToLeftMode(true); })
            << "documentView/rightToLeftMode" << QVariant(true)
            << Read([](Settings* s) { return s->documentView().rightToLeftMode(); }) << QVariant(true);
        // List entries are written unchanged here: spaces and the empty entry survive, unlike the
        // trimming done by the action-list setters.
        QTest::newRow("recently used stored unchanged")
            << Apply([](Settings* s) {
                   s->mainWindow().setRecentlyUsed({" a.pdf ", ""});
               })
            << "mainWindow/recentlyUsed" << QVariant(QStringList{" a.pdf ", ""})
            << Read([](Settings* s) { return s->mainWindow().recentlyUsed(); })
            << QVariant(QStringList{" a.pdf ", ""});
        // The fallback passed to the getter (1×1) must be ignored once a size is stored.
        QTest::newRow("dialog size") << Apply([](Settings* s) {
            s->mainWindow().setFontsDialogSize(QSize(500, 400));
        }) << "mainWindow/fontsDialogSize"
                                     << QVariant(QSize(500, 400)) << Read([](Settings* s) {
                                            return s->mainWindow().fontsDialogSize(QSize(1, 1));
                                        })
                                     << QVariant(QSize(500, 400));
        // Printer enums are stored as int, not as unsigned, so the expected stored value is
        // int(...).
        QTest::newRow("print duplex")
            << Apply([](Settings* s) { s->printDialog().setDuplex(QPrinter::DuplexLongSide); })
            << "printDialog/duplex" << QVariant(int(QPrinter::DuplexLongSide))
            << Read([](Settings* s) { return int(s->printDialog().duplex()); })
            << QVariant(int(QPrinter::DuplexLongSide));
        QTest::newRow("print orientation")
            << Apply([](Settings* s) { s->printDialog().setOrientation(QPageLayout::Landscape); })
            << "printDialog/orientation" << QVariant(int(QPageLayout::Landscape))
            << Read([](Settings* s) { return int(s->printDialog().orientation()); })
            << QVariant(int(QPageLayout::Landscape));

        // Every other preference under the key earlier versions stored it at, with a value other than
        // its default.
        using PI = Settings::PageItem;
        using PV = Settings::PresentationView;
        using DV = Settings::DocumentView;
        using MW = Settings::MainWindow;
        using PD = Settings::PrintDialog;
        // Member function pointers to the group accessors let storedAsGiven call any group's
        // getter and setter through one template.
        const auto pageItem = &Settings::pageItem;
        const auto presentationView = &Settings::presentationView;
        const auto documentView = &Settings::documentView;
        const auto mainWindow = &Settings::mainWindow;
        const auto printDialog = &Settings::printDialog;
        // Each value is chosen to differ from the default, so a setter that wrote nothing would
        // fail the read check.
        storedAsGiven("pageItem/keepObsoletePixmaps", pageItem, &PI::keepObsoletePixmaps,
                      &PI::setKeepObsoletePixmaps, true);
        storedAsGiven("pageItem/useDevicePixelRatio", pageItem, &PI::useDevicePixelRatio,
                      &PI::setUseDevicePixelRatio, false);
        storedAsGiven("pageItem/decoratePages", pageItem, &PI::decoratePages, &PI::setDecoratePages, false);
        storedAsGiven("pageItem/decorateLinks", pageItem, &PI::decorateLinks, &PI::setDecorateLinks, false);
        storedAsGiven("pageItem/decorateFormFields", pageItem, &PI::decorateFormFields,
                      &PI::setDecorateFormFields, false);
        storedAsGiven("pageItem/annotationOverlay", pageItem, &PI::annotationOverlay,
                      &PI::setAnnotationOverlay, true);
        storedAsGiven("pageItem/formFieldOverlay", pageItem, &PI::formFieldOverlay, &PI::setFormFieldOverlay,
                      false);
        storedAsGiven("presentationView/synchronize", presentationView, &PV::synchronize, &PV::setSynchronize,
                      true);
        storedAsGiven("documentView/prefetch", documentView, &DV::prefetch, &DV::setPrefetch, true);
        storedAsGiven("documentView/minimalScrolling", documentView, &DV::minimalScrolling,
                      &DV::setMinimalScrolling, true);
        storedAsGiven("documentView/highlightCurrentThumbnail", documentView, &DV::highlightCurrentThumbnail,
                      &DV::setHighlightCurrentThumbnail, true);
        storedAsGiven("documentView/limitThumbnailsToResults", documentView, &DV::limitThumbnailsToResults,
                      &DV::setLimitThumbnailsToResults, true);
        storedAsGiven("documentView/openUrl", documentView, &DV::openUrl, &DV::setOpenUrl, true);
        storedAsGiven("documentView/autoRefresh", documentView, &DV::autoRefresh, &DV::setAutoRefresh, true);
        // 1.5 differs from the zoom factor default 1.1, and as a double it must come back exactly,
        // so the comparison does not need a tolerance.
        storedAsGiven("documentView/zoomFactor", documentView, &DV::zoomFactor, &DV::setZoomFactor, 1.5);
        storedAsGiven("documentView/matchCase", documentView, &DV::matchCase, &DV::setMatchCase, true);
        storedAsGiven("documentView/wholeWords", documentView, &DV::wholeWords, &DV::setWholeWords, true);
        storedAsGiven("documentView/parallelSearchExecution", documentView, &DV::parallelSearchExecution,
                      &DV::setParallelSearchExecution, true);
        storedAsGiven("documentView/continuousMode", documentView, &DV::continuousMode,
                      &DV::setContinuousMode, true);
        storedAsGiven("documentView/invertColors", documentView, &DV::invertColors, &DV::setInvertColors,
                      true);
        storedAsGiven("documentView/convertToGrayscale", documentView, &DV::convertToGrayscale,
                      &DV::setConvertToGrayscale, true);
        storedAsGiven("documentView/trimMargins", documentView, &DV::trimMargins, &DV::setTrimMargins, true);
        storedAsGiven("documentView/highlightAll", documentView, &DV::highlightAll, &DV::setHighlightAll,
                      true);
        storedAsGiven("mainWindow/trackRecentlyUsed", mainWindow, &MW::trackRecentlyUsed,
                      &MW::setTrackRecentlyUsed, true);
        storedAsGiven("mainWindow/recentlyUsedCount", mainWindow, &MW::recentlyUsedCount,
                      &MW::setRecentlyUsedCount, 20);
        storedAsGiven("mainWindow/keepRecentlyClosed", mainWindow, &MW::keepRecentlyClosed,
                      &MW::setKeepRecentlyClosed, true);
        storedAsGiven("mainWindow/recentlyClosedCount", mainWindow, &MW::recentlyClosedCount,
                      &MW::setRecentlyClosedCount, 7);
        storedAsGiven("mainWindow/restoreTabs", mainWindow, &MW::restoreTabs, &MW::setRestoreTabs, true);
        storedAsGiven("mainWindow/restoreBookmarks", mainWindow, &MW::restoreBookmarks,
                      &MW::setRestoreBookmarks, true);
        storedAsGiven("mainWindow/restorePerFileSettings", mainWindow, &MW::restorePerFileSettings,
                      &MW::setRestorePerFileSettings, true);
        storedAsGiven("mainWindow/saveDatabaseInterval", mainWindow, &MW::saveDatabaseInterval,
                      &MW::setSaveDatabaseInterval, 1000);
        storedAsGiven("mainWindow/currentTabIndex", mainWindow, &MW::currentTabIndex, &MW::setCurrentTabIndex,
                      2);
        storedAsGiven("mainWindow/spreadTabs", mainWindow, &MW::spreadTabs, &MW::setSpreadTabs, true);
        storedAsGiven("mainWindow/newTabNextToCurrentTab", mainWindow, &MW::newTabNextToCurrentTab,
                      &MW::setNewTabNextToCurrentTab, false);
        storedAsGiven("mainWindow/exitAfterLastTab", mainWindow, &MW::exitAfterLastTab,
                      &MW::setExitAfterLastTab, true);
        storedAsGiven("mainWindow/documentAsTabTitle", mainWindow, &MW::documentTitleAsTabTitle,
                      &MW::setDocumentTitleAsTabTitle, false);
        storedAsGiven("mainWindow/currentPageInWindowTitle", mainWindow, &MW::currentPageInWindowTitle,
                      &MW::setCurrentPageInWindowTitle, true);
        storedAsGiven("mainWindow/instanceNameInWindowTitle", mainWindow, &MW::instanceNameInWindowTitle,
                      &MW::setInstanceNameInWindowTitle, true);
        storedAsGiven("mainWindow/extendedSearchDock", mainWindow, &MW::extendedSearchDock,
                      &MW::setExtendedSearchDock, true);
        storedAsGiven("mainWindow/usePageLabel", mainWindow, &MW::usePageLabel, &MW::setUsePageLabel, false);
        storedAsGiven("mainWindow/synchronizeOutlineView", mainWindow, &MW::synchronizeOutlineView,
                      &MW::setSynchronizeOutlineView, true);
        storedAsGiven("mainWindow/synchronizeSplitViews", mainWindow, &MW::synchronizeSplitViews,
                      &MW::setSynchronizeSplitViews, false);
        storedAsGiven("mainWindow/scrollableMenus", mainWindow, &MW::scrollableMenus, &MW::setScrollableMenus,
                      true);
        storedAsGiven("mainWindow/searchableMenus", mainWindow, &MW::searchableMenus, &MW::setSearchableMenus,
                      true);
        storedAsGiven("mainWindow/toggleToolAndMenuBarsWithFullscreen", mainWindow,
                      &MW::toggleToolAndMenuBarsWithFullscreen, &MW::setToggleToolAndMenuBarsWithFullscreen,
                      true);
        storedAsGiven("printDialog/collateCopies", printDialog, &PD::collateCopies, &PD::setCollateCopies,
                      true);
        storedAsGiven("printDialog/fitToPage", printDialog, &PD::fitToPage, &PD::setFitToPage, true);

        // This shorter colour helper can be captured in the Read lambdas below.
        const auto color = [](const QColor& c) {
            return colorVariant(c);
        };
        QTest::newRow("pageItem/backgroundColor")
            << Apply([](Settings* s) { s->pageItem().setBackgroundColor(Qt::cyan); })
            << "pageItem/backgroundColor" << color(Qt::cyan)
            << Read([=](Settings* s) { return color(s->pageItem().backgroundColor()); }) << color(Qt::cyan);
        QTest::newRow("pageItem/highlightColor")
            << Apply([](Settings* s) { s->pageItem().setHighlightColor(Qt::green); })
            << "pageItem/highlightColor" << color(Qt::green)
            << Read([=](Settings* s) { return color(s->pageItem().highlightColor()); }) << color(Qt::green);
        QTest::newRow("pageItem/annotationColor")
            << Apply([](Settings* s) { s->pageItem().setAnnotationColor(Qt::red); })
            << "pageItem/annotationColor" << color(Qt::red)
            << Read([=](Settings* s) { return color(s->pageItem().annotationColor()); }) << color(Qt::red);
        QTest::newRow("presentationView/backgroundColor")
            << Apply([](Settings* s) { s->presentationView().setBackgroundColor(Qt::black); })
            << "presentationView/backgroundColor" << color(Qt::black)
            << Read([=](Settings* s) { return color(s->presentationView().backgroundColor()); })
            << color(Qt::black);

        QTest::newRow("pageItem/copyToClipboardModifiers")
            << Apply([](Settings* s) { s->pageItem().setCopyToClipboardModifiers(Qt::AltModifier); })
            << "pageItem/copyToClipboardModifiers" << QVariant(kAlt)
            << Read([](Settings* s) { return s->pageItem().copyToClipboardModifiers().toInt(); })
            << QVariant(kAlt);
        QTest::newRow("pageItem/zoomToSelectionModifiers")
            << Apply([](Settings* s) { s->pageItem().setZoomToSelectionModifiers(Qt::AltModifier); })
            << "pageItem/zoomToSelectionModifiers" << QVariant(kAlt)
            << Read([](Settings* s) { return s->pageItem().zoomToSelectionModifiers().toInt(); })
            << QVariant(kAlt);
        QTest::newRow("pageItem/openInSourceEditorModifiers")
            << Apply([](Settings* s) { s->pageItem().setOpenInSourceEditorModifiers(Qt::AltModifier); })
            << "pageItem/openInSourceEditorModifiers" << QVariant(kAlt)
            << Read([](Settings* s) { return s->pageItem().openInSourceEditorModifiers().toInt(); })
            << QVariant(kAlt);
        QTest::newRow("documentView/zoomModifiers")
            << Apply([](Settings* s) { s->documentView().setZoomModifiers(Qt::AltModifier); })
            << "documentView/zoomModifiers" << QVariant(kAlt)
            << Read([](Settings* s) { return s->documentView().zoomModifiers().toInt(); }) << QVariant(kAlt);
        QTest::newRow("documentView/rotateModifiers")
            << Apply([](Settings* s) { s->documentView().setRotateModifiers(Qt::AltModifier); })
            << "documentView/rotateModifiers" << QVariant(kAlt)
            << Read([](Settings* s) { return s->documentView().rotateModifiers().toInt(); })
            << QVariant(kAlt);
        QTest::newRow("documentView/scrollModifiers")
            << Apply([](Settings* s) { s->documentView().setScrollModifiers(Qt::ShiftModifier); })
            << "documentView/scrollModifiers" << QVariant(kShift)
            << Read([](Settings* s) { return s->documentView().scrollModifiers().toInt(); })
            << QVariant(kShift);

        // FitToPageSizeMode is stored as 2u and Rotation270 as 3u. The read side turns these back
        // into the enums unchanged.
        QTest::newRow("documentView/scaleMode")
            << Apply([](Settings* s) { s->documentView().setScaleMode(vellum::FitToPageSizeMode); })
            << "documentView/scaleMode" << QVariant(2u)
            << Read([](Settings* s) { return int(s->documentView().scaleMode()); }) << QVariant(2);
        QTest::newRow("documentView/rotation")
            << Apply([](Settings* s) { s->documentView().setRotation(vellum::Rotation270); })
            << "documentView/rotation" << QVariant(3u)
            << Read([](Settings* s) { return int(s->documentView().rotation()); }) << QVariant(3);
        QTest::newRow("documentView/sourceEditor")
            << Apply([](Settings* s) { s->documentView().setSourceEditor("gvim %1"); })
            << "documentView/sourceEditor" << QVariant("gvim %1")
            << Read([](Settings* s) { return s->documentView().sourceEditor(); }) << QVariant("gvim %1");
        QTest::newRow("mainWindow/openPath")
            << Apply([](Settings* s) { s->mainWindow().setOpenPath("/srv/in"); }) << "mainWindow/openPath"
            << QVariant("/srv/in") << Read([](Settings* s) { return s->mainWindow().openPath(); })
            << QVariant("/srv/in");
        QTest::newRow("mainWindow/savePath")
            << Apply([](Settings* s) { s->mainWindow().setSavePath("/srv/out"); }) << "mainWindow/savePath"
            << QVariant("/srv/out") << Read([](Settings* s) { return s->mainWindow().savePath(); })
            << QVariant("/srv/out");
        // The string literals become QByteArray values. The geometry and state blobs are stored as
        // byte arrays and compared byte for byte.
        QTest::newRow("mainWindow/geometry")
            << Apply([](Settings* s) { s->mainWindow().setGeometry("\x01\x02"); }) << "mainWindow/geometry"
            << QVariant(QByteArray("\x01\x02"))
            << Read([](Settings* s) { return s->mainWindow().geometry(); })
            << QVariant(QByteArray("\x01\x02"));
        QTest::newRow("mainWindow/state")
            << Apply([](Settings* s) { s->mainWindow().setState("\x03"); }) << "mainWindow/state"
            << QVariant(QByteArray("\x03")) << Read([](Settings* s) { return s->mainWindow().state(); })
            << QVariant(QByteArray("\x03"));
        QTest::newRow("mainWindow/settingsDialogSize")
            << Apply([](Settings* s) { s->mainWindow().setSettingsDialogSize(QSize(700, 500)); })
            << "mainWindow/settingsDialogSize" << QVariant(QSize(700, 500))
            << Read([](Settings* s) { return s->mainWindow().settingsDialogSize(QSize(1, 1)); })
            << QVariant(QSize(700, 500));
        QTest::newRow("mainWindow/contentsDialogSize")
            << Apply([](Settings* s) { s->mainWindow().setContentsDialogSize(QSize(300, 900)); })
            << "mainWindow/contentsDialogSize" << QVariant(QSize(300, 900))
            << Read([](Settings* s) { return s->mainWindow().contentsDialogSize(QSize(1, 1)); })
            << QVariant(QSize(300, 900));
        QTest::newRow("printDialog/pageOrder")
            << Apply([](Settings* s) { s->printDialog().setPageOrder(QPrinter::LastPageFirst); })
            << "printDialog/pageOrder" << QVariant(int(QPrinter::LastPageFirst))
            << Read([](Settings* s) { return int(s->printDialog().pageOrder()); })
            << QVariant(int(QPrinter::LastPageFirst));
        QTest::newRow("printDialog/colorMode")
            << Apply([](Settings* s) { s->printDialog().setColorMode(QPrinter::GrayScale); })
            << "printDialog/colorMode" << QVariant(int(QPrinter::GrayScale))
            << Read([](Settings* s) { return int(s->printDialog().colorMode()); })
            << QVariant(int(QPrinter::GrayScale));
    }

    // Runs one setter row on the instance from init(). Its store is empty, so the key list can be
    // compared exactly.
    void setters()
    {
        QFETCH(Apply, apply);
        QFETCH(QString, key);
        QFETCH(QVariant, expectedStored);
        QFETCH(Read, read);
        QFETCH(QVariant, expectedRead);

        Settings* settings = Settings::instance();
        // The Apply lambda performs the write. Refused values must leave both the getter's result
        // and the store untouched.
        apply(settings);

        QCOMPARE(read(settings), expectedRead);
        if (expectedStored.isValid()) {
            // Exactly one key must exist, so a setter that also wrote another key, or wrote under
            // a different name, fails here.
            QCOMPARE(storedKeys(), QStringList{key});
            QCOMPARE(storedValue(key), expectedStored);
        } else {
            QCOMPARE(storedKeys(), QStringList());
        }

        // What was written is what the next run reads.
        QVariantMap written;
        // Only what actually reached the store is carried into the reload. A refused write
        // therefore reloads from an empty store and must still give the default.
        if (expectedStored.isValid()) {
            written.insert(key, storedValue(key));
        }
        // freshSettings deletes the current instance, clears the store and seeds only the copied
        // key, so the read shows what a later run of the program would see.
        QCOMPARE(read(freshSettings(written)), expectedRead);
    }

    // Some values are read from the store once and kept in memory until sync(), while others are
    // looked up on every call. Tile size and pages per row are cached; the zoom factor is not.
    void cachedValuesAreNotLookedUpAgain()
    {
        // The three keys are seeded with non-default values, so any later read that returned a
        // default would show up.
        Settings* settings = freshSettings({{QStringLiteral("pageItem/tileSize"), 512},
                                            {QStringLiteral("documentView/pagesPerRow"), 4},
                                            {QStringLiteral("documentView/zoomFactor"), 1.5}});

        // Change the store behind the object's back: cached values stay, on-demand values follow.
        QSettings store(QStringLiteral("vellum"), QStringLiteral("vellum"));
        // The values are changed through a separate QSettings object in the same process. Later
        // lookups through the same store see them without a disk round trip.
        store.setValue(QStringLiteral("pageItem/tileSize"), 256);
        store.setValue(QStringLiteral("documentView/pagesPerRow"), 6);
        store.setValue(QStringLiteral("documentView/zoomFactor"), 2.0);

        // Checks that the same instance is in use, so any change in results comes from lookups,
        // not from a new object.
        QCOMPARE(Settings::instance(), settings);
        QCOMPARE(settings->pageItem().tileSize(), 512);
        QCOMPARE(settings->documentView().pagesPerRow(), 4);
        // The zoom factor follows the store at once (2.0), while the cached values above still
        // report their old values.
        QCOMPARE(settings->documentView().zoomFactor(), 2.0);

        // sync() reloads the cached values, so after it the new tile size 256 and pages per row 6
        // are returned.
        settings->sync();
        QCOMPARE(settings->pageItem().tileSize(), 256);
        QCOMPARE(settings->documentView().pagesPerRow(), 6);
    }

    // A setter for a cached value must update the in-memory copy, not only the store. Otherwise
    // the getter would keep returning the old value until sync().
    void cachedSetterUpdatesMemberAndStore()
    {
        Settings* settings = Settings::instance();
        settings->pageItem().setHighlightColor(Qt::cyan);
        settings->documentView().setPagesPerRow(5);

        QCOMPARE(settings->pageItem().highlightColor(), QColor(Qt::cyan));
        QCOMPARE(settings->documentView().pagesPerRow(), 5);
        // The stored colour is read back as a QColor variant and compared as a colour.
        QCOMPARE(storedValue(QStringLiteral("pageItem/highlightColor")).value<QColor>(), QColor(Qt::cyan));
        QCOMPARE(storedValue(QStringLiteral("documentView/pagesPerRow")).toInt(), 5);
    }

    // Deleting the instance must flush pending writes to the INI file on disk.
    void writesReachTheDisk()
    {
        Settings* settings = Settings::instance();
        settings->documentView().setLayoutMode(vellum::TwoPagesWithCoverPageMode);
        settings->pageItem().setCacheSize(4096);
        // No explicit sync is called here, so the file contents depend on the deletion alone.
        delete settings;

        // This is the location QSettings uses for ("vellum", "vellum") on Unix-like systems:
        // vellum/vellum.conf under the generic configuration folder.
        QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                   QStringLiteral("/vellum/vellum.conf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray contents = file.readAll();
        // TwoPagesWithCoverPageMode is written as the bare number 2 in the file.
        QVERIFY2(contents.contains("layoutMode=2"), contents.constData());
        // The cache size reaches the file as text with the K suffix, so 4096 is written as 4096K.
        QVERIFY2(contents.contains("cacheSize=4096K"), contents.constData());
    }

    // Every action-list setter must store probe() with each entry trimmed, while keeping the
    // order, duplicates and empty entries.
    void actionListSettersTrimEntries_data()
    {
        QTest::addColumn<Apply>("apply");
        QTest::addColumn<Read>("read");
        QTest::addColumn<QString>("key");

        // probe() is a static member, so the captureless lambdas can call it.
        QTest::newRow("fileToolBar") << Apply([](Settings* s) { s->mainWindow().setFileToolBar(probe()); })
                                     << Read([](Settings* s) { return s->mainWindow().fileToolBar(); })
                                     << "mainWindow/fileToolBar";
        QTest::newRow("editToolBar") << Apply([](Settings* s) { s->mainWindow().setEditToolBar(probe()); })
                                     << Read([](Settings* s) { return s->mainWindow().editToolBar(); })
                                     << "mainWindow/editToolBar";
        QTest::newRow("viewToolBar") << Apply([](Settings* s) { s->mainWindow().setViewToolBar(probe()); })
                                     << Read([](Settings* s) { return s->mainWindow().viewToolBar(); })
                                     << "mainWindow/viewToolBar";
        QTest::newRow("documentContextMenu")
            << Apply([](Settings* s) { s->mainWindow().setDocumentContextMenu(probe()); })
            << Read([](Settings* s) { return s->mainWindow().documentContextMenu(); })
            << "mainWindow/documentContextMenu";
        QTest::newRow("tabContextMenu")
            << Apply([](Settings* s) { s->mainWindow().setTabContextMenu(probe()); })
            << Read([](Settings* s) { return s->mainWindow().tabContextMenu(); })
            << "mainWindow/tabContextMenu";
    }

    // Applies the probe list and compares both the stored list and the getter's result with the
    // trimmed expectation.
    void actionListSettersTrimEntries()
    {
        QFETCH(Apply, apply);
        QFETCH(Read, read);
        QFETCH(QString, key);

        // Trimming probe(): " firstPage" becomes "firstPage", "   " becomes "", and " zoom In\t"
        // becomes "zoom In". The inner space is kept and the separators stay duplicated.
        const QStringList expected{"firstPage", "lastPage", "", "separator", "separator", "zoom In"};
        Settings* settings = Settings::instance();
        apply(settings);
        QCOMPARE(storedValue(key).toStringList(), expected);
        QCOMPARE(read(settings).toStringList(), expected);
    }

    // The style sheet follows the background mode. Mode 1 writes a dark sheet, mode 0 removes any
    // sheet including a hand-written one, and mode 2 leaves the key as it was.
    void backgroundModeAndStyleSheet_data()
    {
        QTest::addColumn<QVariant>("initialStyleSheet"); // invalid: no key
        QTest::addColumn<QList<int>>("modes");
        QTest::addColumn<QVariant>("expectedStyleSheet"); // invalid: no key
        QTest::addColumn<int>("expectedMode");

        const QVariant none;
        const QString dark = QStringLiteral("QWidget {background-color:#1e1e1e; color: #dcdcdc;}");
        // Only the final mode and the final style sheet are checked, after every mode in the list
        // has been applied in order.
        QTest::newRow("dark writes the style sheet") << none << QList<int>{1} << QVariant(dark) << 1;
        // Mode 1 then 0 shows that mode 0 removes the sheet that mode 1 wrote, leaving only the
        // mode key.
        QTest::newRow("dark then default removes it") << none << QList<int>{1, 0} << none << 0;
        // A hand-written sheet is removed by mode 0 even though mode 0 did not write it.
        QTest::newRow("default removes a hand-written one")
            << QVariant("QLabel {}") << QList<int>{0} << none << 0;
        QTest::newRow("default without style sheet stores only the mode")
            << none << QList<int>{0} << none << 0;
        // Mode 2 neither replaces an existing sheet nor adds one where there was none.
        QTest::newRow("other mode leaves it alone")
            << QVariant("QLabel {}") << QList<int>{2} << QVariant("QLabel {}") << 2;
        QTest::newRow("other mode adds none") << none << QList<int>{2} << none << 2;
    }

    // Seeds an optional style sheet, applies the modes, then checks the mode, the sheet and the
    // exact key set.
    void backgroundModeAndStyleSheet()
    {
        QFETCH(QVariant, initialStyleSheet);
        QFETCH(QList<int>, modes);
        QFETCH(QVariant, expectedStyleSheet);
        QFETCH(int, expectedMode);

        const QString styleSheetKey = QStringLiteral("mainWindow/styleSheet");
        QVariantMap stored;
        // No style-sheet key is seeded for an invalid cell, so "absent" and "empty" stay distinct.
        if (initialStyleSheet.isValid()) {
            stored.insert(styleSheetKey, initialStyleSheet);
        }
        Settings* settings = freshSettings(stored);
        // The modes are applied one after another on the same instance, so each one sees the state
        // the previous one left.
        for (int mode : modes) {
            settings->mainWindow().setBackgroundMode(static_cast<vellum::BackgroundMode>(mode));
        }

        QCOMPARE(int(settings->mainWindow().backgroundMode()), expectedMode);
        // The mode is stored even when it is mode 0, so the key set always includes
        // mainWindow/backgroundMode.
        QCOMPARE(storedValue(QStringLiteral("mainWindow/backgroundMode")).toInt(), expectedMode);
        // hasStyleSheet must match whether the key exists, the same rule as in the "empty style
        // sheet exists" row.
        QCOMPARE(settings->mainWindow().hasStyleSheet(), expectedStyleSheet.isValid());
        QCOMPARE(storedValue(styleSheetKey), expectedStyleSheet);
        QCOMPARE(settings->mainWindow().styleSheet(), expectedStyleSheet.toString());

        // The expected keys are listed in sorted order: "mainWindow/backgroundMode" comes before
        // "mainWindow/styleSheet" because 'b' comes before 's'.
        QStringList expectedKeys{QStringLiteral("mainWindow/backgroundMode")};
        if (expectedStyleSheet.isValid()) {
            expectedKeys.append(styleSheetKey);
        }
        QStringList keys = storedKeys();
        // storedKeys() makes no ordering promise, so the keys are sorted before the comparison.
        keys.sort();
        QCOMPARE(keys, expectedKeys);
    }

    // The right-to-left default comes from the process locale, which is fixed at startup, so each
    // row runs in a child process with its own LANG.
    void rightToLeftModeFollowsLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QVariant>("stored"); // invalid: no key
        QTest::addColumn<bool>("expectedDefault");
        QTest::addColumn<bool>("expected");

        const QVariant none;
        // Arabic and Hebrew locales give a default of true. English and German give false.
        QTest::newRow("arabic") << "ar_EG.UTF-8" << none << true << true;
        QTest::newRow("hebrew") << "he_IL.UTF-8" << none << true << true;
        QTest::newRow("english") << "en_US.UTF-8" << none << false << false;
        QTest::newRow("german") << "de_DE.UTF-8" << none << false << false;
        // A stored value overrides the locale in both directions, while the printed default still
        // reflects the locale.
        QTest::newRow("stored false wins over arabic") << "ar_EG.UTF-8" << QVariant(false) << true << false;
        QTest::newRow("stored true wins over english") << "en_US.UTF-8" << QVariant(true) << false << true;
    }

    // Seeds the right-to-left key only when the row provides one, then runs the child under the
    // row's locale.
    void rightToLeftModeFollowsLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QVariant, stored);
        QFETCH(bool, expectedDefault);
        QFETCH(bool, expected);

        QVariantMap store;
        if (stored.isValid()) {
            store.insert(QStringLiteral("documentView/rightToLeftMode"), stored);
        }
        // runChild clears every other locale variable, so this LANG alone decides the locale.
        const QMap<QString, QString> child = runChild({{QStringLiteral("LANG"), locale}}, store);
        // An empty map means the child failed or timed out, and the test fails here instead of
        // comparing against missing keys.
        QVERIFY(!child.isEmpty());
        // The child prints bools as 0 or 1, so the expectation is formatted the same way.
        QCOMPARE(child.value(QStringLiteral("rightToLeftDefault")), QString::number(int(expectedDefault)));
        QCOMPARE(child.value(QStringLiteral("rightToLeftMode")), QString::number(int(expected)));
    }

    // Stored screen indices are bounded by the screens the platform reports. With two screens, 0
    // and 1 are kept, and anything else becomes -1.
    void screenIsBoundedByTheScreenList_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("expected");

        QTest::newRow("first") << 0 << 0;
        QTest::newRow("second") << 1 << 1;
        // Index 2 is one past the last valid index 1, so it reads as -1.
        QTest::newRow("one past the last") << 2 << -1;
        QTest::newRow("none") << -1 << -1;
        QTest::newRow("below none") << -2 << -1;
    }

    // Starts a child process on the offscreen platform, configured with two screens, so the bound
    // uses a known screen count.
    void screenIsBoundedByTheScreenList()
    {
        QFETCH(int, stored);
        QFETCH(int, expected);

        // The screen configuration file lives in a temporary directory that lasts until the child
        // has finished.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString config = dir.filePath(QStringLiteral("screens.json"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Two 800×600 screens side by side. Only the count of entries matters to the test.
        file.write(R"({"screens": [
            {"name": "left", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
            {"name": "right", "x": 800, "y": 0, "width": 800, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
        ]})");
        file.close();

        // QT_QPA_PLATFORM names the offscreen plugin and passes the configuration file as a plugin
        // option.
        const QMap<QString, QString> child =
            runChild({{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config}},
                     {{QStringLiteral("presentationView/screen"), stored}});
        // The screen count is checked first, so a wrong result cannot come from the plugin failing
        // to read the file.
        QCOMPARE(child.value(QStringLiteral("screens")), QStringLiteral("2"));
        QCOMPARE(child.value(QStringLiteral("screen")), QString::number(expected));
    }

private:
    // Action lists with leading and trailing spaces, a blank entry, a duplicate and an inner
    // space, to exercise trimming.
    static QStringList probe()
    {
        return {" firstPage", "lastPage ", "   ", "separator", "separator", " zoom In\t"};
    }
};

// A QGuiApplication is needed for QGuiApplication::screens() and for the platform plugin. It is
// created before the child check, so the child gets one as well.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Exactly one argument equal to the child flag selects the child role. Any other arguments go
    // to QTest as usual.
    if (argc == 2 && qstrcmp(argv[1], kChildArgument) == 0) {
        return childMain();
    }
    // A hand-written main takes the place of QTEST_MAIN, so the child branch can run before QTest
    // parses the arguments.
    TestSettings test;
    // QTEST_SET_MAIN_SOURCE_PATH records this source's directory for QFINDTESTDATA, which a
    // hand-written main must do itself.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings.moc"
