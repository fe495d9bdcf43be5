// Bad replies to the account dialogs (registration and password change): slow, empty,
// broken, oversized, garbled and misencoded replies all read as a failure, with the
// dialog's failure message; the dialog stays open with what the user typed, the post ends
// within its time-out and the window keeps handling events while it waits.
#include "accountbackend.h"
#include "backend/endpoints.h"
#include "dialogs/passwordchangedialog.h"
#include "dialogs/registrationdialog.h"
#include "windowpulse.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace lumvex;
using refserver::Fault;
using refserver::FaultAction;

namespace {

// Must stay above the read time-out of both endpoints. Otherwise the delayed but normal reply
// would arrive in time and the row would no longer test a time-out.
constexpr int kPastTimeoutMs = 2500;
// Added to the read time-out as the upper limit for the whole click, leaving room for work besides
// the wait for the reply.
constexpr qint64 kSlackMs = 5000;

// The expected texts are English because AccountBackend sets the login's language to kEnglish;
// they must match the shown message exactly.
const QString kRegistrationFailed = QStringLiteral("Registration failed, please try again");
const QString kChangeFailed = QStringLiteral("update failed, please try again later");

} // namespace

// Each row runs one dialog against one faulty reply from the reference server, and replies() then
// checks timing, request count, message and dialog state.
class TestAccountBadReplies : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void replies_data();
    void replies();
};

void TestAccountBadReplies::replies_data()
{
    QTest::addColumn<bool>("registration"); // false: password change
    // Passed as int so the enum needs no metatype declaration; replies() casts it back.
    QTest::addColumn<int>("action");        // a FaultAction
    QTest::addColumn<int>("delayMs");

    for (const bool registration : {true, false}) {
        const QString form =
            registration ? QStringLiteral("registration: ") : QStringLiteral("password change: ");
        // Returns the row by reference so the caller can stream its columns. The prefix keeps the
        // row names of the two dialogs distinct.
        const auto row = [&](const char* name) -> QTestData& {
            return QTest::newRow(qPrintable(form + QLatin1String(name)));
        };
        row("silent past the time-out")
            << registration << int(FaultAction::Normal) << kPastTimeoutMs;
        row("empty body") << registration << int(FaultAction::EmptyBody) << 0;
        // The start of the reply looks like success, so this row fails if a dialog trims the reply
        // or compares just its beginning.
        row("ok followed by a line break")
            << registration << int(FaultAction::TrailingNewline) << 0;
        row("HTTP 500") << registration << int(FaultAction::ServerError) << 0;
        row("connection reset") << registration << int(FaultAction::Reset) << 0;
        row("huge body") << registration << int(FaultAction::HugeBody) << 0;
        row("garbage") << registration << int(FaultAction::GarbageBody) << 0;
        row("ok followed by bytes outside GB18030")
            << registration << int(FaultAction::InvalidEncoding) << 0;
    }
}

void TestAccountBadReplies::replies()
{
    QFETCH(bool, registration);
    QFETCH(int, action);
    QFETCH(int, delayMs);

    const Endpoint endpoint = registration ? Endpoint::Register : Endpoint::PasswordChange;
    Fault fault;
    fault.endpoint = QLatin1String(registration ? "user_self_new_save" : "mypass_save");
    fault.action = FaultAction(action);
    fault.delayMs = delayMs;
    refserver::Fixture fixture = refserver::Fixture::demo();
    fixture.faults.append(fault);
    test::AccountBackend backend(fixture);
    QVERIFY2(backend.start(), qPrintable(backend.server.error()));
    backend.state.login.UserPassword = QStringLiteral("demo123");

    std::unique_ptr<AccountFormDialog> dialog;
    QLineEdit* userId = nullptr;
    QAbstractButton* submit = nullptr;
    if (registration) {
        auto d = std::make_unique<RegistrationDialog>(backend.context());
        d->userIdEdit->setText(QStringLiteral("fresh1"));
        d->passwordEdit->setText(QStringLiteral("secret9"));
        d->confirmPasswordEdit->setText(QStringLiteral("secret9"));
        d->fullNameEdit->setText(QStringLiteral("Tester"));
        userId = d->userIdEdit;
        submit = d->submitButton;
        dialog = std::move(d);
    } else {
        auto d = std::make_unique<PasswordChangeDialog>(backend.context());
        d->userIdEdit->setText(QStringLiteral("demo"));
        d->oldPasswordEdit->setText(QStringLiteral("demo123"));
        d->newPasswordEdit->setText(QStringLiteral("brandnew1"));
        d->confirmPasswordEdit->setText(QStringLiteral("brandnew1"));
        userId = d->userIdEdit;
        submit = d->submitButton;
        dialog = std::move(d);
    }
    dialog->show();

    test::WindowPulse pulse;
    submit->click();
    QVERIFY(test::WaitForReply(*dialog));
    pulse.stop();

    const int timeoutMs = InfoOf(endpoint).readTimeoutMs;
    QVERIFY2(pulse.elapsedMs() < timeoutMs + kSlackMs,
             qPrintable(QStringLiteral("took %1 ms").arg(pulse.elapsedMs())));
    QVERIFY2(pulse.longestGapMs() < timeoutMs,
             qPrintable(QStringLiteral("window blocked %1 ms").arg(pulse.longestGapMs())));
    QCOMPARE(backend.server.log().forEndpoint(fault.endpoint).size(), 1);
    QCOMPARE(backend.recorder.boxes.size(), 1);
    QCOMPARE(backend.recorder.lastText(), registration ? kRegistrationFailed : kChangeFailed);
    QCOMPARE(backend.recorder.boxes[0].icon, MessagePresenter::Icon::Warning);
    // The dialog stays open with the input, for another try; the login keeps its password.
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->result() != QDialog::Accepted);
    QCOMPARE(userId->text(), QString(registration ? "fresh1" : "demo"));
    QCOMPARE(backend.state.login.UserPassword, QStringLiteral("demo123"));
}

QTEST_MAIN(TestAccountBadReplies)
#include "test_accountbadreplies.moc"
