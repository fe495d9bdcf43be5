/*
 * Shows the notice page in a small separate window by pointing an embedded WebPane at a fixed
 * address each time the program shows the window. Links opened from the page go to
 * Messages::OpenUrl through a callback set in the constructor.
 */
#include "dialogs/form5.h"

#include "app/webpane.h"

#include <QShowEvent>

namespace lumvex {

Form5::Form5(Messages messages, QString noticeUrl, std::shared_ptr<const WebFetcher> fetcher,
             QByteArray webEncoding, QWidget* parent)
    : QDialog(parent), m_messages(std::move(messages)), m_noticeUrl(std::move(noticeUrl))
{
    setObjectName(QStringLiteral("Form5"));
    // A window of its own (not a modal dialog), with a close box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("公告栏"));
    setFixedSize(kClientWidth, kClientHeight);
    WebBrowser1 = new WebPane(std::move(fetcher), std::move(webEncoding), this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->setGeometry(0, 0, 210, 322);
    // The callback reaches m_messages through this, so it must not be called once the form is
    // gone.
    WebBrowser1->setLinkOpener([this](const QUrl& url) { m_messages.OpenUrl(url.toString()); });
}

void Form5::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; they do not load the page again.
    if (!event->spontaneous())
        FormShow();
}

void Form5::FormShow()
{
    WebBrowser1->navigate(m_noticeUrl);
}

} // namespace lumvex
