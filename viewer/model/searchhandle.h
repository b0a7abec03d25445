#ifndef VELLUM_MODEL_SEARCHHANDLE_H
#define VELLUM_MODEL_SEARCHHANDLE_H

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>

namespace vellum {
namespace Model {

// A copy of a document of its own, made only for searching its text: opened anew from the same source,
// it shares no library object and no lock with the document it was made from, so a search through it
// never waits for, or holds up, the users of that document. Used by one thread at a time; it may outlive
// the document it was made from.
class SearchHandle
{
public:
    virtual ~SearchHandle() = default;

    virtual int numberOfPages() const = 0;

    // The same matches, in the same order, as Page::search of page index (from 0) of the document. Once
    // isCanceled, when given, returns true, the search may stop early with only some of the matches.
    virtual QList<QRectF> search(int index, const QString& text, bool matchCase, bool wholeWords,
                                 const std::function<bool()>& isCanceled = {}) = 0;

    // Reads ahead what finding any page takes (for a PDF file its page tree), so that a search of a
    // page far into the document begins at once. Stops early once isCanceled, when given, returns true.
    virtual void prepare(const std::function<bool()>& isCanceled = {}) { Q_UNUSED(isCanceled) }

    // What one more such copy costs in memory while it searches, in bytes, for bounding how many are
    // open at once. The pages' own data is not counted: each page is searched by one copy only.
    virtual qint64 memoryEstimate() const = 0;

    // The characters of page index (from 0) in the order in which its content stream draws them, each
    // as the page's text lists it (the same box, the first UTF-16 unit of its text). Empty where the copy
    // cannot tell (the library's Qt interface does not), or once isCanceled returns true.
    struct DrawnCharacter
    {
        QRectF rect;
        char16_t unit = 0;
    };
    virtual QList<DrawnCharacter> drawnCharacters(int index, const std::function<bool()>& isCanceled = {})
    {
        Q_UNUSED(index)
        Q_UNUSED(isCanceled)
        return {};
    }
};

} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_SEARCHHANDLE_H
