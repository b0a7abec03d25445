#ifndef DMUPDATEINFOWNDCTR_H
#define DMUPDATEINFOWNDCTR_H

#include "dmbaseservice_global.h"

#include <functional>
#include <memory>

namespace Drummel {

class IDMBuildVersion;

// What the user chose in the update information window. Its close box gives no code.
enum DMInfoWindowCompleteCode : int
{
    DMInfoWindowCompleteCodeRemindMeLater = 0,
    DMInfoWindowCompleteCodeSkipThisVersion = 1,
    DMInfoWindowCompleteCodeInstallUpdate = 2,
};

// The update information window as the services reach it: the product, the new and the running
// version, the release notes and three answers.
class DMBASESERVICE_EXPORT DMUpdateInfoWndCtr
{
public:
    using Handler = std::function<void(DMInfoWindowCompleteCode)>;

    // The one instance, created on first use, safely from several threads at once.
    static std::shared_ptr<DMUpdateInfoWndCtr> Shared();

    // Shows the version in the window and installs the handler right after, in the same main-thread
    // turn; from any other thread both are carried to the main thread and the call returns at once.
    // The handler gets the user's choice on the main thread, after the window has left the screen; it
    // replaces the handler of an earlier call and stays installed.
    virtual void ShowInfoWindow(std::shared_ptr<const IDMBuildVersion> version, Handler handler) = 0;

protected:
    ~DMUpdateInfoWndCtr() = default;
};

} // namespace Drummel

#endif // DMUPDATEINFOWNDCTR_H
