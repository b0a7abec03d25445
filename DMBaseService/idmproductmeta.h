#ifndef IDMPRODUCTMETA_H
#define IDMPRODUCTMETA_H

#include "dmbaseservice_global.h"

#include <memory>
#include <string>

namespace Drummel {

class IDMData;

// The running product's metadata. Once handed to the update service an object is not changed again:
// clone it, change the clone and hand the clone over instead.
class DMBASESERVICE_EXPORT IDMProductMeta
{
public:
    // A new object that holds only the product id.
    static std::shared_ptr<IDMProductMeta> MallocProductMeta(const std::string& productId);

    // Parts of a version text "major.minor.patch" with an optional "(build)", as in 5.0.0(12). A part
    // that is missing, holds no digits or does not fit in 32 bits reads 0.
    static int GetMajorVersion(const std::string& version);
    static int GetMinorVersion(const std::string& version);
    static int GetPatchVersion(const std::string& version);
    static int GetBuildVersion(const std::string& version);

    // The same for GetVersion().
    int GetMajorVersion() const;
    int GetMinorVersion() const;
    int GetPatchVersion() const;
    int GetBuildVersion() const;

    // The running application's name (IDMFileProvider::GetApplicationName), whatever SetName stored.
    virtual std::string GetName() const = 0;
    virtual std::string GetPrettyName() const = 0;
    // The product's number as decimal digits.
    virtual std::string GetUUID() const = 0;
    virtual std::string GetVersion() const = 0;
    virtual std::string GetCopyright() const = 0;
    virtual std::shared_ptr<const IDMData> GetIconData() const = 0;
    virtual std::string GetCompanyName() const = 0;
    virtual std::string GetHomeURL() const = 0;
    virtual std::string GetBuyURL() const = 0;
    virtual std::string GetSupportURL() const = 0;
    virtual std::string GetManualURL() const = 0;
    virtual std::string GetFAQURL() const = 0;
    virtual std::string GetDownloadURL() const = 0;

    virtual void SetName(const std::string& value) = 0;
    virtual void SetPrettyName(const std::string& value) = 0;
    virtual void SetUUID(const std::string& value) = 0;
    virtual void SetVersion(const std::string& value) = 0;
    virtual void SetCopyright(const std::string& value) = 0;
    virtual void SetIconData(std::shared_ptr<const IDMData> value) = 0;
    virtual void SetCompanyName(const std::string& value) = 0;
    virtual void SetHomeURL(const std::string& value) = 0;
    virtual void SetBuyURL(const std::string& value) = 0;
    virtual void SetSupportURL(const std::string& value) = 0;
    virtual void SetManualURL(const std::string& value) = 0;
    virtual void SetFAQURL(const std::string& value) = 0;
    virtual void SetDownloadURL(const std::string& value) = 0;

    // A copy that shares nothing with this object.
    virtual std::shared_ptr<IDMProductMeta> Clone() const = 0;

protected:
    ~IDMProductMeta() = default;
};

} // namespace Drummel

#endif // IDMPRODUCTMETA_H
