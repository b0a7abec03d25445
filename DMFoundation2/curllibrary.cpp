/*
 * Loads libcurl at run time by its soname, fills a table of pointers with the functions the
 * transfers call, and initialises curl, all once on first use. Both public calls read that one
 * stored result. A missing function, a failed load or a failed initialisation leaves an error
 * text, and then instance() returns null.
 */
#include "curllibrary.h"

#include <QLibrary>

namespace Drummel {
namespace {

// The library with this soname is the one the headers were built against (curl keeps its soname 4
// across releases).
constexpr int kCurlSoVersion = 4;

struct Loaded
{
    CurlLibrary functions;
    QString error; // empty: every function was found and curl_global_init succeeded
};

template <typename Function>
bool resolve(QLibrary& library, const char* name, Function& function, QString& error)
{
    function = reinterpret_cast<Function>(library.resolve(name));
    // Only the first missing name is recorded, so the message names the earliest failure; the rest
    // are still looked up.
    if (function == nullptr && error.isEmpty()) {
        error = QStringLiteral("libcurl has no %1").arg(QLatin1String(name));
    }
    return function != nullptr;
}

Loaded load(QLibrary* library)
{
    Loaded loaded;
    if (!library->load()) {
        loaded.error = QStringLiteral("libcurl cannot be loaded: %1").arg(library->errorString());
        return loaded;
    }
    CurlLibrary& f = loaded.functions;
    QString& error = loaded.error;
    resolve(*library, "curl_easy_setopt", f.easySetopt, error);
    resolve(*library, "curl_easy_getinfo", f.easyGetinfo, error);
    resolve(*library, "curl_easy_init", f.easyInit, error);
    resolve(*library, "curl_easy_cleanup", f.easyCleanup, error);
    resolve(*library, "curl_easy_strerror", f.easyStrerror, error);
    resolve(*library, "curl_easy_header", f.easyHeader, error);
    resolve(*library, "curl_easy_nextheader", f.easyNextheader, error);
    resolve(*library, "curl_easy_pause", f.easyPause, error);
    resolve(*library, "curl_multi_init", f.multiInit, error);
    resolve(*library, "curl_multi_cleanup", f.multiCleanup, error);
    resolve(*library, "curl_multi_setopt", f.multiSetopt, error);
    resolve(*library, "curl_multi_add_handle", f.multiAddHandle, error);
    resolve(*library, "curl_multi_remove_handle", f.multiRemoveHandle, error);
    resolve(*library, "curl_multi_socket_action", f.multiSocketAction, error);
    resolve(*library, "curl_multi_info_read", f.multiInfoRead, error);
    resolve(*library, "curl_slist_append", f.slistAppend, error);
    resolve(*library, "curl_slist_free_all", f.slistFreeAll, error);
    CURLcode (*globalInit)(long) = nullptr;
    // curl_global_init runs only when every function before it was found, so curl is never
    // initialised on a partly filled table.
    if (resolve(*library, "curl_global_init", globalInit, error) && error.isEmpty() &&
        globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        error = QStringLiteral("libcurl cannot be initialised");
    }
    return loaded;
}

const Loaded& loaded()
{
    // Never unloaded (a QLibrary does not unload when it goes): transfers may still run as the process ends.
    static QLibrary s_library(QStringLiteral("curl"), kCurlSoVersion);
    // C++ initialises a function-local static once even under concurrent first calls, so loading
    // happens on a single thread and others wait. A failure is kept for the life of the process
    // and never retried.
    static const Loaded s_loaded = load(&s_library);
    return s_loaded;
}

} // namespace

const CurlLibrary* CurlLibrary::instance()
{
    // Returns null unless loading, lookup and initialisation all succeeded, so callers need only
    // check the pointer.
    return loaded().error.isEmpty() ? &loaded().functions : nullptr;
}

QString CurlLibrary::loadError()
{
    return loaded().error;
}

} // namespace Drummel
