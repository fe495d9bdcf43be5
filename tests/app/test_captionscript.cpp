// Every caption of every window, and the connection's messages, are in the script of the
// language: Traditional Chinese shows the whole-phrase conversion of the Simplified text
// with the Taiwan forms (連接日誌, not the half-converted 連接日志) and no Simplified-only
// character; English shows no Chinese. The windows are walked as the user sees them, one
// rig per language, and their texts paired by control.
#include "app/connectionlogwindow.h"
#include "app/loginwindow.h"
#include "app/mainwindow.h"
#include "app/publiciphistorywindow.h"
#include "common/language.h"
#include "dialogs/accountforms.h"
#include "dialogs/mainoptions.h"
#include "dialogs/noticeboard.h"
#include "dialogs/passwordchangedialog.h"
#include "dialogs/registrationdialog.h"
#include "dialogs/settingsdialog.h"
#include "dialogs/updatenoticedialog.h"
#include "latency/latencyrules.h"
#include "latency/speedtestwindow.h"
#include "loginrig.h"
#include "platform/sim/simautostart.h"
#include "platform/sim/simicmpecho.h"
#include "tunnel/connectiontexts.h"
#include "tunnel/publicip.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QTest>
#include <QTextDocument>
#include <algorithm>
#include <opencc/opencc.h>
#include <string>

using namespace lumvex;

namespace {

// What a Traditional text must be: the converter's own conversion of the whole
// Simplified text, with 帳 where the converter writes the mainland 賬.
QString ExpectedTraditional(const QString& simplified)
{
    // Static, so OpenCC reads its configuration and dictionaries once, at the first call, and
    // every later conversion reuses them.
    static opencc::SimpleConverter converter("s2tw.json");
    // OpenCC works on UTF-8. The bytes stay in a local so that the pointer passed to Convert
    // remains valid, and the length passed is in bytes, not characters.
    const QByteArray utf8 = simplified.toUtf8();
    const std::string out = converter.Convert(utf8.constData(), size_t(utf8.size()));
    return QString::fromStdString(out).replace(u'賬', u'帳');
}

// One Han character is enough, so a single Chinese character left in an English sentence is found.
// Chinese punctuation such as the full-width comma belongs to Unicode's Common script and does not
// count by itself; an empty text gives false.
bool HasChinese(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar ch) { return ch.script() == QChar::Script_Han; });
}

// A control's place in its window, stable across rigs: object names (or class and index
// among unnamed siblings) from the window down.
QString PathOf(const QObject* object, const QObject* window)
{
    // Climbs the parents from the control and stops before the window, so the window's own name is
    // never part of the key. A control "lang" inside the box "sGroupBox1" gives "sGroupBox1/lang",
    // the form IsLanguageList and TraditionalSource compare with.
    QStringList parts;
    for (const QObject* o = object; o && o != window; o = o->parent()) {
        QString part = o->objectName();
        if (part.isEmpty()) {
            // An object without a parent has no siblings to count and gets index 0.
            const QObjectList siblings = o->parent() ? o->parent()->children() : QObjectList{};
            int index = 0;
            for (const QObject* s : siblings) {
                if (s == o)
                    break;
                // Only earlier siblings of exactly the same class and also unnamed are counted.
                // With the children unnamed QLabel, unnamed QPushButton, named QLabel, unnamed
                // QLabel, the last one becomes "QLabel#1". The index follows creation order, so
                // the three rigs must build their windows alike for the keys to pair up.
                if (s->metaObject() == o->metaObject() && s->objectName().isEmpty())
                    ++index;
            }
            part =
                QStringLiteral("%1#%2").arg(QLatin1String(o->metaObject()->className())).arg(index);
        }
        // The walk goes upwards, so prepending puts the outermost container first.
        parts.prepend(part);
    }
    return parts.join(QLatin1Char('/'));
}

using Texts = QMap<QString, QString>;

// Empty texts and texts that look like rich text are left out, so no stored value is ever empty;
// windowCaptions relies on that to notice a missing key. Line breaks become a visible \n to keep
// each reported problem on one line. A second text under the same key replaces the first, which is
// why the callers add suffixes such as " hint" or " entry 2".
void Add(Texts& texts, const QString& key, const QString& text)
{
    if (!text.isEmpty() && !Qt::mightBeRichText(text))
        texts.insert(key, QString(text).replace(QLatin1Char('\n'), QLatin1String("\\n")));
}

