#include "common/language.h"
#include "common/registrylayout.h"
#include "dialogs/settingsdialog.h"
#include "platform/sim/simautostart.h"
#include "platform/sim/simregistry.h"
#include "presenterrecorder.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace lumvex;
using platform::RegistryRoot;
using platform::RegistryValue;

namespace {

struct Fixture
{
    Fixture() { state.login.LanguageCode = kSimplifiedChinese; }

    std::unique_ptr<SettingsDialog> open(std::optional<SettingsDialog::Desktop> desktop = {})
    {
        auto dialog = std::make_unique<SettingsDialog>(
            state, Messages(recorder, [this] { return state.login.LanguageCode; }), registry,
            [this](const QString& arg) { restores << arg; });
        if (desktop)
            dialog->setDesktop(*desktop);
        dialog->show();
        return dialog;
    }
    SettingsDialog::Desktop desktop(bool globalKeys = true)
    {
        return {.autostart = &autostart, .globalKeys = globalKeys, .program = "lumvex"};
    }
    std::optional<RegistryValue> stored(const QString& name) const
    {
        return registry.value(RegistryRoot::CurrentUser, reglayout::kUserKey, name);
    }

    AppState state;
    test::PresenterRecorder recorder;
    platform::SimRegistry registry;
    platform::SimAutostart autostart;
    QStringList restores;
};

} // namespace

class TestSettingsDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void openShowsTheSavedChoice();
    void openDnsIsStored();
    void savedCustomServersSurviveAnotherOk();
    void refusedCustomKeepsTheDialogOpen_data();
    void refusedCustomKeepsTheDialogOpen();
    void defaultChoiceRestoresAnOverriddenMachine();
    void cancelSavesNothing();
    void connectedDisablesOther();
    void englishCaptions();
    void startWithTheSession_data();
    void startWithTheSession();
    void refusedAutostartKeepsTheDialogOpen();
    void desktopControlsGrowTheDialog_data();
    void desktopControlsGrowTheDialog();
    void desktopCaptions_data();
    void desktopCaptions();
};

void TestSettingsDialog::openShowsTheSavedChoice()
{
    Fixture f;
    f.registry.setValue(RegistryRoot::CurrentUser, reglayout::kUserKey, reglayout::kSelectDnsIndex,
                        RegistryValue::fromText("3"));
    f.registry.setValue(RegistryRoot::CurrentUser, reglayout::kUserKey, reglayout::kSelectDnsValue,
                        RegistryValue::fromText("223.5.5.5,223.6.6.6"));
    f.registry.setValue(RegistryRoot::CurrentUser, reglayout::kUserKey, reglayout::kTaskMinCheck,
                        RegistryValue::fromDword(1));
    auto d = f.open();
    QVERIFY(d->dnsAliButton->isChecked());
    QCOMPARE(d->checkedChoice(), 3);
    QVERIFY(d->minimizeToTrayCheck->isChecked());
    QCOMPARE(d->customDnsEdit->text(), QStringLiteral("202.96.128.86,202.96.134.33"));
    QCOMPARE(f.state.options.DnsServers, QStringLiteral("223.5.5.5,223.6.6.6"));
    QCOMPARE(f.state.options.MinimizeOnConnectMode, QStringLiteral("2"));

    // A value the dialog does not know checks nothing.
    f.registry.setValue(RegistryRoot::CurrentUser, reglayout::kUserKey, reglayout::kSelectDnsIndex,
                        RegistryValue::fromText("9"));
    auto other = f.open();
    QCOMPARE(other->checkedChoice(), 0);
    for (QRadioButton* b : other->findChildren<QRadioButton*>())
        QVERIFY2(!b->isChecked(), qPrintable(b->objectName()));
}

