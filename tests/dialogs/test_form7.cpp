/*
 * Tests the settings dialog through its real widgets: opening it loads the saved choice into the
 * buttons and the shared state, OK saves and closes, and Cancel closes without saving. The Fixture
 * holds the state, registry and message recorder that the dialogs work on, so effects are checked
 * there after simulated clicks. Dialogs are shown without a modal loop, which lets a test go on
 * clicking and inspect visibility and result directly. A fixture has to outlive the dialogs it
 * opens, which holds here because it is declared first.
 */
#include "app/language.h"
#include "app/registrylayout.h"
#include "dialogs/form7.h"
#include "platform/sim/simregistry.h"
#include "presenterrecorder.h"

#include <QCheckBox>
#include <QGroupBox>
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

    // Builds a new dialog on the shared state and registry, so a later call sees what an earlier
    // dialog saved. The message language is looked up through a callback at the time it is needed,
    // and restore requests are recorded instead of reaching the machine.
    std::unique_ptr<Form7> open()
    {
        auto dialog = std::make_unique<Form7>(
            state, Messages(recorder, [this] { return state.login.LanguageCode; }), registry,
            [this](const QString& arg) { restores << arg; });
        dialog->show();
        return dialog;
    }
    std::optional<RegistryValue> stored(const QString& name) const
    {
        return registry.value(RegistryRoot::CurrentUser, reglayout::kUserKey, name);
    }

    AppState state;
    test::PresenterRecorder recorder;
    platform::SimRegistry registry;
    QStringList restores;
};

} // namespace

class TestForm7 : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void openShowsTheSavedChoice();
    void openDnsIsStored();
    void emptyCustomKeepsTheDialogOpen();
    void defaultChoiceRestoresAnOverriddenMachine();
    void cancelSavesNothing();
    void connectedDisablesOther();
    void englishCaptions();
};

void TestForm7::openShowsTheSavedChoice()
{
    Fixture f;
    f.registry.setValue(RegistryRoot::CurrentUser, reglayout::kUserKey, reglayout::kSelectDnsIndex,
                        RegistryValue::fromText("3"));
    f.registry.setValue(RegistryRoot::CurrentUser, reglayout::kUserKey, reglayout::kSelectDnsValue,
                        RegistryValue::fromText("223.5.5.5,223.6.6.6"));
    f.registry.setValue(RegistryRoot::CurrentUser, reglayout::kUserKey, reglayout::kTaskMinCheck,
                        RegistryValue::fromDword(1));
    auto d = f.open();
    // Button numbers do not follow the choice numbers: sRadioButton2 is choice 1, sRadioButton3 is
    // 2 and sRadioButton7 is 3, while 4, 5 and 6 match.
    QVERIFY(d->sRadioButton7->isChecked());
    QCOMPARE(d->checkedChoice(), 3);
    QVERIFY(d->taskmincheck->isChecked());
    // The box keeps its initial text, because saved servers are shown there just for the custom
    // choice.
    QCOMPARE(d->dnsiptxt->text(), QStringLiteral("202.96.128.86,202.96.134.33"));
    // Opening alone already updates the shared options; no button has been clicked yet.
    QCOMPARE(f.state.options.DnsServers, QStringLiteral("223.5.5.5,223.6.6.6"));
    QCOMPARE(f.state.options.MinimizeOnConnectMode, QStringLiteral("2"));

    // A value the dialog does not know checks nothing.
    f.registry.setValue(RegistryRoot::CurrentUser, reglayout::kUserKey, reglayout::kSelectDnsIndex,
                        RegistryValue::fromText("9"));
    auto other = f.open();
    QCOMPARE(other->checkedChoice(), 0);
    // checkedChoice() returning 0 could also hide a ticked button that it does not map, so the
    // buttons are checked one by one.
    for (QRadioButton* b : other->findChildren<QRadioButton*>())
        QVERIFY2(!b->isChecked(), qPrintable(b->objectName()));
}

