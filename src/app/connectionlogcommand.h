#pragma once

#include "common/messagepresenter.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace lumvex {

class ConnectionLog;
class ConnectionLogWindow;

// The connection log command: opens the connection log window (made the first time, a
// window of its own owned by `owner`), keeps it up to date with the log while it lives,
// and puts the whole log on the clipboard when the window asks.
class ConnectionLogCommand final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConnectionLogCommand)

public:
    ConnectionLogCommand(ConnectionLog& log, Messages messages, QWidget* owner,
                         QObject* parent = nullptr);
    ~ConnectionLogCommand() override;

    // Null until the window was opened once.
    ConnectionLogWindow* window() const;

public Q_SLOTS:
    void open();
    void copy();

private:
    ConnectionLog& m_log;
    Messages m_messages;
    QPointer<QWidget> m_owner;
    QPointer<ConnectionLogWindow> m_window;
};

} // namespace lumvex