// Every text the user can see in a shown window: its title, the captions, hints and list
// entries of its visible controls, the headers of its views and its menus' entries.
Texts WindowTexts(QWidget* window)
{
    Texts texts;
    Add(texts, QStringLiteral("title"), window->windowTitle());
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const QString path = PathOf(w, window);
        // Menus are handled before the visibility test because a menu stays hidden until it is
        // opened. Only the title is taken here; the entries come from the action loop below.
        if (auto* menu = qobject_cast<QMenu*>(w)) {
            Add(texts, path + QStringLiteral(" title"), menu->title());
            continue;
        }
        // A widget counts as visible only when its ancestors are visible too, so the window must
        // be shown before this function is called. Controls on a hidden page are skipped with the
        // page.
        if (!w->isVisible())
            continue;
        // A control can have both a hint and a caption, so the hint gets a key of its own.
        Add(texts, path + QStringLiteral(" hint"), w->toolTip());
        if (auto* label = qobject_cast<QLabel*>(w))
            Add(texts, path, label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            Add(texts, path, button->text());
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            Add(texts, path, group->title());
        else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // All entries are read, not just the selected one, since the user sees them when the
            // list opens.
            for (int i = 0; i < combo->count(); ++i)
                Add(texts, path + QStringLiteral(" entry %1").arg(i), combo->itemText(i));
        } else if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
            for (int i = 0; i < view->model()->columnCount(); ++i)
                Add(texts, path + QStringLiteral(" header %1").arg(i),
                    view->model()->headerData(i, Qt::Horizontal).toString());
        }
    }
    for (QAction* action : window->findChildren<QAction*>()) {
        // An action that opens a submenu carries the menu's title, which the widget loop has
        // already recorded.
        if (!action->isVisible() || action->isSeparator() || action->menu())
            continue;
        // The prefix keeps an action's key apart from a widget's key with the same path.
        const QString path = QStringLiteral("action ") + PathOf(action, window);
        Add(texts, path, action->text());
    }
    return texts;
}

// The windows of the program, each shown in one language.
const char* const kWindows[] = {
    "login",         "main",       "registration",      "password change", "settings",
    "update notice", "speed test", "public IP history", "connection log",  "notice board"};

// Builds a fresh rig for each call, so no text or state carries over from another language. The
// language is chosen before any dialog is created. A failure comes back as a map with the single
// key "error", which the caller must check before comparing.
Texts ShownWindowTexts(const QString& window, int language)
{
    // Declared first and so destroyed last: the dialogs below are built on its state, messages and
    // client.
    test::LoginRig rig;
    if (!rig.startBackend())
        return {{QStringLiteral("error"), rig.error()}};
    rig.createWindows();
    // The entry order of the login window's language list is fixed here: 0 Simplified, 1 English,
    // 2 Traditional. If that list is reordered, this mapping must follow.
    rig.login->languageSelector->setCurrentIndex(language == kEnglish              ? 1
                                                 : language == kTraditionalChinese ? 2
                                                                                   : 0);
    // Setting the index from code does not send the combo box's activated signal, which Qt
    // reserves for a choice by the user, so the choice is passed on directly.
    rig.login->languageChosen();

    // Owns the window when it is created here. The login and main windows belong to the rig and
    // are only pointed to.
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
        // Kept under its own type until setDesktop has been called, as a QWidget pointer does not
        // offer that method.
        auto settings = std::make_unique<SettingsDialog>(rig.state, rig.messages, rig.registry,
                                                         [](const QString&) {});
        settings->setDesktop({.autostart = &autostart, .globalKeys = false, .program = "lumvex"});
        own = std::move(settings);
    } else if (window == QLatin1String("update notice")) {
        own = std::make_unique<UpdateNoticeDialog>(rig.state.login, rig.messages);
    } else if (window == QLatin1String("speed test")) {
        own = std::make_unique<SpeedTestWindow>(echo, rig.messages);
    } else if (window == QLatin1String("public IP history")) {
        own = std::make_unique<PublicIpHistoryWindow>(rig.messages);
    } else if (window == QLatin1String("connection log")) {
        own = std::make_unique<ConnectionLogWindow>(rig.messages);
    } else if (window == QLatin1String("notice board")) {
        own = std::make_unique<NoticeBoard>(rig.messages, QString(), nullptr, "GB18030");
    }
    if (own)
        shown = own.get();
    // Reached when a name in kWindows has no branch above, so a new window needs both an entry
    // there and a branch here.
    if (!shown)
        return {{QStringLiteral("error"), QStringLiteral("no such window")}};
    // WindowTexts skips whatever is not visible, so the window has to be on screen before its
    // texts are read.
    shown->show();
    if (!QTest::qWaitForWindowExposed(shown))
        return {{QStringLiteral("error"), QStringLiteral("the window was not shown")}};
    Texts texts = WindowTexts(shown);
    if (window == QLatin1String("main")) {
        // The batch test button's other caption, while a batch test runs.
        Add(texts, QStringLiteral("btn_speed while testing"), PauseCaption(language));
    }
    return texts;
}

