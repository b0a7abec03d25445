#ifndef VELLUM_SHAREDPAGE_H
#define VELLUM_SHAREDPAGE_H

#include <memory>

namespace vellum {

namespace Model {
class Page;
}

// A page as the document controller hands it out: made with shared_ptr's aliasing constructor, it points
// at one page and shares the ownership of the whole open document, so that work on other threads
// (renders, loads, searches) keeps the document and its pages alive until it ends, and whoever shows the
// page goes at once, without waiting for that work.
using SharedPage = std::shared_ptr<Model::Page>;

} // namespace vellum

#endif // VELLUM_SHAREDPAGE_H
