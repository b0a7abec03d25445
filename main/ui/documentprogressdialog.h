#ifndef DOCUMENTPROGRESSDIALOG_H
#define DOCUMENTPROGRESSDIALOG_H

#include <QDialog>
#include <QPoint>

class QLabel;
class QProgressBar;
class QPushButton;

// The small modal card shown while a document plugin's job runs: title, thin progress bar, status line
// and Cancel. The card only reports that the user wants to cancel; the job's owner ends it through
// onFinished() and deletes it.
class DocumentProgressDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DocumentProgressDialog(const QString& title, QWidget* parent = nullptr);
    ~DocumentProgressDialog() override;

    void centerOnParentOrScreen();

    // Escape and the window's close request cancel the job like the Cancel button; the card stays
    // until its owner finishes it, so it never hides while the job runs on.
    void reject() override;

signals:
    void cancelRequested();

public slots:
    void onProgress(int current, int total, const QString& detail);
    void onFinished(bool success);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void requestCancel();

    QLabel* m_titleLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_statusLabel = nullptr;
    QPushButton* m_cancelButton = nullptr;
    bool m_dragging = false;
    QPoint m_dragOffset; // mouse position relative to the card's top-left corner when the drag began
};

#endif // DOCUMENTPROGRESSDIALOG_H
