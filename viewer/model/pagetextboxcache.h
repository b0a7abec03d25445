#ifndef VELLUM_MODEL_PAGETEXTBOXCACHE_H
#define VELLUM_MODEL_PAGETEXTBOXCACHE_H

#include <QCache>
#include <QList>
#include <QMutex>
#include <QSharedPointer>

#include <functional>

namespace Poppler {
class TextBox;
}

namespace vellum {
namespace Model {

class PdfPage;

// The text boxes of recently used pages, shared by all documents of the process. Extracting them is the
// costly part of a text query; the cache keeps about kMaxCost boxes' worth of pages.
class PageTextBoxCache
{
public:
    using TextBoxes = QList<QSharedPointer<Poppler::TextBox>>;

    // Total number of boxes kept; a page with more is extracted at every query.
    static constexpr int kMaxCost = 4096;

    // The boxes of page in the library's order: from the cache, or from extract(), which is called with
    // no lock of the cache held and whose result is then cached. Safe on any thread; once the cache is
    // gone at process exit, every call extracts.
    static TextBoxes textBoxes(const PdfPage* page, const std::function<TextBoxes()>& extract);

    // Drops the entry of a page that is being destroyed; does nothing when the cache never existed or is
    // already gone.
    static void remove(const PdfPage* page);

    // Whether the process-wide cache exists right now.
    static bool exists();

    // Calls of extract() since the process started, for tests that check what the cache saves.
    static int extractionCount();

    ~PageTextBoxCache();

private:
    PageTextBoxCache();
    Q_DISABLE_COPY(PageTextBoxCache)

    static PageTextBoxCache* instance();

    // Guards the table only; never held together with a document lock.
    QMutex m_mutex;
    QCache<const PdfPage*, TextBoxes> m_table;
};

} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_PAGETEXTBOXCACHE_H
