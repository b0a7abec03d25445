#include "appconfig.h"
#include "bookmarkmanager.h"
#include "dulanguagemanager.h"
#include "filedialogs.h"
#include "fixtures.h"
#include "idmappsettings.h"
#include "idmerror.h"
#include "modalanswer.h"
#include "model/document.h"
#include "model/pdfdocumentfactory.h"
#include "model/pdfplugin.h"
#include "model/settingswidget.h"
#include "recentfilemanager.h"
#include "settings/settings.h"
#include "settings/shortcuthandler.h"
#include "testfiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// Every store of the user's settings and data that the program and its libraries keep, against what may
// stand in its place. Each row runs the store's own code in fresh processes with an empty home: the first
// makes the entry, opens the store as the program does, reads it and writes to it; the second, a later run,
// reads what the first left. The processes of all rows run first, a few at a time; each row then checks
// what its two left.

namespace {

const char kChildArgument[] = "--store";
const char kReaderArgument[] = "--read";
// Time for one process to open, read and write a store; one that takes longer is stuck on the entry.
constexpr int kBoundMs = 30000;
// Processes at once; the test's PROCESSORS in tests/CMakeLists.txt says as much to CTest.
constexpr int kParallelRuns = 2;

const QString kProbeFolder = QStringLiteral("/probe/folder");
constexpr int kMoveUpRow = 2; // the shortcut table's row of "Move up"

QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QCheckBox* antialiasingBox(vellum::SettingsWidget* page)
{
    // The page's first row.
    return page->findChild<QCheckBox*>();
}

bool pageHasAntialiasingOff(std::unique_ptr<vellum::SettingsWidget> page)
{
    return !antialiasingBox(page.get())->isChecked();
}

bool acceptAntialiasingOff(std::unique_ptr<vellum::SettingsWidget> page)
{
    antialiasingBox(page.get())->setChecked(false);
    page->accept();
    return true;
}

// Opens the program's open dialog, as "Add File(s)" does, and hands it to look before it is cancelled.
void runOpenDialog(const std::function<void(QFileDialog*)>& look)
{
    const leaftest::ModalAnswer<QFileDialog> answer([&](QFileDialog* dialog) {
        look(dialog);
        dialog->reject();
    });
    FileDialogs::openFileNames(nullptr, QStringLiteral("Open Document"), QDir::homePath(),
                               QStringLiteral("All Files (*)"));
}

QJsonValue firstBookmarkTitle()
{
    const QJsonArray files =
        BookmarkManager::instance()->loadData().value(QStringLiteral("bookmarks")).toArray();
    return files.at(0)
        .toObject()
        .value(QStringLiteral("children"))
        .toArray()
        .at(0)
        .toObject()
        .value(QStringLiteral("title"));
}

// A store, and a value that no default of it holds: the probe. reads() opens the store as the program does
// and tells whether it holds the probe; writes() writes the probe and tells whether the store took it.
struct Store
{
    const char* name;
    bool settings; // a settings file, which the settings class locks while it writes; else a JSON file
    QString (*path)();
    const char* content; // a whole store that holds the probe
    const char* probe;   // how the probe shows in the store's file
    bool (*reads)();
    bool (*writes)();
};

const std::vector<Store>& stores()
{
    static const std::vector<Store> all{
        {"viewer settings", true, [] { return configFolder() + QStringLiteral("/vellum/vellum.conf"); },
         "[mainWindow]\nopenPath=/probe/folder\n", "openPath=/probe/folder",
         [] { return vellum::Settings::instance()->mainWindow().openPath() == kProbeFolder; },
         [] {
             vellum::Settings::instance()->mainWindow().setOpenPath(kProbeFolder);
             return true;
         }},
        {"shortcuts", true, [] { return configFolder() + QStringLiteral("/vellum/shortcuts.conf"); },
         "[General]\nmoveUp=Ctrl+F7\n", "moveUp=Ctrl+F7",
         [] {
             vellum::ShortcutHandler* handler = vellum::ShortcutHandler::instance();
             return handler->data(handler->index(kMoveUpRow, 1)).toString() == QLatin1String("Ctrl+F7");
         },
         [] {
             vellum::ShortcutHandler* handler = vellum::ShortcutHandler::instance();
             return handler->setData(handler->index(kMoveUpRow, 1), QStringLiteral("Ctrl+F7")) &&
                    handler->submit();
         }},
        // The factory's row also loads a document, which opens a store object of its own.
        {"PDF backend settings of the document factory", true,
         [] { return configFolder() + QStringLiteral("/vellum/pdf-plugin.conf"); },
         "[General]\nantialiasing=false\n", "antialiasing=false",
         [] {
             const std::unique_ptr<vellum::Model::Document> document(
                 vellum::PdfDocumentFactory::loadDocumentOnAnyThread(leaftest::fixture("short-text.pdf")));
             return document && pageHasAntialiasingOff(std::unique_ptr<vellum::SettingsWidget>(
                                    vellum::PdfDocumentFactory::instance()->createSettingsWidget(nullptr)));
         },
         [] {
             return acceptAntialiasingOff(std::unique_ptr<vellum::SettingsWidget>(
                 vellum::PdfDocumentFactory::instance()->createSettingsWidget(nullptr)));
         }},
        {"PDF backend settings of the PDF plugin", true,
         [] { return configFolder() + QStringLiteral("/vellum/pdf-plugin.conf"); },
         "[General]\nantialiasing=false\n", "antialiasing=false",
         [] {
             const vellum::PdfPlugin plugin;
             return pageHasAntialiasingOff(
                 std::unique_ptr<vellum::SettingsWidget>(plugin.createSettingsWidget(nullptr)));
         },
         [] {
             const vellum::PdfPlugin plugin;
             return acceptAntialiasingOff(
                 std::unique_ptr<vellum::SettingsWidget>(plugin.createSettingsWidget(nullptr)));
         }},
        {"application settings", true,
         [] { return configFolder() + QStringLiteral("/Marrowby/Marrowby Leaf Sight.conf"); },
         "[General]\nLastOpenPath=/probe/folder\n", "LastOpenPath=/probe/folder",
         [] { return AppConfig::instance()->getLastOpenPath() == kProbeFolder; },
         [] {
             AppConfig::instance()->setLastOpenPath(kProbeFolder);
             return AppConfig::instance()->getLastOpenPath() == kProbeFolder;
         }},
        // The service library's language choice lives in the application's settings too.
        {"language of the service library's windows", true,
         [] { return configFolder() + QStringLiteral("/Marrowby/Marrowby Leaf Sight.conf"); },
         "[General]\nDUUserLanguageKey=ja\n", "DUUserLanguageKey=ja",
         [] { return Drummel::DULanguageManager::sharedObject()->languageCode() == QLatin1String("ja"); },
         [] {
             Drummel::DULanguageManager::sharedObject()->setLanguageCode(QStringLiteral("ja"));
             return Drummel::DULanguageManager::sharedObject()->languageCode() == QLatin1String("ja");
         }},
        {"foundation settings", true,
         [] { return configFolder() + QStringLiteral("/Drummel/Marrowby Leaf Sight.ini"); },
         "[General]\nDMStoreProbe=probe\n", "DMStoreProbe=probe",
         [] { return Drummel::IDMAppSettings::Shared()->GetString("DMStoreProbe") == "probe"; },
         [] {
             Drummel::IDMAppSettings::Shared()->SetString("probe", "DMStoreProbe");
             return Drummel::IDMAppSettings::Shared()->Save()->Succeed();
         }},
        // Qt's file dialog keeps its folders, history, sidebar and view in a store of Qt's own, which it
        // reads as it is made and writes as it goes.
        {"file dialog state", true, [] { return configFolder() + QStringLiteral("/QtProject.conf"); },
         "[FileDialog]\nhistory=file:///probe/folder\nsidebarWidth=90\n", "file:///probe/folder",
         [] {
             bool holds = false;
             runOpenDialog([&](QFileDialog* dialog) { holds = dialog->history().contains(kProbeFolder); });
             return holds;
         },
         [] {
             // As a user going through a folder.
             runOpenDialog([](QFileDialog* dialog) { dialog->setHistory({kProbeFolder}); });
             return true;
         }},
        {"recent files", false, [] { return RecentFileManager::recordFilePath(); },
         "[\"/probe/document.pdf\"]\n", "/probe/document.pdf",
         [] { return RecentFileManager::recentFiles().value(0) == QLatin1String("/probe/document.pdf"); },
         [] {
             return RecentFileManager::addFile(QStringLiteral("/probe/document.pdf"));
         }},
        {"bookmarks", false, [] { return BookmarkManager::instance()->filePath(); },
         "{\"bookmarks\": [{\"children\": [{\"page\": 7, \"title\": \"Probe\"}], \"fileName\": "
         "\"probe.pdf\"}]}\n",
         "\"Probe\"", [] { return firstBookmarkTitle() == QLatin1String("Probe"); },
         [] {
             return BookmarkManager::instance()->addBookmark(QStringLiteral("probe.pdf"), 7,
                                                             QStringLiteral("Probe"));
         }},
    };
    return all;
}

// What a row puts in the store's place, or in the place of the lock file the settings class takes while
// it writes ("<store>.lock"), or of the lock it takes to remove a stale lock ("<store>.lock.rmlock").
enum class Entry
{
    LinkOut,
    LinkIn,
    Fifo,
    Folder,
    DeviceLink,
    DanglingLink,
    Malformed,
    LockFifo,
    LockDanglingLink,
    RemovalLockFifo
};

struct EntryKind
{
    Entry entry;
    const char* name;
};

const EntryKind kEntries[] = {
    {Entry::LinkOut, "link out of its folder"},
    {Entry::LinkIn, "link to a file of its folder"},
    {Entry::Fifo, "named pipe"},
    {Entry::Folder, "folder"},
    {Entry::DeviceLink, "link to a device"},
    {Entry::DanglingLink, "dangling link"},
    {Entry::Malformed, "malformed file"},
    {Entry::LockFifo, "named pipe as its lock file"},
    {Entry::LockDanglingLink, "dangling link as its lock file"},
    {Entry::RemovalLockFifo, "named pipe as the lock that removes a stale lock"},
};

const char* entryName(Entry entry)
{
    for (const EntryKind& kind : kEntries) {
        if (kind.entry == entry) {
            return kind.name;
        }
    }
    return "";
}

bool isLockEntry(Entry entry)
{
    return entry == Entry::LockFifo || entry == Entry::LockDanglingLink || entry == Entry::RemovalLockFifo;
}

QByteArray malformed(const Store& store)
{
    return store.settings ? QByteArray("[General]\nno equals sign on this line\n[unclosed\n")
                          : QByteArray("{\"bookmarks\": [ no JSON");
}

// The files a row uses besides the store, all named after it.
struct RowFiles
{
    RowFiles(const QString& store, const QString& home)
    {
        const QFileInfo info(store);
        const QString name = info.fileName();
        outside = home + QStringLiteral("/elsewhere/") + name;
        missing = home + QStringLiteral("/elsewhere/missing-") + name;
        inside = info.dir().filePath(QStringLiteral("kept-") + name);
    }