// The connection's fixed messages and status texts, and the public address check's.
QList<MessageText> ConnectionMessages()
{
    namespace c = connectiontext;
    namespace p = publiciptext;
    // The texts are listed by hand: a message added to either namespace is checked only once it is
    // added here as well.
    QList<MessageText> list;
    for (const MessageText* text : {&c::kClearingBrowser,
                                    &c::kEntryMissing,
                                    &c::kConnectingPanel,
                                    &c::kConnectingStatus,
                                    &c::kLinePrefix,
                                    &c::kL2tpUnsupported,
                                    &c::kL2tpFirstUse,
                                    &c::kL2tpPreparing,
                                    &c::kPoorNetwork,
                                    &c::kLineQueryFailed,
                                    &c::kDialNotStartedPrefix,
                                    &c::kConnectedStatus,
                                    &c::kConnectedPanel,
                                    &c::kDialErrorPrefix,
                                    &c::kDialTimedOut,
                                    &c::kNoticeUserPrefix,
                                    &c::kDisconnecting,
                                    &c::kDisconnectedPanel,
                                    &c::kDisconnectedStatus,
                                    &c::kEndedStatus,
                                    &c::kDroppedStatus,
                                    &c::kDroppedBalloonTitle,
                                    &c::kDroppedBalloonText,
                                    &c::kReadyForNextLine,
                                    &c::kChangingTooOften,
                                    &p::kFetching,
                                    &p::kPrefix,
                                    &p::kUnchanged,
                                    &p::kNoReply,
                                    &p::kHistoryTitle,
                                    &p::kCopy,
                                    &p::kClose})
        list << *text;
    for (const int code : {602, 619, 633, 691, 720, 800, 930, 1000})
        list << DialErrorMessage(code);
    for (const auto device : {platform::DeviceKind::Pptp, platform::DeviceKind::L2tp})
        for (const int code : {608, 609, 649, 711, 900, 1000})
            list << TroubleshootingAdvice(code, device);
    // Each ending has two Chinese wordings, one for Simplified and one that serves as source for
    // Traditional. Both are paired with the same English text, so each goes through the conversion
    // check.
    for (const AccountEndingMessage* ending :
         {&kOverLimitMessage, &kExpiredMessage, &kUsedUpMessage}) {
        list << MessageText{ending->english, ending->simplified};
        list << MessageText{ending->english, ending->traditionalSource};
    }
    return list;
}

