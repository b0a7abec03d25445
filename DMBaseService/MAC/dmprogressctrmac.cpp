/*
 * Implements DMProgressCtr for macOS by forwarding each setter to the shared
 * DMProgressWindowControl through carried. carried runs a step directly on the main thread and
 * otherwise queues it there with asyncMain, so calls from worker threads arrive in order.
 * Arguments are captured by value (strings converted to QString first), because a queued step
 * outlives the caller. The queries and SetCancelHandle instead reach the control directly, on the
 * calling thread.
 */
#include "dmprogressctrmac.h"

#include "dmdispatchqueue.h"
#include "dmprogresswindowcontrol.h"

#include <QString>
#include <QWidget>

#include <mutex>

namespace Drummel {
namespace {

// Runs the step on the main thread: at once when already there, else later in call order.
template <typename Step> void carried(Step step)
{
    if (DMDispatchQueue::isMainThread()) {
        step();
        return;
    }
    // The step is moved into the queue, along with the values it captured.
    DMDispatchQueue::asyncMain(std::move(step));
}

} // namespace

std::shared_ptr<DMProgressCtrMac> DMProgressCtrMac::g_obj;

std::shared_ptr<DMProgressCtrMac> DMProgressCtrMac::Shared()
{
    static std::once_flag s_once;
    // The first caller creates the instance even when several threads race; later calls return the
    // same one.
    std::call_once(s_once, [] { g_obj = std::make_shared<DMProgressCtrMac>(); });
    return g_obj;
}

void DMProgressCtrMac::ShowTheWindow()
{
    carried([] { DMProgressWindowControl::shareProgressWindowControl()->showTheWindow(); });
}

void DMProgressCtrMac::CloseTheWindow()
{
    carried([] { DMProgressWindowControl::shareProgressWindowControl()->closeTheWindow(); });
}

void DMProgressCtrMac::SetWindowTitle(const std::string& title)
{
    carried([title = QString::fromStdString(title)] {
        DMProgressWindowControl::shareProgressWindowControl()->setWindowTitle(title);
    });
}

void DMProgressCtrMac::SetTtile(const std::string& title)
{
    carried([title = QString::fromStdString(title)] {
        DMProgressWindowControl::shareProgressWindowControl()->setTitleString(title);
    });
}

void DMProgressCtrMac::SetHideCancelBtn(bool hide)
{
    // The control takes an enable flag, so hide is inverted; a disabled cancel button is hidden.
    carried([hide] { DMProgressWindowControl::shareProgressWindowControl()->setCancelButtonEnable(!hide); });
}

void DMProgressCtrMac::SetHideProgressString(bool hide)
{
    carried([hide] { DMProgressWindowControl::shareProgressWindowControl()->setShowProgressTitle(!hide); });
}

void DMProgressCtrMac::SetProgressString(const std::string&) {}

void DMProgressCtrMac::SetHasProgrees(bool determinate)
{
    // false gives the animated, indeterminate bar; true gives a 0 to 100 bar.
    carried([determinate] {
        DMProgressWindowControl::shareProgressWindowControl()->setShowPogreessFull(determinate);
    });
}

bool DMProgressCtrMac::IsHideCancel()
{
    // Runs on the calling thread, unlike the setters, and reads the button as it is now, without
    // waiting for queued steps.
    return DMProgressWindowControl::shareProgressWindowControl()->isHideCancel();
}

void DMProgressCtrMac::SetProgrees(int percent)
{
    carried([percent] { DMProgressWindowControl::shareProgressWindowControl()->setProgressValue(percent); });
}

void DMProgressCtrMac::SetCancelHandle(std::function<void()> handle)
{
    // The handler is stored without carrying it to the main thread.
    DMProgressWindowControl::shareProgressWindowControl()->SetCancelHandle(std::move(handle));
}

bool DMProgressCtrMac::IsVisible()
{
    return DMProgressWindowControl::shareProgressWindowControl()->window()->isVisible();
}

} // namespace Drummel
