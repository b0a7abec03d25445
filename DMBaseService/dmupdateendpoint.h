#ifndef DMUPDATEENDPOINT_H
#define DMUPDATEENDPOINT_H

#include "dmbaseservice_global.h"

#include <string>

namespace Drummel {

// Points the update check at another endpoint, for tests and staging servers: the whole URL of the
// update request, from the environment variable DM_UPDATE_ENDPOINT or else from the foundation
// settings store's key "DMUpdateEndpointKey".
class DMBASESERVICE_EXPORT DMUpdateEndpoint
{
public:
    static const char* const EnvironmentVariable; // "DM_UPDATE_ENDPOINT"
    static const char* const SettingsKey;         // "DMUpdateEndpointKey"

    // The override in force: an https:// URL, or an http:// URL to a loopback address such as
    // http://127.0.0.1:PORT/; empty when none is set. A set value of any other form is refused and
    // logged, and then no override applies.
    static std::string Override();
};

} // namespace Drummel

#endif // DMUPDATEENDPOINT_H
