#ifndef DMUPDATESSERVICEGUI_H
#define DMUPDATESSERVICEGUI_H

#include "dmbaseservice_global.h"

#include <memory>

namespace Drummel {

class IDMBuildVersion;

// The update flow: turns what the update service finds into the update windows.
class DMBASESERVICE_EXPORT DMUpdatesServiceGUI
{
public:
    virtual ~DMUpdatesServiceGUI() = default;

    // Created on first use, from any thread.
    static std::shared_ptr<DMUpdatesServiceGUI> ShareUpdateServiceGui();

    // Shows the update window for a version; an empty pointer runs a manual check.
    virtual void BeginUpdatesWnd(std::shared_ptr<const IDMBuildVersion> version);
};

} // namespace Drummel

#endif // DMUPDATESSERVICEGUI_H
