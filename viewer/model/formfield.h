#ifndef VELLUM_MODEL_FORMFIELD_H
#define VELLUM_MODEL_FORMFIELD_H

#include <QObject>
#include <QRectF>
#include <QString>

class QWidget;

namespace vellum {
namespace Model {

// A form field of a page. Instances come from Page::formFields() and are owned by the caller; they must be
// gone before their document.
class FormField : public QObject
{
    Q_OBJECT

public:
    ~FormField() override;

    // Normalized page coordinates, with non-negative width and height.
    virtual QRectF boundary() const = 0;
    virtual QString name() const = 0;

    // A new parentless editor, or null. Unlike an annotation editor it does not die with this object; its
    // holder deletes it.
    virtual QWidget* createWidget() = 0;

    // Writes into the document, now, what an editor handed over and the field has not written yet: a text
    // field's editor writes only once typing pauses. Whatever reads the document next (saving, printing,
    // closing) calls this first; wasModified() follows when anything was written.
    virtual void finishWrites();
    // Whether the field holds what an editor handed over and has not written yet; answers at once.
    virtual bool hasUnwrittenEdits() const;

signals:
    void wasModified();

protected:
    explicit FormField(QObject* parent = nullptr);

private:
    Q_DISABLE_COPY(FormField)
};

} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_FORMFIELD_H
