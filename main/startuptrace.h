#ifndef STARTUPTRACE_H
#define STARTUPTRACE_H

#include <QList>

// Time stamps of the program's start, from the process's own start through the first frame to the work
// done after it, so that each step's cost can be measured. Off unless enable() is called (the test hook
// does so); while off, mark() tests one flag and does nothing else. Any thread.
class StartupTrace
{
public:
    struct Step
    {
        const char* name; // a string literal: marks keep the pointer
        qint64 ns;        // since the process started
    };

    // Call first thing in main(). Reads the process's start from the kernel, which counts it in clock
    // ticks (10 ms here), so the first step's time stamp is known to that precision and the rest exactly.
    static void enable();
    static bool isEnabled();
    // Records that the step named has just ended.
    static void mark(const char* step);
    // The steps marked so far, in the order of their marks.
    static QList<Step> steps();
};

#endif // STARTUPTRACE_H
