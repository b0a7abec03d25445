#include "pdfannotation.h"

#include <poppler-annotation.h>

#include <QMutex>

namespace vellum {
namespace Model {

PdfAnnotation::PdfAnnotation(QMutex* documentLock, std::unique_ptr<Poppler::Annotation> annotation)
    : m_mutex(documentLock), m_annotation(std::move(annotation))
{
    Q_ASSERT(m_annotation);
}

PdfAnnotation::~PdfAnnotation() = default;

QRectF PdfAnnotation::boundary() const
{
    QMutexLocker locker(m_mutex);
    return m_annotation->boundary().normalized();
}

QString PdfAnnotation::contents() const
{
    QMutexLocker locker(m_mutex);
    return m_annotation->contents();
}

QWidget* PdfAnnotation::createWidget()
{
    // The editors are not part of this build yet; null tells the caller the annotation cannot be edited.
    return nullptr;
}

} // namespace Model
} // namespace vellum