void TestSettingsDialog::openDnsIsStored()
{
    Fixture f;
    auto d = f.open();
    QCOMPARE(d->checkedChoice(), 1);
    d->dnsOpenDnsButton->click();
    d->minimizeToTrayCheck->setChecked(true);
    d->okButton->click();

    QVERIFY(!d->isVisible());
    QCOMPARE(d->result(), int(QDialog::Accepted));
    QCOMPARE(f.stored(reglayout::kSelectDnsIndex), RegistryValue::fromText("4"));
    QCOMPARE(f.stored(reglayout::kSelectDnsValue),
             RegistryValue::fromText("208.67.222.222,208.67.220.220"));
    QCOMPARE(f.stored(reglayout::kTaskMinCheck), RegistryValue::fromDword(1));
    QCOMPARE(f.state.options.DnsServers, QStringLiteral("208.67.222.222,208.67.220.220"));
    QCOMPARE(f.state.options.MinimizeOnConnectMode, QStringLiteral("2"));
    QVERIFY(f.recorder.boxes.isEmpty());
}

void TestSettingsDialog::savedCustomServersSurviveAnotherOk()
{
    // Opening the dialog again only to change the tray option keeps the user's servers.
    Fixture f;
    const QString own = QStringLiteral("1.1.1.1,9.9.9.9");
    auto first = f.open();
    first->dnsCustomButton->click();
    first->customDnsEdit->setText(own);
    first->okButton->click();
    QCOMPARE(f.stored(reglayout::kSelectDnsValue), RegistryValue::fromText(own));

    auto again = f.open();
    QVERIFY(again->dnsCustomButton->isChecked());
    QCOMPARE(again->customDnsEdit->text(), own);
    again->minimizeToTrayCheck->setChecked(true);
    again->okButton->click();
    QVERIFY(!again->isVisible());
    QCOMPARE(f.stored(reglayout::kSelectDnsIndex), RegistryValue::fromText("6"));
    QCOMPARE(f.stored(reglayout::kSelectDnsValue), RegistryValue::fromText(own));
    QCOMPARE(f.state.options.DnsServers, own);
}

void TestSettingsDialog::refusedCustomKeepsTheDialogOpen_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("warning");

    QTest::newRow("empty") << kSimplifiedChinese << QString() << QStringLiteral("DNS IP不能为空");
    QTest::newRow("empty, English")
        << kEnglish << QString() << QStringLiteral("DNS IP can not be empty");
    QTest::newRow("not addresses") << kSimplifiedChinese << QStringLiteral("abc,999.1.1.1")
                                   << QStringLiteral("DNS IP格式不正确");
    QTest::newRow("not addresses, English")
        << kEnglish << QStringLiteral("abc,999.1.1.1") << QStringLiteral("DNS IP is incorrect");
    QTest::newRow("not addresses, Traditional")
        << kTraditionalChinese << QStringLiteral("abc,999.1.1.1")
        << ToTraditional(QStringLiteral("DNS IP格式不正确"));
}

void TestSettingsDialog::refusedCustomKeepsTheDialogOpen()
{
    QFETCH(int, language);
    QFETCH(QString, entry);
    QFETCH(QString, warning);

    Fixture f;
    f.state.login.LanguageCode = language;
    auto d = f.open();
    d->dnsCustomButton->click();
    d->customDnsEdit->setText(entry);
    d->okButton->click();

    QCOMPARE(f.recorder.lastText(), warning);
    QCOMPARE(f.recorder.boxes.size(), 1);
    QCOMPARE(f.recorder.boxes[0].icon, MessagePresenter::Icon::Warning);
    QCOMPARE(f.recorder.boxes[0].caption, ApplicationTitle(language));
    QVERIFY(d->isVisible());
    QVERIFY(!f.stored(reglayout::kSelectDnsIndex));

    d->customDnsEdit->setText(QStringLiteral("1.1.1.1,9.9.9.9"));
    d->okButton->click();
    QVERIFY(!d->isVisible());
    QCOMPARE(f.stored(reglayout::kSelectDnsIndex), RegistryValue::fromText("6"));
    QCOMPARE(f.stored(reglayout::kSelectDnsValue), RegistryValue::fromText("1.1.1.1,9.9.9.9"));
}

