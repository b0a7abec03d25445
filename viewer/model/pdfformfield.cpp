#include "pdfformfield.h"

#include "pdfformfieldwidgets.h"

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

namespace {

enum class EditorKind
{
    None,
    NormalText,
    MultilineText,
    ComboBox,
    ListBox,
    CheckBox,
    Radio
};

EditorKind editorKind(const Poppler::FormField& field)
{
    switch (field.type()) {
    case Poppler::FormField::FormText:
        switch (static_cast<const Poppler::FormFieldText&>(field).textType()) {
        case Poppler::FormFieldText::Normal:
            return EditorKind::NormalText;
        case Poppler::FormFieldText::Multiline:
            return EditorKind::MultilineText;
        default:
            return EditorKind::None;
        }
    case Poppler::FormField::FormChoice:
        switch (static_cast<const Poppler::FormFieldChoice&>(field).choiceType()) {
        case Poppler::FormFieldChoice::ComboBox:
            return EditorKind::ComboBox;
        case Poppler::FormFieldChoice::ListBox:
            return EditorKind::ListBox;
        }
        return EditorKind::None;
    case Poppler::FormField::FormButton:
        switch (static_cast<const Poppler::FormFieldButton&>(field).buttonType()) {
        case Poppler::FormFieldButton::CheckBox:
            return EditorKind::CheckBox;
        case Poppler::FormFieldButton::Radio:
            return EditorKind::Radio;
        default:
            return EditorKind::None;
        }
    default:
        return EditorKind::None;
    }
}

} // namespace

QWidget* PdfFormField::createWidget()
{
    // Read on its own: the editor's constructor takes the same, non-recursive lock.
    EditorKind kind;
    {
        QMutexLocker locker(m_mutex);
        kind = editorKind(*m_field);
    }

    Poppler::FormField* const field = m_field.get();
    QWidget* widget = nullptr;
    switch (kind) {
    case EditorKind::NormalText:
        widget = new NormalTextFieldWidget(m_mutex, static_cast<Poppler::FormFieldText*>(field));
        break;
    case EditorKind::MultilineText:
        widget = new MultilineTextFieldWidget(m_mutex, static_cast<Poppler::FormFieldText*>(field));
        break;
    case EditorKind::ComboBox:
        widget = new ComboBoxChoiceFieldWidget(m_mutex, static_cast<Poppler::FormFieldChoice*>(field));
        break;
    case EditorKind::ListBox:
        widget = new ListBoxChoiceFieldWidget(m_mutex, static_cast<Poppler::FormFieldChoice*>(field));
        break;
    case EditorKind::CheckBox:
        widget = new CheckBoxChoiceFieldWidget(m_mutex, static_cast<Poppler::FormFieldButton*>(field));
        break;
    case EditorKind::Radio:
        widget = new RadioChoiceFieldWidget(m_mutex, static_cast<Poppler::FormFieldButton*>(field));
        break;
    case EditorKind::None:
        return nullptr;
    }

    // Unlike an annotation editor, this one is not deleted with the field: its holder deletes it.
    connect(widget, SIGNAL(wasModified()), SIGNAL(wasModified()));
    return widget;
}

} // namespace Model
} // namespace vellum
