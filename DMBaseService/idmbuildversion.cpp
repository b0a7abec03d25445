/*
 * Decides whether a running version needs an update by comparing it, part by part, with the
 * version this object reports.
 */
#include "idmbuildversion.h"
#include "idmproductmeta.h"

#include <array>

namespace Drummel {

bool IDMBuildVersion::IsUpdateToDate(const std::string& runningVersion) const
{
    const std::string latest = Version();
    if (latest == runningVersion) {
        return true;
    }
    const std::array<int, 4> l{
        IDMProductMeta::GetMajorVersion(latest), IDMProductMeta::GetMinorVersion(latest),
        IDMProductMeta::GetPatchVersion(latest), IDMProductMeta::GetBuildVersion(latest)};
    const std::array<int, 4> r{
        IDMProductMeta::GetMajorVersion(runningVersion), IDMProductMeta::GetMinorVersion(runningVersion),
        IDMProductMeta::GetPatchVersion(runningVersion), IDMProductMeta::GetBuildVersion(runningVersion)};
    // std::array compares major to build in order, so running 5.1.0(3) against 5.0.9(40) wins at
    // minor; unparsable parts read 0.
    return r >= l;
}

} // namespace Drummel
