/*
 * Owns the progress window: a QWidget subclass set up from the designer form with a title, a
 * cancel button whose text follows the language manager, a progress label and a bar. One instance
 * is created on first use by shareProgressWindowControl and deleted by a Qt post routine while the
 * application object is being destroyed. Close-box and Escape requests go through closeRequested.
 * With the cancel button shown they act as cancel, otherwise the user's close is refused while the
 * program's own close just hides the window.
 */
#include "dmprogresswindowcontrol.h"

#include "dmhelperfunctionmac.h"
#include "dulanguagemanager.h"
#include "idmlogconfig.h"
#include "ui_dmprogresswindowcontrol.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>

namespace Drummel {
namespace {

DMProgressWindowControl*& sharedControl()
{
    static DMProgressWindowControl* s_control = nullptr;
    return s_control;
}

// Runs while the application object ends, before it lets go of its widgets.
void deleteSharedControl()
{
    // The pointer is reset, so any later call creates a fresh control instead of using a deleted
    // one.
    delete std::exchange(sharedControl(), nullptr);
}

} // namespace

class DMProgressWindowControl::Window final : public QWidget
{
public:
    explicit Window(DMProgressWindowControl* control)
        : QWidget(nullptr,
                  Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
          m_control(control)
    {
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The platform's close box arrives as a spontaneous event; the program's own closes do not.
        event->setAccepted(m_control->closeRequested(event->spontaneous()));
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Only a plain Escape counts as a close request; any other key goes to QWidget as usual.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            m_control->closeRequested(true);
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    DMProgressWindowControl* m_control;
};

DMProgressWindowControl* DMProgressWindowControl::shareProgressWindowControl()
{
    if (sharedControl() == nullptr) {
        sharedControl() = new DMProgressWindowControl;
        // The post routine is registered once, together with the instance.
        qAddPostRoutine(deleteSharedControl);
    }
    return sharedControl();
}

DMProgressWindowControl::DMProgressWindowControl()
    : m_window(std::make_unique<Window>(this)), m_ui(std::make_unique<Ui::DMProgressWindowControl>()),
      m_binding(DULanguageManager::sharedObject(), this)
{
    m_ui->setupUi(m_window.get());
    m_window->setWindowModality(Qt::NonModal);
    m_binding.bind(m_ui->btnCancel, "text", QStringLiteral("languageManager.DU_C_Cancel"));
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &DMProgressWindowControl::clickCancel);
    // Starts determinate: range 0 to 100, text shown and set to 0%.
    setShowPogreessFull(true);
}

DMProgressWindowControl::~DMProgressWindowControl() = default;

QWidget* DMProgressWindowControl::window() const
{
    return m_window.get();
}

DULanguageManager* DMProgressWindowControl::languageManager() const
{
    return DULanguageManager::sharedObject();
}

QProgressBar* DMProgressWindowControl::ctrProgress() const
{
    return m_ui->ctrProgress;
}

QPushButton* DMProgressWindowControl::btnCancel() const
{
    return m_ui->btnCancel;
}

QLabel* DMProgressWindowControl::txtProgress() const
{
    return m_ui->txtProgress;
}

QLabel* DMProgressWindowControl::txtTitle() const
{
    return m_ui->txtTitle;
}

void DMProgressWindowControl::showTheWindow()
{
    DMHelperFunctionMac::bringToFront(m_window.get());
}

void DMProgressWindowControl::closeTheWindow()
{
    // Each close resets the window to determinate, so the next showing starts from a 0% bar
    // whatever the last caller set.
    setShowPogreessFull(true);
    m_window->hide();
}

void DMProgressWindowControl::clickCancel()
{
    closeTheWindow();
    if (m_handle) {
        // A copy, so a handler that installs another one runs to its end.
        const std::function<void()> handle = m_handle;
        // The handler runs after the window is hidden.
        handle();
    }
}

void DMProgressWindowControl::setProgressValue(int percent)
{
    m_ui->ctrProgress->setValue(percent);
    // %% prints a literal percent sign, so 42 shows as "42%".
    m_ui->txtProgress->setText(QString::asprintf("%d%%", percent));
}

void DMProgressWindowControl::setProgress(qint64 completed, qint64 total)
{
    // In floating point: completed × 100 outgrows 32 bits from 21 MiB on.
    const double fraction = total > 0 ? double(completed) / double(total) : 0.0;
    // For 30,000,000 of 120,000,000 bytes the fraction is 0.25 and the bar shows 25; a total of 0
    // shows 0.
    m_ui->ctrProgress->setValue(int(fraction * 100.0));
    m_ui->txtProgress->setText(fileProgressString(completed, total));
}

QString DMProgressWindowControl::fileProgressString(qint64 completed, qint64 total)
{
    // In decimal megabytes with one decimal place: 1,500,000 of 3,000,000 bytes shows "1.5 MB /
    // 3.0 MB".
    return QString::asprintf("%.1lf MB / %.1lf MB", double(completed) / 1000000.0, double(total) / 1000000.0);
}

void DMProgressWindowControl::setTitleString(const QString& title)
{
    m_ui->txtTitle->setText(title);
}

void DMProgressWindowControl::setWindowTitle(const QString& title)
{
    m_window->setWindowTitle(title);
}

void DMProgressWindowControl::setCancelButtonEnable(bool enable)
{
    m_ui->btnCancel->setHidden(!enable);
}

bool DMProgressWindowControl::isHideCancel() const
{
    return m_ui->btnCancel->isHidden();
}

void DMProgressWindowControl::setShowProgressTitle(bool show)
{
    m_ui->txtProgress->setHidden(!show);
    if (show) {
        // Showing the text resets both the bar and the label to 0%.
        setProgressValue(0);
    }
    // The bar is narrowed to make room for the text, or widened when the text is hidden.
    m_ui->ctrProgress->resize(show ? kBarWidthWithText : kBarWidthWithoutText, m_ui->ctrProgress->height());
}

void DMProgressWindowControl::setShowPogreessFull(bool determinate)
{
    // A bar whose range is empty is Qt's animated, indeterminate bar.
    m_ui->ctrProgress->setRange(0, determinate ? 100 : 0);
    // The text is shown only with a determinate bar, since the indeterminate one has no
    // percentage.
    setShowProgressTitle(determinate);
}

void DMProgressWindowControl::SetCancelHandle(std::function<void()> handle)
{
    m_handle = std::move(handle);
}

bool DMProgressWindowControl::closeRequested(bool byUser)
{
    // With the cancel button shown, any close counts as a cancel and is accepted.
    if (!isHideCancel()) {
        clickCancel();
        return true;
    }
    if (byUser) {
        IDMLogConfig::Info("DMProgressWindowControl keeps the window open: its work cannot be cancelled");
        // A user's close of uncancellable work is refused, so the window stays.
        return false;
    }
    // The program's own close is accepted and hides the window.
    closeTheWindow();
    return true;
}

} // namespace Drummel
