#ifndef WAITOVERLAY_H
#define WAITOVERLAY_H

#include <QWidget>

class QLabel;
class WaitSpinner;

// A translucent white sheet with a spinning indicator and a line of text that covers its parent while
// a long operation runs, keeping the parent's other children from being clicked.
class WaitOverlay : public QWidget
{
public:
    explicit WaitOverlay(QWidget* parent = nullptr);

    // Shown as plain text.
    void setText(const QString& text);
    QString text() const;

    // Covers the parent, then shows and raises the overlay, or hides it.
    void setWaiting(bool waiting);
    void coverParent();

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WaitSpinner* m_spinner = nullptr;
    QLabel* m_label = nullptr;
};

#endif // WAITOVERLAY_H
