/*
 * Runs the client program as a child process against a lab network service and a reference back
 * end, and drives it through lines of text. Commands go to the child's standard input, and what it
 * prints gathers in one buffer, where a read position marks how far earlier waits have matched.
 * The constructor builds the surroundings, but start() must succeed before commands and waits have
 * a program to work with. The remaining functions judge a dial from outside the program, by
 * processes, files and routes.
 */
#include "programlab.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace lumvex::test {

namespace {

constexpr int kOtherLineHost = 11; // the other lines' addresses: 203.0.113.11 and on
constexpr int kDropTimeoutMs = 10000;

QString buildDir()
{
    return qEnvironmentVariable("LUMVEX_TEST_BUILD_DIR", QStringLiteral(LUMVEX_BUILD_DIR));
}

// The throwaway user may use the network service, nobody else but root.
QByteArray polkitRules()
{
    // For other users or actions the function returns nothing, which leaves the decision to later
    // rules or the action's defaults.
    return QStringLiteral("polkit.addRule(function(action, subject) {\n"
                          "    if (action.id.indexOf(\"net.lumvex.network.\") == 0 &&\n"
                          "        subject.user == \"%1\")\n"
                          "        return polkit.Result.YES;\n"
                          "});\n")
        .arg(ThrowawayUser::kName)
        .toUtf8();
}

refserver::Fixture labFixture()
{
    refserver::Fixture f = RefServerFixture::smallFixture();
    // The back end tells lines apart by address: only kLine is on the lab's server; the
    // others get addresses beside it that a host route can lead to.
    int other = 0;
    for (refserver::Line& line : f.areas.first().lines)
        line.address = line.name.zh == ProgramLab::kLine
                           ? NetLab::kServer
                           : QStringLiteral("203.0.113.%1").arg(kOtherLineHost + other++);
    f.discovery.bypassAddress = NetLab::kOtherHost;
    return f;
}

} // namespace

ProgramLab::ProgramLab(const QString& tag, const QByteArray& moreRules)
    : m_user(std::make_unique<ThrowawayUser>())
{
    ServiceLab::Options options;
    options.polkitRules = moreRules + polkitRules();
    m_service = std::make_unique<ServiceLab>(tag, options);
    m_service->dial().addAccount(kDialUser, kDialPassword);
    // Started here, inside the lab's client namespace, where the program finds it.
    m_backend = std::make_unique<RefServerFixture>(labFixture());
}

ProgramLab::~ProgramLab()
{
    // The program goes first because it uses the back end and the service, and the user last
    // because the program runs under that account.
    kill();
    m_backend.reset();
    m_service.reset();
    m_user.reset();
}

bool ProgramLab::start()
{
    kill();
    // The flag stays set once the back end is up, so a restarted program meets the same back end;
    // after a failure the next call tries again.
    if (!m_backendStarted && !(m_backendStarted = m_backend->start())) {
        m_error = QStringLiteral("the back end cannot start: ") + m_backend->error();
        return false;
    }
    QProcessEnvironment env = m_service->bus().environment();
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // no keyring: the key file
    env.insert(QStringLiteral("HOME"), m_user->home());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_user->home() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_user->home() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_user->home() + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const Hosts hosts = m_backend->hosts();
    env.insert(QStringLiteral("LUMVEX_PRIMARY_CHECK_HOST"), hosts.PrimaryCheckHost);
    env.insert(QStringLiteral("LUMVEX_FALLBACK_CHECK_HOST"), hosts.FallbackCheckHost);
    env.insert(QStringLiteral("LUMVEX_ACCOUNT_HOST"), hosts.AccountHost);
    env.insert(QStringLiteral("LUMVEX_BANNER_HOST"), hosts.BannerHost);
    env.insert(QStringLiteral("LUMVEX_NOTICE_HOST"), hosts.NoticeHost);

    // Buffer and position are reset together, since an old position would skip the start of the
    // new program's output.
    m_output.clear();
    m_consumed = 0;
    m_program = std::make_unique<QProcess>();
    m_program->setProcessEnvironment(env);
    m_program->setWorkingDirectory(m_user->home());
    // Standard error goes to the test's own, which keeps it out of the lines waitFor searches.
    m_program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{kUser, kPassword, kChosenDns};
    if (m_pauseMs)
        arguments << QString::number(*m_pauseMs);
    m_program->start(QStringLiteral("ip"),
                     m_service->commandAs(ThrowawayUser::kUid,
                                          buildDir() + QStringLiteral("/tests/e2e/program_driver"),
                                          arguments));
    const std::optional<QString> ready = waitFor(QStringLiteral("ready "));
    if (!ready) {
        m_error = QStringLiteral("the program did not get ready:\n") + output();
        return false;
    }
    // waitFor has cut off the prefix, so "ready 1" leaves "1" here; text that is no number gives
    // 0.
    m_language = ready->toInt();
    return true;
}

