#ifndef IDMAPPSETTINGS_H
#define IDMAPPSETTINGS_H

#include "dmfoundation2_global.h"
#include "idmerror.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Drummel {

// The foundation's settings store: one INI file per application,
// "<config folder>/Drummel/<application name>.ini" (~/.config/Drummel/... on Linux). Values are
// written through to the file by the next pass of the event loop, or at once by Save(). A missing
// key reads false, 0 or the empty text. Safe to use from any thread.
class DMFOUNDATION2_EXPORT IDMAppSettings
{
public:
    static std::shared_ptr<IDMAppSettings> Shared();

    virtual bool HasValue(const std::string& key) const = 0;
    virtual void SetBool(bool value, const std::string& key) = 0;
    virtual bool GetBool(const std::string& key) const = 0;
    virtual void SetInt(std::int32_t value, const std::string& key) = 0;
    virtual std::int32_t GetInt(const std::string& key) const = 0;
    virtual void SetString(const std::string& value, const std::string& key) = 0;
    virtual std::string GetString(const std::string& key) const = 0;
    virtual void SetLong(std::int64_t value, const std::string& key) = 0;
    virtual std::int64_t GetLong(const std::string& key) const = 0;
    virtual void RemoveValue(const std::string& key) = 0;
    // Writes the store to disk and reads back changes that other processes made to the file.
    virtual std::shared_ptr<const IDMError> Save() = 0;
    virtual std::string FilePath() const = 0;

protected:
    ~IDMAppSettings() = default;
};

} // namespace Drummel

#endif // IDMAPPSETTINGS_H
