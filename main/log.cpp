/*
 * Forwards each line to the foundation log as a standard string; a fatal line also flushes the
 * log's buffer.
 */
#include "log.h"

#include "idmlogconfig.h"

#include <QString>

void Log::info(const QString& text)
{
    Drummel::IDMLogConfig::Info(text.toStdString());
}

void Log::warn(const QString& text)
{
    Drummel::IDMLogConfig::Warning(text.toStdString());
}

void Log::fatal(const QString& text)
{
    Drummel::IDMLogConfig::Fatal(text.toStdString());
    Drummel::IDMLogConfig::FlushBuffer();
}
