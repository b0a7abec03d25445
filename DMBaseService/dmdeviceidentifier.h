#ifndef DMDEVICEIDENTIFIER_H
#define DMDEVICEIDENTIFIER_H

#include "dmbaseservice_global.h"

#include <string>

namespace Drummel {

// The "device_id" of the update request: an opaque text that names this computer and reveals nothing
// about it (never the machine id itself, the host name or the user name).
class DMBASESERVICE_EXPORT DMDeviceIdentifier
{
public:
    // Where the random identifier is kept when the computer has no machine id.
    static const char* const SettingsKey; // "DMDeviceIdentifierKey"

    // The identifier for this computer's machine id.
    static std::string DeviceId();
    // For a machine id: its keyed SHA-256 with a fixed product salt, as 64 hexadecimal digits. For an
    // empty one: a random identifier, made once and kept in the foundation's settings store.
    static std::string DeviceIdFor(const std::string& machineId);
};

} // namespace Drummel

#endif // DMDEVICEIDENTIFIER_H
