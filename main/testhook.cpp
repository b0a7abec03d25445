/*
 * Lets an outside driver operate and inspect the main window through a line protocol: commands
 * come in on standard input, and each answer is written as one line on standard output.
 * readCommands splits the input into tab-separated fields for runCommand, resolve turns a selector
 * into a widget and its screen rectangle, and state() describes the window as compact JSON. As an
 * application-wide event filter the hook also writes unrequested "event" lines: one for the first
 * frame, and one for each document tab the first time its viewport shows ink after an open was
 * requested. While the hook lives, it replaces the open-file chooser, so that choose-files can
 * answer the next open dialog.
 */
#include "testhook.h"

#include "browsertabbar.h"
#include "documentprogressdialog.h"
#include "documenttabwidget.h"
#include "filedialogs.h"
#include "items/rendertaskdispatcher.h"
#include "mainwindow.h"
#include "searchresultstable.h"
#include "startuptrace.h"
#include "testhooksearch.h"
#include "view/documentview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileOpenEvent>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <unistd.h>
#include <utility>

namespace {

// Both the startup trace and the hook are turned on only when this variable is exactly "1".
const char* const kVariable = "LEAFSIGHT_TEST_HOOKS";
// Share of dark pixels above which a viewport shows a page's text rather than a blank page.
const double kInkShare = 0.001;

// Removes every '&', so "&File" compares equal to "File"; a literal "&&" loses both ampersands as
// well.
QString withoutMnemonic(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// The first action whose text, without mnemonics, equals text; null when there is none. An empty
// text matches the first action that has no text, such as a separator.
QAction* actionNamed(const QList<QAction*>& actions, const QString& text)
{
    for (QAction* action : actions) {
        if (withoutMnemonic(action->text()) == text) {
            return action;
        }
    }
    return nullptr;
}

// Maps only the top-left corner to screen coordinates and keeps the size, which turns a rectangle
// in widget coordinates into a global one.
QRect globalRect(const QWidget* widget, const QRect& local)
{
    return QRect(widget->mapToGlobal(local.topLeft()), local.size());
}

// The fraction of pixels whose gray value is below 128, after conversion to 32-bit RGB. For
// example, 50 dark pixels in a 100×100 grab give 0.005, which is above kInkShare. A null image
// gives 0.
double inkShare(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) {
        return 0.0;
    }
    qint64 dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            dark += qGray(line[x]) < 128 ? 1 : 0;
        }
    }
    return double(dark) / (double(image.width()) * image.height());
}

// Walks up the parent chain, starting at the widget itself, and returns the nearest
// DocumentTabWidget, or null when there is none.
DocumentTabWidget* documentTabOf(QWidget* widget)
{
    for (QWidget* ancestor = widget; ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        if (auto* tab = qobject_cast<DocumentTabWidget*>(ancestor)) {
            return tab;
        }
    }
    return nullptr;
}

// The top-level widgets that are shown, in the application's order; hidden dialogs and closed
// windows are left out.
QList<QWidget*> visibleTopLevels()
{
    QList<QWidget*> windows;
    const QWidgetList all = QApplication::topLevelWidgets();
    for (QWidget* widget : all) {
        if (widget->isVisible()) {
            windows << widget;
        }
    }
    return windows;
}

} // namespace

// Kept apart from installIfRequested, which needs the application and the window, because the
// trace has to be enabled first thing in main().
void TestHook::enableStartupTraceIfRequested()
{
    if (qEnvironmentVariable(kVariable) == QLatin1String("1")) {
        StartupTrace::enable();
    }
}

// Does nothing unless both objects exist and the variable is set. The hook is parented to the
// window, so it is deleted with it, and it sees the events of every object in the application.
void TestHook::installIfRequested(QApplication* app, MainWindow* window)
{
    if (app == nullptr || window == nullptr || qEnvironmentVariable(kVariable) != QLatin1String("1")) {
        return;
    }
    auto* hook = new TestHook(window);
    app->installEventFilter(hook);
    qInfo("The test hook is active: commands are read from standard input");
}

