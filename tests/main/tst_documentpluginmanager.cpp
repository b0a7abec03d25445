/*
 * Tests DocumentPluginManager against sample plugin libraries that each test installs into the
 * search folders of a fresh PluginBundle. The tests cover search and load order, extension
 * lookups, the signal sequences of loader and image-export jobs, widget creation, and how
 * exceptions thrown by plugins are handled. The message handler installed in initTestCase records
 * every log message. takePluginMessages returns those mentioning "document plugin" since its last
 * call, so each test asserts only on what it logged itself. A JobRecorder attached to a job
 * records its signals in order. Tests wait for a final signal, delete the job, process events,
 * then compare what was recorded.
 */
#include "convertedpdfcache.h"
#include "documentpluginmanager.h"
#include "fixtures.h"
#include "idocumentimageexporter.h"
#include "idocumentloader.h"
#include "idocumentwidgethost.h"
#include "sampleplugins.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>

using leaftest::PluginBundle;

namespace {

// One captured log message; the context is not kept, only the type and the text.
struct LoggedMessage
{
    QtMsgType type;
    QString text;
};

// Guards s_messages, because a Qt message handler runs on whichever thread logs, including job
// workers.
QMutex s_messagesMutex;
QList<LoggedMessage> s_messages;
// The handler in effect before initTestCase; captureMessage forwards to it so messages still reach
// the test output.
QtMessageHandler s_previousHandler = nullptr;

// Records the message, then hands it on unchanged to the handler that was installed before.
void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    {
        // The lock is scoped to the append so the previous handler is not called with the mutex
        // held.
        QMutexLocker lock(&s_messagesMutex);
        s_messages.append({type, text});
    }
    s_previousHandler(type, context, text);
}

// The messages of the plugin host logged since the last call.
QList<LoggedMessage> takePluginMessages()
{
    // Filtering and clearing happen under one lock, so a message logged concurrently is either
    // returned now or kept for the next call.
    QMutexLocker lock(&s_messagesMutex);
    QList<LoggedMessage> messages;
    for (const LoggedMessage& message : std::as_const(s_messages)) {
        if (message.text.contains(QLatin1String("document plugin"))) {
            messages << message;
        }
    }
    // Every message is cleared, matched or not, so unrelated output never piles up between calls.
    s_messages.clear();
    return messages;
}

// A widget host whose temp folder is a fixed string, so the widgets test can compare the widget's
// "tempDirectory" property against it verbatim.
class TestHost : public IDocumentWidgetHost
{
public:
    QString tempDirectoryPath() const override { return QStringLiteral("/host/temp/"); }
};

// Records a job's signals, connected by their signature texts as the main window connects them.
class JobRecorder : public QObject
{
    Q_OBJECT

public:
    // Names of all recorded signals in arrival order, progress and imageExported included.
    QStringList signalNames;
    // One "current/total detail" entry per progress signal, e.g. "2/3 Exporting image 2 of 3".
    QStringList details;
    QStringList exported;
    // Argument of the most recent final signal; a null QVariant after finished().
    QVariant finalArgument;
    // Count of final signals (pdfFileReady, pdfDataReady, failed, finished); the tests expect
    // exactly one per job.
    int finals = 0;

    // True only if all four connections succeed; && stops at the first failure. Text-based
    // connections fail at run time with false when a signature does not match, which the callers'
    // QVERIFY turns into a test failure.
    bool attach(IDocumentLoader* loader)
    {
        return connect(loader, SIGNAL(progress(int, int, QString)), this,
                       SLOT(onProgress(int, int, QString))) &&
               connect(loader, SIGNAL(pdfFileReady(QString)), this, SLOT(onPdfFileReady(QString))) &&
               connect(loader, SIGNAL(pdfDataReady(QByteArray)), this, SLOT(onPdfDataReady(QByteArray))) &&
               connect(loader, SIGNAL(failed(QString)), this, SLOT(onFailed(QString)));
    }

    // imageExported is connected by member pointer and the other three signals by signature text;
    // the result is true only when all four connect.
    bool attach(IDocumentImageExporter* exporter)
    {
        return connect(exporter, SIGNAL(progress(int, int, QString)), this,
                       SLOT(onProgress(int, int, QString))) &&
               connect(exporter, &IDocumentImageExporter::imageExported, this,
                       &JobRecorder::onImageExported) &&
               connect(exporter, SIGNAL(finished()), this, SLOT(onFinished())) &&
               connect(exporter, SIGNAL(failed(QString)), this, SLOT(onFailed(QString)));
    }

public slots:
    // Progress is recorded but does not count as final.
    void onProgress(int current, int total, const QString& detail)
    {
        signalNames << QStringLiteral("progress");
        details << QStringLiteral("%1/%2 %3").arg(current).arg(total).arg(detail);
    }
    void onPdfFileReady(const QString& pdfPath) { final(QStringLiteral("pdfFileReady"), pdfPath); }
    void onPdfDataReady(const QByteArray& pdfData) { final(QStringLiteral("pdfDataReady"), pdfData); }
    void onFailed(const QString& errorMessage) { final(QStringLiteral("failed"), errorMessage); }
    void onImageExported(const QString& filePath)
    {
        signalNames << QStringLiteral("imageExported");
        exported << filePath;
    }
    void onFinished() { final(QStringLiteral("finished"), QVariant()); }

private:
    // Shared by every final slot: appends the name, keeps the argument and bumps the count, so a
    // second final signal shows up as finals == 2.
    void final(const QString& name, const QVariant& argument)
    {
        signalNames << name;
        finalArgument = argument;
        ++finals;
    }
};

} // namespace

// Each private slot is a test. QTest calls init before and cleanup after each test, and once per
// data row for slots with a _data function.
class TestDocumentPluginManager : public QObject
{
    Q_OBJECT

private:
    // Recreated in init for every test; lastLoadedPluginServesAnExtension also replaces it between
    // its two passes.
    std::unique_ptr<PluginBundle> m_bundle;
    // The working folder when the run started; several tests change it, and cleanup restores it.
    QString m_startFolder;

