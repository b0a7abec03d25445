#ifndef PROGRAMEND_H
#define PROGRAMEND_H

#include "pluginjob.h"

#include <QDeadlineTimer>

#include <functional>

// The end of the program once its window has gone. Closing the window cancels the viewer's work on
// documents, but some of it cannot stop at once (the PDF library reading a damaged file's page tree, a
// large document still loading): it is given until the deadline, and the program then ends as usual.
// Past the deadline the settings stores are written and the log put on the disk, as the usual end would,
// and the process ends without waiting for that work or tearing down what it may still use.
class ProgramEnd
{
public:
    // The wait after the window has gone: the grace a cancelled plugin job gets (PluginJob).
    static constexpr int kGraceMs = PluginJob::kDefaultCancelGraceMs;

    // True when the work ended before the deadline; otherwise the process ends with exitCode, and only a
    // test's ender returns here (false). What follows a true (the application object's end, which joins the
    // foundation thread and waits for the pools again, and the exit) is held to the same deadline: past it,
    // a thread of its own ends the process in the same way, the stores having been written here first.
    // GUI thread, after the event loop.
    static bool finish(int exitCode, const QDeadlineTimer& deadline);

    // Test hook: how the process ends past the deadline (std::_Exit by default); returns the previous.
    // Stops the watch over what follows finish() first, so that no end comes from it any more.
    using Ender = std::function<void(int exitCode)>;
    static Ender setEnder(Ender ender);
};

#endif // PROGRAMEND_H