    QString outside; // a store of the same kind outside the store's folder
    QString missing; // nothing, outside the folder
    QString inside;  // a file of the store's folder
};

// The entry that stands where the row puts it.
QString entryPath(const QString& store, Entry entry)
{
    switch (entry) {
    case Entry::LockFifo:
    case Entry::LockDanglingLink:
        return store + QStringLiteral(".lock");
    case Entry::RemovalLockFifo:
        return store + QStringLiteral(".lock.rmlock");
    default:
        return store;
    }
}

bool makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool makeEntry(const Store& store, Entry entry, const QString& path, const QString& device)
{
    const RowFiles files(path, QDir::homePath());
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) ||
        !QDir().mkpath(QFileInfo(files.outside).absolutePath())) {
        return false;
    }
    const QString place = entryPath(path, entry);
    switch (entry) {
    case Entry::LinkOut:
        return leaftest::writeFile(files.outside, store.content) && QFile::link(files.outside, place);
    case Entry::LinkIn:
        return leaftest::writeFile(files.inside, store.content) &&
               QFile::link(QFileInfo(files.inside).fileName(), place);
    case Entry::Fifo:
    case Entry::LockFifo:
        return makeFifo(place);
    case Entry::Folder:
        return QDir().mkpath(place);
    case Entry::DeviceLink:
        return QFile::link(device, place);
    case Entry::DanglingLink:
    case Entry::LockDanglingLink:
        return QFile::link(files.missing, place);
    case Entry::Malformed:
        return leaftest::writeFile(place, malformed(store));
    case Entry::RemovalLockFifo:
        // A lock left by a process that is gone, which the settings class removes under the removal lock.
        return leaftest::writeFile(path + QStringLiteral(".lock"), "2147483646\nLeafSight\n\n") &&
               makeFifo(place);
    }
    return false;
}

