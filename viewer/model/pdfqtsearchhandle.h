#ifndef VELLUM_MODEL_PDFQTSEARCHHANDLE_H
#define VELLUM_MODEL_PDFQTSEARCHHANDLE_H

#include "pdfsearchhandle.h"

#include <memory>

namespace vellum {
namespace Model {

// A search copy through the PDF library's Qt interface, for a build without its core classes: each page
// searched as PdfPage::search searches it, so it finds the same. Slower than the core (the interface reads
// the document's objects again for every page, and asks for one match after the other), and it hears a
// cancel only between pages. Null when the library cannot open the source with its password.
std::unique_ptr<SearchHandle> openQtSearchHandle(const PdfSearchSource& source);

} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_PDFQTSEARCHHANDLE_H
