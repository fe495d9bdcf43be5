/*
 * Watches a file's folder through inotify and calls back when an event carries the file's name.
 * The constructor ties a non-blocking descriptor to a notifier, whose signal runs readEvents(); if
 * the kernel refuses the watch, there is no notifier and no callback.
 */
#include "platform/linux/filewatch.h"

#include "platform/linux/fileops.h"

#include <QFileInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <climits>
#include <sys/inotify.h>
#include <unistd.h>

namespace lumvex::platform {

namespace {

constexpr uint32_t kEvents =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB;
// Room for a good number of events with their names.
constexpr size_t kBufferBytes = 16 * (sizeof(inotify_event) + NAME_MAX + 1);

} // namespace

FileWatch::FileWatch(const QString& path, std::function<void()> changed)
    : m_name(QFile::encodeName(QFileInfo(path).fileName())), m_changed(std::move(changed))
{
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    const QString folder = QFileInfo(path).absolutePath();
    if (::inotify_add_watch(m_fd, NativePath(folder).constData(), kEvents | IN_ONLYDIR) < 0) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { readEvents(); });
}

FileWatch::~FileWatch()
{
    // The notifier must go before the descriptor it watches is closed.
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

void FileWatch::readEvents()
{
    alignas(inotify_event) char buffer[kBufferBytes];
    bool ours = false;
    // Empties the queue first, so that many events lead to one callback.
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Events about the folder itself carry no name.
            if (event->len > 0 && m_name == QByteArray(event->name))
                ours = true;
            // Records vary in length: a 16-byte header with a 32-byte padded name puts the next
            // one 48 bytes on.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    if (ours && m_changed)
        m_changed();
}

} // namespace lumvex::platform