    // Points the manager at the bundle's executable folder, so the application-relative search
    // folders resolve inside the bundle rather than beside the test binary.
    std::unique_ptr<DocumentPluginManager> makeManager() const
    {
        auto manager = std::make_unique<DocumentPluginManager>();
        manager->setApplicationDirPath(m_bundle->executableDir());
        return manager;
    }

    // Whether this process has mapped the library at the path.
    static bool isMapped(const QString& path)
    {
        // Reads the process's memory map (Linux /proc) and looks for the library's canonical path,
        // which is how the tests tell whether a library has been loaded yet.
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) &&
               maps.readAll().contains(QFile::encodeName(QFileInfo(path).canonicalFilePath()));
    }

    // A manager that has loaded the given sample plugins from the bundle's plugin folder.
    std::unique_ptr<DocumentPluginManager> managerWith(const QStringList& plugins) const
    {
        // Gives nullptr as soon as one install fails; callers check the result with QVERIFY.
        for (const QString& plugin : plugins) {
            if (m_bundle->install(plugin, m_bundle->documentPluginDir()).isEmpty()) {
                return nullptr;
            }
        }
        auto manager = makeManager();
        manager->loadPlugins();
        return manager;
    }

    // Writes the named file under the bundle's outside "input" folder. The first line carries the
    // instruction the sample plugins act on in these tests ("pdf-file …", "fail …", "images N",
    // "refuse …"), followed by a fixed second line.
    QString input(const QString& fileName, const QString& firstLine) const
    {
        return m_bundle->writeFile(m_bundle->outsidePath(QStringLiteral("input/") + fileName),
                                   firstLine.toUtf8() + "\nsecond line\n");
    }

    // Folders 1 to 4 of the search relative to the bundle's executable folder.
    QString applicationFolder(int index) const
    {
        // Index 0 to 3 is the order these folders take in pluginSearchDirs, each joined to the
        // bundle's contents folder.
        static const char* const folders[] = {"MacOS/PlugIns/document", "PlugIns/document", "MacOS/plugins",
                                              "MacOS/document_plugins"};
        return m_bundle->contentsDir() + QLatin1Char('/') + QLatin1String(folders[index]);
    }

