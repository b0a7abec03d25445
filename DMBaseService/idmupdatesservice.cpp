/*
 * Hands out the process-wide service from DMUpdatesService::SharedUpdateService.
 */
#include "idmupdatesservice.h"
#include "dmupdatesservice.h"

namespace Drummel {

std::shared_ptr<IDMUpdatesService> IDMUpdatesService::Shared()
{
    return DMUpdatesService::SharedUpdateService();
}

} // namespace Drummel
