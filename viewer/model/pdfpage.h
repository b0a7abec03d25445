#ifndef VELLUM_MODEL_PDFPAGE_H
#define VELLUM_MODEL_PDFPAGE_H

#include "page.h"

#include <memory>

class QMutex;

namespace Poppler {
class Page;
}

namespace vellum {
namespace Model {

class PdfDrawingOrder;

// A page of a PdfDocument. Every library call holds the document's lock; text queries share the
// process-wide PageTextBoxCache. The size and the label, fixed for the page's life, are read once when the
// page is made, so that asking for them never waits for the lock that renders and searches hold.
class PdfPage : public Page
{
public:
    // documentLock (not owned) is the lock of the document that made the page; null locks nothing. The
    // caller holds that lock, as it does for every library call.
    // drawingOrder (not owned, may be null) tells textCharacters the order in which the page is drawn.
    PdfPage(QMutex* documentLock, std::unique_ptr<Poppler::Page> page,
            const PdfDrawingOrder* drawingOrder = nullptr);
    ~PdfPage() override;

    QSizeF size() const override;
    QImage render(qreal horizontalResolution, qreal verticalResolution, Rotation rotation, QRect boundingRect,
                  const std::function<bool()>& shouldAbort = {}) const override;
    QString label() const override;
    QList<Link*> links() const override;
    QString text(const QRectF& rect) const override;
    QString cachedText(const QRectF& rect) const override;
    QList<TextCharacter> textCharacters() const override;
    QList<QRectF> search(const QString& text, bool matchCase, bool wholeWords,
                         const std::function<bool()>& shouldAbort = {}) const override;
    QList<Annotation*> annotations() const override;
    bool canAddAndRemoveAnnotations() const override;
    Annotation* addTextAnnotation(const QRectF& boundary, const QColor& color) override;
    Annotation* addHighlightAnnotation(const QRectF& boundary, const QColor& color) override;
    void removeAnnotation(Annotation* annotation) override;
    QList<FormField*> formFields() const override;

private:
    Q_DISABLE_COPY(PdfPage)

    QMutex* const m_mutex;
    const std::unique_ptr<Poppler::Page> m_page;
    const QSizeF m_size;
    const QString m_label;
    const PdfDrawingOrder* const m_drawingOrder;
    const int m_index;
};

} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_PDFPAGE_H
