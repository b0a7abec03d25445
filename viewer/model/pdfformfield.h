#ifndef VELLUM_MODEL_PDFFORMFIELD_H
#define VELLUM_MODEL_PDFFORMFIELD_H

#include "formfield.h"

#include <QRectF>
#include <QString>

#include <memory>

class QMutex;

namespace Poppler {
class FormField;
}

namespace vellum {
namespace Model {

class PdfTextFieldWriter;

// A text, choice, check box or radio button field of a PdfPage. Every library call holds the document's
// lock.
class PdfFormField : public FormField
{
    Q_OBJECT

public:
    // documentLock (not owned) is the lock of the document the field belongs to. Reads the field's
    // rectangle and name once, so the caller holds the lock (PdfPage does).
    PdfFormField(QMutex* documentLock, std::unique_ptr<Poppler::FormField> field);
    ~PdfFormField() override;

    // Neither takes the lock: the pointer's path over a page asks for them, and a field write may hold the
    // lock for long.
    QRectF boundary() const override;
    QString name() const override;
    QWidget* createWidget() override;
    void finishWrites() override;
    bool hasUnwrittenEdits() const override;

    // What an editor works on: the library object (owned by this field) and the lock to hold around every
    // call into it.
    QMutex* documentLock() const { return m_mutex; }
    Poppler::FormField* libraryField() const { return m_field.get(); }

private:
    QMutex* const m_mutex;
    const std::unique_ptr<Poppler::FormField> m_field;
    const QRectF m_boundary;
    const QString m_name;
    // Text fields only: writes what their editors hand over. A child, so it moves threads with the field.
    PdfTextFieldWriter* m_textWriter = nullptr;
};

} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_PDFFORMFIELD_H
