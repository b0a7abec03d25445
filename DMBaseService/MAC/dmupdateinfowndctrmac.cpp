/*
 * Creates the one Mac window controller on first call and routes each ShowInfoWindow to the shared
 * update window. The call runs at once on the main thread, or is queued there from any other
 * thread.
 */
#include "dmupdateinfowndctrmac.h"

#include "dmdispatchqueue.h"
#include "dmupdatewindowcontrol.h"

#include <mutex>

namespace Drummel {

std::shared_ptr<DMUpdateInfoWndCtrMac> DMUpdateInfoWndCtrMac::g_obj;

std::shared_ptr<DMUpdateInfoWndCtrMac> DMUpdateInfoWndCtrMac::SharedMac()
{
    static std::once_flag s_once;
    // call_once lets concurrent first calls build a single instance; later calls only return the
    // stored pointer.
    std::call_once(s_once, [] { g_obj = std::make_shared<DMUpdateInfoWndCtrMac>(); });
    return g_obj;
}

void DMUpdateInfoWndCtrMac::ShowInfoWindow(std::shared_ptr<const IDMBuildVersion> version, Handler handler)
{
    // The version and handler are moved into the lambda, so a queued call owns them after this
    // method has returned.
    auto show = [version = std::move(version), handler = std::move(handler)]() mutable {
        DMUpdateWindowControl* control = DMUpdateWindowControl::shareUpdateWindowControl();
        control->ShowTheWindow(std::move(version));
        // In the same turn as the showing, so no click can come before the handler.
        control->SetHandler(std::move(handler));
    };
    if (DMDispatchQueue::isMainThread()) {
        show();
        return;
    }
    DMUpdateWindowControl::mainThreedExecute(std::move(show));
}

} // namespace Drummel
