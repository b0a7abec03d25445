#include "pdfformfield.h"

#include <poppler-form.h>

#include <QMutex>

namespace vellum {
namespace Model {

PdfFormField::PdfFormField(QMutex* documentLock, std::unique_ptr<Poppler::FormField> field)
    : m_mutex(documentLock), m_field(std::move(field))
{
    Q_ASSERT(m_field);
}

PdfFormField::~PdfFormField() = default;

QRectF PdfFormField::boundary() const
{
    QMutexLocker locker(m_mutex);
    return m_field->rect().normalized();
}

QString PdfFormField::name() const
{
    QMutexLocker locker(m_mutex);
    return m_field->name();
}

QWidget* PdfFormField::createWidget()
{
    // The editors are not part of this build yet; null tells the caller the field cannot be edited.
    return nullptr;
}

} // namespace Model
} // namespace vellum
