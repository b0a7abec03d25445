#ifndef VELLUM_MAPPINGSPINBOX_H
#define VELLUM_MAPPINGSPINBOX_H

#include "spinbox.h"

#include <memory>

namespace vellum {

// A spin box that shows and reads its values through a mapper (as page labels for page numbers)
// and falls back to plain numbers where the mapper does not answer. Any text may be typed.
class MappingSpinBox : public SpinBox
{
    Q_OBJECT

public:
    class TextValueMapper
    {
    public:
        virtual ~TextValueMapper() = default;

        // Each sets ok to true when it handled the value; the spin box clears ok before each call.
        virtual QString textFromValue(int value, bool& ok) const = 0;
        virtual int valueFromText(const QString& text, bool& ok) const = 0;
    };

    // Takes over the mapper, which must not be null.
    MappingSpinBox(TextValueMapper* mapper, QWidget* parent = nullptr);
    ~MappingSpinBox() override;

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString& text) const override;
    QValidator::State validate(QString& input, int& pos) const override;

private:
    std::unique_ptr<TextValueMapper> m_mapper;
};

// Asks for a number in a modal dialog with a vellum::MappingSpinBox that takes over the mapper.
// Returns the value shown when the dialog closed, also after Cancel; only ok tells the two apart.
int getMappedNumber(MappingSpinBox::TextValueMapper* mapper, QWidget* parent, const QString& title,
                    const QString& caption, int value, int min, int max, bool* ok = nullptr,
                    Qt::WindowFlags flags = Qt::WindowFlags());

} // namespace vellum

#endif // VELLUM_MAPPINGSPINBOX_H
