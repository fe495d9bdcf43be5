// The ipcheck reply read for the dial: the check token, line credentials after
// separator A, a line name after separator B, and what reads as no answer or a refusal.
// Replies are made with the reference back end's own scrambles and text encoding.
#include "backend/ipcheckreply.h"
#include "refserver/replytext.h"
#include "refserver/scramble.h"

#include <QTest>

using namespace lumvex;
using Kind = DialAuthorisation::Kind;

// Lets Qt Test store the enum in a data column and fetch it again. The macro has to stand at
// global scope, outside any namespace.
Q_DECLARE_METATYPE(DialAuthorisation::Kind)

namespace {

const IpcheckConstants kConstants = IpcheckConstants::FromBuildConfig();

QString Name(const QString& name)
{
    // Text is first put into the back end's encoding and then scrambled, so the reader has to undo
    // the two steps in the opposite order.
    return refserver::EncodeDialName(refserver::EncodeForBackend(name));
}

QString Password(const QString& password)
{
    // Passwords go through a different scramble from names, so the two helpers cannot be swapped.
    return refserver::ScrambleA(refserver::EncodeForBackend(password));
}

} // namespace

class TestIpcheckReply : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reply_data();
    void reply();
};

void TestIpcheckReply::reply_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("suppressed");

    const QString a = kConstants.separatorA;
    const QString b = kConstants.separatorB;
    QTest::newRow("empty: no answer") << "" << Kind::NoAnswer << ""
                                      << "" << true;
    // The token carries no credentials of its own: the expected name and password are the ones
    // reply() passes in.
    QTest::newRow("check token: the account") << kConstants.token << Kind::AccountDial << "alice"
                                              << "secret 1" << true;
    // Separator A splits the body into name and password. Credentials received this way are the
    // one kind that leaves reportsSuppressed false.
    QTest::newRow("line credentials")
        << Name("hk05dial") + a + Password("Hk05#pass") << Kind::LineCredentials << "hk05dial"
        << "Hk05#pass" << false;
    QTest::newRow("line credentials in the back end's encoding")
        << Name("线路用户") + a + Password("台湾04密码") << Kind::LineCredentials << "线路用户"
        << "台湾04密码" << false;
    // Only the part after separator B is used for the name. The password remains the account's
    // own, since the reply brings none.
    QTest::newRow("line name") << QStringLiteral("MTI3LjAuMC4z") + b + Name("hk06name")
                               << Kind::LineName << "hk06name"
                               << "secret 1" << true;
    // A readable name is not enough: with the password missing the reply is refused, and both
    // fields come back empty, not half filled.
    QTest::newRow("separator A with nothing after it") << Name("x") + a << Kind::Refused << ""
                                                       << "" << true;
    QTest::newRow("line name empty") << QStringLiteral("MTI3") + b << Kind::Refused << ""
                                     << "" << true;
    QTest::newRow("neither separator") << "error" << Kind::Refused << ""
                                       << "" << true;
    // The token must match the whole body. Nothing is trimmed, so a trailing line break turns
    // permission into a refusal.
    QTest::newRow("token and a line break is no token") << kConstants.token + "\r\n"
                                                        << Kind::Refused << ""
                                                        << "" << true;
}

void TestIpcheckReply::reply()
{
    QFETCH(QString, body);
    QFETCH(Kind, kind);
    QFETCH(QString, userName);
    QFETCH(QString, password);
    QFETCH(bool, suppressed);

    // The account name and password are fixed for all rows, so a row expecting alice or secret 1
    // shows that the account's value was taken over.
    const DialAuthorisation d =
        ReadIpcheckReply(body, QStringLiteral("alice"), QStringLiteral("secret 1"), kConstants);
    QCOMPARE(d.kind, kind);
    QCOMPARE(d.userName, userName);
    QCOMPARE(d.password, password);
    QCOMPARE(d.reportsSuppressed, suppressed);
}

QTEST_GUILESS_MAIN(TestIpcheckReply)
#include "test_ipcheckreply.moc"
