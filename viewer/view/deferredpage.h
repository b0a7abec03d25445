#ifndef VELLUM_DEFERREDPAGE_H
#define VELLUM_DEFERREDPAGE_H

#include "model/page.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace vellum {

namespace Model {
class Document;
}

// A page of an open document that is made later: the document view opens a long document with its first
// pages and fetches the others in the background, so that the first page is shown before the whole page
// tree is read. Until the page is made, the GUI thread lays it out with a provisional size and no label,
// and the view corrects the layout when it arrives. Any other use makes the page first, on whatever thread
// asks; so does a size or a label asked for off the GUI thread, where no layout waits for the answer.
class DeferredPage : public Model::Page
{
public:
    // document (not owned) makes the page at index; it outlives this object. filePath names the document
    // in the warning when the page cannot be made.
    DeferredPage(const Model::Document* document, int index, const QSizeF& provisionalSize,
                 const QString& filePath);
    ~DeferredPage() override;

    // The page, made now if it is not yet; null when the document has no such page. Takes the document's
    // lock while it makes the page; for work that may be cancelled, only while shouldAbort says no (null
    // then, and the page is made by the next call).
    Model::Page* resolve(const std::function<bool()>& shouldAbort = {}) const;
    // The warning about a page that the document cannot make; index counts from 0.
    static QString missingPageWarning(int index, const QString& filePath);
    // Made, or found missing.
    bool hasArrived() const { return m_page.load(std::memory_order_acquire) != nullptr || m_failed.load(); }

    QSizeF size() const override;
    QImage render(qreal horizontalResolution, qreal verticalResolution, Rotation rotation, QRect boundingRect,
                  const std::function<bool()>& shouldAbort = {}) const override;
    QString label() const override;
    QList<Model::Link*> links() const override;
    QString text(const QRectF& rect) const override;
    QString cachedText(const QRectF& rect) const override;
    QList<Model::TextCharacter> textCharacters() const override;
    QList<QRectF> search(const QString& text, bool matchCase, bool wholeWords,
                         const std::function<bool()>& shouldAbort = {}) const override;
    QList<Model::Annotation*> annotations() const override;
    bool canAddAndRemoveAnnotations() const override;
    Model::Annotation* addTextAnnotation(const QRectF& boundary, const QColor& color) override;
    Model::Annotation* addHighlightAnnotation(const QRectF& boundary, const QColor& color) override;
    void removeAnnotation(Model::Annotation* annotation) override;
    QList<Model::FormField*> formFields() const override;

private:
    Q_DISABLE_COPY_MOVE(DeferredPage)

    // The page when it is made, else null; the GUI thread does not make it for a size or a label.
    Model::Page* madePage(bool forLayout) const;

    const Model::Document* const m_document;
    const int m_index;
    const QSizeF m_provisionalSize;
    const QString m_filePath;

    // Taken before the document's lock, while the page is made; nothing else is locked under it.
    mutable std::mutex m_mutex;
    // Owned; set once. Also read without the mutex, hence atomic.
    mutable std::atomic<Model::Page*> m_page{nullptr};
    mutable std::atomic<bool> m_failed{false};
};

} // namespace vellum

#endif // VELLUM_DEFERREDPAGE_H
