// The blocking engine behind PerformRequest: one easy handle per attempt, driven through a
// multi handle on the calling thread so that the read time-out can be kept to the
// millisecond. libcurl is opened on the first request (curllibrary.h). The user-interface
// thread's requests do not come here: they are HttpCalls (httpcall.h), which run on the
// event loop.

#include "backend/httpeasy.h"

#include <algorithm>

namespace lumvex {

using namespace httpeasy;

namespace {

// Longest wait between two looks at the clock (read time-out, cancellation).
constexpr int kPollSliceMs = 100;

} // namespace

HttpResult PerformRequest(const HttpRequest& request)
{
    HttpResult result;
    const CurlApi* curl = Curl();
    if (!curl) {
        result.error = QStringLiteral("no HTTP client library");
        return result;
    }
    Transfer transfer(request);

    EasyPtr easy(curl->easyInit(), EasyDeleter{curl});
    MultiPtr multi(curl->multiInit(), MultiDeleter{curl});
    if (!easy || !multi) {
        result.error = QStringLiteral("cannot create an HTTP client");
        return result;
    }
    CURL* h = easy.get();
    const ListPtr headers = Configure(*curl, h, transfer);

    curl->multiAddHandle(multi.get(), h);
    Ending ending;
    int running = 1;
    while (running > 0) {
        if (curl->multiPerform(multi.get(), &running) != CURLM_OK)
            break;
        if (running == 0)
            break;
        if (request.cancelled && request.cancelled->load()) {
            ending.cancelled = true;
            break;
        }
        int waitMs = kPollSliceMs;
        if (transfer.connected) {
            const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  Clock::now() - transfer.lastActivity)
                                  .count();
            if (idle >= request.readTimeoutMs) {
                ending.timedOut = true;
                break;
            }
            waitMs = static_cast<int>(std::min<long long>(request.readTimeoutMs - idle, waitMs));
        }
        curl->multiPoll(multi.get(), nullptr, 0, waitMs, nullptr);
    }

    int queued = 0;
    while (CURLMsg* msg = curl->multiInfoRead(multi.get(), &queued)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) {
            ending.code = msg->data.result;
            ending.finished = true;
        }
    }
    result = ResultOf(*curl, h, transfer, ending);
    curl->multiRemoveHandle(multi.get(), h);
    return result;
}

} // namespace lumvex
