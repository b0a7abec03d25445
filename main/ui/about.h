#ifndef ABOUT_H
#define ABOUT_H

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class About;
}

// The program's About box: icon, product name, version, a link to the product page and the notice.
class About : public QDialog
{
    Q_OBJECT

public:
    explicit About(QWidget* parent = nullptr);
    ~About() override;

    // Runs a new box modally over the active window (if any); the box deletes itself when closed.
    static void showAboutWindow();

    // Replaces the modal run, so that tests can answer the box: the runner gets the built box, which
    // is deleted after the runner returns. An empty function restores the modal run. Returns the
    // runner installed before.
    using Runner = std::function<void(About& box)>;
    static Runner setRunner(Runner runner);

    // "More Info": opens the product page in the user's browser.
    void on_pushButton_clicked();

private:
    std::unique_ptr<Ui::About> m_ui;
};

#endif // ABOUT_H
