/*
 * Makes page handles for tests: the first overload binds a page taken from a document to that
 * document through one shared owner, and the second hands an owned page over directly.
 */
#include "sharedpages.h"

namespace leaftest {

namespace {

// The page goes before its document, as the controller's pages do.
struct PageOwner
{
    std::shared_ptr<vellum::Model::Document> document;
    std::unique_ptr<vellum::Model::Page> page;
};

} // namespace

vellum::SharedPage sharedPage(std::shared_ptr<vellum::Model::Document> document, int index)
{
    auto owner = std::make_shared<PageOwner>();
    // A null document, or an index that gives no page, leaves the page null, and the function
    // returns null.
    owner->page.reset(document != nullptr ? document->page(index) : nullptr);
    // The document moves into the owner only after the page is taken from it.
    owner->document = std::move(document);
    if (owner->page == nullptr) {
        return nullptr;
    }
    vellum::Model::Page* page = owner->page.get();
    return vellum::SharedPage(std::move(owner), page);
}

vellum::SharedPage sharedPage(std::unique_ptr<vellum::Model::Page> page)
{
    return vellum::SharedPage(std::move(page));
}

} // namespace leaftest
