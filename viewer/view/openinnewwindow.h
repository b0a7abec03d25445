#ifndef VELLUM_OPENINNEWWINDOW_H
#define VELLUM_OPENINNEWWINDOW_H

#include <QStringList>

#include <functional>

namespace vellum {

// Starts the running program once more, detached, with the single argument "<path>#<page>". The
// path is made absolute, so that a file name beginning with "-" is never read as an option. A
// failed start is not reported.
void openInNewWindow(const QString& filePath, int page);

// Replaces how the detached process is started (tests capture the call instead of starting a
// program). An empty function restores QProcess::startDetached. Returns the starter installed
// before.
using DetachedProcessStarter = std::function<void(const QString& program, const QStringList& arguments)>;
DetachedProcessStarter setDetachedProcessStarter(DetachedProcessStarter starter);

} // namespace vellum

#endif // VELLUM_OPENINNEWWINDOW_H
