#pragma once

#include "platform/terminationrequests.h"

class QSocketNotifier;

namespace lumvex::platform::linux_impl {

// SIGTERM, SIGINT and SIGHUP through a self-pipe: the handler only writes the signal's
// number into the pipe; a socket notifier on the pipe's other end emits
// terminationRequested on the user-interface thread. Handlers and pipe are set up by the
// constructor; the destructor puts back the handlers that were there before.
class SignalTerminationRequests final : public TerminationRequests
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignalTerminationRequests)
public:
    explicit SignalTerminationRequests(QObject* parent = nullptr);
    ~SignalTerminationRequests() override;

    // False when the pipe or a handler could not be set up; the signals then keep their
    // default effect.
    bool active() const { return m_notifier != nullptr; }

private:
    void readPipe();

    int m_readFd = -1;
    int m_writeFd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace lumvex::platform::linux_impl