TestHook::TestHook(MainWindow* window) : QObject(window), m_window(window)
{
    // The notifier calls readCommands each time standard input becomes readable.
    m_stdin = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_stdin, &QSocketNotifier::activated, this, &TestHook::readCommands);
    // Every open-file dialog passes through here. A choice set by choose-files is used once and
    // then cleared. Either way, the open timer restarts, so the next painted document is timed
    // from this request.
    MainWindow::setOpenFileChooser(
        [this](QWidget* parent, const QString& title, const QString& folder, const QString& filter) {
            if (!m_haveChoice) {
                // Nothing asked for: the real dialog, so that a check may also drive it.
                const auto previous = MainWindow::setOpenFileChooser({});
                const QStringList chosen = FileDialogs::openFileNames(parent, title, folder, filter);
                // The hook's own chooser is put back after the real dialog, so later opens pass
                // through the hook again.
                MainWindow::setOpenFileChooser(previous);
                openRequested();
                return chosen;
            }
            m_haveChoice = false;
            openRequested();
            // Hands over the chosen list and leaves it empty; a choose-files command with no paths
            // therefore answers the dialog with no files.
            return std::exchange(m_chosenFiles, {});
        });
}

TestHook::~TestHook()
{
    // Restores the default chooser, because the installed lambda captures this and must not be
    // called after the hook has gone.
    MainWindow::setOpenFileChooser({});
}

// Restarts the open timer and clears the render flag, so a document-painted event needs a fresh
// render that arrives after this request.
void TestHook::openRequested()
{
    m_openRequested.start();
    m_renderArrived = false;
}

// Reads at most 4096 bytes per notification, and an unfinished line waits in m_input until its
// newline arrives. Each complete line is trimmed and split on tabs, and empty lines are skipped.
// For example, "rect\twidget:searchBox\n" gives the fields {"rect", "widget:searchBox"}, while a
// trailing tab is lost to the trim.
void TestHook::readCommands()
{
    char buffer[4096];
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // A count of zero means end of file and a negative count means an error; either one disables
    // the notifier, so readCommands is not called for this input again.
    if (count <= 0) {
        // The driver has gone: nothing more will come.
        m_stdin->setEnabled(false);
        return;
    }
    m_input.append(buffer, qsizetype(count));
    qsizetype end = 0;
    while ((end = m_input.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_input.left(end)).trimmed();
        // The line is removed only after it has been converted; removing end + 1 bytes also drops
        // its newline.
        m_input.remove(0, end + 1);
        if (!line.isEmpty()) {
            runCommand(line.split(QLatin1Char('\t')));
        }
    }
}

