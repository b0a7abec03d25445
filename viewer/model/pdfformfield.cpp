/*
 * Wraps one library form field. The constructor caches the field's rectangle and name so later
 * queries never wait on the document lock. Text fields get a child writer whose written() signal
 * is relayed as wasModified(). For every field, an editor widget of the matching kind can be
 * built. Choice and button editors share the field's lock and library object directly. Text
 * editors work only through the writer, so edits still reach the field after their editor is gone.
 */
#include "pdfformfield.h"

#include "libraryerrors.h"
#include "pdfformfieldwidgets.h"
#include "pdftextfieldwriter.h"

#include <poppler-form.h>

#include <QMutex>

#include <utility>

namespace vellum {
namespace Model {

PdfFormField::PdfFormField(QMutex* documentLock, std::unique_ptr<Poppler::FormField> field)
    : m_mutex(documentLock), m_field(std::move(field)), m_boundary(m_field->rect().normalized()),
      m_name(m_field->name())
{
    // Only text fields get a writer. For every other kind m_textWriter stays null, which
    // finishWrites(), hasUnwrittenEdits() and createWidget() rely on.
    if (m_field->type() == Poppler::FormField::FormText) {
        m_textWriter =
            new PdfTextFieldWriter(m_mutex, static_cast<Poppler::FormFieldText*>(m_field.get()), this);
        connect(m_textWriter, &PdfTextFieldWriter::written, this, &FormField::wasModified);
    }
}

PdfFormField::~PdfFormField()
{
    // The writer uses the library field, which goes with this object's members, before the children.
    delete std::exchange(m_textWriter, nullptr);
}

QRectF PdfFormField::boundary() const
{
    return m_boundary;
}

QString PdfFormField::name() const
{
    return m_name;
}

// Forwards to the writer's finish(); a field without a writer has nothing pending.
void PdfFormField::finishWrites()
{
    if (m_textWriter != nullptr) {
        m_textWriter->finish();
    }
}

bool PdfFormField::hasUnwrittenEdits() const
{
    // True only while a text handed to the writer is still unwritten; a non-text field never has
    // one.
    return m_textWriter != nullptr && m_textWriter->unwrittenText().has_value();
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

// Called with the document lock held. Any type or subtype not listed here gives None, for which
// createWidget() returns null.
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
    // The owner relays the editor's signal, and Qt drops this connection when either object is
    // deleted.
    QObject::connect(editor, &Editor::wasModified, owner, &FormField::wasModified);
    return editor;
}

} // namespace

// Returns a new editor with no parent for the caller to take, or null for a field kind that has no
// editor.
QWidget* PdfFormField::createWidget()
{
    // Read on its own: the editor's constructor takes the same, non-recursive lock.
    EditorKind kind;
    {
        const LibraryLock locker(m_mutex);
        kind = editorKind(*m_field);
    }

    // The pointer is taken outside the lock because only the editors' constructors call into it,
    // and each of them takes the lock itself.
    Poppler::FormField* const field = m_field.get();
    switch (kind) {
    // A text editor's changes reach this field through the writer, also after the editor is gone.
    case EditorKind::NormalText:
        // m_textWriter is never null here: the NormalText and MultilineText kinds arise only from
        // FormText fields, for which the constructor made a writer.
        return new NormalTextFieldWidget(m_textWriter);
    case EditorKind::MultilineText:
        return new MultilineTextFieldWidget(m_textWriter);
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
