#pragma once

// The parts of one request attempt that the blocking transfer (httptransfer.cpp) and the
// event-driven call (httpcall.cpp) share: the easy handle's options, what its callbacks
// record, and the result read from it when it ended. Internal to the back-end layer.

#include "backend/curllibrary.h"
#include "backend/http.h"

#include <chrono>
#include <functional>
#include <memory>

namespace lumvex::httpeasy {

using Clock = std::chrono::steady_clock;

// What the easy handle's callbacks record about one attempt.
struct Transfer
{
    explicit Transfer(const HttpRequest& r) : request(r) {}

    const HttpRequest& request;
    QByteArray body;
    bool overLong = false;
    // Set when the connection stands (and again for each redirect's request); from then
    // on, the read time-out counts from the last byte received.
    bool connected = false;
    Clock::time_point lastActivity = Clock::now();
    // Called on every sign of life once connected (bytes, headers, a new connection).
    std::function<void()> onActivity;

    void touch()
    {
        lastActivity = Clock::now();
        if (connected && onActivity)
            onActivity();
    }
};

struct EasyDeleter
{
    const CurlApi* curl;
    void operator()(CURL* h) const { curl->easyCleanup(h); }
};
struct MultiDeleter
{
    const CurlApi* curl;
    void operator()(CURLM* m) const { curl->multiCleanup(m); }
};
struct ListDeleter
{
    const CurlApi* curl;
    void operator()(curl_slist* l) const { curl->slistFreeAll(l); }
};

using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using MultiPtr = std::unique_ptr<CURLM, MultiDeleter>;
using ListPtr = std::unique_ptr<curl_slist, ListDeleter>;

// Sets every option of `transfer.request` on `h`, its callbacks writing into `transfer`.
// The header list returned must outlive the transfer (as must the request's body).
ListPtr Configure(const CurlApi& curl, CURL* h, Transfer& transfer);

// How an attempt ended, beside what the handle knows.
struct Ending
{
    bool finished = false; // libcurl reported the transfer done
    CURLcode code = CURLE_OK;
    bool cancelled = false;
    bool timedOut = false;
};

// The result of the attempt on `h` (status, content type, final URL read from it).
HttpResult ResultOf(const CurlApi& curl, CURL* h, Transfer& transfer, const Ending& ending);

} // namespace lumvex::httpeasy
