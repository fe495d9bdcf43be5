// Every caption of every window fits its control in each language: labels, buttons,
// check boxes and radio buttons, measured with the font they are drawn in and the room
// the style leaves beside the indicator or inside the button frame, and not covered by a
// control next to it. Needs the CJK font the setup installs, so that the measurements are
// those of a desktop.
#include "app/connectionlogwindow.h"
#include "app/loginwindow.h"
#include "app/mainwindow.h"
#include "app/publiciphistorywindow.h"
#include "common/language.h"
#include "dialogs/passwordchangedialog.h"
#include "dialogs/registrationdialog.h"
#include "dialogs/settingsdialog.h"
#include "dialogs/updatenoticedialog.h"
#include "latency/latencyrules.h"
#include "latency/speedtestwindow.h"
#include "loginrig.h"
#include "platform/sim/simautostart.h"
#include "platform/sim/simicmpecho.h"
#include "skip.h"
#include "tunnel/connectiontexts.h"
#include "tunnel/connectionview.h"
#include "tunnel/publicip.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextDocument>

using namespace lumvex;

namespace {

constexpr const char* kDesktopCjkFont = "WenQuanYi Micro Hei";

QString Describe(const QWidget* w, const QString& text)
{
    return QStringLiteral("%1 (%2) \"%3\"")
        .arg(w->objectName(), QLatin1String(w->metaObject()->className()), text);
}

// The part of a control the caption needs, in its parent's coordinates, or an empty
// rectangle when the caption fits nowhere; `problem` says why.
QRect NeededRect(const QWidget* w, QString* problem)
{
    const QFontMetrics fm = w->fontMetrics();
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        const QString text = label->text();
        if (text.isEmpty() || Qt::mightBeRichText(text))
            return {};
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                          -label->margin(), -label->margin());
        if (label->wordWrap()) {
            const int height =
                fm.boundingRect(room, Qt::TextWordWrap | int(label->alignment()), text).height();
            if (height > room.height())
                *problem =
                    QStringLiteral("needs %1 px of height, has %2").arg(height).arg(room.height());
            return label->geometry();
        }
        const int width = fm.horizontalAdvance(text);
        if (width > room.width() || fm.height() > room.height())
            *problem = QStringLiteral("needs %1x%2 px, has %3x%4")
                           .arg(width)
                           .arg(fm.height())
                           .arg(room.width())
                           .arg(room.height());
        // Left-aligned text covers the left part of the label only.
        QRect used = label->geometry();
        if (label->alignment() & Qt::AlignLeft)
            used.setWidth(qMin(used.width(), room.left() + width));
        return used;
    }
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    if (!button || button->text().isEmpty())
        return {};
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(button))
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(button))
        contents = QStyle::SE_RadioButtonContents;
    else if (const auto* push = qobject_cast<const QPushButton*>(button); push && push->isFlat())
        option.features |= QStyleOptionButton::Flat;
    const QRect room = button->style()->subElementRect(contents, &option, button);
    const int width = fm.horizontalAdvance(button->text());
    if (width > room.width() || fm.height() > room.height())
        *problem = QStringLiteral("needs %1x%2 px beside its indicator or in its frame, has %3x%4")
                       .arg(width)
                       .arg(fm.height())
                       .arg(room.width())
                       .arg(room.height());
    if (qobject_cast<const QPushButton*>(button))
        return button->geometry();
    QRect used = button->geometry();
    used.setWidth(qMin(used.width(), room.left() + width));
    return used;
}

// Every caption of a shown window that does not fit, or that a visible neighbour covers.
QStringList CaptionProblems(QWidget* window)
{
    QStringList problems;
    const QRect client = window->rect();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)))
            continue;
        // Controls placed beyond the window's edge are never seen.
        if (!client.intersects(QRect(w->mapTo(window, QPoint(0, 0)), w->size())))
            continue;
        const QString text = qobject_cast<QLabel*>(w) ? static_cast<QLabel*>(w)->text()
                                                      : static_cast<QAbstractButton*>(w)->text();
        QString problem;
        const QRect used = NeededRect(w, &problem);
        if (!problem.isEmpty())
            problems << Describe(w, text) + QStringLiteral(": ") + problem;
        if (used.isEmpty() || !w->parentWidget())
            continue;
        for (QWidget* other :
             w->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other == w || !other->isVisible() || other->isWindow() ||
                !other->geometry().intersects(used))
                continue;
            const QRect overlap = other->geometry().intersected(used);
            problems << Describe(w, text) + QStringLiteral(": covered by %1 over %2 px")
                                                .arg(other->objectName())
                                                .arg(overlap.width());
        }
    }
    return problems;
}

// The connection's status texts: every fixed one and a dial error of each kind.
QStringList ConnectionStatusTexts(const Messages& messages, int language)
{
    namespace t = connectiontext;
    QStringList texts;
    for (const MessageText* text : {&t::kClearingBrowser, &t::kConnectingStatus, &t::kL2tpPreparing,
                                    &t::kPoorNetwork, &t::kConnectedStatus, &t::kDialTimedOut,
                                    &t::kDisconnecting, &t::kDisconnectedStatus, &t::kEndedStatus})
        texts << messages.localize(*text);
    for (const int code : {602, 619, 633, 691, 720, 800, 930, 1000})
        texts << DialErrorStatus(language, code);
    return texts;
}

// What the public address check writes into the status area, with the longest address.
QStringList PublicIpTexts(const Messages& messages)
{
    namespace t = publiciptext;
    const QString longest = QStringLiteral("255.255.255.255");
    return {messages.localize(t::kFetching), messages.localize(t::kNoReply),
            messages.localize(t::kPrefix) + longest + QStringLiteral("  ") +
                messages.localize(t::kUnchanged)};
}

