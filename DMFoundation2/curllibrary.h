#ifndef CURLLIBRARY_H
#define CURLLIBRARY_H

#include <QString>

#include <curl/curl.h>

namespace Drummel {

// The functions of libcurl the transfers call, read from the library on the first transfer. libcurl brings
// some thirty libraries (TLS, LDAP, Kerberos, SSH) whose loading and linking a program would otherwise
// pay at every start, before its first window, for transfers made later if at all.
struct CurlLibrary
{
    // The library, loaded and initialised once for the process; null when it cannot be loaded (why:
    // loadError()). Never unloaded. Safe to call from any thread.
    static const CurlLibrary* instance();
    static QString loadError();

    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    CURL* (*easyInit)() = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
    const char* (*easyStrerror)(CURLcode) = nullptr;
    CURLHcode (*easyHeader)(CURL*, const char*, size_t, unsigned int, int, curl_header**) = nullptr;
    CURLcode (*easyPause)(CURL*, int) = nullptr;
    curl_header* (*easyNextheader)(CURL*, unsigned int, int, curl_header*) = nullptr;
    CURLM* (*multiInit)() = nullptr;
    CURLMcode (*multiCleanup)(CURLM*) = nullptr;
    CURLMcode (*multiSetopt)(CURLM*, CURLMoption, ...) = nullptr;
    CURLMcode (*multiAddHandle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multiRemoveHandle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multiSocketAction)(CURLM*, curl_socket_t, int, int*) = nullptr;
    CURLMsg* (*multiInfoRead)(CURLM*, int*) = nullptr;
    curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
    void (*slistFreeAll)(curl_slist*) = nullptr;
};

} // namespace Drummel

#endif // CURLLIBRARY_H
