#pragma once

#include "backend/http.h"
#include "common/appstate.h"
#include "common/messagepresenter.h"

#include <QObject>

namespace lumvex {

class LineCatalogue;
class MainWindow;

// The refresh of the line list ("刷新线路"): fetches the account's list again, replaces the
// catalogue and has the main window show it. A failed fetch keeps the old list.
class LineListRefresh final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LineListRefresh)
public:
    LineListRefresh(MainWindow& main, const LoginState& login, LineCatalogue& catalogue,
                    Messages messages, QObject* parent = nullptr);

    // The fetch's read time-out (kPageReadTimeoutMs unless set; tests set it short).
    void setPageReadTimeoutMs(int ms) { m_pageReadTimeoutMs = ms; }
    // A refresh waits for its list.
    bool waiting() const { return m_waiting > 0; }

public Q_SLOTS:
    void refresh();

private:
    void listArrived(const QString& body);

    MainWindow& m_main;
    const LoginState& m_login;
    LineCatalogue& m_catalogue;
    Messages m_messages;
    int m_pageReadTimeoutMs = kPageReadTimeoutMs;
    int m_waiting = 0;
};

} // namespace lumvex
