#include "dialogs/noticeboard.h"

#include "backend/webpane.h"

#include <QShowEvent>

namespace lumvex {

NoticeBoard::NoticeBoard(Messages messages, QString noticeUrl,
                         std::shared_ptr<const WebFetcher> fetcher, QByteArray webEncoding,
                         QWidget* parent)
    : QDialog(parent), m_messages(std::move(messages)), m_noticeUrl(std::move(noticeUrl))
{
    setObjectName(QStringLiteral("Form5"));
    // A window of its own (not a modal dialog), with a close box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("公告栏"));
    setFixedSize(kClientWidth, kClientHeight);
    noticePane = new WebPane(std::move(fetcher), std::move(webEncoding), this);
    noticePane->setObjectName(QStringLiteral("WebBrowser1"));
    // One pixel less each way than the 211 by 323 client area, so a strip stays free at the right
    // and bottom.
    noticePane->setGeometry(0, 0, 210, 322);
    noticePane->setLinkOpener([this](const QUrl& url) { m_messages.OpenUrl(url.toString()); });
}

void NoticeBoard::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    setWindowTitle(m_messages.localize(QStringLiteral("Notice board"), QStringLiteral("公告栏")));
    if (!event->spontaneous())
        showNotice();
}

void NoticeBoard::showNotice()
{
    noticePane->navigate(m_noticeUrl);
}

} // namespace lumvex
