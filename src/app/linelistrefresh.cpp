/*
 * Fetches the account's line list again when the main window asks for it, and rebuilds the
 * catalogue and the window's lists from the reply. An empty or failed reply ends in an information
 * box and leaves the catalogue untouched.
 */
#include "app/linelistrefresh.h"

#include "app/mainwindow.h"
#include "backend/endpoints.h"
#include "backend/http.h"
#include "backend/httpcall.h"
#include "catalogue/linecatalogue.h"
#include "catalogue/savedselection.h"

#include <utility>

namespace lumvex {

LineListRefresh::LineListRefresh(MainWindow& main, const LoginState& login,
                                 LineCatalogue& catalogue, Messages messages, QObject* parent)
    : QObject(parent), m_main(main), m_login(login), m_catalogue(catalogue),
      m_messages(std::move(messages))
{
    connect(&m_main, &MainWindow::lineListRefreshRequested, this, &LineListRefresh::refresh);
}

// The fetch does not wait: the list is read when the reply arrives, and the window keeps
// handling events meanwhile.
void LineListRefresh::refresh()
{
    const QString url = LineListUrl(m_login.ServiceHost, Endpoint::FlushVpnList,
                                    m_login.LanguageCode, m_login.ViewToken, m_login.UserName);
    // A count and not a flag, because a second refresh may start before the first reply: 2 drops
    // to 1 and waiting() stays true. Replies are applied as they arrive, so the last to arrive
    // decides the list.
    ++m_waiting;
    StartRequest(HttpRequest::pageFetch(url, m_pageReadTimeoutMs), this,
                 [this](const HttpResult& result) {
                     --m_waiting;
                     listArrived(result.ok ? DecodeBackendText(result.body) : QString());
                 });
}

void LineListRefresh::listArrived(const QString& body)
{
    if (body.isEmpty()) {
        m_messages.InfoBox(
            m_messages.localize(
                QStringLiteral("Unable to update the server list, please try again later"),
                QStringLiteral("无法更新服务器列表，请稍后再试")),
            &m_main);
        return;
    }
    // Replaced before the reload, which shows the new lines; if the reload throws, the new
    // catalogue stays in place.
    m_catalogue = LineCatalogue::fromText(body);
    try {
        m_main.reloadLineLists();
    } catch (const ConversionError& error) {
        m_messages.WarnBox(error.message(), &m_main);
    } catch (const std::exception& error) {
        m_messages.WarnBox(QString::fromStdString(error.what()), &m_main);
    }
}

} // namespace lumvex
