#pragma once

// Acting on a modal window from inside its modal loop, with a deadline.

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace lumvex::test {

// How long a test waits for a modal window it expects before it fails.
inline constexpr int kModalDeadlineMs = 10000;
inline constexpr int kModalPollMs = 10;

// Runs `action` on the next modal window of type Window (from inside its modal loop).
// When none is shown within deadlineMs, the running test fails and the modal window that
// is open instead, if any, is closed, so the test ends rather than waiting for the CTest
// time-out.
template <typename Window>
void onNextModal(std::function<void(Window&)> action, int deadlineMs = kModalDeadlineMs)
{
    auto* poll = new QTimer;
    poll->setInterval(kModalPollMs);
    const QDeadlineTimer deadline(deadlineMs);
    QObject::connect(poll, &QTimer::timeout, [poll, action, deadline, deadlineMs] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* window = qobject_cast<Window*>(modal);
        if (!window && !deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        if (window) {
            action(*window);
            return;
        }
        const QString why = QStringLiteral("no modal %1 was shown within %2 ms")
                                .arg(QLatin1String(Window::staticMetaObject.className()))
                                .arg(deadlineMs);
        QTest::qFail(qPrintable(why), __FILE__, __LINE__);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else if (modal)
            modal->close();
    });
    poll->start();
}

} // namespace lumvex::test
