#ifndef IDMUPDATESSERVICE_H
#define IDMUPDATESSERVICE_H

#include "dmbaseservice_global.h"
#include "idmerror.h"

#include <functional>
#include <memory>

namespace Drummel {

class IDMBuildVersion;
class IDMProductMeta;

// The framework's entry for everything about new versions: the running product, the automatic and
// the manual check against the update endpoint, the update settings and the hook asked before the
// framework quits the program to install an update.
class DMBASESERVICE_EXPORT IDMUpdatesService
{
public:
    using VersionCallback = std::function<void(std::shared_ptr<const IDMBuildVersion>)>;
    // Called with a continuation: true lets the framework quit the program, false (or never) stops.
    using RequireExitHook = std::function<void(std::function<void(bool)>)>;

    // The process-wide DMUpdatesService.
    static std::shared_ptr<IDMUpdatesService> Shared();

    // The first call with a product and autoCheck true runs the automatic check at once, on the
    // caller's thread; later calls only replace the product.
    virtual void SetProduct(std::shared_ptr<const IDMProductMeta> product, bool autoCheck) = 0;
    virtual std::shared_ptr<const IDMProductMeta> GetProduct() const = 0;
    // Asks the endpoint once. The callback runs once on a foundation thread, with an empty pointer
    // when there is no usable answer. When nothing can be sent, the callback never runs and the error
    // says why: code -1 without a product, DMErrorCodeUnavailable without an application object (or
    // while it ends).
    virtual std::shared_ptr<const IDMError> GetLatestVersion(VersionCallback callback) = 0;
    virtual bool GetAutoUpdate() const = 0;
    virtual void SetAutoUpdate(bool enabled) = 0;
    // Days between automatic checks.
    virtual int GetAutoUpdatePeriod() const = 0;
    virtual void SetAutoUpdatePeriod(int days) = 0;
    // Hands a found version to the update windows; an empty pointer starts a manual check.
    virtual void BeginUpdatesWnd(std::shared_ptr<const IDMBuildVersion> version) = 0;
    virtual void RequireAppExitToUpgrade(RequireExitHook hook) = 0;

protected:
    ~IDMUpdatesService() = default;
};

} // namespace Drummel

#endif // IDMUPDATESSERVICE_H