int runStoreChild(const QStringList& arguments)
{
    QTextStream out(stdout);
    // The program, kChildArgument, kReaderArgument or nothing, the store's row, the entry, the device.
    const Store& store = stores().at(arguments.value(3).toInt());
    if (arguments.value(2) == QLatin1String(kReaderArgument)) {
        out << "after=" << int(store.reads()) << Qt::endl;
        return 0;
    }
    const Entry entry = Entry(arguments.value(4).toInt());
    const QString path = store.path();
    out << "path=" << path << Qt::endl;
    out << "made=" << int(makeEntry(store, entry, path, arguments.value(5))) << Qt::endl;
    out << "before=" << int(store.reads()) << Qt::endl;
    out << "wrote=" << int(store.writes()) << Qt::endl;
    return 0;
}

struct Run
{
    bool ended = false;
    int exitCode = -1;
    QMap<QString, QString> values;
    QString errors;
};

// One run of this executable in a home of its own.
struct Child
{
    QString home;
    QStringList arguments;
};

void collect(QProcess& process, Run* run)
{
    run->exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0) {
            run->values.insert(line.left(equals), line.mid(equals + 1));
        }
    }
    run->errors = QString::fromUtf8(process.readAllStandardError());
}

// Runs the children, a few at a time; one that outlasts the bound is killed, and its run has not ended.
std::vector<Run> runChildren(const std::vector<Child>& children)
{
    std::vector<Run> runs(children.size());
    std::vector<std::unique_ptr<QProcess>> processes(children.size());
    std::size_t next = 0;
    std::size_t done = 0;
    QEventLoop loop;
    std::function<void()> startNext = [&] {
        const std::size_t index = next++;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString& home = children[index].home;
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        QProcess* process = (processes[index] = std::make_unique<QProcess>()).get();
        process->setProcessEnvironment(environment);
        runs[index].ended = true;
        const auto finish = [&, index, process] {
            collect(*process, &runs[index]);
            if (next < children.size()) {
                startNext();
            }
            if (++done == children.size()) {
                loop.quit();
            }
        };
        QObject::connect(process, &QProcess::finished, &loop, finish);
        QObject::connect(process, &QProcess::errorOccurred, &loop, [finish](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                finish();
            }
        });
        QTimer::singleShot(kBoundMs, process, [process, run = &runs[index]] {
            if (process->state() != QProcess::NotRunning) {
                run->ended = false;
                process->kill();
            }
        });
        process->start(QCoreApplication::applicationFilePath(), children[index].arguments);
    };
    while (next < children.size() && next < std::size_t(kParallelRuns)) {
        startNext();
    }
    if (!children.empty()) {
        loop.exec();
    }
    return runs;
}

