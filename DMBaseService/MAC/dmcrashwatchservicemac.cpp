#include "dmcrashwatchservicemac.h"
#include "dmcrashwatchlocalclient.h"
#include "idmcrashwatchclient.h"
#include "idmdata.h"
#include "idmlogconfig.h"
#include "idmstringhelper.h"

#include <mutex>

namespace Drummel {
namespace {

std::mutex s_clientMutex; // guards s_client
std::shared_ptr<IDMCrashwatchClient> s_client;

} // namespace

const std::size_t DMCrashwatchServiceMac::kLogAttachmentBytes = 256 * 1024;

void DMCrashwatchScope::AddAttachment(DMCrashwatchAttachment attachment)
{
    m_attachments.push_back(std::move(attachment));
}

const std::vector<DMCrashwatchAttachment>& DMCrashwatchScope::Attachments() const
{
    return m_attachments;
}

std::shared_ptr<const IDMError> DMCrashwatchServiceMac::StartCrashwatchWith(const std::string& key)
{
    const std::shared_ptr<IDMCrashwatchClient> client = Client();
    client->Start([&key](DMCrashwatchOptions& options) {
        options.key = key;
        options.trackAppHangs = false;
        options.sendDefaultPersonalData = true;
    });
    const std::string path = IDMStringHelper::ToCString(IDMLogConfig::GetLogPathFile(), DMStringEncodingUTF8);
    client->ConfigureScope([&path](DMCrashwatchScope& scope) {
        DMCrashwatchAttachment attachment;
        // Taken when an event is made, and only the log's end: a log of any size costs the start
        // nothing, and a report shows what led up to it.
        attachment.read = [path] {
            return IDMLogConfig::ReadTail(path, kLogAttachmentBytes);
        };
        attachment.fileName = path;
        attachment.contentType = "text/plain";
        scope.AddAttachment(std::move(attachment));
    });
    return IDMError::MallocError(__FILE__, __LINE__, "StartCrashwatchWith", DMErrorCodeSucceed, "Succeed",
                                 std::string("Operation was succeed"));
}

void DMCrashwatchServiceMac::Fatal(const std::string& tag, const std::string& message)
{
    // A report leaves the machine: an error in it keeps no user information of an address.
    DMCrashwatchEvent event;
    event.message = IDMLogConfig::Redacted(message);
    event.tags = {{"tag", tag}};
    Client()->CaptureEvent(event);
}

std::shared_ptr<IDMCrashwatchClient> DMCrashwatchServiceMac::Client()
{
    const std::lock_guard<std::mutex> lock(s_clientMutex);
    if (!s_client) {
        s_client = std::make_shared<DMCrashwatchLocalClient>();
    }
    return s_client;
}

void DMCrashwatchServiceMac::SetClient(std::shared_ptr<IDMCrashwatchClient> client)
{
    const std::lock_guard<std::mutex> lock(s_clientMutex);
    s_client = std::move(client);
}

} // namespace Drummel