void TestSettingsDialog::defaultChoiceRestoresAnOverriddenMachine()
{
    Fixture f;
    f.state.network.DnsMode = QStringLiteral("2");
    f.state.network.OriginalDnsKind = QStringLiteral("3");
    f.state.options.DnsServers = QStringLiteral("8.8.8.8,8.8.4.4");
    auto d = f.open();
    d->dnsDefaultButton->click();
    d->okButton->click();
    QCOMPARE(f.restores, QStringList{QStringLiteral("aa")});
    QCOMPARE(f.state.network.DnsMode, QStringLiteral("2"));
    QCOMPARE(f.state.options.DnsServers, QString());
    QCOMPARE(f.stored(reglayout::kSelectDnsIndex), RegistryValue::fromText("1"));
    QCOMPARE(f.stored(reglayout::kSelectDnsValue), RegistryValue::fromText(""));
}

void TestSettingsDialog::cancelSavesNothing()
{
    Fixture f;
    auto d = f.open();
    d->dnsGoogleButton->click();
    d->minimizeToTrayCheck->setChecked(true);
    d->cancelButton->click();
    QVERIFY(!d->isVisible());
    QVERIFY(!f.stored(reglayout::kSelectDnsIndex));
    QVERIFY(!f.stored(reglayout::kTaskMinCheck));
    QCOMPARE(f.state.options.DnsServers, QString());
    QCOMPARE(f.state.options.MinimizeOnConnectMode, QStringLiteral("1"));
}

void TestSettingsDialog::connectedDisablesOther()
{
    Fixture f;
    f.state.connection.VpnConnected = true;
    auto d = f.open();
    QVERIFY(!d->otherGroup->isEnabled());
    QVERIFY(!d->minimizeToTrayCheck->isEnabled());
    QVERIFY(d->dnsGroup->isEnabled());

    f.state.connection.VpnConnected = false;
    auto idle = f.open();
    QVERIFY(idle->otherGroup->isEnabled());
    QVERIFY(idle->minimizeToTrayCheck->isEnabled());
}

void TestSettingsDialog::englishCaptions()
{
    Fixture f;
    f.state.login.LanguageCode = kEnglish;
    auto d = f.open();
    QCOMPARE(d->windowTitle(), QStringLiteral("Advanced settings"));
    QCOMPARE(d->dnsGroup->title(), QStringLiteral("DNS Settings"));
    QCOMPARE(d->otherGroup->title(), QStringLiteral("Other"));
    QCOMPARE(d->dnsSecureButton->text(),
             QStringLiteral("Set to security DNS(114.114.114.119,114.114.115.119)"));
    QCOMPARE(d->minimizeToTrayCheck->text(),
             QStringLiteral("Minimized to the tray After successful"));
    QCOMPARE(d->okButton->text(), QStringLiteral("OK"));

    f.state.login.LanguageCode = kSimplifiedChinese;
    auto zh = f.open();
    QCOMPARE(zh->windowTitle(), QStringLiteral("高级设置"));
    QCOMPARE(zh->otherGroup->title(), QStringLiteral("其它"));
    QCOMPARE(zh->dnsCustomButton->text(), QStringLiteral("手工设置为:"));
}

void TestSettingsDialog::startWithTheSession_data()
{
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("ok"); // OK, else Cancel
    QTest::addColumn<bool>("after");
    QTest::newRow("switched on") << false << true << true << true;
    QTest::newRow("switched off") << true << false << true << false;
    QTest::newRow("left as it is") << true << true << true << true;
    QTest::newRow("cancelled") << false << true << false << false;
}

void TestSettingsDialog::startWithTheSession()
{
    QFETCH(bool, before);
    QFETCH(bool, checked);
    QFETCH(bool, ok);
    QFETCH(bool, after);
    Fixture f;
    QString error;
    QVERIFY(f.autostart.setEnabled(before, &error));
    auto d = f.open(f.desktop());
    QVERIFY(d->autostartCheck->isVisible());
    QCOMPARE(d->autostartCheck->isChecked(), before);
    d->autostartCheck->setChecked(checked);
    (ok ? d->okButton : d->cancelButton)->click();
    QVERIFY(!d->isVisible());
    QCOMPARE(f.autostart.enabled(), after);
    QVERIFY(f.recorder.boxes.isEmpty());
}

