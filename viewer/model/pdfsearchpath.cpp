// The one place that chooses how search copies go through the PDF library. LEAF_POPPLER_CORE_SEARCH is 1
// where the build found the library's core classes matching its Qt interface (viewer/CMakeLists.txt).
// The tests of the other path link this file once more with it set to 0.

#include "pdfqtsearchhandle.h"
#include "pdfsearchhandle.h"

#if LEAF_POPPLER_CORE_SEARCH
#include "pdfcore/pdfcoresearch.h"
#endif

namespace vellum {
namespace Model {

PdfSearchPath pdfSearchPath()
{
#if LEAF_POPPLER_CORE_SEARCH
    return PdfSearchPath::LibraryCore;
#else
    return PdfSearchPath::QtInterface;
#endif
}

std::unique_ptr<SearchHandle> openThroughSearchPath(const PdfSearchSource& source)
{
#if LEAF_POPPLER_CORE_SEARCH
    return PdfCore::openSearchHandle(source);
#else
    return openQtSearchHandle(source);
#endif
}

} // namespace Model
} // namespace vellum
