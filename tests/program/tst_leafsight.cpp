/*
 * An end-to-end test that installs the built bundle and adds a sample converting plugin to it. It
 * then starts the installed program once, and the test slots drive that single process in
 * declaration order. main runs twice: without the display marker it starts Xvfb and reruns itself
 * as a child on that display, and with the marker it runs the QTest object. The program speaks a
 * line protocol on standard input and output. onOutput sorts its output into event lines and
 * ok/error replies, command writes one tab-separated request and takes the next reply, and state,
 * waitForState, waitForEvent, rectOf and click build on these. Every child process gets a
 * parent-death signal so that none outlives the test.
 */
#include "fixtures.h"
#include "httptestserver.h"
#include "productconstants.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <sys/prctl.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>

// The installed program as a person starts it, on an X server of its own (Xvfb, no window manager):
// the window, opening documents through the add button, Recent Files, a drop and a converting plugin
// in the bundle, paging, searching, closing a tab, the update check, and the window manager's close
// request. The program is driven through real mouse and keyboard input (xdotool) where a person would
// act, and through its test hook (main/testhook.h) for what the test cannot do by input: answering the
// file dialog, dropping files, and reading the window's state. Every step waits for a window state, an
// event line of the hook or the process's end, bounded in time. Screenshots of the X screen go to
// LEAF_SCREENSHOT_DIR, or to program-check/ in the test's temporary folder.

namespace {

// Generous: the sanitizer build on a loaded two-core machine.
const int kStartMs = 180000;
// Bound for one step's wait, whether for an event, a state condition, a helper tool or a rect
// lookup.
const int kStepMs = 90000;
// How long command waits for the hook's next reply line before it gives up on that command.
const int kReplyMs = 60000;
// Set only in the child run on the private X server. main uses it to tell the two runs apart, and
// it is removed from the program's environment.
const char* const kDisplayVariable = "LEAF_PROGRAM_CHECK_DISPLAY";

// The steps share one running program; a step that fails leaves the later ones to fail on their own.
struct Program
{
    QProcess process;
    // Bytes read after the last newline, kept until the rest of their line arrives.
    QByteArray pendingOutput;
    // Hook replies in arrival order; command takes the first one.
    QStringList replies;
    // Event lines without their "event\t" prefix, kept until clearEvents.
    QStringList events;
    // All of the program's standard error, which the last step requires to be empty.
    QByteArray errors;
};

// One hook command: its fields separated by tabs (paths may hold blanks).
QString commandLine(const QStringList& fields)
{
    // For example, {"drop", "widget:tabWidget", "/tmp/documents/dropped.pdf"} becomes three
    // tab-separated fields, so a blank inside a path stays in its field.
    return fields.join(QLatin1Char('\t'));
}

// Parses "x y width height", so "10 20 30 40" gives QRect(10, 20, 30, 40). Any other number of
// parts gives a null rect, which is invalid.
QRect rectFrom(const QString& reply)
{
    const QStringList parts = reply.split(QLatin1Char(' '));
    if (parts.size() != 4) {
        return QRect();
    }
    return QRect(parts.at(0).toInt(), parts.at(1).toInt(), parts.at(2).toInt(), parts.at(3).toInt());
}

// A value that is not an array gives an empty list, and an item that is not a string gives an
// empty string.
QStringList stringsOf(const QJsonValue& value)
{
    QStringList strings;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& item : array) {
        strings << item.toString();
    }
    return strings;
}

// Files of the open tabs in tab order; a tab without a "file" string adds an empty string.
QStringList tabFiles(const QJsonObject& state)
{
    QStringList files;
    const QJsonArray tabs = state.value(QStringLiteral("tabs")).toArray();
    for (const QJsonValue& tab : tabs) {
        files << tab.toObject().value(QStringLiteral("file")).toString();
    }
    return files;
}

// In a child after fork: the child ends when this process does, however it ends, so that no X server
// or program outlives a test that was killed.
void endWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// Runs a helper program to its end (bounded); its output is returned, its errors logged.
bool runTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
             int timeoutMs = kStepMs)
{
    QProcess tool;
    tool.start(program, arguments);
    // On a timeout the tool is killed and reaped before returning, so no helper keeps running into
    // the next step.
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished();
        qWarning().noquote() << program << "did not end:" << arguments;
        return false;
    }
    // Standard output is handed back even when the tool then counts as failed.
    const QByteArray out = tool.readAllStandardOutput();
    if (output != nullptr) {
        *output = out;
    }
    // Both a crash and a non-zero exit code count as failure.
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        qWarning().noquote() << program << arguments << "failed:" << out << tool.readAllStandardError();
        return false;
    }
    return true;
}

