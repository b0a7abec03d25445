/*
 * Editors for form fields shown over a page: a line or plain-text editor for text, a combo or list
 * box for choices, and a check box or radio button for buttons. Text editors load the pending or
 * current text once, then pass every change to the field's writer and ask it to write soon when
 * they lose focus or hide. The other editors write each change straight into the library field
 * under the document lock. Escape hides any editor. A checked radio button unchecks the open
 * editors of its siblings through a static registry.
 */
#include "pdfformfieldwidgets.h"

#include "libraryerrors.h"
#include "pdftextfieldwriter.h"

#include <poppler-form.h>

#include <QGraphicsProxyWidget>
#include <QKeyEvent>
#include <QMutex>

namespace vellum {

namespace {

// Escape closes an editor; what was typed so far is already written to the field, or on its way.
bool hideOnEscape(QWidget* widget, QKeyEvent* event)
{
    // Returns whether the key was taken, so each caller passes every other key on to its base
    // class.
    if (event->key() != Qt::Key_Escape) {
        return false;
    }
    widget->hide();
    event->accept();
    return true;
}

// The user is done with a text editor for now: what was typed need not wait for the pause.
void writeSoon(Model::PdfTextFieldWriter* writer)
{
    // The editors hold the writer through a guarded pointer that is null once the model field has
    // deleted it. A left-over editor then does nothing.
    if (writer != nullptr) {
        writer->writeSoon();
    }
}

void setProxyZValue(QWidget* widget, qreal z)
{
    // Only an editor embedded in a graphics scene has a proxy; otherwise the z value is ignored.
    if (QGraphicsProxyWidget* proxy = widget->graphicsProxyWidget()) {
        proxy->setZValue(z);
    }
}

} // namespace

NormalTextFieldWidget::NormalTextFieldWidget(Model::PdfTextFieldWriter* writer, QWidget* parent)
    : QLineEdit(parent), m_writer(writer)
{
    // A text handed over and not written yet is what the field is about to hold.
    const std::optional<QString> unwritten = m_writer->unwrittenText();
    Poppler::FormFieldText* const formField = m_writer->field();
    // The lock is held until the constructor returns, covering every library read below.
    const Model::LibraryLock locker(m_writer->documentLock());

    setText(unwritten ? *unwritten : formField->text());
    const int maximumLength = formField->maximumLength();
    // A maximum of zero or less sets no limit, so QLineEdit keeps its default.
    if (maximumLength > 0) {
        setMaxLength(maximumLength);
    }
    // Only the field's horizontal alignment is kept; the text is always centred vertically.
    setAlignment((formField->textAlignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    setEchoMode(formField->isPassword() ? QLineEdit::Password : QLineEdit::Normal);

    // This is connected after setText(), so loading the initial text is not handed back to the
    // writer as an edit.
    connect(this, &QLineEdit::textChanged, this, &NormalTextFieldWidget::onTextChanged);
    // wasModified() follows each write the writer makes, not each keystroke.
    connect(m_writer, &Model::PdfTextFieldWriter::written, this, &NormalTextFieldWidget::wasModified);
    // Return hides the editor, and hiding asks the writer to write soon.
    connect(this, &QLineEdit::returnPressed, this, &QWidget::hide);
}

void NormalTextFieldWidget::keyPressEvent(QKeyEvent* event)
{
    if (!hideOnEscape(this, event)) {
        QLineEdit::keyPressEvent(event);
    }
}

void NormalTextFieldWidget::focusOutEvent(QFocusEvent* event)
{
    // Focus loss and hiding both push the writer, so typed text need not wait for the pause.
    writeSoon(m_writer);
    QLineEdit::focusOutEvent(event);
}

void NormalTextFieldWidget::hideEvent(QHideEvent* event)
{
    writeSoon(m_writer);
    QLineEdit::hideEvent(event);
}

void NormalTextFieldWidget::onTextChanged(const QString& text)
{
    // Once the writer is gone, further typing goes nowhere.
    if (m_writer) {
        m_writer->setText(text);
    }
}

MultilineTextFieldWidget::MultilineTextFieldWidget(Model::PdfTextFieldWriter* writer, QWidget* parent)
    : QPlainTextEdit(parent), m_writer(writer)
{
    const std::optional<QString> unwritten = m_writer->unwrittenText();
    {
        const Model::LibraryLock locker(m_writer->documentLock());
        setPlainText(unwritten ? *unwritten : m_writer->field()->text());
    }
    // Puts the cursor at the end of the loaded text, so typing continues it.
    moveCursor(QTextCursor::End);

    // Connected after setPlainText() so the initial load is not handed over as an edit.
    connect(this, &QPlainTextEdit::textChanged, this, &MultilineTextFieldWidget::onTextChanged);
    connect(m_writer, &Model::PdfTextFieldWriter::written, this, &MultilineTextFieldWidget::wasModified);
}

void MultilineTextFieldWidget::keyPressEvent(QKeyEvent* event)
{
    if (!hideOnEscape(this, event)) {
        QPlainTextEdit::keyPressEvent(event);
    }
}

void MultilineTextFieldWidget::focusOutEvent(QFocusEvent* event)
{
    writeSoon(m_writer);
    QPlainTextEdit::focusOutEvent(event);
}

void MultilineTextFieldWidget::hideEvent(QHideEvent* event)
{
    writeSoon(m_writer);
    QPlainTextEdit::hideEvent(event);
}

void MultilineTextFieldWidget::onTextChanged()
{
    if (m_writer) {
        m_writer->setText(toPlainText());
    }
}

ComboBoxChoiceFieldWidget::ComboBoxChoiceFieldWidget(QMutex* mutex, Poppler::FormFieldChoice* formField,
                                                     QWidget* parent)
    : QComboBox(parent), m_mutex(mutex), m_formField(formField)
{
    const Model::LibraryLock locker(m_mutex);

    addItems(m_formField->choices());
    const QList<int> currentChoices = m_formField->currentChoices();
    // A field with several current choices shows only the first. With none, the combo keeps the
    // item it selected when the items were added.
    if (!currentChoices.isEmpty()) {
        setCurrentIndex(currentChoices.constFirst());
    }

    // Connected after the initial index is set, so loading writes nothing back. The write slot is
    // connected first, so the library holds the new choice before wasModified() goes out.
    connect(this, &QComboBox::currentIndexChanged, this, &ComboBoxChoiceFieldWidget::onCurrentIndexChanged);
    connect(this, &QComboBox::currentIndexChanged, this, &ComboBoxChoiceFieldWidget::wasModified);
    // Picking any item, even the current one, hides the editor.
    connect(this, &QComboBox::activated, this, &QWidget::hide);
}

void ComboBoxChoiceFieldWidget::showPopup()
{
    QComboBox::showPopup();
    setProxyZValue(this, 1.0);
}

void ComboBoxChoiceFieldWidget::hidePopup()
{
    QComboBox::hidePopup();
    setProxyZValue(this, 0.0);
}

void ComboBoxChoiceFieldWidget::keyPressEvent(QKeyEvent* event)
{
    if (!hideOnEscape(this, event)) {
        QComboBox::keyPressEvent(event);
    }
}

void ComboBoxChoiceFieldWidget::onCurrentIndexChanged(int index)
{
    const Model::LibraryLock locker(m_mutex);
    // A combo box always writes a one-element list, replacing whatever choices the field held.
    m_formField->setCurrentChoices(QList<int>() << index);
}

void ComboBoxChoiceFieldWidget::onCurrentTextChanged(const QString&) {}

ListBoxChoiceFieldWidget::ListBoxChoiceFieldWidget(QMutex* mutex, Poppler::FormFieldChoice* formField,
                                                   QWidget* parent)
    : QListWidget(parent), m_mutex(mutex), m_formField(formField)
{
    const Model::LibraryLock locker(m_mutex);

    addItems(m_formField->choices());
    // Multi-select fields let each click toggle an item; other fields keep at most one item
    // selected.
    setSelectionMode(m_formField->multiSelect() ? QAbstractItemView::MultiSelection
                                                : QAbstractItemView::SingleSelection);
    for (const int index : m_formField->currentChoices()) {
        // Indexes outside the list are skipped, since item() would give null for them.
        if (index >= 0 && index < count()) {
            item(index)->setSelected(true);
        }
    }

    // As for the combo box, the write slot runs before wasModified().
    connect(this, &QListWidget::itemSelectionChanged, this,
            &ListBoxChoiceFieldWidget::onItemSelectionChanged);
    connect(this, &QListWidget::itemSelectionChanged, this, &ListBoxChoiceFieldWidget::wasModified);
}

void ListBoxChoiceFieldWidget::keyPressEvent(QKeyEvent* event)
{
    if (!hideOnEscape(this, event)) {
        QListWidget::keyPressEvent(event);
    }
}

void ListBoxChoiceFieldWidget::onItemSelectionChanged()
{
    QList<int> currentChoices;
    // The whole selection is rebuilt from the items each time, so the field always gets the full
    // list: items 0 and 2 selected give [0, 2]. Only this widget is read here, so the lock is
    // taken afterwards.
    for (int index = 0; index < count(); ++index) {
        if (item(index)->isSelected()) {
            currentChoices.append(index);
        }
    }

    const Model::LibraryLock locker(m_mutex);
    m_formField->setCurrentChoices(currentChoices);
}

CheckBoxChoiceFieldWidget::CheckBoxChoiceFieldWidget(QMutex* mutex, Poppler::FormFieldButton* formField,
                                                     QWidget* parent)
    : QCheckBox(parent), m_mutex(mutex), m_formField(formField)
{
    const Model::LibraryLock locker(m_mutex);

    // Set before the connections below, so the initial state writes nothing back.
    setChecked(m_formField->state());

    connect(this, &QAbstractButton::toggled, this, &CheckBoxChoiceFieldWidget::onToggled);
    connect(this, &QAbstractButton::toggled, this, &CheckBoxChoiceFieldWidget::wasModified);
}

void CheckBoxChoiceFieldWidget::keyPressEvent(QKeyEvent* event)
{
    if (!hideOnEscape(this, event)) {
        QCheckBox::keyPressEvent(event);
    }
}

bool CheckBoxChoiceFieldWidget::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void CheckBoxChoiceFieldWidget::onToggled(bool checked)
{
    const Model::LibraryLock locker(m_mutex);
    m_formField->setState(checked);
}

QMap<RadioChoiceFieldWidget::Key, RadioChoiceFieldWidget*> RadioChoiceFieldWidget::s_siblings;

RadioChoiceFieldWidget::RadioChoiceFieldWidget(QMutex* mutex, Poppler::FormFieldButton* formField,
                                               QWidget* parent)
    : QRadioButton(parent), m_mutex(mutex), m_formField(formField), m_id(-1)
{
    const Model::LibraryLock locker(m_mutex);

    // The id is read under the lock and kept for sibling lookups and for the destructor.
    m_id = m_formField->id();
    // insert() replaces an existing entry for the same document and id, so the newest editor of a
    // field is the one found.
    s_siblings.insert(Key(m_mutex, m_id), this);

    // Qt's own exclusion works only among buttons with the same parent. Siblings here are separate
    // editors, or have none, so onToggled() does the unchecking.
    setAutoExclusive(false);
    setChecked(m_formField->state());

    connect(this, &QAbstractButton::toggled, this, &RadioChoiceFieldWidget::onToggled);
    connect(this, &QAbstractButton::toggled, this, &RadioChoiceFieldWidget::wasModified);
}

RadioChoiceFieldWidget::~RadioChoiceFieldWidget()
{
    // Removes the field's entry even when a later editor of the same field had replaced this one.
    s_siblings.remove(Key(m_mutex, m_id));
}

void RadioChoiceFieldWidget::keyPressEvent(QKeyEvent* event)
{
    if (!hideOnEscape(this, event)) {
        QRadioButton::keyPressEvent(event);
    }
}

bool RadioChoiceFieldWidget::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void RadioChoiceFieldWidget::onToggled(bool checked)
{
    QList<int> siblings;
    {
        const Model::LibraryLock locker(m_mutex);
        // Unchecking only writes this field's state; siblings are left as they are.
        m_formField->setState(checked);
        if (!checked) {
            return;
        }
        // The ids come from the library, so they may name fields without an editor; the lookup
        // below returns null for those and skips them.
        siblings = m_formField->siblings();
    }

    // The lock is released first: each sibling's own onToggled() takes it. Every id is looked up afresh,
    // because a slot reached through a sibling's wasModified() may delete other editors.
    for (const int id : std::as_const(siblings)) {
        if (RadioChoiceFieldWidget* sibling = s_siblings.value(Key(m_mutex, id))) {
            // This runs the sibling's onToggled(false) only when it was checked, and that call
            // writes its state and returns without reaching further siblings.
            sibling->setChecked(false);
        }
    }
}

} // namespace vellum
