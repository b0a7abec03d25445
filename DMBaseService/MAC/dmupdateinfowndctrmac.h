#ifndef DMUPDATEINFOWNDCTRMAC_H
#define DMUPDATEINFOWNDCTRMAC_H

#include "dmupdateinfowndctr.h"

namespace Drummel {

// Carries each call to the one DMUpdateWindowControl: at once on the main thread, otherwise as a copy
// queued to the main thread.
class DMBASESERVICE_EXPORT DMUpdateInfoWndCtrMac final : public DMUpdateInfoWndCtr
{
public:
    // Created on first use, safely from several threads at once.
    static std::shared_ptr<DMUpdateInfoWndCtrMac> SharedMac();
    static std::shared_ptr<DMUpdateInfoWndCtrMac> g_obj;

    void ShowInfoWindow(std::shared_ptr<const IDMBuildVersion> version, Handler handler) override;
};

} // namespace Drummel

#endif // DMUPDATEINFOWNDCTRMAC_H
