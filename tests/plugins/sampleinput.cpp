/*
 * Splits an input file's first line, trimmed, at its first blank into a command and an argument.
 */
#include "sampleinput.h"

#include <QFile>

SampleInput SampleInput::read(const QString& path)
{
    SampleInput input;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return input;
    }
    input.readable = true;
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    // With no blank, indexOf gives -1 and left(-1) keeps the whole line as the command.
    input.command = line.left(blank);
    input.argument = blank < 0 ? QString() : line.mid(blank + 1);
    return input;
}
