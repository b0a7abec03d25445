/*
 * Sends the spin box's text conversions through the owned mapper and falls back to the plain
 * SpinBox conversion whenever the mapper leaves ok false; validation accepts any text.
 * getMappedNumber builds a modal dialog around such a spin box, runs it, reads the value back and
 * deletes the dialog itself.
 */
#include "mappingspinbox.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vellum {

MappingSpinBox::MappingSpinBox(TextValueMapper* mapper, QWidget* parent) : SpinBox(parent), m_mapper(mapper)
{
}

MappingSpinBox::~MappingSpinBox() = default;

QString MappingSpinBox::textFromValue(int value) const
{
    // ok starts false, so a mapper that returns without setting it counts as not handled and the
    // number is printed plainly.
    bool ok = false;
    const QString text = m_mapper->textFromValue(value, ok);

    return ok ? text : SpinBox::textFromValue(value);
}

int MappingSpinBox::valueFromText(const QString& text) const
{
    bool ok = false;
    const int value = m_mapper->valueFromText(text, ok);

    return ok ? value : SpinBox::valueFromText(text);
}

QValidator::State MappingSpinBox::validate(QString& input, int& pos) const
{
    // Every text is Acceptable, so any typed string is passed on; whether it means a value is left
    // to the mapper and the fallback.
    Q_UNUSED(input)
    Q_UNUSED(pos)

    return QValidator::Acceptable;
}

int getMappedNumber(MappingSpinBox::TextValueMapper* mapper, QWidget* parent, const QString& title,
                    const QString& caption, int value, int min, int max, bool* ok, Qt::WindowFlags flags)
{
    // Guarded: the parent may be closed, and the dialog deleted with it, while it runs.
    QPointer<QDialog> dialog = new QDialog(parent, flags | Qt::MSWindowsFixedSizeDialogHint);
    dialog->setWindowTitle(title);

    auto* const label = new QLabel(caption, dialog);

    auto* const spinBox = new MappingSpinBox(mapper, dialog);
    spinBox->setRange(min, max);
    spinBox->setValue(value);
    spinBox->selectAll();

    auto* const buttonBox =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog.data(), &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog.data(), &QDialog::reject);

    auto* const layout = new QVBoxLayout(dialog);
    layout->addWidget(label);
    layout->addWidget(spinBox);
    layout->addWidget(buttonBox);

    dialog->setFocusProxy(spinBox);

    const int result = dialog->exec();

    // The dialog, and the spin box with it, was deleted during exec(), so the start value is
    // returned with ok false.
    if (dialog.isNull()) {
        if (ok != nullptr) {
            *ok = false;
        }
        return value;
    }

    // Read before the delete, which destroys the spin box as the dialog's child.
    const int number = spinBox->value();
    delete dialog.data();

    if (ok != nullptr) {
        *ok = result == QDialog::Accepted;
    }

    return number;
}

} // namespace vellum
