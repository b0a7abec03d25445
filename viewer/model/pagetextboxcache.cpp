#include "pagetextboxcache.h"

#include <poppler-qt6.h>

#include <atomic>

namespace vellum {
namespace Model {

namespace {

std::atomic<PageTextBoxCache*> s_instance{nullptr};
std::atomic<bool> s_destroyed{false};
std::atomic<int> s_extractions{0};

} // namespace

PageTextBoxCache::PageTextBoxCache() : m_table(kMaxCost)
{
    s_instance.store(this);
}

PageTextBoxCache::~PageTextBoxCache()
{
    s_destroyed.store(true);
    s_instance.store(nullptr);
    // After the pages that workers deleted last, under the lock they took.
    QMutexLocker locker(&m_mutex);
    m_table.clear();
}

PageTextBoxCache* PageTextBoxCache::instance()
{
    if (s_destroyed.load()) {
        return nullptr;
    }
    // Destroyed at process exit; pages destroyed later find it gone.
    static PageTextBoxCache s_cache;
    return &s_cache;
}

PageTextBoxCache::TextBoxes PageTextBoxCache::textBoxes(const PdfPage* page,
                                                        const std::function<TextBoxes()>& extract)
{
    PageTextBoxCache* cache = instance();
    if (cache != nullptr) {
        QMutexLocker locker(&cache->m_mutex);
        if (const TextBoxes* boxes = cache->m_table.object(page)) {
            return *boxes;
        }
    }

    ++s_extractions;
    TextBoxes boxes = extract();

    if (cache != nullptr) {
        QMutexLocker locker(&cache->m_mutex);
        // Replaces what another thread may have inserted meanwhile; too large an entry is not kept.
        cache->m_table.insert(page, new TextBoxes(boxes), int(boxes.size()));
    }
    return boxes;
}

void PageTextBoxCache::remove(const PdfPage* page)
{
    if (PageTextBoxCache* cache = s_instance.load()) {
        QMutexLocker locker(&cache->m_mutex);
        cache->m_table.remove(page);
    }
}

bool PageTextBoxCache::exists()
{
    return s_instance.load() != nullptr;
}

int PageTextBoxCache::extractionCount()
{
    return s_extractions.load();
}

} // namespace Model
} // namespace vellum
