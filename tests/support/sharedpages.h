#ifndef LEAF_TEST_SHAREDPAGES_H
#define LEAF_TEST_SHAREDPAGES_H

#include "items/sharedpage.h"
#include "model/document.h"
#include "model/page.h"

#include <memory>

namespace leaftest {

// The page at index of a test document as the program's document controller hands pages out: it shares
// the ownership of the document, so that the work of whatever shows the page (renders, the loads of its
// elements and text) keeps page and document alive until it ends, also after the test has let go of
// both. Null where the document gives no such page.
vellum::SharedPage sharedPage(std::shared_ptr<vellum::Model::Document> document, int index);

// A page of no document, shared the same way.
vellum::SharedPage sharedPage(std::unique_ptr<vellum::Model::Page> page);

} // namespace leaftest

#endif // LEAF_TEST_SHAREDPAGES_H
