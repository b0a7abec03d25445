#include "dmupdatesservicegui.h"
#include "idmbuildversion.h"
#include "idmlogconfig.h"

namespace Drummel {

std::shared_ptr<DMUpdatesServiceGUI> DMUpdatesServiceGUI::ShareUpdateServiceGui()
{
    static const std::shared_ptr<DMUpdatesServiceGUI> gui = std::make_shared<DMUpdatesServiceGUI>();
    return gui;
}

void DMUpdatesServiceGUI::BeginUpdatesWnd(std::shared_ptr<const IDMBuildVersion> version)
{
    // The update windows arrive with the update flow; until then what was asked for is only logged.
    if (version) {
        IDMLogConfig::Printf("DMUpdatesServiceGUI: update window for version %s", version->Version().c_str());
    } else {
        IDMLogConfig::Printf("DMUpdatesServiceGUI: manual update check");
    }
}

} // namespace Drummel