// The longest line names of the demo catalogue.
QString LongLineName(int language)
{
    return language == kEnglish ? QStringLiteral("Japan/Korea random")
                                : QStringLiteral("美国西部04");
}

// The demo account's summary, as the back end gives it in the language.
QString LongAccountSummary(int language)
{
    return language == kEnglish ? QStringLiteral("Expiry date: 2027-12-31")
                                : QStringLiteral("到期时间：2027-12-31");
}

// Four gigabytes each way, nearly a day online.
constexpr quint32 kLargeByteCount = 4'294'967'295u;
constexpr qint64 kLongOnlineMs = (23 * 3600 + 59 * 60 + 59) * 1000LL;

} // namespace

class TestCaptionsFit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void captionsFit_data();
    void captionsFit();
};

void TestCaptionsFit::initTestCase()
{
    if (!QFontDatabase::families().contains(QLatin1String(kDesktopCjkFont)))
        test::skipTest(QStringLiteral("the font \"%1\" is not installed (scripts/setup installs "
                                      "fonts-wqy-microhei); without it the measurements are "
                                      "not those of a desktop")
                           .arg(QLatin1String(kDesktopCjkFont)));
}

void TestCaptionsFit::captionsFit_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("language");
    const std::pair<const char*, int> languages[] = {{"Simplified", kSimplifiedChinese},
                                                     {"English", kEnglish},
                                                     {"Traditional", kTraditionalChinese}};
    for (const char* window :
         {"login", "main", "registration", "password change", "settings", "update notice",
          "speed test", "public IP history", "connection log"}) {
        for (const auto& [name, code] : languages)
            QTest::addRow("%s, %s", window, name) << QString::fromLatin1(window) << code;
    }
}

void TestCaptionsFit::captionsFit()
{
    QFETCH(QString, window);
    QFETCH(int, language);

    // The language is chosen where the user chooses it: the login window's list, which
    // relabels the login and main windows; the other windows take it when they show.
    test::LoginRig rig;
    QVERIFY2(rig.startBackend(), qPrintable(rig.error()));
    rig.createWindows();
    const int index = language == kEnglish ? 1 : language == kTraditionalChinese ? 2 : 0;
    rig.login->languageSelector->setCurrentIndex(index);
    rig.login->languageChosen();
    QCOMPARE(rig.state.login.LanguageCode, language);

    std::unique_ptr<QWidget> own;
    platform::SimIcmpEcho echo;
    platform::SimAutostart autostart;
    const AccountDialogContext account{rig.state, rig.messages, *rig.client, {}};
    QWidget* shown = nullptr;
    if (window == QLatin1String("login")) {
        shown = rig.login.get();
    } else if (window == QLatin1String("main")) {
        shown = rig.main.get();
    } else if (window == QLatin1String("registration")) {
        own = std::make_unique<RegistrationDialog>(account);
    } else if (window == QLatin1String("password change")) {
        own = std::make_unique<PasswordChangeDialog>(account);
    } else if (window == QLatin1String("settings")) {
        auto settings = std::make_unique<SettingsDialog>(rig.state, rig.messages, rig.registry,
                                                         [](const QString&) {});
        // With every control the desktop may add.
        settings->setDesktop({.autostart = &autostart, .globalKeys = false, .program = "lumvex"});
        own = std::move(settings);
    } else if (window == QLatin1String("update notice")) {
        own = std::make_unique<UpdateNoticeDialog>(rig.state.login, rig.messages);
    } else if (window == QLatin1String("speed test")) {
        own = std::make_unique<SpeedTestWindow>(echo, rig.messages);
    } else if (window == QLatin1String("public IP history")) {
        auto history = std::make_unique<PublicIpHistoryWindow>(rig.messages);
        history->showRecords({{QStringLiteral("255.255.255.255"), LongLineName(language),
                               QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59))}});
        own = std::move(history);
    } else if (window == QLatin1String("connection log")) {
        own = std::make_unique<ConnectionLogWindow>(rig.messages);
    }
    if (own)
        shown = own.get();
    QVERIFY(shown);
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown));

    QStringList problems = CaptionProblems(shown);
    if (window == QLatin1String("main")) {
        // The batch test button's other caption, while a batch test runs.
        rig.main->latencyView().setBatchTestCaption(PauseCaption(language));
        problems += CaptionProblems(shown);
        // What the connection writes into the window's labels, one at a time.
        ConnectionView& view = rig.main->connectionView();
        for (const QString& status : ConnectionStatusTexts(rig.messages, language)) {
            view.setStatusText(status);
            problems += CaptionProblems(shown);
        }
        view.setLineText(LineStatus(language, LongLineName(language)));
        view.setTrafficText(TrafficText(language, kLargeByteCount, kLargeByteCount, kLongOnlineMs));
        problems += CaptionProblems(shown);
        // The second row after a login, with the public address beside the local one.
        rig.main->showAcceptedLogin(AcceptedMainLabels(language, QStringLiteral("demo"),
                                                       LongAccountSummary(language),
                                                       QStringLiteral("255.255.255.255")));
        for (const QString& text : PublicIpTexts(rig.messages)) {
            rig.main->publicIpView().setPublicIpText(text, false);
            problems += CaptionProblems(shown);
        }
    }
    QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("captions that do not fit:\n  ") +
                                            problems.join(QStringLiteral("\n  "))));
}

QTEST_MAIN(TestCaptionsFit)
#include "test_captionsfit.moc"
