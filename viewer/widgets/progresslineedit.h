#ifndef VELLUM_PROGRESSLINEEDIT_H
#define VELLUM_PROGRESSLINEEDIT_H

#include <QLineEdit>

namespace vellum {

// A line edit that tints the share of its width given by a progress in percent and reports
// Return and Enter together with the modifiers held.
class ProgressLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit ProgressLineEdit(QWidget* parent = nullptr);

    int progress() const;
    // Values outside 0 to 100 are ignored.
    void setProgress(int progress);

signals:
    void returnPressed(Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_progress = 0;
};

} // namespace vellum

#endif // VELLUM_PROGRESSLINEEDIT_H
