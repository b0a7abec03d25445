/*
 * Turns Qt messages into foundation log lines. logMessageHandler formats the type, the source
 * file's name and line, and the text, then picks the log level. A per-thread flag sends a message
 * raised during that work to the handler stored by setPreviousMessageHandler.
 */
#include "logmessagehandler.h"
#include "idmlogconfig.h"
#include "log.h"

#include <QString>

#include <atomic>
#include <cstdlib>

namespace {

// Atomic because messages arrive on any thread while the GUI thread sets it.
std::atomic<QtMessageHandler> s_previousHandler{nullptr};
// Per thread, so one thread's logging does not divert another thread's messages.
thread_local bool t_insideHandler = false;

QString typeName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("Debug");
    case QtWarningMsg:
        return QStringLiteral("Warning");
    case QtCriticalMsg:
        return QStringLiteral("Critical");
    case QtFatalMsg:
        return QStringLiteral("Fatal");
    case QtInfoMsg:
        return QStringLiteral("Info");
    }
    return QString();
}

QString fileName(const char* path)
{
    const QString file = QString::fromUtf8(path);
    // lastIndexOf gives -1 when there is no '/', so the whole name is kept; "src/view/page.cpp"
    // becomes "page.cpp".
    return file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

void setPreviousMessageHandler(QtMessageHandler handler)
{
    s_previousHandler = handler;
}

QtMessageHandler previousMessageHandler()
{
    return s_previousHandler;
}

void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (t_insideHandler) {
        if (const QtMessageHandler previous = s_previousHandler) {
            // Past the log, which hides user information itself, so hidden here.
            previous(type, context,
                     message.contains(QLatin1Char('@'))
                         ? QString::fromStdString(Drummel::IDMLogConfig::Redacted(message.toStdString()))
                         : message);
        }
        return;
    }
    t_insideHandler = true;

    const QString location =
        context.file && *context.file
            ? QStringLiteral(" (%1:%2)").arg(fileName(context.file), QString::number(context.line))
            : QString();
    // One pass over all three, so a "%1" inside the message or the file name stays as it is.
    const QString line = QStringLiteral("[%1]%2 %3").arg(typeName(type), location, message);
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
        Log::info(line);
        break;
    case QtWarningMsg:
        Log::warn(line);
        break;
    case QtCriticalMsg:
    // Critical messages take the fatal level too, so their line is flushed.
    case QtFatalMsg:
        Log::fatal(line);
        break;
    }

    // Cleared before a fatal message aborts, once its line has been flushed.
    t_insideHandler = false;
    if (type == QtFatalMsg) {
        std::abort();
    }
}
