#ifndef VELLUM_MODEL_PDFFORMFIELDWIDGETS_H
#define VELLUM_MODEL_PDFFORMFIELDWIDGETS_H

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPair>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>

class QMutex;

namespace Poppler {
class FormFieldButton;
class FormFieldChoice;
class FormFieldText;
} // namespace Poppler

// Editors of form fields. Each reads its initial state from the library field under the document lock
// and writes every user change back under the lock before it emits wasModified(). The lock and the field
// are not owned: the field belongs to its model object, the lock to the document.
//
// The two text editors hand their changes to the field's writer instead, which writes them away from the
// GUI thread once typing pauses, or at once when the editor hides or loses the focus; wasModified()
// follows each write. The writer is not owned either: it belongs to the model field.

namespace vellum {

namespace Model {
class PdfTextFieldWriter;
}

class NormalTextFieldWidget : public QLineEdit
{
    Q_OBJECT

public:
    explicit NormalTextFieldWidget(Model::PdfTextFieldWriter* writer, QWidget* parent = nullptr);

signals:
    void wasModified();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

protected slots:
    void onTextChanged(const QString& text);

private:
    QPointer<Model::PdfTextFieldWriter> m_writer;
};

class MultilineTextFieldWidget : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit MultilineTextFieldWidget(Model::PdfTextFieldWriter* writer, QWidget* parent = nullptr);

signals:
    void wasModified();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

protected slots:
    void onTextChanged();

private:
    QPointer<Model::PdfTextFieldWriter> m_writer;
};

class ComboBoxChoiceFieldWidget : public QComboBox
{
    Q_OBJECT

public:
    ComboBoxChoiceFieldWidget(QMutex* mutex, Poppler::FormFieldChoice* formField, QWidget* parent = nullptr);

    // Lift the graphics proxy while the list is open, so that it lies above neighbouring overlays.
    void showPopup() override;
    void hidePopup() override;

signals:
    void wasModified();

protected:
    void keyPressEvent(QKeyEvent* event) override;

protected slots:
    void onCurrentIndexChanged(int index);
    void onCurrentTextChanged(const QString& text);

private:
    QMutex* m_mutex;
    Poppler::FormFieldChoice* m_formField;
};

class ListBoxChoiceFieldWidget : public QListWidget
{
    Q_OBJECT

public:
    ListBoxChoiceFieldWidget(QMutex* mutex, Poppler::FormFieldChoice* formField, QWidget* parent = nullptr);

signals:
    void wasModified();

protected:
    void keyPressEvent(QKeyEvent* event) override;

protected slots:
    void onItemSelectionChanged();

private:
    QMutex* m_mutex;
    Poppler::FormFieldChoice* m_formField;
};

class CheckBoxChoiceFieldWidget : public QCheckBox
{
    Q_OBJECT

public:
    CheckBoxChoiceFieldWidget(QMutex* mutex, Poppler::FormFieldButton* formField, QWidget* parent = nullptr);

signals:
    void wasModified();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The editor covers its field, and a click anywhere on the field toggles it, not only on the
    // indicator at its left.
    bool hitButton(const QPoint& pos) const override;

protected slots:
    void onToggled(bool checked);

private:
    QMutex* m_mutex;
    Poppler::FormFieldButton* m_formField;
};

// Radio buttons of one group are separate fields with separate editors, so checking one unchecks the
// editors of its siblings that exist, found through a registry keyed by document and field id.
class RadioChoiceFieldWidget : public QRadioButton
{
    Q_OBJECT

public:
    RadioChoiceFieldWidget(QMutex* mutex, Poppler::FormFieldButton* formField, QWidget* parent = nullptr);
    ~RadioChoiceFieldWidget() override;

signals:
    void wasModified();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // As for a check box: the whole field.
    bool hitButton(const QPoint& pos) const override;

protected slots:
    void onToggled(bool checked);

private:
    // (document lock, library field id); the lock's address only identifies the document.
    using Key = QPair<QMutex*, int>;

    // The editor of each field that has one; a later editor of a field replaces the earlier one. GUI
    // thread only.
    static QMap<Key, RadioChoiceFieldWidget*> s_siblings;

    QMutex* m_mutex;
    Poppler::FormFieldButton* m_formField;
    // Read at construction, so that the destructor needs neither the library field nor the lock: the
    // editor may outlive its field.
    int m_id;
};

} // namespace vellum

#endif // VELLUM_MODEL_PDFFORMFIELDWIDGETS_H
