/*
 * Wraps one library annotation together with its document's lock. The rectangle is read once at
 * construction, so boundary() needs no lock, while contents() and the subtype read each take the
 * lock around their one library call. createWidget() picks an editor by subtype and hands it the
 * same lock and library object, and the editor is scheduled for deletion when this annotation is
 * destroyed.
 */
#include "pdfannotation.h"

#include "libraryerrors.h"
#include "pdfannotationwidgets.h"

#include <poppler-annotation.h>

#include <QMutex>

namespace vellum {
namespace Model {

PdfAnnotation::PdfAnnotation(QMutex* documentLock, std::unique_ptr<Poppler::Annotation> annotation)
    : m_mutex(documentLock), m_annotation(std::move(annotation)),
      m_boundary(m_annotation->boundary().normalized())
{
}

PdfAnnotation::~PdfAnnotation() = default;

QRectF PdfAnnotation::boundary() const
{
    return m_boundary;
}

QString PdfAnnotation::contents() const
{
    const LibraryLock locker(m_mutex);
    return m_annotation->contents();
}

QWidget* PdfAnnotation::createWidget()
{
    // Read on its own: the editor's constructor takes the same, non-recursive lock.
    Poppler::Annotation::SubType subType;
    {
        const LibraryLock locker(m_mutex);
        subType = m_annotation->subType();
    }

    QWidget* widget = nullptr;
    switch (subType) {
    case Poppler::Annotation::AText:
    case Poppler::Annotation::AHighlight: {
        auto* editor = new AnnotationWidget(m_mutex, m_annotation.get());
        // Each edit of the text is re-emitted as this annotation's wasModified().
        connect(editor, &AnnotationWidget::wasModified, this, &Annotation::wasModified);
        widget = editor;
        break;
    }
    case Poppler::Annotation::AFileAttachment:
        // The cast holds only because the subtype read above was AFileAttachment.
        widget = new FileAttachmentAnnotationWidget(
            m_mutex, static_cast<Poppler::FileAttachmentAnnotation*>(m_annotation.get()));
        break;
    default:
        // Other subtypes get no editor, so the destroyed connection below is never made for them.
        return nullptr;
    }

    // The editor works on the library annotation that this object owns.
    connect(this, &QObject::destroyed, widget, &QObject::deleteLater);
    return widget;
}

} // namespace Model
} // namespace vellum