// The window manager's close request (WM_DELETE_WINDOW), sent as a window manager sends it.
bool sendDeleteWindow(quint32 window)
{
    // A null display name connects to the DISPLAY in this process's environment, which is the
    // private server in the child run.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return false;
    }
    // Interns an atom, creating it if it is absent; a failed reply gives XCB_ATOM_NONE.
    const auto atom = [connection](const char* name) {
        const xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        const xcb_atom_t value = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    // A ClientMessage in 32-bit format: its type is WM_PROTOCOLS, the first data word is
    // WM_DELETE_WINDOW, the second is a timestamp, and the memset zeroes the rest.
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // The message is sent only when both atoms were resolved.
    bool ok = message.type != XCB_ATOM_NONE && message.data.data32[0] != XCB_ATOM_NONE;
    if (ok) {
        // With no propagation and an empty event mask, the server delivers the event to the client
        // that created the window.
        const xcb_void_cookie_t sent = xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                              reinterpret_cast<const char*>(&message));
        // A round trip: the server has delivered the message before the connection goes.
        xcb_generic_error_t* error = xcb_request_check(connection, sent);
        ok = error == nullptr;
        std::free(error);
    }
    xcb_disconnect(connection);
    return ok;
}

} // namespace

class TestLeafSight : public QObject
{
    Q_OBJECT

private:
    Program m_program;
    // Answers the update endpoint that the program is pointed at through DM_UPDATE_ENDPOINT.
    HttpTestServer m_server;
    // The installed bundle directory under the install prefix.
    QString m_bundle;
    QString m_documents;
    // Folder for screenshots, taken from LEAF_SCREENSHOT_DIR or the temp folder.
    QString m_screens;
    // Numbers the screenshots in the order taken, zero-padded to two digits.
    int m_screenshotCount = 0;

    QString document(const QString& name) const { return m_documents + QLatin1Char('/') + name; }