// The account dialogs' refusals and verdicts and the option box's checks, each brought
// about by an input that fails it; `passed` collects the inputs that failed nothing.
QList<MessageText> DialogMessages(QStringList& passed)
{
    QList<MessageText> list;
    // An input meant to pass every check. Each case below spoils a copy of it in one respect, so
    // the refusal collected is the one for that fault.
    const RegistrationInput good{QStringLiteral("demo"), QStringLiteral("secret1"),
                                 QStringLiteral("secret1"), QStringLiteral("Name")};
    // Works on a copy, so the cases do not affect each other. An input that is not refused yields
    // no message to check, and its user name goes to `passed`, which makes messages() fail.
    const auto registration = [&](auto change, bool connected = false) {
        RegistrationInput input = good;
        change(input);
        if (const auto refusal = CheckRegistration(input, connected))
            list << refusal->message;
        else
            passed << QStringLiteral("registration of \"%1\"").arg(input.userId);
    };
    // The input is left as it is; being connected is the only reason to refuse it.
    registration([](RegistrationInput&) {}, true);
    registration([](RegistrationInput& i) { i.userId.clear(); });
    registration([](RegistrationInput& i) { i.userId = QStringLiteral("a b"); });
    // Both fields get the same short password. Changing only one would make them differ, and the
    // refusal could then be the one for a mismatch.
    registration(
        [](RegistrationInput& i) { i.password = i.confirmPassword = QStringLiteral("12"); });
    // An empty confirmation and a differing one are tried separately, as they may be refused with
    // different messages.
    registration([](RegistrationInput& i) { i.confirmPassword.clear(); });
    registration([](RegistrationInput& i) { i.confirmPassword = QStringLiteral("secret2"); });
    registration([](RegistrationInput& i) { i.fullName.clear(); });

    // The counterpart of `good` for password changes: every case alters a copy of it.
    const PasswordChangeInput change{QStringLiteral("demo"), QStringLiteral("old"),
                                     QStringLiteral("secret1"), QStringLiteral("secret1")};
    const auto passwordChange = [&](auto alter) {
        PasswordChangeInput input = change;
        alter(input);
        if (const auto refusal = CheckPasswordChange(input))
            list << refusal->message;
        else
            passed << QStringLiteral("password change of \"%1\"").arg(input.userId);
    };
    passwordChange([](PasswordChangeInput& i) { i.userId.clear(); });
    passwordChange([](PasswordChangeInput& i) { i.userId = QStringLiteral("a b"); });
    passwordChange([](PasswordChangeInput& i) { i.oldPassword.clear(); });
    passwordChange([](PasswordChangeInput& i) { i.newPassword = i.confirmPassword = "12"; });
    passwordChange([](PasswordChangeInput& i) { i.confirmPassword.clear(); });
    passwordChange([](PasswordChangeInput& i) { i.confirmPassword = QStringLiteral("x"); });

    // A verdict always carries a message, so nothing can go to `passed` here. The replies include
    // an empty one, and each is given to both dialogs, making eight messages.
    for (const char* reply : {"1", "2", "ok", ""}) {
        list << RegistrationVerdict(QString::fromLatin1(reply)).message;
        list << PasswordChangeVerdict(QString::fromLatin1(reply)).message;
    }

    // Starts from default options, so these must pass CheckMainOptions themselves; otherwise each
    // case would collect the message for the default's fault.
    const auto options = [&](auto alter) {
        MainOptions o;
        alter(o);
        if (const auto failure = CheckMainOptions(o))
            list << failure->message;
        else
            passed << QStringLiteral("options %1/%2").arg(o.autoChangeSeconds, o.redialSeconds);
    };
    options([](MainOptions& o) { o.autoChange = o.redial = true; });
    options([](MainOptions& o) { o.autoChangeSeconds.clear(); });
    // A well-formed number that must still be refused, unlike the "x" of the next case, which is
    // no number at all.
    options([](MainOptions& o) { o.autoChangeSeconds = QStringLiteral("29"); });
    options([](MainOptions& o) { o.autoChangeSeconds = QStringLiteral("x"); });
    options([](MainOptions& o) { o.redialSeconds.clear(); });
    options([](MainOptions& o) { o.redialSeconds = QStringLiteral("14"); });
    options([](MainOptions& o) { o.hotkeyName.clear(); });
    return list;
}

// The language list names each language the same way whatever the language.
bool IsLanguageList(const QString& key)
{
    // Matches the keys WindowTexts makes for this combo box, such as "sGroupBox1/lang entry 0",
    // but not its hint.
    return key.startsWith(QLatin1String("sGroupBox1/lang entry"));
}

// Traditional texts that are not the conversion of the Simplified text at the same place:
// the login window's welcome line shows the converted title alone; a null text: shown as
// in Simplified.
QString TraditionalSource(const QString& window, const QString& key, const QString& simplified)
{
    // This text still goes through ExpectedTraditional, which leaves Latin letters and digits
    // alone. It must be changed together with the title shown in the welcome line.
    if (window == QLatin1String("login") && key == QLatin1String("Panel1/Label3"))
        return QStringLiteral("Lumvex v8.1");
    // Returns a null string, not merely an empty one: the caller tests isNull to expect the
    // Simplified text unconverted.
    if (IsLanguageList(key))
        return {};
    return simplified;
}

} // namespace

