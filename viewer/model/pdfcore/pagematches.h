#ifndef VELLUM_MODEL_PDFCORE_PAGEMATCHES_H
#define VELLUM_MODEL_PDFCORE_PAGEMATCHES_H

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>

class TextPage;

namespace vellum {
namespace Model {
namespace PdfCore {

// Every match of text on a page laid out by the PDF library's text output: what the library's own find
// gives when asked for one match after the other from the top of the page, as its Qt interface asks
// (the same rectangles in the same order, case and whole words as it takes them, a match within a line),
// found in one pass over the page's lines. The library's find goes through the rest of the page again
// for every match, so that a page of n matches cost n passes. Empty once isCanceled, when given, returns
// true.
QList<QRectF> findMatches(const TextPage& page, const QString& text, bool matchCase, bool wholeWords,
                          const std::function<bool()>& isCanceled = {});

} // namespace PdfCore
} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_PDFCORE_PAGEMATCHES_H