    void onOutput()
    {
        // A trailing partial line stays in pendingOutput until a later read completes it. Lines
        // that are neither events nor replies are dropped.
        m_program.pendingOutput += m_program.process.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = m_program.pendingOutput.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_program.pendingOutput.left(end));
            m_program.pendingOutput.remove(0, end + 1);
            if (line.startsWith(QLatin1String("event\t"))) {
                // mid(6) drops the six characters of "event\t", so "event\tfirst-frame" is stored
                // as "first-frame".
                m_program.events << line.mid(6);
            } else if (line.startsWith(QLatin1String("ok")) || line.startsWith(QLatin1String("error"))) {
                m_program.replies << line;
            }
        }
    }

    // One command to the program's hook and its answer ("ok ..." without the "ok"); empty with a
    // warning when it failed.
    QString command(const QStringList& fields, bool* ok = nullptr)
    {
        // Cleared first, so that every early return reports failure.
        if (ok != nullptr) {
            *ok = false;
        }
        if (m_program.process.state() != QProcess::Running) {
            qWarning("The program is not running");
            return QString();
        }
        m_program.process.write((commandLine(fields) + QLatin1Char('\n')).toUtf8());
        // onOutput fills replies while qWaitFor spins the event loop, and an "error" reply also
        // ends this wait.
        if (!QTest::qWaitFor([this] { return !m_program.replies.isEmpty(); }, kReplyMs)) {
            qWarning().noquote() << "No answer to" << fields;
            return QString();
        }
        const QString reply = m_program.replies.takeFirst();
        if (!reply.startsWith(QLatin1String("ok"))) {
            qWarning().noquote() << "The hook answered" << reply << "to" << fields;
            return QString();
        }
        if (ok != nullptr) {
            *ok = true;
        }
        // mid(3) drops "ok" and the blank after it, so a bare "ok" gives an empty string.
        return reply.mid(3);
    }

    QJsonObject state()
    {
        // A failed command gives an empty string, which parses to an empty object, so callers see
        // missing keys instead of an error.
        return QJsonDocument::fromJson(command({QStringLiteral("state")}).toUtf8()).object();
    }

    // Each poll is a full command round trip. On a timeout the last state is logged to show where
    // it got stuck.
    bool waitForState(const std::function<bool(const QJsonObject&)>& condition, int timeoutMs = kStepMs)
    {
        QJsonObject last;
        const bool met = QTest::qWaitFor(
            [&] {
                last = state();
                return condition(last);
            },
            timeoutMs);
        if (!met) {
            qWarning().noquote() << "Last state:" << QJsonDocument(last).toJson(QJsonDocument::Indented);
        }
        return met;
    }

    // The first event line "name\t..." that arrives from now on (fields after the name).
    void clearEvents() { m_program.events.clear(); }
    // Searches every event kept since the last clearEvents, which is why callers clear before they
    // act. It returns an empty list on a timeout, when the program has ended, or for an event with
    // no fields.
    QStringList waitForEvent(const QString& name, int timeoutMs = kStepMs)
    {
        QStringList fields;
        (void)QTest::qWaitFor(
            [&] {
                for (const QString& event : std::as_const(m_program.events)) {
                    const QStringList parts = event.split(QLatin1Char('\t'));
                    if (parts.constFirst() == name) {
                        fields = parts.mid(1);
                        return true;
                    }
                }
                // Stops early once the program has exited, because no further event can come.
                return m_program.process.state() != QProcess::Running;
            },
            timeoutMs);
        return fields;
    }

    // Where the selector is on screen now; waits until the hook finds it (menus take a moment to open).
    QRect rectOf(const QString& selector)
    {
        QRect rect;
        (void)QTest::qWaitFor(
            [&] {
                bool ok = false;
                const QString reply = command({QStringLiteral("rect"), selector}, &ok);
                rect = ok ? rectFrom(reply) : QRect();
                // A failed command or a malformed reply gives an invalid rect, so polling goes on
                // until a valid rect arrives, the bound runs out or the program ends.
                return rect.isValid() || m_program.process.state() != QProcess::Running;
            },
            kStepMs);
        return rect;
    }

    // A real left click in the middle of what the selector names.
    bool click(const QString& selector)
    {
        const QRect rect = rectOf(selector);
        if (!rect.isValid()) {
            qWarning().noquote() << "Nothing to click at" << selector;
            return false;
        }
        // For QRect(10, 20, 30, 40) the centre is (24, 39), because right and bottom are 39 and 59
        // and the halves round down.
        const QPoint centre = rect.center();
        // --sync makes xdotool wait until the pointer has arrived before it clicks.
        return runTool(QStringLiteral("xdotool"),
                       {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(centre.x()),
                        QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")});
    }

    QString screenshot(const QString& name)
    {
        // Window 0 is the root window, so the whole X screen is grabbed and not only the program's
        // window.
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        // For example, the third shot named "search" becomes program-check/03-search.png in the
        // temp folder.
        const QString path = QStringLiteral("%1/%2-%3.png")
                                 .arg(m_screens)
                                 .arg(++m_screenshotCount, 2, 10, QLatin1Char('0'))
                                 .arg(name);
        if (screen.isNull() || !screen.save(path)) {
            qWarning().noquote() << "Could not save the screenshot" << path;
            return QString();
        }
        qInfo().noquote() << "Screenshot:" << path;
        return path;
    }

    // Joins every *.log in the product's log folder under the home directory, sorted by name, and
    // skips files it cannot open.
    QString logText() const
    {
        QString text;
        const QDir folder(QDir::homePath() + ProductConstants::ProductLogDir);
        const QFileInfoList logs = folder.entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
        for (const QFileInfo& log : logs) {
            QFile file(log.absoluteFilePath());
            if (file.open(QIODevice::ReadOnly)) {
                text += QString::fromUtf8(file.readAll());
            }
        }
        return text;
    }

    // The shared libraries the running program has mapped, by path.
    QStringList mappedLibraries() const
    {
        // Each line of /proc/PID/maps ends in the mapping's path. Everything from the first slash
        // is taken, any line containing ".so" counts, and duplicates are dropped because one
        // library has several mappings.
        QFile maps(QStringLiteral("/proc/%1/maps").arg(m_program.process.processId()));
        QStringList libraries;
        if (!maps.open(QIODevice::ReadOnly)) {
            return libraries;
        }
        const QStringList lines = QString::fromUtf8(maps.readAll()).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            const qsizetype slash = line.indexOf(QLatin1Char('/'));
            if (slash >= 0 && line.contains(QLatin1String(".so")) && !libraries.contains(line.mid(slash))) {
                libraries << line.mid(slash);
            }
        }
        return libraries;
    }

private slots:
    void initTestCase()
    {
#ifndef LEAF_TEST_HOOKS
        QSKIP("The program was built without its test hook (LEAF_TEST_HOOKS=OFF)");
#endif
        const QString prefix = QStringLiteral(LEAF_BINARY_DIR "/program-check");
        QByteArray output;
        // The install into program-check under the build directory gets the longer start-up bound.
        QVERIFY2(runTool(QStringLiteral(LEAF_CMAKE_COMMAND),
                         {QStringLiteral("--install"), QStringLiteral(LEAF_BINARY_DIR),
                          QStringLiteral("--prefix"), prefix},
                         &output, kStartMs),
                 "cmake --install failed");
        // The install lays out a bundle with Contents/MacOS, Frameworks, PlugIns and Resources,
        // named after the product.
        m_bundle = prefix + QLatin1Char('/') + ProductConstants::ProductFullName + QStringLiteral(".app");
        const QString contents = m_bundle + QStringLiteral("/Contents");
        QVERIFY2(QFileInfo(contents + QStringLiteral("/MacOS/LeafSight")).isExecutable(),
                 qPrintable(m_bundle));
        // The start-up test later checks that these two libraries are the ones the program has
        // mapped.
        for (const char* library : {"libDMBaseService.so", "libDMFoundation2.so"}) {
            QVERIFY2(QFileInfo::exists(contents + QStringLiteral("/Frameworks/") + QLatin1String(library)),
                     library);
        }
        QVERIFY(QFileInfo::exists(contents + QStringLiteral("/PlugIns/document/pdfdocumentplugin.so")));
        // What the bundle ships of its own, so that an update carries only the user's plugins.
        QFile shipped(contents + QStringLiteral("/Resources/shipped-plugins.txt"));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        // The list names only the bundled PDF plugin; the sample converter copied in below is not
        // part of it.
        QCOMPARE(shipped.readAll(), QByteArray("pdfdocumentplugin.so\n"));
        QVERIFY(!QDir(contents + QStringLiteral("/Resources")).isEmpty());

        // A converting plugin beside the program's own, as a user would add one.
        const QString converter = contents + QStringLiteral("/PlugIns/document/sample_converter.so");
        // Removed first because QFile::copy does not overwrite an existing file, and a copy from
        // an earlier run may be there.
        QFile::remove(converter);
        QVERIFY(QFile::copy(QStringLiteral(LEAF_SAMPLE_CONVERTER), converter));

        m_documents = QDir::tempPath() + QStringLiteral("/documents");
        m_screens = qEnvironmentVariableIsEmpty("LEAF_SCREENSHOT_DIR")
                        ? QDir::tempPath() + QStringLiteral("/program-check")
                        : qEnvironmentVariable("LEAF_SCREENSHOT_DIR");
        QVERIFY(QDir().mkpath(m_documents) && QDir().mkpath(m_screens));
        QVERIFY(
            QFile::copy(leaftest::fixture("text-12pages.pdf"), document(QStringLiteral("Twelve Pages.pdf"))));
        QVERIFY(QFile::copy(leaftest::fixture("short-text.pdf"), document(QStringLiteral("dropped.pdf"))));
        QVERIFY(QFile::copy(leaftest::fixture("short-text.pdf"), document(QStringLiteral("argument.pdf"))));
        QVERIFY(QFile::copy(leaftest::fixture("short-text.pdf"), document(QStringLiteral("requested.pdf"))));
        QFile converted(document(QStringLiteral("converted.wpd")));
        QVERIFY(converted.open(QIODevice::WriteOnly));
        // The two ".wpd" files hold command lines for the converting plugin. Later steps expect
        // converted.wpd to open with three pages and waiting.wpd to keep a progress card up.
        converted.write("pdf-file " + QFile::encodeName(leaftest::fixture("rich.pdf")) + '\n');
        converted.close();
        QFile waiting(document(QStringLiteral("waiting.wpd")));
        QVERIFY(waiting.open(QIODevice::WriteOnly) && waiting.write("wait\n") > 0);
        waiting.close();

        QVERIFY(m_server.isListening());
        // Every update request gets HTTP 200 with this body, and the later update check expects
        // the up-to-date alert for it.
        m_server.setResponse("/API/update_information/", {200, R"({"code":201})"});

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Turns on the program's hook on standard input and output.
        environment.insert(QStringLiteral("LEAFSIGHT_TEST_HOOKS"), QStringLiteral("1"));
        environment.insert(QStringLiteral("DM_UPDATE_ENDPOINT"),
                           m_server.url(QStringLiteral("/API/update_information/")).toString());
        // The program inherits DISPLAY but not this test's own marker.
        environment.remove(QString::fromLatin1(kDisplayVariable));
        m_program.process.setProcessEnvironment(environment);
        m_program.process.setWorkingDirectory(m_documents);
        // Runs in the forked child before exec, so the program is killed if this test dies.
        m_program.process.setChildProcessModifier(endWithParent);
        // Connected before start, so early output is not missed.
        connect(&m_program.process, &QProcess::readyReadStandardOutput, this, &TestLeafSight::onOutput);
        connect(&m_program.process, &QProcess::readyReadStandardError, this,
                [this] { m_program.errors += m_program.process.readAllStandardError(); });
        // A file on the command line: it reaches the entry's empty open hook and is not opened.
        m_program.process.start(contents + QStringLiteral("/MacOS/LeafSight"),
                                {document(QStringLiteral("argument.pdf"))});
        // Only the process start is awaited here; the first test waits for the first-frame event.
        QVERIFY(m_program.process.waitForStarted(kStepMs));
    }

    void startsWithItsWindowAndOpensNoArgument()
    {
        // The first wait gets the longer start-up bound because it covers the whole start.
        const QStringList frame = waitForEvent(QStringLiteral("first-frame"), kStartMs);
        QVERIFY2(!frame.isEmpty(), "the empty page was never painted");
        const QJsonObject shown = state();
        QVERIFY(shown.value(QStringLiteral("hostVisible")).toBool());
        QVERIFY2(shown.value(QStringLiteral("hostIsOwnWindow")).toBool(), "the main window is embedded");
        QCOMPARE(shown.value(QStringLiteral("hostTitle")).toString(), ProductConstants::ProductFullName);
        QCOMPARE(shown.value(QStringLiteral("titleBarHeight")).toInt(), 26);
        const QJsonArray frameRect = shown.value(QStringLiteral("hostFrame")).toArray();
        const QJsonArray content = shown.value(QStringLiteral("mainWindowRect")).toArray();
        // Index 3 of each array is compared, so the host frame must be the main window plus the
        // 26-pixel title bar.
        QCOMPARE(frameRect.at(3).toInt(), content.at(3).toInt() + 26);
        QCOMPARE(stringsOf(shown.value(QStringLiteral("menuBar"))),
                 (QStringList{ProductConstants::ProductAppName, QStringLiteral("File"),
                              QStringLiteral("Bookmarks"), QStringLiteral("Edit"), QStringLiteral("Window"),
                              QStringLiteral("Help")}));
        QVERIFY(shown.value(QStringLiteral("menuBarVisible")).toBool());
        const QStringList visible = stringsOf(shown.value(QStringLiteral("visible")));
        // With no tabs, the toolbar, the empty page and its open button are visible.
        for (const char* name : {"toolbarWidget", "emptyPage", "btnOpenFile"}) {
            QVERIFY2(visible.contains(QLatin1String(name)), name);
        }
        QCOMPARE(tabFiles(shown), QStringList());
        QCOMPARE(shown.value(QStringLiteral("progressCards")).toInt(), 0);

        // Relocatable: the program runs on the libraries of its own bundle (the plugins' once the first
        // frame is up).
        const QString expected = QFileInfo(m_bundle).canonicalFilePath();
        for (const char* library : {"libDMBaseService.so", "libDMFoundation2.so", "pdfdocumentplugin.so"}) {
            // Polled because the plugins load after the first frame, so pdfdocumentplugin.so may
            // not be mapped yet.
            const auto fromBundle = [&] {
                const QStringList libraries = mappedLibraries();
                // Both the file name and a location inside the bundle must match, so the same
                // library loaded from elsewhere fails the check.
                return std::any_of(libraries.cbegin(), libraries.cend(), [&](const QString& path) {
                    return path.endsWith(QLatin1Char('/') + QLatin1String(library)) &&
                           path.startsWith(expected);
                });
            };
            QVERIFY2(QTest::qWaitFor(fromBundle, kStepMs), library);
        }
        QVERIFY(!screenshot(QStringLiteral("start")).isEmpty());
    }

    void startsTheServicesOnceTheFirstFrameIsUp()
    {
        // The automatic update check, crash reporting, the log's clean-up and the plugins still come,
        // after the first frame.
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount("/API/update_information/") >= 1, kStepMs);
        QStringList steps;
        QList<double> times;
        // Polls the hook's start-up trace until "document plugins", the last awaited step,
        // appears. Each entry has a step name and an end time in ms.
        QVERIFY(QTest::qWaitFor(
            [&] {
                steps.clear();
                times.clear();
                const QJsonArray trace =
                    QJsonDocument::fromJson(command({QStringLiteral("trace")}).toUtf8()).array();
                for (const QJsonValue& step : trace) {
                    steps << step.toObject().value(QStringLiteral("step")).toString();
                    // An entry without a number gives -1, which fails the ordering checks below.
                    times << step.toObject().value(QStringLiteral("ms")).toDouble(-1);
                }
                return steps.contains(QLatin1String("document plugins"));
            },
            kStepMs));
        const qsizetype frame = steps.indexOf(QLatin1String("first frame passed"));
        // frame > 0 also requires at least one step before the first frame.
        QVERIFY2(frame > 0, qPrintable(steps.join(QLatin1String(", "))));
        for (const char* later : {"log clean-up", "update service", "crash reporting", "document plugins"}) {
            QVERIFY2(steps.indexOf(QLatin1String(later)) > frame, later);
        }
        for (const char* before : {"foundation log", "window icon", "message handler", "main window form"}) {
            const qsizetype at = steps.indexOf(QLatin1String(before));
            QVERIFY2(at >= 0 && at < frame, before);
        }
        // Fontconfig, started on a thread beside the application object, is ready before the window's
        // form lays out its first text.
        const qsizetype fonts = steps.indexOf(QLatin1String("font configuration"));
        QVERIFY2(fonts > steps.indexOf(QLatin1String("application object (Qt platform)")),
                 qPrintable(steps.join(QLatin1String(", "))));
        QVERIFY(fonts < steps.indexOf(QLatin1String("main window form")));
        // Each step's end in milliseconds since the process started, in the order marked.
        QVERIFY(times.first() > 0);
        // Times count from process start, so they must not decrease in the order the steps were
        // marked.
        QVERIFY(std::is_sorted(times.cbegin(), times.cend()));
        // The whole traced start-up must fit within the start-up bound.
        QVERIFY(times.last() < kStartMs);
    }

    void opensAPdfThroughTheAddButton()
    {
        const QString pdf = document(QStringLiteral("Twelve Pages.pdf"));
        clearEvents();
        bool ok = false;
        // Queues the answer for the next file dialog before the click opens that dialog.
        command({QStringLiteral("choose-files"), pdf}, &ok);
        QVERIFY(ok);
        QVERIFY(click(QStringLiteral("widget:btnOpenFile")));
        // Field 1 of the event is the path of the painted file.
        const QStringList painted = waitForEvent(QStringLiteral("document-painted"));
        QCOMPARE(painted.value(1), pdf);
        const QJsonObject opened = state();
        QCOMPARE(tabFiles(opened), QStringList{pdf});
        QCOMPARE(opened.value(QStringLiteral("pageCount")).toInt(), 12);
        QCOMPARE(opened.value(QStringLiteral("currentPage")).toInt(), 1);
        QVERIFY(!screenshot(QStringLiteral("pdf-opened")).isEmpty());
    }

    void pagesWithTheToolbar_data()
    {
        // The rows run in order against the one open document, each starting where the last one
        // left off: 1 to 2 to 3, then last (12), previous (11) and first (1).
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("page");
        QTest::newRow("next") << "btnNextPage" << 2;
        QTest::newRow("next again") << "btnNextPage" << 3;
        QTest::newRow("last") << "btnLastPage" << 12;
        QTest::newRow("previous") << "btnPreviousPage" << 11;
        QTest::newRow("first") << "btnFirstPage" << 1;
    }

    void pagesWithTheToolbar()
    {
        QFETCH(QString, button);
        QFETCH(int, page);
        QVERIFY(click(QStringLiteral("widget:") + button));
        QVERIFY(waitForState([page](const QJsonObject& now) {
            return now.value(QStringLiteral("currentPage")).toInt() == page;
        }));
        // Only the last page is captured on screen.
        if (page == 12) {
            QVERIFY(!screenshot(QStringLiteral("last-page")).isEmpty());
        }
    }

    void searchesFromTheSearchBox()
    {
        QVERIFY(click(QStringLiteral("widget:searchBox")));
        // --delay 40 leaves 40 ms between keystrokes.
        QVERIFY(runTool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                    QStringLiteral("40"), QStringLiteral("zebra")}));
        QVERIFY(runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}));
        // "zebra" in any case, within words too: pages 2, 5 (twice), 7, 9 and 11 (twice).
        QVERIFY(waitForState(
            [](const QJsonObject& now) { return now.value(QStringLiteral("searchResults")).toInt() == 7; }));
        QVERIFY(!screenshot(QStringLiteral("search")).isEmpty());
    }

    void closesTheTab()
    {
        // Close button of tab index 0, the only open tab.
        QVERIFY(click(QStringLiteral("tab-close:0")));
        QVERIFY(waitForState([](const QJsonObject& now) {
            return tabFiles(now).isEmpty() &&
                   stringsOf(now.value(QStringLiteral("visible"))).contains(QStringLiteral("emptyPage"));
        }));
    }

    void reopensFromRecentFiles()
    {
        const QString pdf = document(QStringLiteral("Twelve Pages.pdf"));
        clearEvents();
        QVERIFY(click(QStringLiteral("menu:File")));
        // Menu selectors are slash-separated paths, and recent entries are numbered and labelled
        // by file name.
        QVERIFY(click(QStringLiteral("menu:File/Recent Files")));
        // Waits until the submenu entry exists before the screenshot.
        QVERIFY(rectOf(QStringLiteral("menu:File/Recent Files/1. Twelve Pages.pdf")).isValid());
        QVERIFY(!screenshot(QStringLiteral("recent-files")).isEmpty());
        QVERIFY(click(QStringLiteral("menu:File/Recent Files/1. Twelve Pages.pdf")));
        QCOMPARE(waitForEvent(QStringLiteral("document-painted")).value(1), pdf);
        QCOMPARE(tabFiles(state()), QStringList{pdf});
    }

    void dropsAFileOnTheTabStrip()
    {
        const QString dropped = document(QStringLiteral("dropped.pdf"));
        clearEvents();
        // The hook performs the drop onto the tab strip and answers whether it was accepted.
        QCOMPARE(command({QStringLiteral("drop"), QStringLiteral("widget:tabWidget"), dropped}),
                 QStringLiteral("accepted"));
        QCOMPARE(waitForEvent(QStringLiteral("document-painted")).value(1), dropped);
        const QJsonObject now = state();
        // The dropped file is appended after the reopened PDF and made current at index 1.
        QCOMPARE(tabFiles(now), (QStringList{document(QStringLiteral("Twelve Pages.pdf")), dropped}));
        QCOMPARE(now.value(QStringLiteral("currentTab")).toInt(), 1);
        QCOMPARE(now.value(QStringLiteral("pageCount")).toInt(), 2);
    }

    void opensThroughTheBundledConverter()
    {
        const QString converted = document(QStringLiteral("converted.wpd"));
        clearEvents();
        bool ok = false;
        command({QStringLiteral("choose-files"), converted}, &ok);
        QVERIFY(ok);
        // With tabs open, the add button is the one on the tab strip.
        QVERIFY(click(QStringLiteral("tab-plus")));
        QCOMPARE(waitForEvent(QStringLiteral("document-painted")).value(1), converted);
        const QJsonObject now = state();
        // Third tab, after the two PDFs.
        QCOMPARE(tabFiles(now).value(2), converted);
        QCOMPARE(now.value(QStringLiteral("currentTab")).toInt(), 2);
        QCOMPARE(now.value(QStringLiteral("pageCount")).toInt(), 3);
        QVERIFY(!screenshot(QStringLiteral("converted")).isEmpty());
    }

    void answersAnOpenRequestWithTheWindowOnly()
    {
        bool ok = false;
        // A file-open request as the platform would send one. The program only shows its window in
        // answer.
        command({QStringLiteral("file-open-event"), document(QStringLiteral("requested.pdf"))}, &ok);
        QVERIFY(ok);
        const QJsonObject now = state();
        QVERIFY(now.value(QStringLiteral("hostVisible")).toBool());
        // Still three tabs and no progress card, so requested.pdf was not opened.
        QCOMPARE(tabFiles(now).size(), 3);
        QCOMPARE(now.value(QStringLiteral("progressCards")).toInt(), 0);
    }

    void checksForUpdates()
    {
        // Counted first, so that the menu's request can be told apart from the automatic one.
        const int before = m_server.requestCount("/API/update_information/");
        const QString appMenu = QStringLiteral("menu:") + ProductConstants::ProductAppName;
        QVERIFY(click(appMenu));
        QVERIFY(click(appMenu + QStringLiteral("/Check for Updates")));
        // The up-to-date alert names the product and its version.
        QVERIFY(waitForState([](const QJsonObject& now) {
            // Only the first alert is checked, and the name and version may be in either of its
            // texts.
            const QJsonObject alert = now.value(QStringLiteral("alerts")).toArray().at(0).toObject();
            const QString texts = alert.value(QStringLiteral("text")).toString() + QLatin1Char('\n') +
                                  alert.value(QStringLiteral("informativeText")).toString();
            return texts.contains(ProductConstants::ProductFullName + QLatin1Char(' ') +
                                  ProductConstants::ProductVersion);
        }));
        QVERIFY(m_server.requestCount("/API/update_information/") > before);
        QVERIFY(!screenshot(QStringLiteral("up-to-date")).isEmpty());
        // Return presses the alert's default button and dismisses it.
        QVERIFY(runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}));
        QVERIFY(waitForState(
            [](const QJsonObject& now) { return now.value(QStringLiteral("alerts")).toArray().isEmpty(); }));
    }

    void closesOnTheWindowManagersRequest()
    {
        // Even with a conversion's card up, which is modal: the conversion is cancelled.
        bool ok = false;
        command({QStringLiteral("choose-files"), document(QStringLiteral("waiting.wpd"))}, &ok);
        QVERIFY(ok);
        QVERIFY(click(QStringLiteral("tab-plus")));
        QVERIFY(waitForState([](const QJsonObject& shown) {
            // One card means the conversion has started and is waiting to be cancelled.
            return shown.value(QStringLiteral("progressCards")).toInt() == 1;
        }));

        const QJsonObject now = state();
        // The window id arrives as a JSON number, so it is read as a double and narrowed to 32
        // bits, the size of an X window id.
        const auto window = quint32(now.value(QStringLiteral("hostWinId")).toDouble());
        QVERIFY(window != 0);
        QVERIFY(sendDeleteWindow(window));
        // The longer bound covers cancelling the conversion and the whole shutdown.
        QVERIFY2(m_program.process.waitForFinished(kStartMs), "the program did not end");
        QCOMPARE(m_program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_program.process.exitCode(), 0);
        // The log shows that the close request reached windowShouldClose.
        QVERIFY(logText().contains(QLatin1String("windowShouldClose called")));

        // The log takes every message of the program: its standard error stays empty, without a
        // sanitizer's report in particular.
        m_program.errors += m_program.process.readAllStandardError();
        // The check comes after reading what the ended process left on standard error.
        QVERIFY2(m_program.errors.trimmed().isEmpty(), m_program.errors.constData());
    }

    void cleanupTestCase()
    {
        // Kills a program that is still running after a failed step, so it does not outlive the
        // test.
        if (m_program.process.state() != QProcess::NotRunning) {
            m_program.process.kill();
            m_program.process.waitForFinished(kStepMs);
        }
        if (!m_program.errors.isEmpty()) {
            qInfo().noquote() << "The program's standard error:\n" << m_program.errors;
        }
    }
};

