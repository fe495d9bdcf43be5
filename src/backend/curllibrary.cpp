#include "backend/curllibrary.h"

#include <QtGlobal>
#include <dlfcn.h>
#include <mutex>
#include <openssl/crypto.h>

namespace lumvex {

namespace {

QString DlError()
{
    const char* error = dlerror();
    return error ? QString::fromLocal8Bit(error) : QStringLiteral("unknown error");
}

// Looks `name` up in `library` into `slot`; when it is not there, names it in `missing`.
template <typename Function>
bool Resolve(void* library, const char* name, Function& slot, QString& missing)
{
    slot = reinterpret_cast<Function>(dlsym(library, name));
    if (!slot)
        missing = QString::fromLatin1(name);
    return slot != nullptr;
}

// libcurl's TLS library. By default OpenSSL registers a clean-up with atexit() when it is
// first initialised, and that clean-up frees what a thread still initialising or using it
// touches: the first request runs on a worker thread, so a program that ends while that
// thread is inside curl_global_init (or a transfer) crashed at exit now and then. Asked
// before curl initialises it, OpenSSL registers no clean-up; the process's end frees all.
void KeepTlsLibraryUntilExit()
{
    void* crypto = dlopen(kTlsLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!crypto)
        return; // a libcurl built on another TLS library
    auto init =
        reinterpret_cast<decltype(&OPENSSL_init_crypto)>(dlsym(crypto, "OPENSSL_init_crypto"));
    if (init)
        init(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

} // namespace

CurlLoad LoadCurlApi(const char* library)
{
    CurlLoad load;
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        load.error =
            QStringLiteral("cannot load %1: %2").arg(QString::fromLatin1(library), DlError());
        return load;
    }
    CurlApi api;
    QString missing;
    const bool resolved =
        Resolve(handle, "curl_global_init", api.globalInit, missing) &&
        Resolve(handle, "curl_easy_init", api.easyInit, missing) &&
        Resolve(handle, "curl_easy_cleanup", api.easyCleanup, missing) &&
        Resolve(handle, "curl_easy_setopt", api.easySetopt, missing) &&
        Resolve(handle, "curl_easy_getinfo", api.easyGetinfo, missing) &&
        Resolve(handle, "curl_easy_strerror", api.easyStrerror, missing) &&
        Resolve(handle, "curl_slist_append", api.slistAppend, missing) &&
        Resolve(handle, "curl_slist_free_all", api.slistFreeAll, missing) &&
        Resolve(handle, "curl_multi_init", api.multiInit, missing) &&
        Resolve(handle, "curl_multi_cleanup", api.multiCleanup, missing) &&
        Resolve(handle, "curl_multi_add_handle", api.multiAddHandle, missing) &&
        Resolve(handle, "curl_multi_remove_handle", api.multiRemoveHandle, missing) &&
        Resolve(handle, "curl_multi_perform", api.multiPerform, missing) &&
        Resolve(handle, "curl_multi_poll", api.multiPoll, missing) &&
        Resolve(handle, "curl_multi_info_read", api.multiInfoRead, missing) &&
        Resolve(handle, "curl_multi_setopt", api.multiSetopt, missing) &&
        Resolve(handle, "curl_multi_socket_action", api.multiSocketAction, missing);
    if (!resolved) {
        load.error = QStringLiteral("cannot use %1: it has no %2")
                         .arg(QString::fromLatin1(library), missing);
        dlclose(handle);
        return load;
    }
    load.api = api;
    return load;
}

const CurlApi* Curl()
{
    static std::once_flag once;
    static std::optional<CurlApi> api;
    std::call_once(once, [] {
        KeepTlsLibraryUntilExit();
        CurlLoad load = LoadCurlApi(kCurlLibrary);
        if (!load.api) {
            qWarning("HTTP requests will fail: %s", qPrintable(load.error));
            return;
        }
        load.api->globalInit(CURL_GLOBAL_DEFAULT);
        api = load.api;
    });
    return api ? &*api : nullptr;
}

} // namespace lumvex
