#ifndef VELLUM_MODEL_PDFDRAWINGORDER_H
#define VELLUM_MODEL_PDFDRAWINGORDER_H

#include "textcharacter.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

namespace vellum {
namespace Model {

class SearchHandle;

// The order in which each page's content stream draws its text, read through a search copy of the
// document (its own library document, so reading it never waits for renders), opened when first asked
// and again when the document starts reading other bytes (its private copy). Thread-safe.
class PdfDrawingOrder
{
public:
    // open makes a copy of the bytes at readPath() (null when it cannot); readPath names what the document
    // reads now.
    PdfDrawingOrder(std::function<std::unique_ptr<SearchHandle>()> open, std::function<QString()> readPath);
    ~PdfDrawingOrder();

    // Sets drawn of the characters of page index (from 0), listed as the page's text lists them, to their
    // places in the drawing order; a character the drawing does not hold keeps -1. Leaves them all -1
    // when the copy cannot tell.
    void mark(int index, QList<TextCharacter>& characters) const;

private:
    Q_DISABLE_COPY(PdfDrawingOrder)

    const std::function<std::unique_ptr<SearchHandle>()> m_open;
    const std::function<QString()> m_readPath;
    mutable QMutex m_mutex;
    mutable std::unique_ptr<SearchHandle> m_handle;
    mutable QString m_handlePath; // what m_handle reads; empty before the first open
};

} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_PDFDRAWINGORDER_H