void ProgramLab::send(const QString& command)
{
    if (m_program)
        m_program->write(command.toUtf8() + '\n');
}

// Only complete lines are compared. With "a\nready 1\n" and the position at 0, waiting for "ready
// " passes over "a", returns "1" and moves the position to 10, so "a" can't be found later. A
// failed wait leaves the position alone, and another prefix can still match those lines.
std::optional<QString> ProgramLab::waitFor(const QString& prefix, int timeoutMs)
{
    const QByteArray wanted = prefix.toUtf8();
    const QDeadlineTimer deadline(timeoutMs);
    while (m_program) {
        qsizetype start = m_consumed;
        qsizetype end;
        while ((end = m_output.indexOf('\n', start)) >= 0) {
            const QByteArray line = m_output.mid(start, end - start);
            start = end + 1;
            if (line.startsWith(wanted)) {
                m_consumed = start;
                return QString::fromUtf8(line.mid(wanted.size()));
            }
        }
        // Checked after the scan, so that output read in the last round is still searched.
        if (deadline.hasExpired() || m_program->state() == QProcess::NotRunning)
            break;
        m_program->waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1)));
        m_output += m_program->readAllStandardOutput();
    }
    return std::nullopt;
}

void ProgramLab::kill()
{
    if (!m_program)
        return;
    m_program->kill();
    m_program->waitForFinished();
    // The last output is fetched before the process object goes, so output() still has it
    // afterwards.
    m_output += m_program->readAllStandardOutput();
    m_program.reset();
}

uint ProgramLab::servicePid()
{
    return m_service->bus().ownerPid(QStringLiteral("net.lumvex.Network1"));
}

bool ProgramLab::dialRunning() const
{
    if (RealStackEnabled())
        return !m_service->dial().runningPrograms().isEmpty();
    for (const QString& file : m_service->dial().leftoverFiles())
        if (file.startsWith(QLatin1String("pid/")))
            return true;
    return false;
}

QString ProgramLab::tunnelInterface()
{
    static const QRegularExpression half(QStringLiteral("^0\\.0\\.0\\.0/1 dev (\\S+)"));
    for (const QString& route : net().routes4()) {
        const QRegularExpressionMatch match = half.match(route);
        if (match.hasMatch())
            return match.captured(1);
    }
    return {};
}

bool ProgramLab::dropLink()
{
    if (dial().dropLinks() == 0 ||
        !QTest::qWaitFor([this] { return !dialRunning(); }, kDropTimeoutMs))
        return false;
    // Sent only once the dial has ended, so the check finds the link gone; the program's reaction
    // isn't awaited.
    send(QStringLiteral("soon autodialstatus 0"));
    return true;
}

QByteArray ProgramLab::resolverFile() const
{
    QFile file(m_service->net().resolverFile());
    // An unreadable file and an empty one both give an empty result.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace lumvex::test
