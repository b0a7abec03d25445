#ifndef DMPROGRESSCTRMAC_H
#define DMPROGRESSCTRMAC_H

#include "dmprogressctr.h"

namespace Drummel {

// Carries each call to the one DMProgressWindowControl: at once on the main thread, otherwise as a
// copy queued to the main thread.
class DMBASESERVICE_EXPORT DMProgressCtrMac final : public DMProgressCtr
{
public:
    // Created on first use, safely from several threads at once.
    static std::shared_ptr<DMProgressCtrMac> Shared();
    static std::shared_ptr<DMProgressCtrMac> g_obj;

    void ShowTheWindow() override;
    void CloseTheWindow() override;
    void SetWindowTitle(const std::string& title) override;
    void SetTtile(const std::string& title) override;
    void SetHideCancelBtn(bool hide) override;
    void SetHideProgressString(bool hide) override;
    void SetProgressString(const std::string& text) override;
    void SetHasProgrees(bool determinate) override;
    bool IsHideCancel() override;
    void SetProgrees(int percent) override;
    void SetCancelHandle(std::function<void()> handle) override;
    bool IsVisible() override;
};

} // namespace Drummel

#endif // DMPROGRESSCTRMAC_H
