/*
 * Builds the text of an about window and hands it to the message presenter. ForThisRun gathers the
 * facts first: version, hosts from the environment, the login's service host and a menu title. The
 * constructor keeps them, and text() turns them into lines without looking anything up in the
 * login state itself. Each wording is passed to localize as an English and Chinese pair.
 */
#include "app/aboutbox.h"

#include "common/appstate.h"
#include "common/version.h"
#include "tunnel/connectionlog.h"

#include <QStringList>

namespace lumvex {

AboutFacts AboutFacts::ForThisRun(const LoginState& login, const QString& connectionLogMenu)
{
    QString menu = connectionLogMenu;
    // In menu titles "&" marks the shortcut key, so "Connection &log" would be quoted in the text
    // as "Connection log".
    menu.remove(QLatin1Char('&'));
    return {QString::fromLatin1(kThisVersion), Hosts::FromEnvironment(), login.ServiceHost, menu};
}

AboutBox::AboutBox(Messages messages, AboutFacts facts)
    : m_messages(std::move(messages)), m_facts(std::move(facts))
{
}

QString AboutBox::caption() const
{
    return m_messages.localize(QStringLiteral("About"), QStringLiteral("关于"));
}

QString AboutBox::text() const
{
    // Values are filled in after localize has returned a text, so both wordings of a pair must
    // carry the same %1 and %2 markers.
    const auto L = [this](const QString& english, const QString& simplified) {
        return m_messages.localize(english, simplified);
    };
    const Hosts& hosts = m_facts.hosts;
    const QString v = m_facts.version;
    QStringList lines;
    lines << L(QStringLiteral("Lumvex Client v") + v, QStringLiteral("Lumvex v") + v);
    lines << L(QStringLiteral("Version %1 for Linux (Qt %2)"),
               QStringLiteral("版本 %1，Linux版（Qt %2）"))
                 .arg(v, QString::fromLatin1(qVersion()));
    lines << QString();

    lines << L(QStringLiteral("Back end:"), QStringLiteral("服务器："));
    const QString indent = QStringLiteral("  ");
    lines << indent + L(QStringLiteral("discovery: "), QStringLiteral("检测：")) +
                 hosts.PrimaryCheckHost + QStringLiteral(", ") + hosts.FallbackCheckHost;
    lines << indent + L(QStringLiteral("accounts: "), QStringLiteral("帐户：")) + hosts.AccountHost;
    QString pages = hosts.BannerHost;
    // Two equal hosts are shown once: a and a give "a", while a and b give "a, b".
    if (hosts.NoticeHost != hosts.BannerHost)
        pages += QStringLiteral(", ") + hosts.NoticeHost;
    lines << indent + L(QStringLiteral("pages: "), QStringLiteral("网页：")) + pages;
    // With no service host in the facts the whole line is left out, rather than showing a label
    // with nothing after it.
    if (!m_facts.serviceHost.isEmpty())
        lines << indent + L(QStringLiteral("in use: "), QStringLiteral("当前使用：")) +
                     m_facts.serviceHost;
    lines << QString();

    const QString contact = QString::fromLatin1(kContact);
    const QString licenceFile = QString::fromLatin1(kLicenceFile);
    lines << L(QStringLiteral("Licence: distributed by Lumvex to the subscribers of its service; "
                              "no licence to redistribute or modify it is granted. For the terms "
                              "ask %1 (see %2)."),
               QStringLiteral("许可：本客户端由Lumvex分发给其服务的用户，未授予再分发或修改的许可。"
                              "条款请询问%1（见%2）。"))
                 .arg(contact, licenceFile);
    lines << QString();

    lines << L(QStringLiteral("Logs:"), QStringLiteral("记录："));
    // The number comes from the log's own constant, so the sentence stays right when that limit
    // changes.
    lines << indent +
                 L(QStringLiteral("the menu \"%1\": the last %2 connections, kept in memory only"),
                   QStringLiteral("菜单“%1”：最近%2次连接，只保存在内存中"))
                     .arg(m_facts.connectionLogMenu)
                     .arg(ConnectionLog::kKeptDials);
    lines << indent + L(QStringLiteral("this program: its standard error (the terminal, or the "
                                       "desktop session's log)"),
                        QStringLiteral("本程序：标准错误输出（终端或桌面会话的记录）"));
    lines << indent + L(QStringLiteral("network service lumvexd: the system journal (%1)"),
                        QStringLiteral("网络服务lumvexd：系统记录（%1）"))
                          .arg(QString::fromLatin1(kServiceLogCommand));
    // The empty entries added above become blank lines between the sections; the last line gets no
    // line break.
    return lines.join(QLatin1Char('\n'));
}

// Caption and text are built anew on each call; nothing is cached between two showings.
void AboutBox::show(QObject* parent) const
{
    MessagePresenter::Box box;
    box.caption = caption();
    box.text = text();
    box.icon = MessagePresenter::Icon::None;
    box.buttons = MessagePresenter::Buttons::Ok;
    box.parent = parent;
    // Lets the user copy hosts, the contact and the journal command out of the box.
    box.selectableText = true;
    m_messages.presenter().showBox(box);
}

} // namespace lumvex
