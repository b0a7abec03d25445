#ifndef DMUPDATEWINDOWCONTROL_H
#define DMUPDATEWINDOWCONTROL_H

#include "dmbaseservice_global.h"
#include "dmupdateinfowndctr.h"
#include "dulanguagebinding.h"

#include <QObject>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace Ui {
class DMUpdateWindowControl;
class DMUpdateRestartWindow;
} // namespace Ui

namespace Drummel {

class DULanguageManager;
class IDMBuildVersion;

// The controller of the update information window, made once from the form "DMUpdateWindowControl"
// and hidden, never destroyed, between uses. The window's size follows the language of the
// framework's windows; its bound texts follow a language change in every state, the title and version
// lines only while it shows a version. GUI thread only.
class DMBASESERVICE_EXPORT DMUpdateWindowControl : public QObject
{
    Q_OBJECT

public:
    enum State : std::int64_t
    {
        StateIdle = 0,
        StateUpdateInfo = 2,
        StateRestart = 6,
    };

    // The one controller, its windows loaded; deleted when the application object ends.
    static DMUpdateWindowControl* shareUpdateWindowControl();
    ~DMUpdateWindowControl() override;

    QWidget* window() const;
    DULanguageManager* languageManager() const;
    QLabel* txtUpdateTitle() const;
    QLabel* txtUpdateVersion() const;
    QPlainTextEdit* txtViewUpdateContent() const;
    QLabel* txtReleaseNotes() const;
    QPushButton* btnSkipThisVersion() const;
    QPushButton* btnRemindMeLater() const;
    QPushButton* btnInstallUpdate() const;
    // A second small window that asks for the restart.
    QWidget* windowRestart() const;
    QLabel* txtRestart() const;

    std::int64_t state() const;
    void setState(std::int64_t state);
    // The version record shown; empty before the first.
    std::shared_ptr<const IDMBuildVersion> version() const;

    // Replaces the handler with a copy of the given one.
    void SetHandler(std::function<void(DMInfoWindowCompleteCode)> handler);
    // Keeps the version (replacing an earlier one), then needUpdateShowWindow.
    void ShowTheWindow(std::shared_ptr<const IDMBuildVersion> version);
    // State 2, then resizes, fills the texts, brings the window to the front and centres it.
    void needUpdateShowWindow();
    // Width by height in points: "ja" 720 by 420; "de", "es", "fr", "it", "pt-BR" 720 by 380; any
    // other code 620 by 380.
    static QSize sizeOfLanguageCode(const QString& code);
    // To the current language's size, which also becomes the minimum, keeping the lower-left corner.
    void resizeShowWindow();
    // The title line, the version line and the release notes (plain text) of the kept version.
    void updateUpdateInfo();
    // A language change: resizes; refills the texts while the window shows a version.
    void updateLanaguageNotification();
    void clickSkipThisVersion();
    void clickLaterButton();
    // Leaves the state at 2.
    void clickUpdateButton();
    // The close box: back to state 0, the window closes, no handler is called.
    bool windowShouldClose();
    void closeTheWindow();
    // State 6 and the restart window with its texts.
    void stepRestart();
    void showRestartWindow();
    void closeRestartWindow();
    // Runs the callback later on the main thread.
    static void mainThreedExecute(std::function<void()> callback);

private:
    class Window;

    DMUpdateWindowControl();
    void windowDidLoad();
    void complete(DMInfoWindowCompleteCode code) const;

    std::unique_ptr<Window> m_window;
    std::unique_ptr<Ui::DMUpdateWindowControl> m_ui;
    std::unique_ptr<QWidget> m_windowRestart;
    std::unique_ptr<Ui::DMUpdateRestartWindow> m_uiRestart;
    std::int64_t m_state = StateIdle;
    std::shared_ptr<const IDMBuildVersion> m_version;
    std::function<void(DMInfoWindowCompleteCode)> m_hander;
    DULanguageBinding m_binding;
};

} // namespace Drummel

#endif // DMUPDATEWINDOWCONTROL_H
