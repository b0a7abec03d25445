#ifndef VELLUM_SEARCHLINEEDIT_H
#define VELLUM_SEARCHLINEEDIT_H

#include "progresslineedit.h"

class QTimer;

namespace vellum {

// Starts a search two seconds after the user's last edit, or at once on Return; Shift+Return
// asks for the modified search.
class SearchLineEdit : public ProgressLineEdit
{
    Q_OBJECT

public:
    explicit SearchLineEdit(QWidget* parent = nullptr);

signals:
    void searchInitiated(const QString& text, bool modified = false);

public slots:
    // Searches on the next pass of the event loop.
    void startSearch();

    void startTimer();
    void stopTimer();

private slots:
    void on_timeout();
    void on_returnPressed(Qt::KeyboardModifiers modifiers);

private:
    QTimer* m_timer; // child of this
};

} // namespace vellum

#endif // VELLUM_SEARCHLINEEDIT_H
