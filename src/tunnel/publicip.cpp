// The public address a connection gives the user, asked of the discovery service through
// the tunnel after each connection.
#include "tunnel/publicip.h"

#include "tunnel/connectioncontroller.h"

namespace lumvex {

namespace publiciptext {

const MessageText kFetching{QStringLiteral("Getting public IP…"),
                            QStringLiteral("正在获取公网IP…")};
const MessageText kPrefix{QStringLiteral("Public IP: "), QStringLiteral("公网IP：")};
const MessageText kUnchanged{QStringLiteral("IP unchanged"), QStringLiteral("IP 未改变")};
const MessageText kNoReply{QStringLiteral("Public IP: no answer"),
                           QStringLiteral("公网IP：无应答")};
const MessageText kHistoryTitle{QStringLiteral("Public IP history"), QStringLiteral("公网IP记录")};
const MessageText kCopy{QStringLiteral("Copy"), QStringLiteral("复制")};
const MessageText kClose{QStringLiteral("Close"), QStringLiteral("关闭")};

} // namespace publiciptext

namespace {

// Between the address and the unchanged notice.
const QString kNoticeGap = QStringLiteral("  ");
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
const QString kFieldGap = QStringLiteral("  ");

} // namespace

QString PublicIpHistoryLine(const PublicIpRecord& record)
{
    return record.time.toString(kTimeFormat) + kFieldGap + record.lineName + kFieldGap +
           record.address;
}

PublicIpController::PublicIpController(Dependencies deps, ConnectionController& connection,
                                       QObject* parent)
    : QObject(parent), m_deps(std::move(deps))
{
    if (!m_deps.clock)
        m_deps.clock = [] { return QDateTime::currentDateTime(); };
    connect(&connection, &ConnectionController::connected, this, &PublicIpController::connectionUp);
    connect(&connection, &ConnectionController::ipChangeStarted, this,
            &PublicIpController::ipChangeStarting);
    connect(&connection, &ConnectionController::userConnectStarted, this,
            &PublicIpController::userConnecting);
    connect(&connection, &ConnectionController::disconnected, this,
            &PublicIpController::connectionDown);
}

PublicIpController::~PublicIpController() = default;

void PublicIpController::abandonQuestion()
{
    delete m_question;
    m_question = nullptr;
}

QString PublicIpController::historyText() const
{
    QStringList lines;
    for (const PublicIpRecord& record : m_history)
        lines.append(PublicIpHistoryLine(record));
    return lines.join(QLatin1Char('\n'));
}

void PublicIpController::connectionUp()
{
    // A question still running belongs to an earlier connection.
    abandonQuestion();
    m_question = new QObject(this);
    const quint64 generation = ++m_generation;
    const QString lineName = m_deps.view.lineSelectorText();
    const QString source = m_deps.sourceAddress ? m_deps.sourceAddress() : QString();
    m_deps.view.setPublicIpText(m_deps.messages.localize(publiciptext::kFetching), false);
    FindPublicAddress(m_deps.hosts, source, m_deps.timeoutMs, m_question,
                      [this, generation, lineName](const QString& address) {
                          answerArrived(generation, lineName, address);
                      });
}

void PublicIpController::ipChangeStarting()
{
    // A change whose dial failed moves on to the next line: the address before the first
    // attempt still counts.
    if (m_changeUnderWay)
        return;
    m_changeUnderWay = true;
    // Must be copied before connectionDown clears m_current. Example: the address is A, the change
    // starts and A is kept; the connection ends and the next dial fails; the second start returns
    // above, so A is still what the new address is compared with.
    m_beforeChange = m_current;
}

void PublicIpController::userConnecting()
{
    // m_beforeChange may keep its old value, as it is only compared while this flag is set.
    m_changeUnderWay = false;
}

void PublicIpController::connectionDown()
{
    ++m_generation;
    abandonQuestion();
    m_current.clear();
    m_deps.view.setPublicIpText(QString(), false);
}

void PublicIpController::answerArrived(quint64 generation, const QString& lineName,
                                       const QString& address)
{
    if (generation != m_generation)
        return;
    // The question's calls go once this answer has been read.
    if (m_question) {
        m_question->deleteLater();
        m_question = nullptr;
    }
    const Messages& messages = m_deps.messages;
    const bool afterChange = m_changeUnderWay;
    m_changeUnderWay = false;
    if (address.isEmpty()) {
        m_deps.view.setPublicIpText(messages.localize(publiciptext::kNoReply), true);
        Q_EMIT addressFound(address);
        return;
    }
    m_current = address;
    const bool unchanged = afterChange && address == m_beforeChange;
    QString text = messages.localize(publiciptext::kPrefix) + address;
    if (unchanged)
        text += kNoticeGap + messages.localize(publiciptext::kUnchanged);
    m_deps.view.setPublicIpText(text, unchanged);

    m_history.append({address, lineName, m_deps.clock()});
    while (m_history.size() > kHistoryLimit)
        m_history.removeFirst();
    Q_EMIT historyChanged();
    Q_EMIT addressFound(address);
}

} // namespace lumvex
