#ifndef VELLUM_MODEL_PDFCORE_PDFCORESEARCH_H
#define VELLUM_MODEL_PDFCORE_PDFCORESEARCH_H

#include "model/pdfsearchhandle.h"

#include <memory>

// The PDF library's core classes, for searching. Their interface is private and changes between releases,
// and the one-pass search of a page follows what the library's find does inside (its layout of a page, its
// character tables): this folder is all of the program that uses them, built only where they come from
// the release of the library's Qt interface and compile (cmake/PdfCoreSearch.cmake). Elsewhere searches
// go through the Qt interface (openQtSearchHandle).

namespace vellum {
namespace Model {
namespace PdfCore {

// A PDF file opened a second time for searching, through the library's core classes rather than its Qt
// interface: the Qt interface copies the document's cross-reference table for every page it searches and
// so parses again the objects the document has already read, which made a search about twice as slow as
// the library's own text tool. A copy used by one thread needs no such protection. Finds what the Qt
// interface's page search finds (unrotated text of the page at 72 dpi, cropped, matches from the top),
// all matches of a page in one pass over its text (findMatches). Null when the library cannot open the
// source with its password.
std::unique_ptr<SearchHandle> openSearchHandle(const PdfSearchSource& source);

} // namespace PdfCore
} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_PDFCORE_PDFCORESEARCH_H
