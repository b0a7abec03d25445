#include "pdfdrawingorder.h"

#include "searchhandle.h"

#include <QHash>
#include <QMutexLocker>

#include <cmath>
#include <vector>

namespace vellum {
namespace Model {

namespace {

// A character's box and first unit, as both lists give them: the same numbers from the same layout code.
struct Key
{
    qint64 x = 0;
    qint64 y = 0;
    char16_t unit = 0;
    bool operator==(const Key& other) const { return x == other.x && y == other.y && unit == other.unit; }
};

size_t qHash(const Key& key, size_t seed = 0)
{
    return qHashMulti(seed, key.x, key.y, key.unit);
}

// Boxes are compared to 1/64 point: both lists hold the library's own numbers, so any finer difference is
// a rounding of the conversion, and glyphs closer than that are drawn over each other.
Key keyOf(const QRectF& rect, char16_t unit)
{
    return Key{std::llround(rect.center().x() * 64.0), std::llround(rect.center().y() * 64.0), unit};
}

bool isFinite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
           std::isfinite(r.height());
}

} // namespace

PdfDrawingOrder::PdfDrawingOrder(std::function<std::unique_ptr<SearchHandle>()> open,
                                 std::function<QString()> readPath)
    : m_open(std::move(open)), m_readPath(std::move(readPath))
{
}

PdfDrawingOrder::~PdfDrawingOrder() = default;

void PdfDrawingOrder::mark(int index, QList<TextCharacter>& characters) const
{
    QList<SearchHandle::DrawnCharacter> drawn;
    {
        const QMutexLocker locker(&m_mutex);
        const QString path = m_readPath ? m_readPath() : QString();
        if (path.isEmpty()) {
            return;
        }
        if (m_handlePath != path) {
            m_handle = m_open();
            m_handlePath = path;
        }
        if (m_handle == nullptr) {
            return;
        }
        drawn = m_handle->drawnCharacters(index);
    }
    if (drawn.isEmpty()) {
        return;
    }

    // Each key's place: a table of indexes into keys, open addressed and probed in turn. A page may hold
    // hundreds of thousands of characters, more than the cache holds as QHash nodes; four bytes a slot stay
    // smaller, and as the page's text lists its characters in much the drawing's order, the keys compared
    // are read nearly one after another.
    std::vector<Key> keys(std::size_t(drawn.size()));
    std::size_t capacity = 16;
    while (capacity < 2 * std::size_t(drawn.size())) {
        capacity *= 2;
    }
    std::vector<int> places(capacity, -1);
    const std::size_t mask = capacity - 1;
    const size_t seed = QHashSeed::globalSeed();
    // The slot holding key, or the empty one where it would go.
    const auto slotOf = [&](const Key& key) {
        std::size_t slot = qHash(key, seed) & mask;
        while (places[slot] >= 0 && !(keys[std::size_t(places[slot])] == key)) {
            slot = (slot + 1) & mask;
        }
        return slot;
    };
    // A glyph drawn twice in one place (text set bold by drawing it again) takes its first drawing: the
    // drawing is read from its end, an earlier place replacing a later one.
    for (int i = int(drawn.size()) - 1; i >= 0; --i) {
        const SearchHandle::DrawnCharacter& character = drawn.at(i);
        if (isFinite(character.rect)) {
            keys[std::size_t(i)] = keyOf(character.rect, character.unit);
            places[slotOf(keys[std::size_t(i)])] = i;
        }
    }
    for (TextCharacter& character : characters) {
        if (!character.hasRect || character.text.isEmpty() || !isFinite(character.rect)) {
            continue;
        }
        character.drawn = places[slotOf(keyOf(character.rect, character.text.at(0).unicode()))];
    }
}

} // namespace Model
} // namespace vellum
