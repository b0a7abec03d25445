#ifndef LEAF_TEST_LOGFILE_H
#define LEAF_TEST_LOGFILE_H

// Header-only: only tests that link DMFoundation2 include it.

#include "idmlogconfig.h"

#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace leaftest {

struct LogLine
{
    QString level;
    QString text;
};

// The lines of a log file as the framework writes them, "date time LEVEL [thread] text"; lines of
// another form are passed over.
inline QList<LogLine> readLog(const QString& path)
{
    QList<LogLine> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return lines;
    }
    static const QRegularExpression pattern(QStringLiteral(R"(^\S+ \S+ (INFO|WARN|FATAL) \[\d+\] (.*)$)"));
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(raw));
        if (match.hasMatch()) {
            lines.append({match.captured(1), match.captured(2)});
        }
    }
    return lines;
}

// The lines of the framework's current log file, with the buffered lines written out first.
inline QList<LogLine> readCurrentLog()
{
    Drummel::IDMLogConfig::FlushBuffer();
    return readLog(QString::fromStdString(Drummel::IDMLogConfig::GetLogPathFile()));
}

// The texts of the current log file's lines.
inline QStringList currentLogTexts()
{
    QStringList texts;
    for (const LogLine& line : readCurrentLog()) {
        texts << line.text;
    }
    return texts;
}

} // namespace leaftest

#endif // LEAF_TEST_LOGFILE_H
