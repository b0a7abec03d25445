#ifndef IDMBUILDVERSION_H
#define IDMBUILDVERSION_H

#include "dmbaseservice_global.h"

#include <memory>
#include <string>

namespace Drummel {

class IDMDateTime;

// One published version as the update endpoint reports it. Not changed after it is handed on.
class DMBASESERVICE_EXPORT IDMBuildVersion
{
public:
    virtual std::string Version() const = 0;
    // The release notes.
    virtual std::string UpdateText() const = 0;
    virtual std::shared_ptr<const IDMDateTime> PublishDate() const = 0;
    virtual std::string DownloadUrl() const = 0;
    // Whether the user chose to skip exactly this version (settings key "DMSkipVersionKey").
    virtual bool IsSkiped() const = 0;
    // Remembers this version as the one skipped, replacing an earlier choice, and saves the store.
    virtual void SkipThisVersion() const = 0;

    // Whether the running version needs no update to this one: true when the texts are equal, or when
    // the running (major, minor, patch, build) is at least this version's.
    bool IsUpdateToDate(const std::string& runningVersion) const;

protected:
    ~IDMBuildVersion() = default;
};

} // namespace Drummel

#endif // IDMBUILDVERSION_H
