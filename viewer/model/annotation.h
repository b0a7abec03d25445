#ifndef VELLUM_MODEL_ANNOTATION_H
#define VELLUM_MODEL_ANNOTATION_H

#include <QObject>
#include <QRectF>
#include <QString>

class QWidget;

namespace vellum {
namespace Model {

// An annotation of a page. Instances come from Page::annotations() and the add operations of a page and
// are owned by the caller; they must be gone before their document.
class Annotation : public QObject
{
    Q_OBJECT

public:
    ~Annotation() override;

    // Normalized page coordinates, with non-negative width and height.
    virtual QRectF boundary() const = 0;
    virtual QString contents() const = 0;

    // A new parentless editor, or null when the annotation cannot be edited. The editor is deleted later
    // when this annotation is destroyed.
    virtual QWidget* createWidget() = 0;

signals:
    void wasModified();

protected:
    explicit Annotation(QObject* parent = nullptr);

private:
    Q_DISABLE_COPY(Annotation)
};

} // namespace Model
} // namespace vellum

#endif // VELLUM_MODEL_ANNOTATION_H