void TestSettingsDialog::refusedAutostartKeepsTheDialogOpen()
{
    Fixture f;
    f.state.login.LanguageCode = kEnglish;
    f.autostart.setFailing(true);
    auto d = f.open(f.desktop());
    d->autostartCheck->setChecked(true);
    d->okButton->click();
    QVERIFY(d->isVisible());
    QCOMPARE(f.recorder.boxes.size(), 1);
    QCOMPARE(f.recorder.boxes[0].icon, MessagePresenter::Icon::Warning);
    QVERIFY2(f.recorder.lastText().startsWith(
                 QStringLiteral("The start with the desktop session cannot be changed: ")),
             qPrintable(f.recorder.lastText()));
    QVERIFY(!d->autostartCheck->isChecked());
    QVERIFY(!f.autostart.enabled());
}

void TestSettingsDialog::desktopControlsGrowTheDialog_data()
{
    QTest::addColumn<bool>("autostart");
    QTest::addColumn<bool>("globalKeys");
    QTest::addColumn<int>("extraHeight");
    QTest::newRow("nothing to add") << false << true << 0;
    QTest::newRow("autostart") << true << true << 26;
    QTest::newRow("no global keys") << false << false << 50;
    QTest::newRow("both") << true << false << 76;
}

void TestSettingsDialog::desktopControlsGrowTheDialog()
{
    QFETCH(bool, autostart);
    QFETCH(bool, globalKeys);
    QFETCH(int, extraHeight);
    Fixture f;
    auto plain = f.open();
    const QSize plainSize = plain->size();
    const QRect plainButton = plain->okButton->geometry();

    SettingsDialog::Desktop desktop = f.desktop(globalKeys);
    if (!autostart)
        desktop.autostart = nullptr;
    auto d = f.open(desktop);
    QCOMPARE(d->autostartCheck->isVisible(), autostart);
    QCOMPARE(d->hotkeyNote->isVisible(), !globalKeys);
    QCOMPARE(d->size(), plainSize + QSize(0, extraHeight));
    QCOMPARE(d->okButton->geometry(), plainButton.translated(0, extraHeight));
    // What was there keeps its place; the new controls sit between it and the buttons.
    QCOMPARE(d->dnsGroup->geometry(), plain->dnsGroup->geometry());
    QCOMPARE(d->minimizeToTrayCheck->geometry(), plain->minimizeToTrayCheck->geometry());
    if (autostart) {
        QVERIFY(d->otherGroup->rect().contains(d->autostartCheck->geometry()));
        QVERIFY(!d->autostartCheck->geometry().intersects(d->minimizeToTrayCheck->geometry()));
    }
    if (!globalKeys) {
        QVERIFY(d->hotkeyNote->geometry().top() > d->otherGroup->geometry().bottom());
        QVERIFY(d->hotkeyNote->geometry().bottom() < d->okButton->geometry().top());
    }
}

void TestSettingsDialog::desktopCaptions_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("autostart");
    QTest::addColumn<QString>("noteStart");
    QTest::newRow("Simplified") << kSimplifiedChinese << QStringLiteral("登录桌面时自动启动")
                                << QStringLiteral("此桌面不支持程序的全局热键");
    QTest::newRow("English") << kEnglish << QStringLiteral("Start with the desktop session")
                             << QStringLiteral("This desktop gives the program no global hotkey");
    QTest::newRow("Traditional") << kTraditionalChinese << QStringLiteral("登錄桌面時自動啟動")
                                 << QStringLiteral("此桌面不支持程序的全局熱鍵");
}

void TestSettingsDialog::desktopCaptions()
{
    QFETCH(int, language);
    QFETCH(QString, autostart);
    QFETCH(QString, noteStart);
    Fixture f;
    f.state.login.LanguageCode = language;
    auto d = f.open(f.desktop(false));
    QCOMPARE(d->autostartCheck->text(), autostart);
    QVERIFY2(d->hotkeyNote->text().startsWith(noteStart), qPrintable(d->hotkeyNote->text()));
    // The note names the command to bind.
    QVERIFY2(d->hotkeyNote->text().contains(QStringLiteral("lumvex --change-ip")),
             qPrintable(d->hotkeyNote->text()));
}

QTEST_MAIN(TestSettingsDialog)
#include "test_settingsdialog.moc"
