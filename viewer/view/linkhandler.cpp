/*
 * Turns link activations into signals for the view or into calls on the desktop. Page and file
 * links become signals; addresses are screened by LinkTarget::check before the desktop opens them;
 * source positions start the editor from the settings. The desktop opener and the process start go
 * through replaceable process-wide functions, so tests can capture the call instead. Refused
 * addresses and failures of the opener or editor are reported in message boxes over the window.
 */
#include "linkhandler.h"

#include "items/linktext.h"
#include "nativemessagebox.h"
#include "settings/settings.h"
#include "view/documentcontroller.h"
#include "view/linktarget.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QWidget>

namespace vellum {

namespace {

// Function-local statics, created on first use, hold the hooks; while one is empty the real
// desktop call is used.
LinkHandler::UrlHandler& urlHandler()
{
    static LinkHandler::UrlHandler handler;
    return handler;
}

LinkHandler::ProcessStarter& processStarter()
{
    static LinkHandler::ProcessStarter starter;
    return starter;
}

bool openUrl(const QUrl& url)
{
    if (urlHandler()) {
        return urlHandler()(url);
    }
    return QDesktopServices::openUrl(url);
}

bool startProcess(const QString& program, const QStringList& arguments)
{
    if (processStarter()) {
        return processStarter()(program, arguments);
    }
    return QProcess::startDetached(program, arguments);
}

// Replaces %1, %2 and %3 in one pass, so that a substituted text is never scanned again.
QString substituteSourceLink(const QString& text, const QString& filePath, int line, int column)
{
    QString result;
    result.reserve(text.size() + filePath.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%') && i + 1 < text.size()) {
            const QChar n = text.at(i + 1);
            if (n == QLatin1Char('1')) {
                result += filePath;
                ++i;
                continue;
            }
            if (n == QLatin1Char('2')) {
                result += QString::number(line);
                ++i;
                continue;
            }
            if (n == QLatin1Char('3')) {
                result += QString::number(column);
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

} // namespace

// The window is the QObject parent, so the handler is deleted with it; the controller is held by
// reference and must outlive it.
LinkHandler::LinkHandler(const DocumentController& controller, QWidget* window)
    : QObject(window), m_controller(controller), m_window(window)
{
}

LinkHandler::UrlHandler LinkHandler::setUrlHandler(UrlHandler handler)
{
    // std::exchange installs the new hook and returns the one it replaces.
    return std::exchange(urlHandler(), std::move(handler));
}

LinkHandler::ProcessStarter LinkHandler::setProcessStarter(ProcessStarter starter)
{
    return std::exchange(processStarter(), std::move(starter));
}

void LinkHandler::openPageLink(bool newTab, int page, qreal left, qreal top)
{
    if (newTab) {
        emit pageInNewTabRequested(page);
    } else {
        emit jumpRequested(page, left, top);
    }
}

void LinkHandler::openFileLink(bool newTab, const QString& fileName, int page)
{
    emit fileRequested(newTab, resolveFileName(fileName), page);
}

void LinkHandler::openUrlLink(const QString& url)
{
    // The setting is read on each call, so a change applies to the next link.
    if (!Settings::instance()->documentView().openUrl()) {
        showInformation(tr("Opening URL is disabled in the settings."));
        return;
    }

    QUrl openable;
    // The target is checked against the document's folder; only the Open verdict fills openable,
    // and that normalised URL, not the raw text, is opened.
    switch (LinkTarget::check(url, m_controller.fileInfo().absolutePath(), &openable)) {
    case LinkTarget::Verdict::Open:
        break;
    case LinkTarget::Verdict::Invalid:
        showInformation(
            tr("The link '%1' was not opened: its address is not valid.").arg(LinkText::elided(url)));
        return;
    case LinkTarget::Verdict::Missing:
        showInformation(
            tr("The link '%1' was not opened: the file does not exist.").arg(LinkText::elided(url)));
        return;
    case LinkTarget::Verdict::Program:
        showInformation(
            tr("The link '%1' was not opened: it could start a program.").arg(LinkText::elided(url)));
        return;
    }

    // A failure of the desktop opener shows as a warning rather than as information.
    if (!openUrl(openable)) {
        NativeMessageBox::warning(m_window, tr("Warning"),
                                  tr("Could not open '%1'.").arg(LinkText::elided(url)));
    }
}

void LinkHandler::openSourcePosition(int page, QPointF pos)
{
    const SourceLink link = sourceLink(page, pos);
    // With sourceLink returning an empty link, this path never starts the editor.
    if (!link.fileName.isEmpty()) {
        openInSourceEditor(link);
    }
}

QString LinkHandler::resolveFileName(QString fileName) const
{
    // A relative name joins the folder of the document: "notes/a.pdf" beside "/docs/b.pdf" gives
    // "/docs/notes/a.pdf".
    if (QFileInfo(fileName).isRelative()) {
        return m_controller.fileInfo().dir().filePath(fileName);
    }
    return fileName;
}

LinkHandler::SourceLink LinkHandler::sourceLink(int, QPointF) const
{
    return SourceLink();
}

void LinkHandler::openInSourceEditor(const SourceLink& link)
{
    const QString editor = Settings::instance()->documentView().sourceEditor();
    if (editor.isEmpty()) {
        showInformation(tr("The source editor has not been set."));
        return;
    }

    // Split before substituting, so that a file name with spaces or quotes stays one argument, and start
    // without a shell.
    QStringList arguments = QProcess::splitCommand(editor);
    const QString filePath = m_controller.fileInfo().dir().absoluteFilePath(link.fileName);
    for (QString& argument : arguments) {
        // For the setting editor --line %2 "%1" the split gives editor, --line, %2 and %1, and a
        // path such as "/a b/x.tex" then stays one argument.
        argument = substituteSourceLink(argument, filePath, link.line, link.column);
    }

    // A command of only spaces splits into nothing and is reported like a failed start.
    const QString program = arguments.isEmpty() ? QString() : arguments.takeFirst();
    if (program.isEmpty() || !startProcess(program, arguments)) {
        showInformation(tr("The source editor could not be started."));
    }
}

void LinkHandler::showInformation(const QString& text)
{
    NativeMessageBox::info(m_window, tr("Information"), text);
}

} // namespace vellum