namespace {

// Starts an X server of our own on a free display (Xvfb picks it and prints its number), runs this test
// again as a child on it, and ends the server afterwards.
int runOnOwnXServer(const QCoreApplication& app)
{
    QProcess server;
    server.setChildProcessModifier(endWithParent);
    // -displayfd 1 makes Xvfb pick a free display and write its number to standard output, and
    // -nolisten tcp keeps the server local.
    server.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp")});
    QByteArray number;
    // Reads until a full line arrives; a wait that times out without data ends the loop.
    while (server.waitForReadyRead(kStepMs)) {
        number += server.readAllStandardOutput();
        if (number.contains('\n')) {
            break;
        }
    }
    // Without a newline, Xvfb either failed or never reported a display.
    if (!number.contains('\n')) {
        qCritical("Xvfb did not start (is the xvfb package installed?): %s",
                  server.readAllStandardError().constData());
        server.kill();
        server.waitForFinished();
        return 1;
    }
    // For example, the output "99\n" gives the display ":99".
    const QString display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());

    QProcess test;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    // The forced xcb platform and the removal of WAYLAND_DISPLAY make the child use the private
    // server even inside a Wayland session.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Marks the child as the inner run, so main runs the tests in it.
    environment.insert(QString::fromLatin1(kDisplayVariable), display);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    test.setProcessEnvironment(environment);
    // The child's output goes straight to this process's own output.
    test.setProcessChannelMode(QProcess::ForwardedChannels);
    test.setChildProcessModifier(endWithParent);
    // The same executable and arguments, without the program name.
    test.start(app.applicationFilePath(), app.arguments().mid(1));
    // No bound here, because the child bounds each of its own steps.
    test.waitForFinished(-1);
    // A crashed child counts as failure, giving 1.
    const int result = test.exitStatus() == QProcess::NormalExit ? test.exitCode() : 1;

    // Sends SIGTERM first and SIGKILL if the server has not ended within one step's bound.
    server.terminate();
    if (!server.waitForFinished(kStepMs)) {
        server.kill();
        server.waitForFinished();
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    // Outer run: only a core application is needed, because no display exists yet.
    if (qEnvironmentVariableIsEmpty(kDisplayVariable)) {
        QCoreApplication app(argc, argv);
        return runOnOwnXServer(app);
    }
    // Inner run: QApplication is needed to grab the screen, and qExec runs the slots in
    // declaration order.
    QApplication app(argc, argv);
    TestLeafSight test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_leafsight.moc"
