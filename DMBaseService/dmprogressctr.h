#ifndef DMPROGRESSCTR_H
#define DMPROGRESSCTR_H

#include "dmbaseservice_global.h"

#include <functional>
#include <memory>
#include <string>

namespace Drummel {

// The framework's one progress window: a title line, a bar that is determinate (with a percent text)
// or animated, and a Cancel button that can be hidden. Calls that change the window may come from
// any thread and reach it in the order made; IsHideCancel, SetCancelHandle and IsVisible run on the
// caller's thread, which must be the main thread. Texts are UTF-8.
class DMBASESERVICE_EXPORT DMProgressCtr
{
public:
    static std::shared_ptr<DMProgressCtr> Shared();

    virtual void ShowTheWindow() = 0;
    // Hides the window and leaves it determinate at 0%.
    virtual void CloseTheWindow() = 0;
    virtual void SetWindowTitle(const std::string& title) = 0;
    // The title line inside the window.
    virtual void SetTtile(const std::string& title) = 0;
    virtual void SetHideCancelBtn(bool hide) = 0;
    virtual void SetHideProgressString(bool hide) = 0;
    // No effect.
    virtual void SetProgressString(const std::string& text) = 0;
    // Determinate (true) or animated (false).
    virtual void SetHasProgrees(bool determinate) = 0;
    virtual bool IsHideCancel() = 0;
    // A percentage from 0 to 100.
    virtual void SetProgrees(int percent) = 0;
    // Called on the main thread after Cancel has hidden the window; stays set until replaced.
    virtual void SetCancelHandle(std::function<void()> handle) = 0;
    virtual bool IsVisible() = 0;

protected:
    ~DMProgressCtr() = default;
};

} // namespace Drummel

#endif // DMPROGRESSCTR_H
