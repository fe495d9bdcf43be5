/*
 * Puts together the message boxes and filters the URLs that go out to the desktop. Each box gets
 * its caption when it is called for and goes to the injected presenter, which does the showing.
 * The language code is read through a callback at each lookup, so a language change takes effect
 * with the next message.
 */
#include "common/messagepresenter.h"

#include "common/language.h"

#include <utility>

namespace lumvex {

bool IsWebUrl(const QUrl& url)
{
    return url.isValid() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

bool IsWebUrl(const QString& url)
{
    return IsWebUrl(QUrl(url));
}

// The presenter is held by reference and must outlive this object and its copies.
Messages::Messages(MessagePresenter& presenter, std::function<int()> languageCode)
    : m_presenter(presenter), m_languageCode(std::move(languageCode))
{
}

QString Messages::localize(const QString& english, const QString& simplified) const
{
    return Localize(m_languageCode(), english, simplified);
}

QString Messages::title() const
{
    return ApplicationTitle(m_languageCode());
}

void Messages::InfoBox(const QString& text, QObject* parent) const
{
    m_presenter.showBox(
        {title(), text, MessagePresenter::Icon::None, MessagePresenter::Buttons::Ok, parent});
}

void Messages::WarnBox(const QString& text, QObject* parent) const
{
    m_presenter.showBox(
        {title(), text, MessagePresenter::Icon::Warning, MessagePresenter::Buttons::Ok, parent});
}

void Messages::WarnBoxInformation(const QString& text, QObject* parent) const
{
    m_presenter.showBox({title(), text, MessagePresenter::Icon::Information,
                         MessagePresenter::Buttons::Ok, parent});
}

bool Messages::AskYesNo(const QString& text, QObject* parent) const
{
    return m_presenter.showBox({title(), text, MessagePresenter::Icon::Question,
                                MessagePresenter::Buttons::YesNo, parent}) ==
           MessagePresenter::Answer::Yes;
}

void Messages::Balloon(const QString& title, const QString& text) const
{
    m_presenter.showBalloon(title, text);
}

bool Messages::OpenUrl(const QString& url) const
{
    // A rejected address gives false without a box, whereas a failed start gives false after one;
    // the result alone does not tell a caller which happened.
    if (!IsWebUrl(url))
        return false;
    if (m_presenter.openUrl(url))
        return true;
    UrlNotOpened(url);
    return false;
}

void Messages::UrlNotOpened(const QString& url, QObject* parent) const
{
    MessagePresenter::Box box{
        title(),
        localize(QStringLiteral("No web browser could be started. Open this "
                                "address in your browser:"),
                 QStringLiteral("无法启动浏览器，请在浏览器中打开以下网址：")) +
            QStringLiteral("\n\n") + url,
        MessagePresenter::Icon::Warning, MessagePresenter::Buttons::Ok, parent};
    // The initialiser above stops at parent, which leaves this member at its default of false.
    box.selectableText = true;
    m_presenter.showBox(box);
}

} // namespace lumvex
