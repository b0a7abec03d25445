#ifndef IDMHTTPFETCH_H
#define IDMHTTPFETCH_H

#include "dmfoundation2_global.h"
#include "idmdata.h"
#include "idmerror.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace Drummel {

enum HTTPFetchMethod : int
{
    HTTPFetchMethodPost = 0, // form fields as an application/x-www-form-urlencoded body
};

// One HTTP request whose answer is read into memory (at most 8 MiB, or a smaller bound set before
// Start). An answer beyond the bound fails with DMErrorCodeTooLarge, and its connection is closed at
// once.
//
// Rules shared with IDMHTTPDownload: only https:// addresses, and plain http:// to a loopback IP
// address (127.0.0.1, ::1) for local tests, are fetched; redirects (301, 302, 303, 307 and 308) must
// obey the same rule and never go from https to http. TLS errors are never ignored. Any other status
// outside 200-299 fails, and so does an answer that HTTP/1.1 has a client refuse or whose length two
// readers could take differently (DMErrorCodeNetwork); a compressed answer is decoded. Proxies come
// from the environment: https_proxy or HTTPS_PROXY for https, http_proxy for http, all_proxy, and
// no_proxy for the exceptions; a loopback address never takes one. The time-out is an inactivity
// time-out: the transfer fails when no bytes move for that long, however long it runs. The transfer
// is libcurl's, driven by the foundation thread, one QThread of the library, where all callbacks run.
class DMFOUNDATION2_EXPORT IDMHTTPFetch
{
public:
    using Callback =
        std::function<void(std::shared_ptr<const IDMData> answer, std::shared_ptr<const IDMError> error)>;

    static std::shared_ptr<IDMHTTPFetch> MallocHTTPFetch(const std::string& url, HTTPFetchMethod method);
    // Whether the transfer rules above allow the address.
    static bool IsAllowedAddress(const std::string& url);

    // Name and value are UTF-8; both are percent-encoded.
    virtual void AddParameter(const std::string& name, const std::string& value) = 0;
    // The answer's bound in bytes, before Start; 0 or more than 8 MiB keeps 8 MiB.
    virtual void SetMaxAnswerSize(std::size_t bytes) = 0;
    // Calls the callback exactly once, on the foundation thread, with the body and a success error,
    // or with a null body and the failure; the callback is released after it ran, so it may hold this
    // fetch. Returns a failure at once for a second Start (no further callback) and for a refused
    // address (the callback follows with the same failure). Only without an application object does the
    // callback never come. A time-out of 0 or less means 60 seconds.
    virtual std::shared_ptr<const IDMError> Start(Callback callback, int timeoutSeconds) = 0;

    // The caller keeps the fetch alive: destroying it aborts the request, and a callback that has not
    // begun by then never runs; one that has begun on the foundation thread has ended when a
    // destructor on another thread returns.

protected:
    ~IDMHTTPFetch() = default;
};

} // namespace Drummel

#endif // IDMHTTPFETCH_H
