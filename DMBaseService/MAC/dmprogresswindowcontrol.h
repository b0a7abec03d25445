#ifndef DMPROGRESSWINDOWCONTROL_H
#define DMPROGRESSWINDOWCONTROL_H

#include "dmbaseservice_global.h"
#include "dulanguagebinding.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace Ui {
class DMProgressWindowControl;
}

namespace Drummel {

class DULanguageManager;

// The controller of the progress window, made once from the form "DMProgressWindowControl" and
// hidden, never destroyed, between uses. GUI thread only.
//
// The close box and Escape act as the Cancel button while it shows, and are refused while it is
// hidden, so the window never goes away while its work goes on unseen. A close that the program
// itself asks for (the application quitting) is never refused.
class DMBASESERVICE_EXPORT DMProgressWindowControl : public QObject
{
    Q_OBJECT

public:
    static constexpr int kBarWidthWithText = 270;
    static constexpr int kBarWidthWithoutText = 305;

    // The one controller, its window loaded; deleted when the application object ends.
    static DMProgressWindowControl* shareProgressWindowControl();
    ~DMProgressWindowControl() override;

    QWidget* window() const;
    DULanguageManager* languageManager() const;
    QProgressBar* ctrProgress() const;
    QPushButton* btnCancel() const;
    QLabel* txtProgress() const;
    QLabel* txtTitle() const;

    // Shows, raises and centres the window.
    void showTheWindow();
    // Hides the window and leaves the bar determinate at 0%.
    void closeTheWindow();
    // The Cancel button: hides the window, then calls the cancel handler when one is set.
    void clickCancel();
    void setProgressValue(int percent);
    // The completed fraction as the bar's value and the sizes as the text beside it.
    void setProgress(qint64 completed, qint64 total);
    // "%.1lf MB / %.1lf MB" of the byte counts in decimal megabytes.
    static QString fileProgressString(qint64 completed, qint64 total);
    void setTitleString(const QString& title);
    void setWindowTitle(const QString& title);
    void setCancelButtonEnable(bool enable);
    bool isHideCancel() const;
    // Shows the percent text (reset to 0%) beside a 270-point bar, or hides it for a 305-point bar.
    void setShowProgressTitle(bool show);
    // Determinate (true) or animated (false), and the percent text with it.
    void setShowPogreessFull(bool determinate);
    void SetCancelHandle(std::function<void()> handle);

private:
    class Window;

    DMProgressWindowControl();
    // The close box or Escape: by the user, or asked for by the program.
    bool closeRequested(bool byUser);

    std::unique_ptr<Window> m_window;
    std::unique_ptr<Ui::DMProgressWindowControl> m_ui;
    std::function<void()> m_handle;
    DULanguageBinding m_binding;
};

} // namespace Drummel

#endif // DMPROGRESSWINDOWCONTROL_H
