#include "pdfformfield.h"

#include "libraryerrors.h"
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
    const LibraryLock locker(m_mutex);
    return m_field->rect().normalized();
}

QString PdfFormField::name() const
{
    const LibraryLock locker(m_mutex);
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

// Unlike an annotation editor, this one is not deleted with the field: its holder deletes it.
template <typename Editor, typename LibraryField>
QWidget* makeEditor(FormField* owner, QMutex* mutex, LibraryField* field)
{
    auto* editor = new Editor(mutex, field);
    QObject::connect(editor, &Editor::wasModified, owner, &FormField::wasModified);
    return editor;
}

} // namespace

QWidget* PdfFormField::createWidget()
{
    // Read on its own: the editor's constructor takes the same, non-recursive lock.
    EditorKind kind;
    {
        const LibraryLock locker(m_mutex);
        kind = editorKind(*m_field);
    }

    Poppler::FormField* const field = m_field.get();
    switch (kind) {
    case EditorKind::NormalText:
        return makeEditor<NormalTextFieldWidget>(this, m_mutex, static_cast<Poppler::FormFieldText*>(field));
    case EditorKind::MultilineText:
        return makeEditor<MultilineTextFieldWidget>(this, m_mutex,
                                                    static_cast<Poppler::FormFieldText*>(field));
    case EditorKind::ComboBox:
        return makeEditor<ComboBoxChoiceFieldWidget>(this, m_mutex,
                                                     static_cast<Poppler::FormFieldChoice*>(field));
    case EditorKind::ListBox:
        return makeEditor<ListBoxChoiceFieldWidget>(this, m_mutex,
                                                    static_cast<Poppler::FormFieldChoice*>(field));
    case EditorKind::CheckBox:
        return makeEditor<CheckBoxChoiceFieldWidget>(this, m_mutex,
                                                     static_cast<Poppler::FormFieldButton*>(field));
    case EditorKind::Radio:
        return makeEditor<RadioChoiceFieldWidget>(this, m_mutex,
                                                  static_cast<Poppler::FormFieldButton*>(field));
    case EditorKind::None:
        break;
    }
    return nullptr;
}

} // namespace Model
} // namespace vellum
