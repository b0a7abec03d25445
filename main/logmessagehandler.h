#ifndef LOGMESSAGEHANDLER_H
#define LOGMESSAGEHANDLER_H

#include <QtGlobal>

class QMessageLogContext;
class QString;

// The Qt message handler: every Qt message of any thread becomes one line "[Type] (file:line) text"
// of the log; warnings and worse are flushed, and a fatal message aborts once its line is on disk.
// A message emitted while the same thread is already inside the handler goes to the previous handler.
void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// The handler installed before logMessageHandler (possibly none). Set by whoever installs it, on the
// GUI thread:  setPreviousMessageHandler(qInstallMessageHandler(logMessageHandler));
void setPreviousMessageHandler(QtMessageHandler handler);
QtMessageHandler previousMessageHandler();

#endif // LOGMESSAGEHANDLER_H
