#ifndef IDMHTTPDOWNLOAD_H
#define IDMHTTPDOWNLOAD_H

#include "dmfoundation2_global.h"
#include "idmerror.h"
#include "idmhttpfetch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Drummel {

// Downloads one address to a file. The transfer rules of IDMHTTPFetch apply. The body is written to a
// temporary file beside the target and renamed to the target (replacing it) only once it is complete,
// so a failed or cancelled download leaves no file under the target name.
//
// A download never fills the disk: it takes at most its bound (4 GiB unless SetMaxFileSize lowers it)
// and at most half the free space that the target's file system had when it began, and it stops once
// that file system has lost more than that since, whatever took the space. An answer beyond that
// (announced, or as it arrives) fails with DMErrorCodeTooLarge, and its connection is closed at once.
class DMFOUNDATION2_EXPORT IDMHTTPDownload
{
public:
    // received and total in bytes, and received / total as a fraction.
    using ProgressCallback = std::function<void(std::int64_t received, std::int64_t total, double fraction)>;
    using Callback = std::function<void(std::shared_ptr<const IDMError> error)>;

    static std::shared_ptr<IDMHTTPDownload> MallocHTTPDownload(const std::string& url,
                                                               const std::string& file);

    // Set before Start. Called on the foundation thread, only when the server announced the size
    // (total > 0), never after the completion callback.
    virtual void SetProgressCallback(ProgressCallback callback) = 0;
    // The most the file may take, in bytes, set before Start; below 0 or above 4 GiB keeps 4 GiB.
    virtual void SetMaxFileSize(std::int64_t bytes) = 0;
    // Before Start; without it the defaults of DMTransferTimeLimits (idmhttpfetch.h) hold.
    virtual void SetTimeLimits(const DMTransferTimeLimits& limits) = 0;
    // Same contract as IDMHTTPFetch::Start: one callback on the foundation thread, Succeed() when the
    // file is complete.
    virtual std::shared_ptr<const IDMError> Start(Callback callback, int timeoutSeconds) = 0;
    // Any thread. Ends a running download with one callback whose Code() is DMErrorCodeCancelled; a
    // download that has already called back stays as it ended. Before Start, Start ends it at once so.
    virtual void Cancel() = 0;

protected:
    ~IDMHTTPDownload() = default;
};

} // namespace Drummel

#endif // IDMHTTPDOWNLOAD_H
