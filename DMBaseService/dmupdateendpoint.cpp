#include "dmupdateendpoint.h"
#include "idmappsettings.h"
#include "idmhttpfetch.h"
#include "idmlogconfig.h"

#include <cstdlib>

namespace Drummel {

const char* const DMUpdateEndpoint::EnvironmentVariable = "DM_UPDATE_ENDPOINT";
const char* const DMUpdateEndpoint::SettingsKey = "DMUpdateEndpointKey";

std::string DMUpdateEndpoint::Override()
{
    const char* environment = std::getenv(EnvironmentVariable);
    const std::string value = environment && *environment ? std::string(environment)
                                                          : IDMAppSettings::Shared()->GetString(SettingsKey);
    if (value.empty()) {
        return {};
    }
    if (!IDMHTTPFetch::IsAllowedAddress(value)) {
        // Plain text, never a format: the value comes from outside.
        IDMLogConfig::Warning("DMUpdateEndpoint: refused endpoint override (only https:// or http:// to a "
                              "loopback address): " +
                              IDMLogConfig::Address(value));
        return {};
    }
    return value;
}

} // namespace Drummel