private slots:
    void initTestCase()
    {
        // Installed once for the whole run; cleanupTestCase puts the earlier handler back.
        s_previousHandler = qInstallMessageHandler(captureMessage);
        m_startFolder = QDir::currentPath();
    }

    void cleanupTestCase() { qInstallMessageHandler(s_previousHandler); }

    void init()
    {
        m_bundle = std::make_unique<PluginBundle>();
        QVERIFY(m_bundle->isValid());
        // Drops anything logged while the bundle was set up, so every test starts with an empty
        // message buffer.
        takePluginMessages();
    }

    void cleanup()
    {
        // Restores the working folder and clears both environment variables, so the working-folder
        // switch and the sample plugins' throw selection never leak into the next test or data
        // row.
        QDir::setCurrent(m_startFolder);
        qunsetenv(DocumentPluginManager::kWorkingFolderPluginsVariable);
        qunsetenv("LEAF_SAMPLE_THROW");
        m_bundle.reset();
    }

    // Checks that the search list is the four application folders followed by five working-folder
    // subfolders. They appear even though loading from the latter needs the switch.
    void searchFoldersAreAbsoluteCleanAndInOrder()
    {
        const QString work = m_bundle->outsidePath(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(work));
        QVERIFY(QDir::setCurrent(work));
        // The expectation is built from the working folder as QDir reports it, not from the string
        // passed to setCurrent.
        const QString cwd = QDir::currentPath();

        auto manager = makeManager();
        // The trailing "/./" checks that the manager cleans the application path before joining
        // folders to it.
        manager->setApplicationDirPath(m_bundle->executableDir() + QStringLiteral("/./"));
        QStringList expected;
        for (int i = 0; i < 4; ++i) {
            expected << applicationFolder(i);
        }
        for (const char* folder : {"djvu_plugin", "visio_plugin", "xps_plugin", "pst_plugin", "wpd_plugin"}) {
            expected << cwd + QLatin1Char('/') + QLatin1String(folder);
        }
        QCOMPARE(manager->pluginSearchDirs(), expected);

        // Without setApplicationDirPath, the folders derive from the running binary; entry 1 is
        // its "../PlugIns/document", cleaned.
        const DocumentPluginManager byDefault;
        QCOMPARE(
            byDefault.pluginSearchDirs().value(1),
            QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../PlugIns/document")));
    }

    // Only real plugin libraries with a .so name are loaded, in name order. A library without a
    // supported interface is reported as ignored, and a file that cannot be loaded is reported as
    // failed. Other names, hidden files and directories are skipped without a message.
    void loadsPluginFilesAndPassesOverTheRest()
    {
        const QString pluginDir = m_bundle->documentPluginDir();
        const QString converter = m_bundle->install(QStringLiteral("sample_converter"), pluginDir);
        // Installed as "a_widget.SO": the upper-case suffix is still accepted, and the name sorts
        // before "sample_converter.so", hence the expected order at the comparison below.
        const QString widget = m_bundle->install(QStringLiteral("sample_widget"), pluginDir, "a_widget.SO");
        const QString neither = m_bundle->install(QStringLiteral("sample_neither"), applicationFolder(0));
        const QString notALibrary = m_bundle->writeFile(pluginDir + "/notes.so", "not a library\n");
        QVERIFY(!converter.isEmpty() && !widget.isEmpty() && !neither.isEmpty() && !notALibrary.isEmpty());
        QVERIFY(!m_bundle->install(QStringLiteral("sample_both"), pluginDir, "both.so.txt").isEmpty());
        QVERIFY(!m_bundle->install(QStringLiteral("sample_both"), pluginDir, ".hidden.so").isEmpty());
        QVERIFY(QDir().mkpath(pluginDir + "/folder.so"));

        auto manager = makeManager();
        manager->loadPlugins();
        QCOMPARE(manager->loadedPluginFiles(), (QStringList{widget, converter}));

        const QList<LoggedMessage> messages = takePluginMessages();
        // Exactly two messages: both.so.txt, .hidden.so and the folder.so directory produce none.
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(0).type, QtWarningMsg);
        QCOMPARE(messages.at(0).text,
                 QStringLiteral("Ignored document plugin \"%1\": unsupported plugin interface").arg(neither));
        QCOMPARE(messages.at(1).type, QtWarningMsg);
        const QString failurePrefix =
            QStringLiteral("Failed to load document plugin \"%1\": ").arg(notALibrary);
        QVERIFY2(messages.at(1).text.startsWith(failurePrefix), qPrintable(messages.at(1).text));
        // The failure message must carry the loader's reason after the prefix, not end at it.
        QVERIFY(messages.at(1).text.size() > failurePrefix.size());

        // A file already loaded is passed over silently, whichever way its path is spelled.
        manager->loadPluginFile(converter);
        // The same file spelled with "/./" is recognised as already loaded, so nothing is added or
        // logged.
        manager->loadPluginFile(pluginDir + QStringLiteral("/./sample_converter.so"));
        QCOMPARE(manager->loadedPluginFiles(), (QStringList{widget, converter}));
        QVERIFY(takePluginMessages().isEmpty());
    }

    // Each row names the manager call that is the first one made after loadPluginsOnFirstUse.
    void loadsAtTheFirstQuestionWhenAskedToWait_data()
    {
        QTest::addColumn<QString>("question");
        for (const char* question :
             {"isSupported", "isWidgetSupported", "pluginFileFor", "supportedExtensions", "openFileFilter",
              "createLoader", "loadedPluginFiles", "loadDeferredPlugins"}) {
            QTest::newRow(question) << QString::fromLatin1(question);
        }
    }

    void loadsAtTheFirstQuestionWhenAskedToWait()
    {
        QFETCH(QString, question);
        // A file name of its own, so that no earlier test has mapped the library into this process.
        const QString converter =
            m_bundle->install(QStringLiteral("sample_converter"), m_bundle->documentPluginDir(),
                              QStringLiteral("waiting_%1.so").arg(question));
        QVERIFY(!converter.isEmpty());
        const QString document = input(QStringLiteral("waiting.wpd"), QStringLiteral("pdf-file none"));

        auto manager = makeManager();
        // Loading is deferred: the library must not be mapped and nothing may be logged until the
        // first question.
        manager->loadPluginsOnFirstUse();
        QVERIFY(!isMapped(converter));
        QVERIFY(takePluginMessages().isEmpty());

        std::unique_ptr<IDocumentLoader> loader;
        if (question == QLatin1String("isSupported")) {
            QVERIFY(manager->isSupported(document));
        } else if (question == QLatin1String("isWidgetSupported")) {
            // A converter-only plugin gives false here, yet the question still triggers the load.
            QVERIFY(!manager->isWidgetSupported(document));
        } else if (question == QLatin1String("pluginFileFor")) {
            QCOMPARE(manager->pluginFileFor(document), converter);
        } else if (question == QLatin1String("supportedExtensions")) {
            QVERIFY(manager->supportedExtensions().contains(QStringLiteral(".wpd")));
        } else if (question == QLatin1String("openFileFilter")) {
            QVERIFY(manager->openFileFilter().contains(QStringLiteral("*.wpd")));
        } else if (question == QLatin1String("createLoader")) {
            loader.reset(manager->createLoader(document));
            QVERIFY(loader != nullptr);
        } else if (question == QLatin1String("loadedPluginFiles")) {
            QCOMPARE(manager->loadedPluginFiles(), QStringList{converter});
        } else {
            // The "loadDeferredPlugins" row: the explicit load stands in for the first question.
            manager->loadDeferredPlugins();
        }
        QVERIFY(isMapped(converter));

        // Once loaded, they stay so: later questions and an explicit load load nothing again.
        QVERIFY(manager->isSupported(document));
        manager->loadDeferredPlugins();
        QCOMPARE(manager->loadedPluginFiles(), QStringList{converter});
        QVERIFY(takePluginMessages().isEmpty());
    }

    // Only the exact value "1" turns working-folder plugins on; "0", "yes" and an unset variable
    // leave them off.
    void workingFolderPluginsNeedTheSwitch_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("loaded");

        QTest::newRow("unset") << QByteArray() << false;
        QTest::newRow("0") << QByteArray("0") << false;
        QTest::newRow("yes") << QByteArray("yes") << false;
        QTest::newRow("1") << QByteArray("1") << true;
    }

    void workingFolderPluginsNeedTheSwitch()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, loaded);

        const QString work = m_bundle->outsidePath(QStringLiteral("work"));
        // The subfolders wpd_plugin and pst_plugin of the working folder are two of the
        // cwd-relative search folders.
        const QString converter = m_bundle->install(QStringLiteral("sample_converter"), work + "/wpd_plugin");
        const QString widget = m_bundle->install(QStringLiteral("sample_widget"), work + "/pst_plugin");
        QVERIFY(!converter.isEmpty() && !widget.isEmpty());
        QVERIFY(QDir::setCurrent(work));
        if (!value.isNull()) {
            qputenv(DocumentPluginManager::kWorkingFolderPluginsVariable, value);
        }

        auto manager = makeManager();
        manager->loadPlugins();
        // When loaded, the widget comes first because pst_plugin precedes wpd_plugin in the search
        // order.
        QCOMPARE(manager->loadedPluginFiles(), (loaded ? QStringList{widget, converter} : QStringList{}));
        QCOMPARE(manager->isSupported(QStringLiteral("a.wpd")), loaded);

        const QList<LoggedMessage> messages = takePluginMessages();
        // When the switch is off, one info message is logged per folder that holds a plugin (two
        // here), each naming the variable; when it is on, nothing is logged.
        QCOMPARE(messages.size(), loaded ? 0 : 2);
        for (const LoggedMessage& message : messages) {
            QCOMPARE(message.type, QtInfoMsg);
            QVERIFY2(
                message.text.contains(QLatin1String(DocumentPluginManager::kWorkingFolderPluginsVariable)),
                qPrintable(message.text));
        }
    }

    // Both sample_both and sample_converter declare .xps, so the loader's class shows which plugin
    // serves the extension. Folder indices select applicationFolder entries. Row 1 shows that
    // folder order beats name order: "z.so" in folder 0 loses to "a.so" in folder 1. The last row
    // loads two files with the same name from different folders.
    void lastLoadedPluginServesAnExtension_data()
    {
        QTest::addColumn<int>("firstFolder");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("firstPlugin");
        QTest::addColumn<int>("secondFolder");
        QTest::addColumn<QString>("secondName");
        QTest::addColumn<QString>("secondPlugin");
        QTest::addColumn<QByteArray>("loaderClass");

        QTest::newRow("later folder wins") << 0 << "z.so"
                                           << "sample_both" << 1 << "a.so"
                                           << "sample_converter" << QByteArray("SampleLoader");
        QTest::newRow("later folder wins, reversed") << 0 << "z.so"
                                                     << "sample_converter" << 1 << "a.so"
                                                     << "sample_both" << QByteArray("BothLoader");
        QTest::newRow("later name within a folder") << 3 << "a.so"
                                                    << "sample_both" << 3 << "b.so"
                                                    << "sample_converter" << QByteArray("SampleLoader");
        QTest::newRow("later name within a folder, reversed") << 3 << "a.so"
                                                              << "sample_converter" << 3 << "b.so"
                                                              << "sample_both" << QByteArray("BothLoader");
        QTest::newRow("two copies of one plugin") << 1 << "conv.so"
                                                  << "sample_converter" << 2 << "conv.so"
                                                  << "sample_converter" << QByteArray("SampleLoader");
    }

    void lastLoadedPluginServesAnExtension()
    {
        QFETCH(int, firstFolder);
        QFETCH(QString, firstName);
        QFETCH(QString, firstPlugin);
        QFETCH(int, secondFolder);
        QFETCH(QString, secondName);
        QFETCH(QString, secondPlugin);
        QFETCH(QByteArray, loaderClass);

        // Installed in both orders, so that neither creation order nor the file system's listing decides.
        for (const bool secondInstalledFirst : {false, true}) {
            // A new bundle for each pass, so files from the first pass do not remain for the
            // second.
            m_bundle = std::make_unique<PluginBundle>();
            QString first;
            QString second;
            if (secondInstalledFirst) {
                second = m_bundle->install(secondPlugin, applicationFolder(secondFolder), secondName);
            }
            first = m_bundle->install(firstPlugin, applicationFolder(firstFolder), firstName);
            if (!secondInstalledFirst) {
                second = m_bundle->install(secondPlugin, applicationFolder(secondFolder), secondName);
            }
            QVERIFY(!first.isEmpty() && !second.isEmpty());

            auto manager = makeManager();
            manager->loadPlugins();
            // Both files load, in search order, whatever order they were installed in.
            QCOMPARE(manager->loadedPluginFiles(), (QStringList{first, second}));

            // The upper-case "a.XPS" still maps to the .xps key; only the loader's class is
            // checked, so the job is never started.
            const std::unique_ptr<IDocumentLoader> loader(manager->createLoader(input("a.XPS", "fail x")));
            QVERIFY(loader);
            QCOMPARE(QByteArray(loader->metaObject()->className()), loaderClass);
        }
    }

    // The rule holds across converting and widget plugins: a widget plugin loaded earlier keeps no claim
    // on an extension that a later converter declares, nor the other way round; a take-over is logged.
    void lastLoadedPluginServesAnExtensionOfEitherKind_data()
    {
        // widget is the expected isWidgetSupported result for the file, and loaderClass the class
        // of the loader created for it.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("widget");
        QTest::addColumn<QByteArray>("loaderClass"); // empty: no loader

        // sample_both is both widget and converter for .xps; the later sample_converter takes the
        // converter side, and the widget side goes as well.
        QTest::newRow("converter after a widget") << "sample_both"
                                                  << "sample_converter"
                                                  << "a.xps" << false << QByteArray("SampleLoader");
        QTest::newRow("widget and converter after a converter")
            << "sample_converter"
            << "sample_both"
            << "a.xps" << true << QByteArray("BothLoader");
        // sample_widget declares .msg, so its later load removes sample_both's converter claim:
        // the file shows as a widget with no loader.
        QTest::newRow("widget after a widget and converter") << "sample_both"
                                                             << "sample_widget"
                                                             << "a.msg" << true << QByteArray();
    }

    void lastLoadedPluginServesAnExtensionOfEitherKind()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, file);
        QFETCH(bool, widget);
        QFETCH(QByteArray, loaderClass);
        const QString earlier = m_bundle->install(first, m_bundle->documentPluginDir(), "a.so");
        const QString later = m_bundle->install(second, m_bundle->documentPluginDir(), "b.so");
        QVERIFY(!earlier.isEmpty() && !later.isEmpty());

        auto manager = makeManager();
        manager->loadPlugins();
        const QString path = input(file, "fail x");
        QVERIFY(manager->isSupported(path));
        QCOMPARE(manager->isWidgetSupported(path), widget);
        const std::unique_ptr<IDocumentLoader> loader(manager->createLoader(path));
        QCOMPARE(loader ? QByteArray(loader->metaObject()->className()) : QByteArray(), loaderClass);
        // Whatever the kind, the file is attributed to the later library.
        QCOMPARE(manager->pluginFileFor(path), later);

        // The message is built from the extension key, e.g. ".xps" for "a.xps".
        const QString extension = DocumentPluginManager::extensionOf(path);
        const QString takeOver = QStringLiteral("The document plugin \"%1\" takes \"%2\" over from \"%3\"")
                                     .arg(later, extension, earlier);
        const QList<LoggedMessage> messages = takePluginMessages();
        // Other plugin messages may be logged too, so only the presence of the take-over line is
        // checked.
        QVERIFY(std::any_of(messages.cbegin(), messages.cend(), [&](const LoggedMessage& message) {
            return message.type == QtInfoMsg && message.text == takeOver;
        }));
    }

    void filesWithinAFolderLoadInNameOrder()
    {
        QStringList installed;
        // Names are installed out of alphabetical order, so that creation order cannot produce the
        // expected result by chance.
        for (const char* name : {"m.so", "c.so", "x.so", "a.so", "q.so", "f.so"}) {
            installed << m_bundle->install(QStringLiteral("sample_converter"), m_bundle->documentPluginDir(),
                                           QLatin1String(name));
            QVERIFY(!installed.last().isEmpty());
        }
        auto manager = makeManager();
        manager->loadPlugins();
        // All files share one folder, so sorting the full paths gives the same order as sorting
        // the names.
        installed.sort();
        QCOMPARE(manager->loadedPluginFiles(), installed);
    }

    // extensionOf gives the file name's last suffix, lower-cased and with its dot. It gives an
    // empty key when the name has no dot or ends in one; a dot in a folder name does not count. So
    // "archive.tar.gz" gives ".gz" and is unsupported by sample_converter.
    void extensionKeys_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("supported");

        QTest::newRow("upper-case suffix") << "Report.WPD"
                                           << ".wpd" << true;
        QTest::newRow("lower-case suffix in a folder") << "/docs/report.wpd"
                                                       << ".wpd" << true;
        QTest::newRow("declared with a dot and capitals") << "notes.smp"
                                                          << ".smp" << true;
        QTest::newRow("no suffix") << "README"
                                   << "" << false;
        QTest::newRow("dot only in the folder") << "/a.wpd/README"
                                                << "" << false;
        QTest::newRow("two-part suffix yields its last part") << "archive.tar.gz"
                                                              << ".gz" << false;
        QTest::newRow("trailing dot is no lone-dot key") << "name."
                                                         << "" << false;
        QTest::newRow("pdf is no native format") << "paper.pdf"
                                                 << ".pdf" << false;
    }

    void extensionKeys()
    {
        QFETCH(QString, path);
        QFETCH(QString, key);
        QFETCH(bool, supported);

        // Only sample_converter is loaded; none of the rows is expected to be a widget or a native
        // PDF.
        const auto manager = managerWith({QStringLiteral("sample_converter")});
        QVERIFY(manager);
        QCOMPARE(DocumentPluginManager::extensionOf(path), key);
        QCOMPARE(manager->isSupported(path), supported);
        QVERIFY(!manager->isNativePdf(path));
        QVERIFY(!manager->isWidgetSupported(path));
    }

    void supportedExtensionsAndFilter_data()
    {
        QTest::addColumn<QStringList>("plugins");
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<QString>("filter");

        // With nothing loaded, the filter still has both entries, with empty parentheses for the
        // first.
        QTest::newRow("none") << QStringList{} << QStringList{} << "Supported Documents ();;All Files (*)";
        // The list is sorted and merged across both plugins. Declared keys "." and ".tar.gz" are
        // listed as declared, giving "*." and "*.tar.gz" patterns, although extensionOf never
        // produces either key for a file.
        QTest::newRow("converter and widget")
            << QStringList{"sample_converter", "sample_widget"}
            << QStringList{".", ".msg", ".pst", ".smp", ".tar.gz", ".wpd", ".xps"}
            << "Supported Documents (*. *.msg *.pst *.smp *.tar.gz *.wpd *.xps);;All Files (*)";
        // An extension that sample_both declares for both roles appears only once.
        QTest::newRow("one extension in both tables")
            << QStringList{"sample_both"} << QStringList{".both", ".msg", ".xps"}
            << "Supported Documents (*.both *.msg *.xps);;All Files (*)";
    }

    void supportedExtensionsAndFilter()
    {
        QFETCH(QStringList, plugins);
        QFETCH(QStringList, extensions);
        QFETCH(QString, filter);

        const auto manager = managerWith(plugins);
        QVERIFY(manager);
        QCOMPARE(manager->supportedExtensions(), extensions);
        QCOMPARE(manager->openFileFilter(), filter);
    }

    // With only a widget plugin loaded, every converter lookup and any lookup for an undeclared
    // extension gives false or null.
    void lookupsWithoutAServingPlugin()
    {
        const auto manager = managerWith({QStringLiteral("sample_widget")});
        QVERIFY(manager);
        TestHost host;
        QWidget parent;
        const QString wpd = input("a.wpd", "images 2");
        const QString pst = input("a.pst", "pdf-bytes " + leaftest::fixture("short-text.pdf"));

        QVERIFY(!manager->isSupported(wpd));
        QVERIFY(!manager->createLoader(wpd));
        QVERIFY(!manager->canExportEmbeddedImages(wpd));
        QVERIFY(!manager->createImageExporter(wpd, m_bundle->outsidePath("out"), -1));
        QVERIFY(!manager->widgetSupportsBookmarks(wpd));
        // Failing lookups must leave the error text as it was; only a plugin's refusal writes it.
        QString error = QStringLiteral("untouched");
        QVERIFY(!manager->createWidget(wpd, &parent, &host, &error));
        QVERIFY(!manager->createWidgetForExtension(QStringLiteral("wpd"), &parent, &host, &error));
        QCOMPARE(error, QStringLiteral("untouched"));

        // A widget-only extension has no converting plugin behind it.
        QVERIFY(manager->isSupported(pst));
        QVERIFY(manager->isWidgetSupported(pst));
        QVERIFY(!manager->createLoader(pst));
        QVERIFY(!manager->canExportEmbeddedImages(pst));
        // None of the failed calls left a widget behind as a child of the parent.
        QVERIFY(parent.findChildren<QWidget*>().isEmpty());
    }

    // The first line selects the sample job's outcome. A PDF file takes three progress signals
    // before pdfFileReady, PDF bytes take two, and a failure or an unreadable source takes one
    // before failed. The failure text is passed on verbatim, markup and quotes included.
    void loaderJobs_data()
    {
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<QStringList>("signalNames");
        QTest::addColumn<QString>("message");

        const QString pdf = leaftest::fixture("short-text.pdf");
        QTest::newRow("pdf file") << "pdf-file " + pdf
                                  << QStringList{"progress", "progress", "progress", "pdfFileReady"}
                                  << QString();
        QTest::newRow("pdf bytes") << "pdf-bytes " + pdf
                                   << QStringList{"progress", "progress", "pdfDataReady"} << QString();
        QTest::newRow("failure keeps its text")
            << "fail Broken <b>header</b> \"here\"" << QStringList{"progress", "failed"}
            << "Broken <b>header</b> \"here\"";
        QTest::newRow("missing source")
            << "pdf-bytes " + pdf + ".missing" << QStringList{"progress", "failed"}
            << "Cannot read " + pdf + ".missing";
    }

    void loaderJobs()
    {
        QFETCH(QString, firstLine);
        QFETCH(QStringList, signalNames);
        QFETCH(QString, message);

        const auto manager = managerWith({QStringLiteral("sample_converter")});
        QVERIFY(manager);
        // The .wpd extension routes to sample_converter, the only plugin loaded.
        std::unique_ptr<IDocumentLoader> loader(manager->createLoader(input("doc.wpd", firstLine)));
        QVERIFY(loader);
        JobRecorder recorder;
        QVERIFY(recorder.attach(loader.get()));
        loader->start();
        // QTRY_VERIFY runs the event loop until a final signal has arrived or its timeout expires.
        QTRY_VERIFY(recorder.finals > 0);

        // Deleting the job joins its worker; anything it sent late would arrive with these events.
        loader.reset();
        QCoreApplication::processEvents();
        QCOMPARE(recorder.signalNames, signalNames);
        // Exactly one final signal, even after the late events have been processed.
        QCOMPARE(recorder.finals, 1);

        const QByteArray original = leaftest::readFile(leaftest::fixture("short-text.pdf"));
        if (signalNames.last() == QLatin1String("pdfFileReady")) {
            const QString pdfPath = recorder.finalArgument.toString();
            // A PDF file produced by the job is placed in the "converted_pdf/sample" folder under
            // the application cache location, and its bytes match the fixture.
            QCOMPARE(QFileInfo(pdfPath).absolutePath(),
                     QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                         "/converted_pdf/sample");
            QCOMPARE(leaftest::readFile(pdfPath), original);
        } else if (signalNames.last() == QLatin1String("pdfDataReady")) {
            QCOMPARE(recorder.finalArgument.toByteArray(), original);
        } else {
            QCOMPARE(recorder.finalArgument.toString(), message);
        }
    }

    // Zero images checks that an export with nothing to export still ends with finished and
    // nothing else.
    void exporterJobs_data()
    {
        QTest::addColumn<int>("images");
        QTest::newRow("none") << 0;
        QTest::newRow("three") << 3;
    }

    void exporterJobs()
    {
        QFETCH(int, images);

        const auto manager = managerWith({QStringLiteral("sample_converter")});
        QVERIFY(manager);
        const QString source = input("doc.wpd", QStringLiteral("images %1").arg(images));
        // The output folder does not exist beforehand and has a blank in its name; the images must
        // still be written into it.
        const QString output = m_bundle->outsidePath(QStringLiteral("export/not yet made"));
        QVERIFY(manager->canExportEmbeddedImages(source));
        std::unique_ptr<IDocumentImageExporter> exporter(manager->createImageExporter(source, output, -1));
        QVERIFY(exporter);
        JobRecorder recorder;
        QVERIFY(recorder.attach(exporter.get()));
        exporter->start();
        QTRY_VERIFY(recorder.finals > 0);
        exporter.reset();
        QCoreApplication::processEvents();

        // For n images the expected order is n pairs of progress and imageExported, each progress
        // carrying "i/n Exporting image i of n", then finished.
        QStringList expected;
        QStringList details;
        for (int i = 1; i <= images; ++i) {
            expected << "progress"
                     << "imageExported";
            details << QStringLiteral("%1/%2 Exporting image %1 of %2").arg(i).arg(images);
        }
        expected << "finished";
        QCOMPARE(recorder.signalNames, expected);
        QCOMPARE(recorder.details, details);
        QCOMPARE(recorder.exported.size(), images);
        for (const QString& path : std::as_const(recorder.exported)) {
            QCOMPARE(QFileInfo(path).absolutePath(), output);
            // The sample exporter's images are 8 by 8 pixels.
            QCOMPARE(QImage(path).size(), QSize(8, 8));
        }

        // A document whose first line asks for PDF bytes has no images to export, so both the
        // check and the factory refuse it.
        const QString notImages = input("other.wpd", "pdf-bytes " + leaftest::fixture("short-text.pdf"));
        QVERIFY(!manager->canExportEmbeddedImages(notImages));
        QVERIFY(!manager->createImageExporter(notImages, output, -1));
    }

    // Both kinds of job must end a cancel with failed and an empty message.
    void cancelEndsWithAnEmptyFailure_data()
    {
        QTest::addColumn<bool>("exporter");
        QTest::newRow("loader") << false;
        QTest::newRow("image exporter") << true;
    }

    void cancelEndsWithAnEmptyFailure()
    {
        QFETCH(bool, exporter);

        const auto manager = managerWith({QStringLiteral("sample_converter")});
        QVERIFY(manager);
        // "wait" keeps the sample job running after its first progress signal until it is
        // cancelled.
        const QString source = input("doc.wpd", "wait");
        // Held as a QObject so either kind of job can be owned in one place; the lambdas below
        // only borrow the raw pointer.
        std::unique_ptr<QObject> job;
        JobRecorder recorder;
        std::function<void()> cancel;
        if (exporter) {
            IDocumentImageExporter* created =
                manager->createImageExporter(source, m_bundle->outsidePath("out"), -1);
            QVERIFY(created);
            job.reset(created);
            QVERIFY(recorder.attach(created));
            created->start();
            cancel = [created] {
                created->cancel();
            };
        } else {
            IDocumentLoader* created = manager->createLoader(source);
            QVERIFY(created);
            job.reset(created);
            QVERIFY(recorder.attach(created));
            created->start();
            cancel = [created] {
                created->cancel();
            };
        }
        // Waits until the first progress has arrived, so cancel reaches a job that is already
        // running.
        QTRY_COMPARE(recorder.signalNames, QStringList{"progress"});
        QCOMPARE(recorder.finals, 0);
        cancel();
        QTRY_COMPARE(recorder.finals, 1);
        job.reset();
        QCoreApplication::processEvents();
        QCOMPARE(recorder.signalNames, (QStringList{"progress", "failed"}));
        // A cancelled job fails with an empty message, which is how cancellation shows in the
        // failed signal.
        QCOMPARE(recorder.finalArgument.toString(), QString());
    }

    // The first line selects the sample widget's behaviour. "refuse" with text fails with that
    // text as the error, and "refuse" alone fails with an empty error. "bookmarks" and "toolbar"
    // turn on the matching capability.
    void widgets_data()
    {
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<bool>("created");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("bookmarks");
        QTest::addColumn<bool>("toolbar");

        QTest::newRow("shown") << "hello mailbox" << true << QString() << false << false;
        QTest::newRow("bookmarks") << "bookmarks" << true << QString() << true << false;
        QTest::newRow("toolbar") << "toolbar" << true << QString() << false << true;
        QTest::newRow("refused with a reason")
            << "refuse <b>Not</b> a mailbox" << false << "<b>Not</b> a mailbox" << false << false;
        QTest::newRow("refused without a reason") << "refuse" << false << QString() << false << false;
    }

    void widgets()
    {
        QFETCH(QString, firstLine);
        QFETCH(bool, created);
        QFETCH(QString, error);
        QFETCH(bool, bookmarks);
        QFETCH(bool, toolbar);

        const auto manager = managerWith({QStringLiteral("sample_widget")});
        QVERIFY(manager);
        // An upper-case suffix still selects the widget plugin declared for .pst.
        const QString path = input("box.PST", firstLine);
        TestHost host;
        QWidget parent;
        QString message;
        QWidget* widget = manager->createWidget(path, &parent, &host, &message);
        QCOMPARE(widget != nullptr, created);
        // The error starts empty and must stay empty whenever a widget is created.
        QCOMPARE(message, error);
        if (widget) {
            QCOMPARE(widget->parentWidget(), &parent);
            // The sample widget publishes the path it opened and the host's temp folder as
            // properties; the path must reach it unchanged.
            QCOMPARE(widget->property("openedFile").toString(), path);
            QCOMPARE(widget->property("tempDirectory").toString(), host.tempDirectoryPath());
        }
        QCOMPARE(manager->widgetSupportsBookmarks(path), bookmarks);
        QCOMPARE(manager->widgetSupportsDocumentToolbar(path), toolbar);
    }

    // createWidgetForExtension trims blanks, accepts the key with or without a dot and ignores
    // case. An undeclared key or a converter-only key such as "wpd" gives no widget.
    void widgetForExtension_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("created");

        QTest::newRow("capitals") << "PST" << true;
        QTest::newRow("with dot") << ".pst" << true;
        QTest::newRow("blanks and mixed case") << " .Pst " << true;
        QTest::newRow("declared with a dot") << "msg" << true;
        QTest::newRow("undeclared") << "xyz" << false;
        QTest::newRow("converting only") << "wpd" << false;
    }

    void widgetForExtension()
    {
        QFETCH(QString, extension);
        QFETCH(bool, created);

        const auto manager =
            managerWith({QStringLiteral("sample_widget"), QStringLiteral("sample_converter")});
        QVERIFY(manager);
        TestHost host;
        QWidget parent;
        QString error;
        QWidget* widget = manager->createWidgetForExtension(extension, &parent, &host, &error);
        QCOMPARE(widget != nullptr, created);
        if (!widget) {
            return;
        }
        QCOMPARE(widget->parentWidget(), &parent);
        // A widget made for an extension starts with no file until openFile is called.
        QCOMPARE(widget->property("openedFile").toString(), QString());
        const QString path = input("later.pst", "hello");
        // openFile is called by name, so the widget must expose it as an invokable method or slot.
        QVERIFY(QMetaObject::invokeMethod(widget, "openFile", Qt::AutoConnection, Q_ARG(QString, path)));
        QCOMPARE(widget->property("openedFile").toString(), path);
    }

    // A single sample_both library serves .both as a converter and as a widget.
    void oneObjectServesBothRoles()
    {
        const auto manager = managerWith({QStringLiteral("sample_both")});
        QVERIFY(manager);
        const QString path = input("x.both", "anything");
        QVERIFY(manager->isSupported(path));
        QVERIFY(manager->isWidgetSupported(path));
        const std::unique_ptr<IDocumentLoader> loader(manager->createLoader(path));
        QVERIFY(loader);
        QWidget parent;
        TestHost host;
        QString error;
        QWidget* widget = manager->createWidget(path, &parent, &host, &error);
        QVERIFY(widget);
        QCOMPARE(widget->objectName(), QStringLiteral("BothWidget"));
        QVERIFY(manager->widgetSupportsBookmarks(path));
    }

    // An exception from a plugin's code fails only the call it came from.
    void exceptionsFromAPluginFailTheirCall_data()
    {
        // Each row names the plugin call that the sample throwing plugins throw from, chosen
        // through LEAF_SAMPLE_THROW.
        QTest::addColumn<QString>("call");
        for (const char* call : {"createLoader", "canExportEmbeddedImages", "createImageExporter",
                                 "createWidget", "supportsBookmarks", "supportsDocumentToolbar"}) {
            QTest::newRow(call) << QString::fromLatin1(call);
        }
    }

    void exceptionsFromAPluginFailTheirCall()
    {
        QFETCH(QString, call);
        const auto manager =
            managerWith({QStringLiteral("sample_throwing"), QStringLiteral("sample_throwing_widget")});
        QVERIFY(manager);
        const QString converted = input("a.thr", "anything");
        const QString shown = input("a.thw", "anything");
        // Set only after loading, so both throwing plugins load normally and only the calls below
        // can throw.
        qputenv("LEAF_SAMPLE_THROW", call.toLatin1());

        const std::unique_ptr<IDocumentLoader> loader(manager->createLoader(converted));
        QCOMPARE(loader != nullptr, call != "createLoader");
        QCOMPARE(manager->canExportEmbeddedImages(converted), call != "canExportEmbeddedImages");
        const std::unique_ptr<IDocumentImageExporter> exporter(
            manager->createImageExporter(converted, m_bundle->outsidePath("out"), -1));
        QCOMPARE(exporter != nullptr, call != "createImageExporter");
        TestHost host;
        QWidget parent;
        QString error;
        QCOMPARE(manager->createWidget(shown, &parent, &host, &error) != nullptr, call != "createWidget");
        // A createWidget row makes this call throw too, which is why that row expects two log
        // messages.
        QCOMPARE(manager->createWidgetForExtension(QStringLiteral("thw"), &parent, &host, &error) != nullptr,
                 call != "createWidget");
        QCOMPARE(manager->widgetSupportsBookmarks(shown), call != "supportsBookmarks");
        QCOMPARE(manager->widgetSupportsDocumentToolbar(shown), call != "supportsDocumentToolbar");

        // Logged with the plugin's file and the call, once per failed call.
        const bool widgetCall = call == "createWidget" || call.startsWith("supports");
        const QString plugin = m_bundle->documentPluginDir() +
                               (widgetCall ? "/sample_throwing_widget" : "/sample_throwing") +
                               leaftest::pluginSuffix();
        const QList<LoggedMessage> messages = takePluginMessages();
        QCOMPARE(messages.size(), call == "createWidget" ? 2 : 1);
        for (const LoggedMessage& message : messages) {
            QCOMPARE(message.type, QtWarningMsg);
            QCOMPARE(message.text, QStringLiteral("The call %1 of document plugin \"%2\" threw an exception "
                                                  "(sample failure in %1); it counts as failed")
                                       .arg(call, plugin));
        }
    }

    // The constructor row throws something that is not a standard exception, which the manager
    // reports as "not a standard exception"; the other row reports the exception's own text.
    void pluginThatThrowsWhileLoadingIsRefused_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("what");
        QTest::newRow("constructor") << "constructor"
                                     << "not a standard exception";
        QTest::newRow("supportedExtensions") << "supportedExtensions"
                                             << "sample failure in supportedExtensions";
    }

    void pluginThatThrowsWhileLoadingIsRefused()
    {
        QFETCH(QString, call);
        QFETCH(QString, what);
        const QString pluginDir = m_bundle->documentPluginDir();
        const QString converter = m_bundle->install(QStringLiteral("sample_converter"), pluginDir, "a.so");
        // The throwing plugin is placed between two healthy ones by name, so its refusal must not
        // stop the files after it from loading.
        const QString throwing = m_bundle->install(QStringLiteral("sample_throwing"), pluginDir, "b.so");
        const QString widget = m_bundle->install(QStringLiteral("sample_widget"), pluginDir, "c.so");
        QVERIFY(!converter.isEmpty() && !throwing.isEmpty() && !widget.isEmpty());
        qputenv("LEAF_SAMPLE_THROW", call.toLatin1());

        auto manager = makeManager();
        manager->loadPlugins();
        QCOMPARE(manager->loadedPluginFiles(), (QStringList{converter, widget}));
        // Nothing of the refused plugin remains: .thr is unsupported, while the neighbours'
        // extensions still work.
        QVERIFY(!manager->isSupported(input("a.thr", "x")));
        QVERIFY(manager->isSupported(input("a.wpd", "x")));
        QVERIFY(manager->isSupported(input("a.pst", "x")));

        const QList<LoggedMessage> messages = takePluginMessages();
        QCOMPARE(messages.size(), 2);
        // The failed call is logged first, then the refusal of the whole library.
        QCOMPARE(messages.at(0).text,
                 QStringLiteral("The call %1 of document plugin \"%2\" threw an exception (%3); it counts as "
                                "failed")
                     .arg(call, throwing, what));
        QCOMPARE(messages.at(1).type, QtWarningMsg);
        QCOMPARE(messages.at(1).text,
                 QStringLiteral("Refused document plugin \"%1\": it threw an exception while loading")
                     .arg(throwing));
    }

    // The libraries stay loaded when the manager goes, so jobs and widgets handed out keep working.
    void jobsOutliveTheManager()
    {
        auto manager = managerWith({QStringLiteral("sample_converter"), QStringLiteral("sample_widget")});
        QVERIFY(manager);
        std::unique_ptr<IDocumentLoader> loader(
            manager->createLoader(input("doc.wpd", "pdf-bytes " + leaftest::fixture("short-text.pdf"))));
        QVERIFY(loader);
        QString error;
        std::unique_ptr<QWidget> widget(
            manager->createWidgetForExtension(QStringLiteral("pst"), nullptr, nullptr, &error));
        QVERIFY(widget);
        // The manager goes before the job is started and before the widget is used.
        manager.reset();

        JobRecorder recorder;
        QVERIFY(recorder.attach(loader.get()));
        loader->start();
        QTRY_COMPARE(recorder.finals, 1);
        QCOMPARE(recorder.signalNames.last(), QStringLiteral("pdfDataReady"));
        const QString path = input("later.pst", "hello");
        QVERIFY(QMetaObject::invokeMethod(widget.get(), "openFile", Q_ARG(QString, path)));
        QCOMPARE(widget->property("openedFile").toString(), path);
    }
};

// QTEST_MAIN supplies main() and the application object that the widgets and the event loop in
// these tests need.
QTEST_MAIN(TestDocumentPluginManager)
#include "tst_documentpluginmanager.moc"