// Each answer is one line, flushed at once so the driver gets it without waiting on the stdio
// buffer.
void TestHook::write(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// Commands answer with a line that starts with "ok" or "error". fields always has at least one
// element, because empty lines never get here. page, file-open-event and search-keys with the
// wrong number of fields fall through to the unknown-command answer.
void TestHook::runCommand(const QStringList& fields)
{
    const QString& command = fields.constFirst();
    if (m_window.isNull()) {
        write(QStringLiteral("error the main window is gone"));
        return;
    }
    if (command == QLatin1String("state")) {
        write(QStringLiteral("ok ") +
              QString::fromUtf8(QJsonDocument(state()).toJson(QJsonDocument::Compact)));
    } else if (command == QLatin1String("rect") || command == QLatin1String("press")) {
        QWidget* widget = nullptr;
        QRect rect;
        QString error;
        // rect and press take exactly one selector. An error text from resolve takes precedence
        // over the usage line.
        if (fields.size() != 2 || !resolve(fields.at(1), &widget, &rect, &error)) {
            write(QStringLiteral("error ") +
                  (error.isEmpty() ? QStringLiteral("usage: %1 SELECTOR").arg(command) : error));
        } else if (command == QLatin1String("rect")) {
            // The rectangle is given in global coordinates, as x, y, width and height.
            write(QStringLiteral("ok %1 %2 %3 %4")
                      .arg(rect.x())
                      .arg(rect.y())
                      .arg(rect.width())
                      .arg(rect.height()));
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // Only buttons can be pressed. Menu and tab-plus selectors resolve to a bar or a menu,
            // so press refuses them.
            write(QStringLiteral("ok"));
            // After the answer: the click may open a modal dialog that runs its own event loop.
            QTimer::singleShot(0, button, &QAbstractButton::click);
        } else {
            write(QStringLiteral("error not a button: ") + fields.at(1));
        }
    } else if (command == QLatin1String("choose-files")) {
        // The paths after the command answer the next open dialog and replace any earlier choice
        // that was not used.
        m_chosenFiles = fields.mid(1);
        m_haveChoice = true;
        write(QStringLiteral("ok"));
    } else if (command == QLatin1String("drop")) {
        QWidget* target = nullptr;
        QRect rect;
        QString error;
        // drop needs a selector and at least one path.
        if (fields.size() < 3 || !resolve(fields.at(1), &target, &rect, &error)) {
            write(QStringLiteral("error ") +
                  (error.isEmpty() ? QStringLiteral("usage: drop SELECTOR PATH...") : error));
            return;
        }
        QList<QUrl> urls;
        for (const QString& path : fields.mid(2)) {
            urls << QUrl::fromLocalFile(path);
        }
        QMimeData mime;
        mime.setUrls(urls);
        // The centre is in the target's local coordinates, as the drag events expect.
        const QPoint centre = target->rect().center();
        QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        // The drop follows only an accepted enter, as it would in a real drag.
        if (!enter.isAccepted()) {
            write(QStringLiteral("ok refused"));
            return;
        }
        // The answer is written before the drop is delivered, because sendEvent runs the drop's
        // handling at once. The open timer also restarts first, so that the drop's open is timed.
        write(QStringLiteral("ok accepted"));
        openRequested();
        QDropEvent drop(QPointF(centre), enter.dropAction(), &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
    } else if (command == QLatin1String("file-open-event") && fields.size() == 2) {
        write(QStringLiteral("ok"));
        // The event is posted to the application, so it is handled by the event loop after this
        // answer has been written.
        QCoreApplication::postEvent(qApp, new QFileOpenEvent(fields.at(1)));
    } else if (command == QLatin1String("trace")) {
        // Each step becomes an object holding its name and the milliseconds since the process
        // started; for example, 1234567 ns gives 1.234567.
        QJsonArray steps;
        for (const StartupTrace::Step& step : StartupTrace::steps()) {
            steps << QJsonObject{{QStringLiteral("step"), QString::fromUtf8(step.name)},
                                 {QStringLiteral("ms"), double(step.ns) / 1e6}};
        }
        write(QStringLiteral("ok ") + QString::fromUtf8(QJsonDocument(steps).toJson(QJsonDocument::Compact)));
    } else if (command == QLatin1String("page") && fields.size() == 2) {
        DocumentTabWidget* tab = m_window->currentTabWidget();
        if (tab == nullptr) {
            write(QStringLiteral("error no document tab"));
            return;
        }
        tab->goToPage(fields.at(1).toInt());
        // The answer is the page the tab reports after the jump, not the page that was asked for.
        write(QStringLiteral("ok %1").arg(tab->getDocumentPageNumber()));
    } else if (command == QLatin1String("search-keys") && fields.size() == 3) {
        DocumentTabWidget* tab = m_window->currentTabWidget();
        // search-keys takes a text and a number, both passed on to the run together with the
        // current tab and the search box.
        auto* box = m_window->findChild<QLineEdit*>(QStringLiteral("searchBox"));
        if (tab == nullptr || box == nullptr) {
            write(QStringLiteral("error no document tab or search box"));
            return;
        }
        // Answered once the run is over; the run then goes.
        auto* run = new TestHookSearchRun(
            tab, box, fields.at(1), fields.at(2).toInt(),
            [this](const QString& figures) {
                // Figures that start with "error" pass through as they are; all others get "ok" in
                // front.
                write(figures.startsWith(QLatin1String("error")) ? figures : QStringLiteral("ok ") + figures);
            },
            this);
        // Started from the event loop, after runCommand has returned.
        QTimer::singleShot(0, run, [run] { run->start(); });
    } else if (command == QLatin1String("close")) {
        write(QStringLiteral("ok"));
        // The close is queued after the answer and goes to the top-level window, which may be a
        // host window other than the main window itself.
        QTimer::singleShot(0, m_window->window(), &QWidget::close);
    } else {
        write(QStringLiteral("error unknown command: ") + fields.join(QLatin1Char(' ')));
    }
}

// A selector has the form kind:name; without a colon the whole text is the kind and the name is
// empty. *widget is cleared first, and on success the widget and its global rectangle are set. An
// unknown kind is checked only after the tab strip, so it reports a hidden tab strip when the
// strip is not shown.
bool TestHook::resolve(const QString& selector, QWidget** widget, QRect* rect, QString* error) const
{
    const qsizetype colon = selector.indexOf(QLatin1Char(':'));
    const QString kind = colon < 0 ? selector : selector.left(colon);
    const QString name = colon < 0 ? QString() : selector.mid(colon + 1);
    *widget = nullptr;

    if (kind == QLatin1String("widget") || kind == QLatin1String("button")) {
        // Visible windows are searched in order, each window before its descendants, and the first
        // visible match wins; widget compares object names, and button compares button text
        // without mnemonics.
        for (QWidget* window : visibleTopLevels()) {
            QList<QWidget*> candidates = window->findChildren<QWidget*>();
            candidates.prepend(window);
            for (QWidget* candidate : std::as_const(candidates)) {
                if (!candidate->isVisible()) {
                    continue;
                }
                const auto* button = qobject_cast<QAbstractButton*>(candidate);
                const bool match = kind == QLatin1String("widget")
                                       ? candidate->objectName() == name
                                       : button != nullptr && withoutMnemonic(button->text()) == name;
                if (match) {
                    *widget = candidate;
                    *rect = globalRect(candidate, candidate->rect());
                    return true;
                }
            }
        }
        *error = QStringLiteral("no visible ") + selector;
        return false;
    }

    if (kind == QLatin1String("menu")) {
        // The first part names the menu bar item, and each further part must be an item of the
        // menu opened by the part before it. The rectangle is the last item's: "menu:File" gives
        // the bar item, while "menu:File/Open" needs the File menu to be open already.
        const QStringList path = name.split(QLatin1Char('/'));
        QMenuBar* bar = m_window->menuBar();
        QAction* action = actionNamed(bar->actions(), path.constFirst());
        if (action == nullptr || !bar->isVisible()) {
            *error = QStringLiteral("no menu bar item ") + path.constFirst();
            return false;
        }
        *widget = bar;
        *rect = globalRect(bar, bar->actionGeometry(action));
        for (qsizetype i = 1; i < path.size(); ++i) {
            QMenu* menu = action->menu();
            if (menu == nullptr || !menu->isVisible()) {
                *error = QStringLiteral("menu not open: ") + path.mid(0, i).join(QLatin1Char('/'));
                return false;
            }
            action = actionNamed(menu->actions(), path.at(i));
            if (action == nullptr || !action->isVisible()) {
                *error = QStringLiteral("no menu item ") + path.mid(0, i + 1).join(QLatin1Char('/'));
                return false;
            }
            *widget = menu;
            *rect = globalRect(menu, menu->actionGeometry(action));
        }
        return true;
    }

    // The remaining kinds point into the tab strip, so it must be shown.
    auto* tabs = m_window->findChild<QTabWidget*>(QStringLiteral("tabWidget"));
    auto* bar = tabs != nullptr ? qobject_cast<BrowserTabBar*>(tabs->tabBar()) : nullptr;
    if (bar == nullptr || !bar->isVisible()) {
        *error = QStringLiteral("the tab strip is not shown");
        return false;
    }
    if (kind == QLatin1String("tab-plus")) {
        *widget = bar;
        *rect = globalRect(bar, bar->plusRect());
        // An empty plus area fails without an error text, so the caller answers with its usage
        // line.
        return !bar->plusRect().isEmpty();
    }
    if (kind == QLatin1String("tab-close")) {
        // The name is the tab index. The right side is tried first, then the left; a name that is
        // not a number fails.
        bool ok = false;
        const int index = name.toInt(&ok);
        QWidget* button = ok ? bar->tabButton(index, QTabBar::RightSide) : nullptr;
        if (button == nullptr) {
            button = ok ? bar->tabButton(index, QTabBar::LeftSide) : nullptr;
        }
        if (button == nullptr || !button->isVisible()) {
            *error = QStringLiteral("no close button on tab ") + name;
            return false;
        }
        *widget = button;
        *rect = globalRect(button, button->rect());
        return true;
    }
    *error = QStringLiteral("unknown selector ") + selector;
    return false;
}

QJsonObject TestHook::state() const
{
    QJsonObject result;
    QWidget* top = m_window->window();
    result[QStringLiteral("hostVisible")] = top->isVisible();
    result[QStringLiteral("hostIsOwnWindow")] = top != m_window;
    // JSON numbers are doubles, so the window id is stored as one.
    result[QStringLiteral("hostWinId")] = double(top->winId());
    result[QStringLiteral("hostTitle")] = top->windowTitle();
    const QRect frame = top->geometry();
    result[QStringLiteral("hostFrame")] = QJsonArray{frame.x(), frame.y(), frame.width(), frame.height()};
    const QRect content = globalRect(m_window, m_window->rect());
    result[QStringLiteral("mainWindowRect")] =
        QJsonArray{content.x(), content.y(), content.width(), content.height()};
    // titleBarHeight is present only when the top window has a child named titleBar.
    if (QWidget* titleBar = top->findChild<QWidget*>(QStringLiteral("titleBar"))) {
        result[QStringLiteral("titleBarHeight")] = titleBar->height();
    }

    QJsonArray menus;
    for (QAction* action : m_window->menuBar()->actions()) {
        menus << withoutMnemonic(action->text());
    }
    result[QStringLiteral("menuBar")] = menus;
    result[QStringLiteral("menuBarVisible")] = m_window->menuBar()->isVisible();

    QJsonArray visibleWidgets;
    // Lists only those of these five object names that are found and shown.
    for (const char* name : {"toolbarWidget", "emptyPage", "btnOpenFile", "tabWidget", "searchBox"}) {
        auto* widget = m_window->findChild<QWidget*>(QLatin1String(name));
        if (widget != nullptr && widget->isVisible()) {
            visibleWidgets << QLatin1String(name);
        }
    }
    result[QStringLiteral("visible")] = visibleWidgets;

    QJsonArray tabList;
    auto* tabs = m_window->findChild<QTabWidget*>(QStringLiteral("tabWidget"));
    for (int i = 0; tabs != nullptr && i < tabs->count(); ++i) {
        QJsonObject tab;
        // The file comes from the tab page's sourceFilePath property and is empty when that
        // property is unset.
        tab[QStringLiteral("file")] = tabs->widget(i)->property("sourceFilePath").toString();
        tab[QStringLiteral("title")] = tabs->tabText(i);
        tabList << tab;
    }
    result[QStringLiteral("tabs")] = tabList;
    // The value is -1 when there is no tab widget.
    result[QStringLiteral("currentTab")] = tabs != nullptr ? tabs->currentIndex() : -1;
    // Page and search figures are given only when the current tab holds a view or a results table.
    if (DocumentTabWidget* current = m_window->currentTabWidget()) {
        if (auto* view = current->findChild<vellum::DocumentView*>()) {
            result[QStringLiteral("currentPage")] = view->currentPage();
            result[QStringLiteral("pageCount")] = view->numberOfPages();
        }
        if (auto* table = current->findChild<SearchResultsTable*>()) {
            result[QStringLiteral("searchResults")] = table->rowCount();
        }
    }

    QJsonArray alerts;
    int cards = 0;
    // Alerts are the shown top-level message boxes. Cards counts the shown progress dialogs among
    // the main window's descendants.
    for (QWidget* window : visibleTopLevels()) {
        if (auto* box = qobject_cast<QMessageBox*>(window)) {
            QJsonObject alert;
            alert[QStringLiteral("title")] = box->windowTitle();
            alert[QStringLiteral("text")] = box->text();
            alert[QStringLiteral("informativeText")] = box->informativeText();
            alerts << alert;
        }
    }
    for (auto* card : m_window->findChildren<DocumentProgressDialog*>()) {
        cards += card->isVisible() ? 1 : 0;
    }
    result[QStringLiteral("alerts")] = alerts;
    result[QStringLiteral("progressCards")] = cards;
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // The title of the active popup when it is a menu; empty otherwise.
    result[QStringLiteral("openMenu")] = popup != nullptr ? withoutMnemonic(popup->title()) : QString();
    return result;
}

// Only watches: every path returns false, so no event is ever taken from its receiver.
bool TestHook::eventFilter(QObject* watched, QEvent* event)
{
    const int type = event->type();
    // A registered type of zero is never taken as a render result.
    if (type == vellum::RenderTaskFinishedEvent::registeredType && type != 0) {
        const auto* finished = static_cast<const vellum::RenderTaskFinishedEvent*>(event);
        // Seen before its courier sees it: a render's result comes from a worker.
        finished->open();
        // Only a render that is not a prefetch and that carries an image counts as a page having
        // arrived.
        if (!finished->prefetch && !finished->image.isNull()) {
            m_renderArrived = true;
        }
        return false;
    }
    // m_checking skips the paints that grab() causes while checkDocumentPainted measures ink.
    if (type != QEvent::Paint || m_checking || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    // The first paint of the widget named emptyPage is reported once per hook; the event line
    // carries wall-clock nanoseconds since the epoch.
    if (!m_firstFrameReported && widget->objectName() == QLatin1String("emptyPage")) {
        m_firstFrameReported = true;
        StartupTrace::mark("first paint begins");
        // Queued: the frame reaches the screen once this paint and its flush are done.
        QTimer::singleShot(0, this, [this] {
            StartupTrace::mark("first frame");
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            write(QStringLiteral("event\tfirst-frame\t%1")
                      .arg(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
        });
        return false;
    }
    // Only the viewport of a DocumentView inside a tab counts, and only after a render has arrived
    // and before that tab has been reported.
    auto* view = qobject_cast<vellum::DocumentView*>(widget->parentWidget());
    DocumentTabWidget* tab = view != nullptr && view->viewport() == widget ? documentTabOf(view) : nullptr;
    if (tab == nullptr || !m_renderArrived || m_reportedTabs.contains(tab)) {
        return false;
    }
    if (!m_watchedTabs.contains(tab)) {
        // Each tab gets one destroyed connection, which drops it from both sets, so that a later
        // tab at the same address is not taken as reported.
        m_watchedTabs.insert(tab);
        connect(tab, &QObject::destroyed, this, [this, tab] {
            m_watchedTabs.remove(tab);
            m_reportedTabs.remove(tab);
        });
    }
    // The elapsed time is measured at the paint itself; it is -1 when no open was requested.
    const qint64 elapsed = m_openRequested.isValid() ? m_openRequested.elapsed() : -1;
    // The check is queued so that the grab comes after this paint; the QPointer skips a viewport
    // that was deleted in the meantime.
    QTimer::singleShot(0, this, [this, viewport = QPointer<QWidget>(widget), elapsed] {
        if (viewport) {
            checkDocumentPainted(viewport, elapsed);
        }
    });
    return false;
}

void TestHook::checkDocumentPainted(QWidget* viewport, qint64 elapsedAtPaint)
{
    // The tab is looked up again, because the viewport may have moved or its tab may already have
    // been reported by an earlier check.
    DocumentTabWidget* tab = documentTabOf(viewport);
    if (tab == nullptr || m_reportedTabs.contains(tab)) {
        return;
    }
    m_checking = true;
    const double ink = inkShare(viewport->grab().toImage());
    m_checking = false;
    // Too little ink reports nothing and leaves the flags as they are, so a later paint of the
    // same tab tries again.
    if (ink <= kInkShare) {
        return;
    }
    // Once reported, a tab is never reported again, and the next report needs both a new render
    // and a new open.
    m_reportedTabs.insert(tab);
    m_renderArrived = false;
    m_openRequested.invalidate();
    write(QStringLiteral("event\tdocument-painted\t%1\t%2").arg(elapsedAtPaint).arg(tab->sourcePath()));
}
