#ifndef TESTHOOK_H
#define TESTHOOK_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

class MainWindow;
class QApplication;
class QJsonObject;
class QRect;
class QSocketNotifier;

// Lets whole-program checks and benchmarks drive the running program. Compiled into the program only
// when the build asks for it (LEAF_TEST_HOOKS) and active only when the environment variable
// LEAFSIGHT_TEST_HOOKS is "1"; nothing else reads that variable. It then reads commands from standard
// input, one per line with tab-separated fields, and answers each with one line on standard output,
// "ok ..." or "error ...". It also writes event lines, "event\t<name>\t...":
//   first-frame <ns>             the empty page has been painted; <ns> is the wall clock (ns since 1970)
//   document-painted <ms> <path> a new document tab has painted its page with the page's rendering;
//                                <ms> since the open request it answered (file dialog, drop), or -1
// Commands:
//   state                        a JSON object: window, title, menus, pages, tabs, alerts
//   rect <selector>              "ok x y w h" in global coordinates, for real input (xdotool)
//   press <selector>             clicks a button through Qt
//   choose-files <path>...       the next file dialog answers with these files instead of opening
//   drop <selector> <path>...    a drop of these files on the widget: "ok accepted" or "ok refused"
//   file-open-event <path>       the system's request to open a document
//   page <n>                     the current document tab goes to page n: "ok <current page>"
//   search-keys <text> <ms>      types the text into the search box and confirms it, clicks the first
//                                result listed and presses Down every <ms> until every result is listed;
//                                answered at the end with "ok key=value ..." (main/testhooksearch.h)
//   close                        the window's close request
//   trace                        the start-up trace (main/startuptrace.h) so far, a JSON array of
//                                {"step": name, "ms": since the process started}, in the order marked
// Selectors: widget:<objectName>, button:<text>, menu:<title>/<item>/..., tab-close:<index>, tab-plus.
class TestHook : public QObject
{
public:
    // Call first thing in main(): with the hook requested, the start's steps are traced from there.
    static void enableStartupTraceIfRequested();
    static void installIfRequested(QApplication* app, MainWindow* window);
    // Gives the file dialog back to the window.
    ~TestHook() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TestHook(MainWindow* window);

    // A file dialog answered or a drop: the next document's page is timed from here.
    void openRequested();
    void readCommands();
    void runCommand(const QStringList& fields);
    void write(const QString& line);
    QJsonObject state() const;
    bool resolve(const QString& selector, QWidget** widget, QRect* globalRect, QString* error) const;
    void checkDocumentPainted(QWidget* viewport, qint64 elapsedAtPaint);

    QPointer<MainWindow> m_window; // the parent
    QSocketNotifier* m_stdin = nullptr;
    QByteArray m_input;
    QStringList m_chosenFiles;
    bool m_haveChoice = false;
    QElapsedTimer m_openRequested;
    bool m_firstFrameReported = false;
    bool m_renderArrived = false;
    bool m_checking = false;
    // Document tabs that have painted after a rendering arrived, and those whose page has been reported.
    QSet<QObject*> m_watchedTabs;
    QSet<QObject*> m_reportedTabs;
};

#endif // TESTHOOK_H
