#include "pdfdrawingorder.h"

#include "searchhandle.h"

#include <QHash>
#include <QMutexLocker>

#include <cmath>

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

    // A glyph drawn twice in one place (text set bold by drawing it again) takes its first drawing.
    QHash<Key, int> places;
    places.reserve(drawn.size());
    for (int i = drawn.size() - 1; i >= 0; --i) {
        const SearchHandle::DrawnCharacter& character = drawn.at(i);
        if (isFinite(character.rect)) {
            places.insert(keyOf(character.rect, character.unit), i);
        }
    }
    for (TextCharacter& character : characters) {
        if (!character.hasRect || character.text.isEmpty() || !isFinite(character.rect)) {
            continue;
        }
        character.drawn = places.value(keyOf(character.rect, character.text.at(0).unicode()), -1);
    }
}

} // namespace Model
} // namespace vellum
