#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace lumvex::platform {

// Calls back when the file at a path is written, replaced (a new file renamed over it),
// created or removed: an inotify watch on the file's folder, filtered by the file's name,
// so that a replacement is seen as well as a write in place. The callback runs from the
// event loop of the thread that made the watch, once per batch of events; it may change
// the file itself (its own change calls it again). active() is false when the kernel
// refused the watch.
class FileWatch final
{
public:
    FileWatch(const QString& path, std::function<void()> changed);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    bool active() const { return m_notifier != nullptr; }

private:
    void readEvents();

    int m_fd = -1;
    QByteArray m_name;
    std::function<void()> m_changed;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace lumvex::platform
