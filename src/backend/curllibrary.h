#pragma once

// libcurl, opened on the first HTTP request rather than linked into the program: the
// library and its dependencies (TLS, HTTP/2, SSH, LDAP, Kerberos) would otherwise be
// loaded and relocated at every start, before any request is made.

#include <QString>
#include <curl/curl.h>
#include <optional>

namespace lumvex {

// The shared library opened, from libcurl4.
inline constexpr const char* kCurlLibrary = "libcurl.so.4";
// The TLS library that libcurl4 is built on.
inline constexpr const char* kTlsLibrary = "libcrypto.so.3";

// The libcurl functions the HTTP engine uses.
struct CurlApi
{
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&curl_multi_init) multiInit = nullptr;
    decltype(&curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&curl_multi_perform) multiPerform = nullptr;
    decltype(&curl_multi_poll) multiPoll = nullptr;
    decltype(&curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&curl_multi_setopt) multiSetopt = nullptr;
    decltype(&curl_multi_socket_action) multiSocketAction = nullptr;
};

struct CurlLoad
{
    std::optional<CurlApi> api; // set when the library opened and every function resolved
    QString error;              // why not, otherwise
};

// Opens `library` and resolves every function of CurlApi. On failure the library is
// closed again; on success it stays loaded for the life of the process.
CurlLoad LoadCurlApi(const char* library);

// The process's libcurl, opened and globally initialised on the first call (from any
// thread; later calls wait for the first). Null when it cannot be loaded: one warning is
// logged, and HTTP requests fail as if the network were down.
const CurlApi* Curl();

} // namespace lumvex
