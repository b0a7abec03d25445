#ifndef LOG_H
#define LOG_H

class QString;

// Writes one line of the program's log (the foundation log). The program itself emits ordinary Qt
// messages, which logMessageHandler passes here.
class Log
{
public:
    static void info(const QString& text);
    // Warning and fatal lines are in the file when these return; fatal lines are on the disk too.
    static void warn(const QString& text);
    static void fatal(const QString& text);
};

#endif // LOG_H
