#ifndef VELLUM_MODEL_PDFANNOTATION_H
#define VELLUM_MODEL_PDFANNOTATION_H

#include "annotation.h"

#include <QRectF>

#include <memory>

class QMutex;

namespace Poppler {
class Annotation;
}

namespace vellum {
namespace Model {

// A note, highlight or file attachment of a PdfPage. Every library call holds the document's lock.
class PdfAnnotation : public Annotation
{
    Q_OBJECT

public:
    // documentLock (not owned) is the lock of the document the annotation belongs to. Reads the
    // annotation's rectangle once, so the caller holds the lock (PdfPage does).
    PdfAnnotation(QMutex* documentLock, std::unique_ptr<Poppler::Annotation> annotation);
    ~PdfAnnotation() override;

    // Without the lock: the pointer's path over a page asks for it, and a field write may hold the lock
    // for long.
    QRectF boundary() const override;
    QString contents() const override;
    QWidget* createWidget() override;

    // What an editor works on: the library object (owned by this annotation) and the lock to hold
    // around every call into it.
    QMutex* documentLock() const { return m_mutex; }
    Poppler::Annotation* libraryAnnotation() const { return m_annotation.get(); }

private:
    QMutex* const m_mutex;
    const std::unique_ptr<Poppler::Annotation> m_annotation;
    const QRectF m_boundary;
};

} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_PDFANNOTATION_H