// Qt Test runs each private slot as a test, except that windowCaptions_data supplies the rows for
// windowCaptions, which runs once per window. The messages test needs no window and compares the
// texts directly.
class TestCaptionScript : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void windowCaptions_data();
    void windowCaptions();
    void messages();
};

void TestCaptionScript::windowCaptions_data()
{
    // The column name must equal the variable name in QFETCH, or the test cannot fetch its value.
    QTest::addColumn<QString>("window");
    for (const char* window : kWindows)
        QTest::newRow(window) << QString::fromLatin1(window);
}

void TestCaptionScript::windowCaptions()
{
    QFETCH(QString, window);
    const Texts simplified = ShownWindowTexts(window, kSimplifiedChinese);
    const Texts english = ShownWindowTexts(window, kEnglish);
    const Texts traditional = ShownWindowTexts(window, kTraditionalChinese);
    // Must come before the comparison. An error text in English is its own conversion and contains
    // no Chinese, so a rig failing the same way three times would otherwise pass.
    for (const Texts* texts : {&simplified, &english, &traditional})
        QVERIFY2(!texts->contains(QStringLiteral("error")),
                 qPrintable(texts->value(QStringLiteral("error"))));
    // With no texts read, the loops below would find no problems and the test would pass without
    // checking anything.
    QVERIFY(!simplified.isEmpty());

    // Problems are collected rather than failing at the first, so one run reports every wrong
    // caption of the window.
    QStringList problems;
    for (auto it = simplified.cbegin(); it != simplified.cend(); ++it) {
        const QString& key = it.key();
        const QString source = TraditionalSource(window, key, it.value());
        // A key missing in Traditional gives an empty string. Since Add stores no empty texts,
        // that differs from the expected text and is reported.
        const QString shown = traditional.value(key);
        // For example, 连接日志 in Simplified must appear as 連接日誌, while an entry of the language list
        // must be the same in both.
        const QString expected = source.isNull() ? it.value() : ExpectedTraditional(source);
        if (shown != expected)
            problems << QStringLiteral("Traditional %1: \"%2\", the conversion of \"%3\" is \"%4\"")
                            .arg(key, shown, source, expected);
        if (!english.contains(key))
            problems
                << QStringLiteral("English %1: missing (Simplified \"%2\")").arg(key, it.value());
    }
    // Walks the English map itself, so Chinese is also found in a control that has no Simplified
    // counterpart. The language list is exempt because it names the languages in their own script.
    for (auto it = english.cbegin(); it != english.cend(); ++it) {
        if (HasChinese(it.value()) && !IsLanguageList(it.key()))
            problems << QStringLiteral("English %1: \"%2\"").arg(it.key(), it.value());
    }
    QVERIFY2(problems.isEmpty(),
             qPrintable(QStringLiteral("texts not in the language's script:\n  ") +
                        problems.join(QStringLiteral("\n  "))));
}

void TestCaptionScript::messages()
{
    QStringList passed;
    const QList<MessageText> dialogMessages = DialogMessages(passed);
    // Checked first, because an input that was accepted means its refusal message is absent from
    // the list and would go untested.
    QVERIFY2(passed.isEmpty(), qPrintable(QStringLiteral("inputs meant to be refused: ") +
                                          passed.join(QStringLiteral(", "))));
    QStringList problems;
    for (const MessageText& text : ConnectionMessages() + dialogMessages) {
        // Takes the path the program uses to pick a text for a language and compares the result
        // with a conversion made independently by ExpectedTraditional.
        const QString shown = Localize(kTraditionalChinese, text.english, text.simplified);
        const QString expected = ExpectedTraditional(text.simplified);
        if (shown != expected)
            problems << QStringLiteral("\"%1\" shown as \"%2\", its conversion is \"%3\"")
                            .arg(text.simplified, shown, expected);
        if (HasChinese(text.english))
            problems << QStringLiteral("English \"%1\"").arg(text.english);
    }
    QVERIFY2(problems.isEmpty(),
             qPrintable(QStringLiteral("messages not in the language's script:\n  ") +
                        problems.join(QStringLiteral("\n  "))));
}

// Creates the QApplication that the widgets need before the tests run. The moc file is included
// below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestCaptionScript)
#include "test_captionscript.moc"
