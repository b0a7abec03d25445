#ifndef IDMCRASHWATCHCLIENT_H
#define IDMCRASHWATCHCLIENT_H

#include "dmbaseservice_global.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Drummel {

class IDMData;

struct DMCrashwatchOptions
{
    std::string key; // names the destination of the reports; the client's own form
    bool trackAppHangs = true;
    bool sendDefaultPersonalData = false; // whether default personal data may be sent
};

struct DMCrashwatchAttachment
{
    std::shared_ptr<const IDMData> data; // null when the file could not be read
    std::string fileName;
    std::string contentType;
    // When set, the content is taken anew for each event instead of data: what it returns when the
    // event is made (null: nothing could be read).
    std::function<std::shared_ptr<const IDMData>()> read;
};

// What the client adds to every event it captures.
class DMBASESERVICE_EXPORT DMCrashwatchScope
{
public:
    void AddAttachment(DMCrashwatchAttachment attachment);
    const std::vector<DMCrashwatchAttachment>& Attachments() const;

private:
    std::vector<DMCrashwatchAttachment> m_attachments;
};

struct DMCrashwatchEvent
{
    std::string message;
    std::map<std::string, std::string> tags;
};

// The crash-report client behind DMCrashwatchServiceMac. Every callback runs before the call that
// takes it returns. Any thread may call.
class DMBASESERVICE_EXPORT IDMCrashwatchClient
{
public:
    virtual ~IDMCrashwatchClient() = default;

    // Lets configure set the options, then starts a new session with them and an empty scope.
    virtual void Start(const std::function<void(DMCrashwatchOptions&)>& configure) = 0;
    virtual void ConfigureScope(const std::function<void(DMCrashwatchScope&)>& configure) = 0;
    // Returns the event's identifier.
    virtual std::string CaptureEvent(const DMCrashwatchEvent& event) = 0;
};

} // namespace Drummel

#endif // IDMCRASHWATCHCLIENT_H