QStringList entriesNamedAfter(const QString& store)
{
    const QFileInfo info(store);
    return info.dir().entryList({info.fileName() + QLatin1Char('*')},
                                QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                QDir::Name);
}

bool isSymLinkTo(const QString& path, const QString& target)
{
    const QFileInfo info(path);
    return info.isSymLink() && info.symLinkTarget() == QFileInfo(target).absoluteFilePath();
}

mode_t fileType(const QString& path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
}

dev_t deviceNumber(const QString& path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_rdev : 0;
}

} // namespace

// What a row left: its home, the device its links lead to, and its two runs.
struct RowRun
{
    std::unique_ptr<QTemporaryDir> home;
    QString device;
    dev_t deviceBefore = 0;
    bool noDevice = false;
    Run first;
    Run later;
};

class TestStores : public QObject
{
    Q_OBJECT

private slots:
    // Every row's two runs, several rows at a time: one process after the other would take minutes.
    void initTestCase()
    {
        std::vector<Child> firsts;
        for (int store = 0; store < int(stores().size()); ++store) {
            for (const EntryKind& kind : kEntries) {
                if (isLockEntry(kind.entry) && !stores()[store].settings) {
                    continue;
                }
                RowRun& row = m_rows[{store, int(kind.entry)}];
                row.home = std::make_unique<QTemporaryDir>();
                QVERIFY(row.home->isValid() && QDir(row.home->path()).mkdir(QStringLiteral("elsewhere")));
                // A device node of the test's own: a write through a link must not replace a system's device.
                row.device = row.home->filePath(QStringLiteral("elsewhere/device"));
                if (kind.entry == Entry::DeviceLink &&
                    ::mknod(QFile::encodeName(row.device).constData(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
                    if (::geteuid() == 0) {
                        row.noDevice = true;
                        continue;
                    }
                    row.device = QStringLiteral("/dev/null");
                }
                row.deviceBefore = deviceNumber(row.device);
                firsts.push_back({row.home->path(),
                                  {kChildArgument, QString(), QString::number(store),
                                   QString::number(int(kind.entry)), row.device}});
            }
        }
        const std::vector<Run> firstRuns = runChildren(firsts);
        std::vector<Child> laters;
        for (std::size_t index = 0; index < firsts.size(); ++index) {
            RowRun& row = rowOf(firsts[index]);
            row.first = firstRuns[index];
            laters.push_back(
                {firsts[index].home, {kChildArgument, kReaderArgument, firsts[index].arguments.at(2)}});
        }
        const std::vector<Run> laterRuns = runChildren(laters);
        for (std::size_t index = 0; index < firsts.size(); ++index) {
            rowOf(firsts[index]).later = laterRuns[index];
        }
    }

    void everyStoreAgainstWhatStandsInItsPlace_data()
    {
        QTest::addColumn<int>("store");
        QTest::addColumn<int>("entry");
        for (const auto& [key, row] : m_rows) {
            QTest::addRow("%s: %s", stores()[key.first].name, entryName(Entry(key.second)))
                << key.first << key.second;
        }
    }

    // Whatever stands in a store's place that is no regular file and no link to a file of its folder is
    // never opened, read or written through: it is renamed aside, unchanged, and a fresh store is written.
    void everyStoreAgainstWhatStandsInItsPlace()
    {
        QFETCH(int, store);
        QFETCH(int, entry);
        const Store& row = stores()[store];
        const Entry kind = Entry(entry);
        const RowRun& run = m_rows.at({store, entry});
        if (run.noDevice) {
            QSKIP("cannot make a device node of its own");
        }
        const QTemporaryDir& home = *run.home;
        const QString& device = run.device;

        const Run& first = run.first;
        QVERIFY2(first.ended, qPrintable("blocked on the entry: " + first.errors));
        QVERIFY2(first.exitCode == 0, qPrintable(first.errors));
        const QString path = first.values.value(QStringLiteral("path"));
        QCOMPARE(first.values.value(QStringLiteral("made")), QStringLiteral("1"));
        QCOMPARE(first.values.value(QStringLiteral("before")),
                 kind == Entry::LinkIn ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(first.values.value(QStringLiteral("wrote")), QStringLiteral("1"));

        const Run& later = run.later;
        QVERIFY2(later.ended && later.exitCode == 0, qPrintable(later.errors));
        QCOMPARE(later.values.value(QStringLiteral("after")), QStringLiteral("1"));

        const RowFiles files(path, home.path());
        const QFileInfo written(path);
        if (kind == Entry::LinkIn) {
            QVERIFY2(isSymLinkTo(path, files.inside), "a link to a file of the store's folder is kept");
            QVERIFY(leaftest::readFile(files.inside).contains(row.probe));
        } else {
            QVERIFY2(written.isFile() && !written.isSymLink(), "a fresh store is written");
            QVERIFY(leaftest::readFile(path).contains(row.probe));
        }

        // Nothing but the store and what was set aside is left beside it: no probe, lock or temporary file.
        const QString guarded = entryPath(path, kind);
        QStringList sides = entriesNamedAfter(path);
        sides.removeAll(written.fileName());
        if (kind == Entry::LinkIn) {
            QCOMPARE(sides, QStringList());
            return;
        }
        QCOMPARE(sides.size(), 1);
        const QString side = written.dir().filePath(sides.first());
        QVERIFY2(
            QRegularExpression(QRegularExpression::anchoredPattern(QRegularExpression::escape(guarded) +
                                                                   QStringLiteral("\\.bad-\\d{8}-\\d{6}")))
                .match(side)
                .hasMatch(),
            qPrintable(side));

        // What was set aside is the entry as it was, and what it led to is untouched.
        switch (kind) {
        case Entry::LinkOut:
            QVERIFY(isSymLinkTo(side, files.outside));
            QCOMPARE(leaftest::readFile(files.outside), QByteArray(row.content));
            break;
        case Entry::DeviceLink:
            QVERIFY(isSymLinkTo(side, device));
            QCOMPARE(fileType(device), mode_t(S_IFCHR));
            QCOMPARE(deviceNumber(device), run.deviceBefore);
            break;
        case Entry::DanglingLink:
        case Entry::LockDanglingLink:
            QVERIFY(isSymLinkTo(side, files.missing));
            QVERIFY2(fileType(files.missing) == 0, "a write through a dangling link made its target");
            break;
        case Entry::Fifo:
        case Entry::LockFifo:
        case Entry::RemovalLockFifo:
            QCOMPARE(fileType(side), mode_t(S_IFIFO));
            break;
        case Entry::Folder:
            QCOMPARE(fileType(side), mode_t(S_IFDIR));
            break;
        case Entry::Malformed:
            QCOMPARE(fileType(side), mode_t(S_IFREG));
            QCOMPARE(leaftest::readFile(side), malformed(row));
            break;
        case Entry::LinkIn:
            break;
        }
    }

private:
    RowRun& rowOf(const Child& first)
    {
        return m_rows[{first.arguments.at(2).toInt(), first.arguments.at(3).toInt()}];
    }

    std::map<std::pair<int, int>, RowRun> m_rows; // by store and entry
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Marrowby"));
    QCoreApplication::setApplicationName(QStringLiteral("Marrowby Leaf Sight"));
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QLatin1String(kChildArgument)) {
        return runStoreChild(arguments);
    }
    TestStores test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_stores.moc"