void TestForm7::openDnsIsStored()
{
    Fixture f;
    auto d = f.open();
    // With nothing stored, the dialog starts on choice 1.
    QCOMPARE(d->checkedChoice(), 1);
    d->sRadioButton4->click();
    d->taskmincheck->setChecked(true);
    d->sButton1->click();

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

void TestForm7::emptyCustomKeepsTheDialogOpen()
{
    Fixture f;
    auto d = f.open();
    d->sRadioButton6->click();
    d->dnsiptxt->clear();
    d->sButton1->click();

    // The refusal shows a warning and leaves the dialog open with nothing stored, so the user can
    // correct the text and press OK again in the same dialog.
    QCOMPARE(f.recorder.lastText(), QStringLiteral("DNS IP不能为空"));
    QCOMPARE(f.recorder.boxes[0].icon, MessagePresenter::Icon::Warning);
    QVERIFY(d->isVisible());
    QVERIFY(!f.stored(reglayout::kSelectDnsIndex));

    d->dnsiptxt->setText(QStringLiteral("1.1.1.1,9.9.9.9"));
    d->sButton1->click();
    QVERIFY(!d->isVisible());
    QCOMPARE(f.stored(reglayout::kSelectDnsIndex), RegistryValue::fromText("6"));
    QCOMPARE(f.stored(reglayout::kSelectDnsValue), RegistryValue::fromText("1.1.1.1,9.9.9.9"));
}

void TestForm7::defaultChoiceRestoresAnOverriddenMachine()
{
    Fixture f;
    // Mode "2" marks the DNS as overridden and kind "3" means learned servers, so saving the
    // default choice has to request a restore with "aa".
    f.state.network.DnsMode = QStringLiteral("2");
    f.state.network.OriginalDnsKind = QStringLiteral("3");
    f.state.options.DnsServers = QStringLiteral("8.8.8.8,8.8.4.4");
    auto d = f.open();
    d->sRadioButton2->click();
    d->sButton1->click();
    QCOMPARE(f.restores, QStringList{QStringLiteral("aa")});
    // The dialog leaves the mode alone; it just makes the request, which the fixture's callback
    // records without acting on it.
    QCOMPARE(f.state.network.DnsMode, QStringLiteral("2"));
    QCOMPARE(f.state.options.DnsServers, QString());
    QCOMPARE(f.stored(reglayout::kSelectDnsIndex), RegistryValue::fromText("1"));
    // The server value is stored as empty text, not removed from the key.
    QCOMPARE(f.stored(reglayout::kSelectDnsValue), RegistryValue::fromText(""));
}

void TestForm7::cancelSavesNothing()
{
    Fixture f;
    auto d = f.open();
    d->sRadioButton3->click();
    d->taskmincheck->setChecked(true);
    d->sButton2->click();
    QVERIFY(!d->isVisible());
    QVERIFY(!f.stored(reglayout::kSelectDnsIndex));
    QVERIFY(!f.stored(reglayout::kTaskMinCheck));
    // These are the values that opening on an empty key leaves behind; the clicks made before
    // Cancel do not reach the options.
    QCOMPARE(f.state.options.DnsServers, QString());
    QCOMPARE(f.state.options.MinimizeOnConnectMode, QStringLiteral("1"));
}

void TestForm7::connectedDisablesOther()
{
    Fixture f;
    f.state.connection.VpnConnected = true;
    auto d = f.open();
    // While connected, the second group is locked together with its tray box, but the DNS choice
    // stays available.
    QVERIFY(!d->sGroupBox2->isEnabled());
    QVERIFY(!d->taskmincheck->isEnabled());
    QVERIFY(d->sGroupBox1->isEnabled());

    f.state.connection.VpnConnected = false;
    // A second dialog is opened because the connection state is taken into account when a dialog
    // opens.
    auto idle = f.open();
    QVERIFY(idle->sGroupBox2->isEnabled());
    QVERIFY(idle->taskmincheck->isEnabled());
}

void TestForm7::englishCaptions()
{
    Fixture f;
    f.state.login.LanguageCode = kEnglish;
    auto d = f.open();
    QCOMPARE(d->windowTitle(), QStringLiteral("Advanced settings"));
    QCOMPARE(d->sGroupBox1->title(), QStringLiteral("DNS Settings"));
    QCOMPARE(d->sGroupBox2->title(), QStringLiteral("Other"));
    // The caption spells out the server pair that belongs to choice 5, so it has to change along
    // with the saved list.
    QCOMPARE(d->sRadioButton5->text(),
             QStringLiteral("Set to security DNS(114.114.114.119,114.114.115.119)"));
    QCOMPARE(d->taskmincheck->text(), QStringLiteral("Minimized to the tray After successful"));
    QCOMPARE(d->sButton1->text(), QStringLiteral("OK"));

    // The captions follow the language set when the dialog is created, so switching it calls for a
    // new dialog.
    f.state.login.LanguageCode = kSimplifiedChinese;
    auto zh = f.open();
    QCOMPARE(zh->windowTitle(), QStringLiteral("高级设置"));
    QCOMPARE(zh->sGroupBox2->title(), QStringLiteral("其它"));
    QCOMPARE(zh->sRadioButton6->text(), QStringLiteral("手工设置为:"));
}

QTEST_MAIN(TestForm7)
#include "test_form7.moc"
