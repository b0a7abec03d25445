#ifndef IDMHTTPFETCH_H
#define IDMHTTPFETCH_H

#include "dmfoundation2_global.h"
#include "idmdata.h"
#include "idmerror.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Drummel {

enum HTTPFetchMethod : int
{
    HTTPFetchMethodPost = 0, // form fields as an application/x-www-form-urlencoded body
};

// Bounds on the time of one transfer, beside the inactivity time-out of Start, so that a server that
// sends slowly cannot hold a transfer open for good: every byte restarts the inactivity time-out, but
// not these. The final head (status line and headers, after any redirects) must have arrived within
// headMs of the start. From the head on, the body must average at least minBytesPerSecond, counted from
// bodyGraceMs after the head: at t ms after the head, at least minBytesPerSecond * (t - bodyGraceMs) /
// 1000 bytes have arrived, so a body of n bytes ends within bodyGraceMs + n / minBytesPerSecond seconds.
// A transfer past either bound fails with DMErrorCodeTimedOut. A value of 0 or less lifts that bound.
struct DMTransferTimeLimits
{
    int headMs = 60 * 1000;
    int bodyGraceMs = 60 * 1000;
    std::int64_t minBytesPerSecond = 4 * 1024;
};

// One HTTP request whose answer is read into memory (at most 8 MiB, or a smaller bound set before
// Start). An answer beyond the bound fails with DMErrorCodeTooLarge, and its connection is closed at
// once.
//
// Rules shared with IDMHTTPDownload: only https:// addresses, and plain http:// to a loopback IP
// address (127.0.0.1, ::1) for local tests, are fetched; redirects (301, 302, 303, 307 and 308) must
// obey the same rule, never go from https to http and never carry user information (user:password@),
// which is never sent unless the caller's own address holds it. Every request is HTTP/1.1 and asks for
// the whole body: only 200 is an answer (any other status fails with DMErrorCodeHTTPStatus, a partial
// 206 among them), and so does an answer that HTTP/1.1 has a client refuse, whose length two readers
// could take differently, whose status line names another HTTP version, or whose compressed body
// (gzip or deflate, decoded) does not end exactly where its stream ends (DMErrorCodeNetwork). Proxies
// come from the environment: https_proxy or HTTPS_PROXY for https, http_proxy for http, all_proxy, and
// no_proxy for the exceptions; a loopback address never takes one. The time-out is an inactivity
// time-out: the transfer fails when no bytes move for that long; DMTransferTimeLimits bound the whole
// (by default: the head within 60 seconds, then 4 KiB a second on average after a minute's grace). A
// callback of the caller that throws stops the transfer (DMErrorCodeCallback) instead of unwinding
// through it. Where libcurl cannot be loaded every transfer fails with DMErrorCodeNoTransfers. The
// transfer is libcurl's, driven by the foundation thread, one QThread of the library, where all
// callbacks run.
class DMFOUNDATION2_EXPORT IDMHTTPFetch
{
public:
    using Callback =
        std::function<void(std::shared_ptr<const IDMData> answer, std::shared_ptr<const IDMError> error)>;

    static std::shared_ptr<IDMHTTPFetch> MallocHTTPFetch(const std::string& url, HTTPFetchMethod method);
    // Whether the transfer rules above allow the address.
    static bool IsAllowedAddress(const std::string& url);
    // Whether transfers can be made here at all: false where libcurl cannot be loaded. Loads it.
    static bool TransfersAvailable();

    // Name and value are UTF-8; both are percent-encoded.
    virtual void AddParameter(const std::string& name, const std::string& value) = 0;
    // The answer's bound in bytes, before Start; 0 or more than 8 MiB keeps 8 MiB.
    virtual void SetMaxAnswerSize(std::size_t bytes) = 0;
    // Before Start; without it the defaults of DMTransferTimeLimits hold.
    virtual void SetTimeLimits(const DMTransferTimeLimits& limits) = 0;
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
