/*
 * Drives the update information window and the restart prompt, both built once from their forms
 * and only hidden between uses. ShowTheWindow stores the version and goes through
 * needUpdateShowWindow, which sets StateUpdateInfo, sizes the window for the current language,
 * fills its texts and brings it forward. Each of the three buttons hides the window and reports
 * its choice through complete to the handler given to SetHandler; Skip and Later also return to
 * StateIdle. A language change resizes the window and refills the version texts only in
 * StateUpdateInfo. stepRestart moves to StateRestart and shows the second window.
 */
#include "dmupdatewindowcontrol.h"

#include "dmdispatchqueue.h"
#include "dmhelperfunctionmac.h"
#include "dulanguagemanager.h"
#include "idmbuildversion.h"
#include "idmfileprovider.h"
#include "idmproductmeta.h"
#include "idmupdatesservice.h"
#include "ui_dmupdaterestartwindow.h"
#include "ui_dmupdatewindowcontrol.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>

#include <utility>

namespace Drummel {
namespace {

// Logical edge of the icon; the window's device pixel ratio scales it when the pixmap is made.
constexpr int kIconSize = 64;

// Returns a reference to the one pointer, so creation, lookup and deleteSharedControl all read and
// reset the same slot.
DMUpdateWindowControl*& sharedControl()
{
    static DMUpdateWindowControl* s_control = nullptr;
    return s_control;
}

// Runs while the application object ends, before it lets go of its widgets.
void deleteSharedControl()
{
    // The slot is nulled as the controller is deleted, so a later shareUpdateWindowControl builds
    // a fresh controller instead of returning a freed one.
    delete std::exchange(sharedControl(), nullptr);
}

QString text(const DULanguageManager* languageManager, const char* key)
{
    return languageManager->stringForKey(QLatin1String(key));
}

} // namespace

// A top-level window with title, close and minimize buttons whose only addition is asking the
// controller whether a close may go ahead.
class DMUpdateWindowControl::Window final : public QWidget
{
public:
    explicit Window(DMUpdateWindowControl* control)
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
          m_control(control)
    {
    }

protected:
    void closeEvent(QCloseEvent* event) override { event->setAccepted(m_control->windowShouldClose()); }

private:
    DMUpdateWindowControl* m_control;
};

DMUpdateWindowControl* DMUpdateWindowControl::shareUpdateWindowControl()
{
    // On the first call the controller is built and the post routine registered, so the routine is
    // registered exactly once.
    if (sharedControl() == nullptr) {
        sharedControl() = new DMUpdateWindowControl;
        // qAddPostRoutine runs deleteSharedControl while the QCoreApplication is being destroyed.
        qAddPostRoutine(deleteSharedControl);
    }
    return sharedControl();
}

// Members are built in declaration order, so both windows and their Ui objects exist before the
// binding. setupUi fills them before windowDidLoad wires them up.
DMUpdateWindowControl::DMUpdateWindowControl()
    : m_window(std::make_unique<Window>(this)), m_ui(std::make_unique<Ui::DMUpdateWindowControl>()),
      m_windowRestart(std::make_unique<QWidget>(
          nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)),
      m_uiRestart(std::make_unique<Ui::DMUpdateRestartWindow>()),
      m_binding(DULanguageManager::sharedObject(), this)
{
    m_ui->setupUi(m_window.get());
    m_uiRestart->setupUi(m_windowRestart.get());
    // Needs both setupUi calls first, since it touches the form's labels and buttons.
    windowDidLoad();
}

DMUpdateWindowControl::~DMUpdateWindowControl() = default;

void DMUpdateWindowControl::windowDidLoad()
{
    // Non-modal, so the rest of the program stays usable while the window shows.
    m_window->setWindowModality(Qt::NonModal);
    const QIcon appIcon = QGuiApplication::windowIcon();
    // With no application icon, the icon label is hidden instead of being left empty.
    if (appIcon.isNull()) {
        m_ui->imgIcon->hide();
    } else {
        m_ui->imgIcon->setPixmap(appIcon.pixmap(QSize(kIconSize, kIconSize), m_window->devicePixelRatioF()));
    }

    m_binding.bind(m_window.get(), "windowTitle", QStringLiteral("languageManager.DU_C_SoftwareUpdate"));
    m_binding.bind(m_ui->txtReleaseNotes, "text", QStringLiteral("languageManager.DU_CU_ReleaseNotes"));
    m_binding.bind(m_ui->btnSkipThisVersion, "text", QStringLiteral("languageManager.DU_CU_SkipThisVersion"));
    m_binding.bind(m_ui->btnRemindMeLater, "text", QStringLiteral("languageManager.DU_CU_RemindMeLater"));
    m_binding.bind(m_ui->btnInstallUpdate, "text", QStringLiteral("languageManager.DU_CU_InstallUpdate"));

    connect(m_ui->btnSkipThisVersion, &QPushButton::clicked, this,
            &DMUpdateWindowControl::clickSkipThisVersion);
    connect(m_ui->btnRemindMeLater, &QPushButton::clicked, this, &DMUpdateWindowControl::clickLaterButton);
    connect(m_ui->btnInstallUpdate, &QPushButton::clicked, this, &DMUpdateWindowControl::clickUpdateButton);
    // The title and version lines are not bound, because each is assembled from several keys and
    // values; this slot rebuilds them.
    connect(languageManager(), &DULanguageManager::languageDidChange, this,
            &DMUpdateWindowControl::updateLanaguageNotification);
    // Sizes the still hidden window once at load, so the first show already has the language's
    // size.
    resizeShowWindow();
}

QWidget* DMUpdateWindowControl::window() const
{
    return m_window.get();
}

DULanguageManager* DMUpdateWindowControl::languageManager() const
{
    return DULanguageManager::sharedObject();
}

QLabel* DMUpdateWindowControl::txtUpdateTitle() const
{
    return m_ui->txtUpdateTitle;
}

QLabel* DMUpdateWindowControl::txtUpdateVersion() const
{
    return m_ui->txtUpdateVersion;
}

QPlainTextEdit* DMUpdateWindowControl::txtViewUpdateContent() const
{
    return m_ui->txtViewUpdateContent;
}

QLabel* DMUpdateWindowControl::txtReleaseNotes() const
{
    return m_ui->txtReleaseNotes;
}

QPushButton* DMUpdateWindowControl::btnSkipThisVersion() const
{
    return m_ui->btnSkipThisVersion;
}

QPushButton* DMUpdateWindowControl::btnRemindMeLater() const
{
    return m_ui->btnRemindMeLater;
}

QPushButton* DMUpdateWindowControl::btnInstallUpdate() const
{
    return m_ui->btnInstallUpdate;
}

QWidget* DMUpdateWindowControl::windowRestart() const
{
    return m_windowRestart.get();
}

QLabel* DMUpdateWindowControl::txtRestart() const
{
    return m_uiRestart->txtRestart;
}

std::int64_t DMUpdateWindowControl::state() const
{
    return m_state;
}

void DMUpdateWindowControl::setState(std::int64_t state)
{
    m_state = state;
}

std::shared_ptr<const IDMBuildVersion> DMUpdateWindowControl::version() const
{
    return m_version;
}

void DMUpdateWindowControl::SetHandler(std::function<void(DMInfoWindowCompleteCode)> handler)
{
    m_hander = std::move(handler);
}

void DMUpdateWindowControl::ShowTheWindow(std::shared_ptr<const IDMBuildVersion> version)
{
    m_version = std::move(version);
    needUpdateShowWindow();
}

void DMUpdateWindowControl::needUpdateShowWindow()
{
    // The state is set first, so a language change arriving later also refills these texts.
    setState(StateUpdateInfo);
    resizeShowWindow();
    updateUpdateInfo();
    DMHelperFunctionMac::bringToFront(m_window.get());
}

QSize DMUpdateWindowControl::sizeOfLanguageCode(const QString& code)
{
    if (code == QLatin1String("ja")) {
        return {720, 420};
    }
    if (code == QLatin1String("de") || code == QLatin1String("es") || code == QLatin1String("fr") ||
        code == QLatin1String("it") || code == QLatin1String("pt-BR")) {
        return {720, 380};
    }
    return {620, 380};
}

void DMUpdateWindowControl::resizeShowWindow()
{
    const QSize size = sizeOfLanguageCode(languageManager()->languageCode());
    // Captured before setMinimumSize, which grows a smaller window and so changes its geometry.
    const QRect before = m_window->geometry();
    m_window->setMinimumSize(size);
    if (m_window->isVisible()) {
        // The lower-left corner stays where it was, as the platform keeps a window's origin.
        m_window->setGeometry(QRect(QPoint(before.left(), before.bottom() + 1 - size.height()), size));
    } else {
        // A hidden window has no on-screen place to keep, so only its size changes.
        m_window->resize(size);
    }
}

void DMUpdateWindowControl::updateUpdateInfo()
{
    const DULanguageManager* manager = languageManager();
    // Missing values (no product, no version) become empty strings, so the lines keep their shape.
    const QString app = QString::fromStdString(IDMFileProvider::GetApplicationName());
    const std::shared_ptr<const IDMProductMeta> product = IDMUpdatesService::Shared()->GetProduct();
    const QString current = product ? QString::fromStdString(product->GetVersion()) : QString();
    const QString fresh = m_version ? QString::fromStdString(m_version->Version()) : QString();
    const QChar space(QLatin1Char(' '));

    // The first title part may be empty in a language; the line then starts with the application
    // name without a leading space.
    const QString title1 = text(manager, "DU_CU_HasNewTitle1");
    const QString title2 = text(manager, "DU_CU_HasNewTitle2");
    m_ui->txtUpdateTitle->setText(title1.isEmpty() ? app + space + title2
                                                   : title1 + space + app + space + title2);
    // Reads as the app name, new version, first text, current version, then the second text with
    // no space before it.
    m_ui->txtUpdateVersion->setText(app + space + fresh + space + text(manager, "DU_CU_HasNewContent1") +
                                    space + current + text(manager, "DU_CU_HasNewContent2"));
    m_ui->txtViewUpdateContent->setPlainText(m_version ? QString::fromStdString(m_version->UpdateText())
                                                       : QString());
}

void DMUpdateWindowControl::updateLanaguageNotification()
{
    resizeShowWindow();
    // Only while a version is on show are its texts rebuilt; in other states just the size follows
    // the language.
    if (state() == StateUpdateInfo) {
        updateUpdateInfo();
    }
}

void DMUpdateWindowControl::clickSkipThisVersion()
{
    // Set to idle before the handler runs, so a handler that shows the window again keeps
    // StateUpdateInfo instead of having it overwritten.
    setState(StateIdle);
    // Hidden before the handler runs, so a handler that shows the window again leaves it visible.
    closeTheWindow();
    complete(DMInfoWindowCompleteCodeSkipThisVersion);
}

void DMUpdateWindowControl::clickLaterButton()
{
    setState(StateIdle);
    closeTheWindow();
    complete(DMInfoWindowCompleteCodeRemindMeLater);
}

void DMUpdateWindowControl::clickUpdateButton()
{
    closeTheWindow();
    complete(DMInfoWindowCompleteCodeInstallUpdate);
}

bool DMUpdateWindowControl::windowShouldClose()
{
    // Qt sends a close event for a programmatic close() as well as for the close box, so both
    // reset the state here.
    setState(StateIdle);
    return true;
}

void DMUpdateWindowControl::closeTheWindow()
{
    // Only hides; the widget and its texts stay for the next ShowTheWindow.
    m_window->hide();
}

void DMUpdateWindowControl::stepRestart()
{
    // The texts are set directly each time rather than bound, so they come from the language
    // current when the prompt appears.
    setState(StateRestart);
    const DULanguageManager* manager = languageManager();
    m_windowRestart->setWindowTitle(text(manager, "DU_C_SoftwareUpdate"));
    m_uiRestart->txtRestart->setText(text(manager, "DU_P_RestartTipContent"));
    showRestartWindow();
}

void DMUpdateWindowControl::showRestartWindow()
{
    DMHelperFunctionMac::bringToFront(m_windowRestart.get());
}

void DMUpdateWindowControl::closeRestartWindow()
{
    m_windowRestart->hide();
}

void DMUpdateWindowControl::mainThreedExecute(std::function<void()> callback)
{
    DMDispatchQueue::asyncMain(std::move(callback));
}

void DMUpdateWindowControl::complete(DMInfoWindowCompleteCode code) const
{
    // With no handler set, the choice is dropped.
    if (m_hander) {
        // A copy, so a handler that installs another one (a new window shown from it) runs to its end.
        const std::function<void(DMInfoWindowCompleteCode)> handler = m_hander;
        handler(code);
    }
}

} // namespace Drummel
