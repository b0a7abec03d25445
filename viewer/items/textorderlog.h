#ifndef VELLUM_ITEMS_TEXTORDERLOG_H
#define VELLUM_ITEMS_TEXTORDERLOG_H

#include "items/textorder.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>

namespace vellum {

// Whether PAPERLANE_TEXT_ORDER_LOG is set to something other than "" or "0"; read afresh at every call.
bool textOrderLogEnabled();
// The log file the variable names: the temporary folder's "paperlane_text_order.log" for "1", else the
// value itself. Empty when the log is off.
QString textOrderLogPath();
QString textOrderLogRect(const QRectF& r);
// The text with whitespace collapsed, cut after 240 UTF-16 units with "...", trimmed.
QString textOrderLogSnippet(const QString& text);

// Diagnostic trace of one reading-order build: collects a VISUAL line per fragment and an ORDER line per
// run and appends one block to the log file at the end. The first block of a process starts the file
// afresh. The file is opened without following a symbolic link, kept readable by its owner only, and is
// only written when it is empty or already a text order log, so a wrong path cannot destroy other data.
class TextOrderLog
{
public:
    static constexpr int kSnippetLength = 240;

    struct Summary
    {
        int sourceCharacters = 0;
        int orderedCharacters = 0;
        int visualLines = 0;
        int fragments = 0;
        QList<QRectF> columnRects;
        QStringList orderSources; // each direction's: its drawing order, or why it was segmented
    };

    // A collector for the page with this index when the log is on, else null.
    static std::unique_ptr<TextOrderLog> startIfEnabled(int pageIndex);

    // A fragment's rectangle in item coordinates and its characters' text.
    void addVisualLine(int lineIndex, int fragmentIndex, qreal threshold, const QRectF& rect,
                       const QString& text);
    void addOrderLine(int runIndex, const TextRun& run, const QString& text);

    const QStringList& visualLines() const { return m_visualLines; }
    const QStringList& orderLines() const { return m_orderLines; }

    // Appends the block when the log is still on; false when nothing was written.
    bool write(const Summary& summary) const;

    // For tests: the next block starts a fresh file, as the first block of a new process does.
    static void forgetFileReset();

private:
    explicit TextOrderLog(int pageIndex) : m_pageIndex(pageIndex) {}

    int m_pageIndex;
    QStringList m_visualLines;
    QStringList m_orderLines;
};

} // namespace vellum

#endif // VELLUM_ITEMS_TEXTORDERLOG_H
