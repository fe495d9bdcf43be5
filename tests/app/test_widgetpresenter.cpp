// The windowed program's presenter: Qt's standard buttons in the chosen language, a box
// whose text can be copied, a URL that no browser took, and the box that advises what to try
// when a dial cannot be set up (saved as pictures where LUMVEX_SCREENSHOT_DIR names a folder).
#include "app/qttranslations.h"
#include "app/widgetpresenter.h"
#include "common/language.h"
#include "modalwindow.h"
#include "platform/dialerrors.h"
#include "tunnel/connectiontexts.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace lumvex;

namespace {

// The buttons of the next message box, read while it is shown, and then closed.
QStringList ButtonsOfNextBox(WidgetPresenter& presenter, const MessagePresenter::Box& box)
{
    // Shared with the callback, so the list stays valid however long the callback is kept.
    auto texts = std::make_shared<QStringList>();
    test::onNextModal<QMessageBox>([texts](QMessageBox& shown) {
        for (QAbstractButton* b : shown.buttons())
            *texts << b->text();
        // Closes the box so that showBox() can return. done() accepts a result whether or not the
        // box has a No button, so this works for the OK box too.
        shown.done(QMessageBox::No);
    });
    // The callback is registered first because it has to run while this call is showing the box;
    // the list is filled by the time the call returns.
    presenter.showBox(box);
    return *texts;
}

// PATH holds only a folder of stand-in programs while the object lives.
class StandInPath
{
public:
    StandInPath() : m_saved(qgetenv("PATH")) {}
    // Runs also when a failed QVERIFY leaves the test early, so a changed PATH does not reach
    // later tests.
    ~StandInPath() { qputenv("PATH", m_saved); }
    StandInPath(const StandInPath&) = delete;
    StandInPath& operator=(const StandInPath&) = delete;

    // Can be called again with another folder: the saved value is set in the constructor alone, so
    // the original PATH still comes back.
    bool use(const QString& dir) { return qputenv("PATH", dir.toLocal8Bit()); }
    static bool writeScript(const QString& path, const QByteArray& body)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        // The shell is named by its full path and therefore starts whatever PATH holds. The body
        // has to manage with shell built-ins such as printf and echo, as no other programs can be
        // found.
        f.write("#!/bin/sh\n" + body);
        f.close();
        // A newly written file has no execute permission, and without it the script could not be
        // started by name.
        return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private:
    QByteArray m_saved;
};

} // namespace

class TestWidgetPresenter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void standardButtonsFollowTheLanguage_data();
    void standardButtonsFollowTheLanguage();
    void selectableText();
    void boxBelongsToAShowingWindow_data();
    void boxBelongsToAShowingWindow();
    void wholeTitleFits_data();
    void wholeTitleFits();
    void browserThatFailsIsReported();
    void dialAdviceBox_data();
    void dialAdviceBox();

private:
    // One for the whole run, as in the program: the rows switch between languages.
    QtTranslations m_translations;
};

void TestWidgetPresenter::standardButtonsFollowTheLanguage_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("ok");
    QTest::addColumn<QStringList>("yesNo");

    QTest::newRow("Simplified") << kSimplifiedChinese << QStringList{"确定"}
                                << QStringList{"是(&Y)", "否(&N)"};
    QTest::newRow("English") << kEnglish << QStringList{"OK"} << QStringList{"&Yes", "&No"};
    QTest::newRow("Traditional") << kTraditionalChinese << QStringList{"確定"}
                                 << QStringList{"是(&Y)", "否(&N)"};
    // Comes back to the first language after the other two, so translations left installed by an
    // earlier row would show up here.
    QTest::newRow("Simplified again")
        << kSimplifiedChinese << QStringList{"确定"} << QStringList{"是(&Y)", "否(&N)"};
}

void TestWidgetPresenter::standardButtonsFollowTheLanguage()
{
    QFETCH(int, language);
    QFETCH(QStringList, ok);
    QFETCH(QStringList, yesNo);

    // An empty name means there is no file to look for, so such a language is tested even where
    // Qt's translations are missing.
    const QString catalogue = QtTranslations::catalogueFor(language);
    if (!catalogue.isEmpty() &&
        !QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QLatin1Char('/') +
                       catalogue + QStringLiteral(".qm")))
        QSKIP("Qt's translations are not installed (scripts/setup installs "
              "qt6-translations-l10n)");
    QVERIFY(m_translations.apply(language));
    WidgetPresenter presenter;
    MessagePresenter::Box box{QStringLiteral("Lumvex"), QStringLiteral("text")};
    // The buttons are left at their default here, which has to give a single OK.
    QCOMPARE(ButtonsOfNextBox(presenter, box), ok);
    box.buttons = MessagePresenter::Buttons::YesNo;
    QStringList shown = ButtonsOfNextBox(presenter, box);
    // Both lists are sorted because the order of the buttons is not what is tested, just which
    // ones there are.
    shown.sort();
    yesNo.sort();
    QCOMPARE(shown, yesNo);
}

void TestWidgetPresenter::selectableText()
{
    // An address to copy by hand, with characters a rich text reading would take apart.
    const QString text = QStringLiteral("http://a.example/?x=1&y=<2>");
    WidgetPresenter presenter;
    auto seen = std::make_shared<std::pair<Qt::TextInteractionFlags, QString>>();
    test::onNextModal<QMessageBox>([seen](QMessageBox& shown) {
        // Looks the label up by the object name Qt gives it inside QMessageBox. If it is not
        // found, the pair keeps no flags and an empty text, and the checks below fail.
        if (auto* label = shown.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            *seen = {label->textInteractionFlags(), label->text()};
        shown.accept();
    });
    MessagePresenter::Box box{QStringLiteral("Lumvex"), text};
    box.selectableText = true;
    presenter.showBox(box);
    QVERIFY(seen->first & Qt::TextSelectableByMouse);
    QVERIFY(seen->first & Qt::TextSelectableByKeyboard);
    // The label must hold the very same characters; escaping them for rich text would fail here.
    QCOMPARE(seen->second, text);
}

void TestWidgetPresenter::boxBelongsToAShowingWindow_data()
{
    // Windows: 0 none, 1 a modal window that stays on top (as the login window), 2 a
    // hidden window, 3 a visible plain window, 4 a visible window that stays on top.
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("expected");

    QTest::newRow("none given, a modal window on top") << QList<int>{1, 3} << 0 << 1;
    QTest::newRow("hidden one given, a modal window on top") << QList<int>{1} << 2 << 1;
    QTest::newRow("visible one given under a modal window") << QList<int>{1, 3} << 3 << 1;
    QTest::newRow("hidden one given, one on top and one plain") << QList<int>{3, 4} << 2 << 4;
    QTest::newRow("visible one given") << QList<int>{3, 4} << 3 << 3;
    QTest::newRow("nothing showing") << QList<int>{} << 2 << 0;
}

void TestWidgetPresenter::boxBelongsToAShowingWindow()
{
    QFETCH(QList<int>, shown);
    QFETCH(int, requested);
    QFETCH(int, expected);

    QDialog modal;
    modal.setWindowFlag(Qt::WindowStaysOnTopHint);
    modal.setWindowModality(Qt::ApplicationModal);
    QWidget hidden;
    QWidget plain;
    QWidget onTop(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    const QList<QWidget*> windows{nullptr, &modal, &hidden, &plain, &onTop};
    for (int i : shown)
        windows[i]->show();
    if (shown.contains(1))
        QCOMPARE(QApplication::activeModalWidget(), &modal);

    struct Seen
    {
        bool ran = false;
        QWidget* parent = nullptr;
        QWindow* transientParent = nullptr;
        bool visible = false;
        bool onTop = false;
        bool modalNow = false;
    };
    auto seen = std::make_shared<Seen>();
    test::onNextModal<QMessageBox>([seen](QMessageBox& box) {
        seen->ran = true;
        seen->parent = box.parentWidget();
        seen->transientParent =
            box.windowHandle() ? box.windowHandle()->transientParent() : nullptr;
        seen->visible = box.isVisible();
        seen->onTop = box.windowFlags() & Qt::WindowStaysOnTopHint;
        seen->modalNow = QApplication::activeModalWidget() == &box;
        box.accept();
    });
    WidgetPresenter presenter;
    presenter.showBox({QStringLiteral("Lumvex v8.1"), QStringLiteral("text"),
                       MessagePresenter::Icon::Warning, MessagePresenter::Buttons::Ok,
                       windows[requested]});
    QVERIFY(seen->ran);
    QCOMPARE(seen->parent, windows[expected]);
    QVERIFY(seen->visible);
    QVERIFY(seen->modalNow);
    if (QWidget* owner = windows[expected]) {
        QCOMPARE(seen->transientParent, owner->windowHandle());
        // A box of a window that stays on top must not open below it.
        QCOMPARE(seen->onTop, bool(owner->windowFlags() & Qt::WindowStaysOnTopHint));
    }
}

void TestWidgetPresenter::wholeTitleFits_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");

    QTest::newRow("English, short text") << "Lumvex Client v8.1"
                                         << "OK";
    QTest::newRow("Simplified, short text") << "Lumvex v8.1"
                                            << "注册成功";
    QTest::newRow("About") << "关于"
                           << "Lumvex v8.1";
}

void TestWidgetPresenter::wholeTitleFits()
{
    QFETCH(QString, caption);
    QFETCH(QString, text);

    auto width = std::make_shared<int>(0);
    test::onNextModal<QMessageBox>([width](QMessageBox& box) {
        *width = box.width();
        box.accept();
    });
    WidgetPresenter presenter;
    presenter.showBox({caption, text, MessagePresenter::Icon::Information});
    // The title bar holds the whole title, bold, beside the window manager's icon and
    // buttons.
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    QVERIFY2(*width - QFontMetrics(titleFont).horizontalAdvance(caption) >=
                 WidgetPresenter::kTitleBarExtraWidth,
             qPrintable(QString::number(*width)));
}

void TestWidgetPresenter::browserThatFailsIsReported()
{
    // xdg-open that finds no browser: it starts, then ends with status 3.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The script writes its first argument to this file. It finds the folder by cutting its own
    // name off $0, which needs no other program.
    const QString seen = dir.filePath(QStringLiteral("seen"));
    QVERIFY(StandInPath::writeScript(dir.filePath(QStringLiteral("xdg-open")),
                                     "printf '%s' \"$1\" > \"${0%/*}/seen\"\n"
                                     "echo \"xdg-open: no method available\" >&2\n"
                                     "exit 3\n"));
    // Declared after the folder, so PATH is restored before the folder is deleted.
    StandInPath path;
    QVERIFY(path.use(dir.path()));

    WidgetPresenter presenter;
    QStringList failed;
    presenter.setUrlFailureSink([&](const QString& url) { failed << url; });
    const QString url = QStringLiteral("http://127.0.0.1:8000/lumvexclient/usercentre.htm");
    // True says just that xdg-open was started. Its exit status 3 comes later, through the sink,
    // while the next line runs the event loop.
    QVERIFY(presenter.openUrl(url));
    QTRY_COMPARE_WITH_TIMEOUT(failed, QStringList{url}, WidgetPresenter::kBrowserStartMs);
    QFile file(seen);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The script prints without a line break, so this shows that the URL arrived unchanged as one
    // argument.
    QCOMPARE(QString::fromUtf8(file.readAll()), url);

    // No xdg-open and no browser at all: nothing starts.
    QTemporaryDir empty;
    QVERIFY(path.use(empty.path()));
    // Either variable can name a browser, even by full path, which an empty PATH would not rule
    // out. They are not put back, which is harmless while this is the last test.
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
    // With nothing started there is no exit status to wait for, so the failure has to come from
    // the return value.
    QVERIFY(!presenter.openUrl(url));
}

void TestWidgetPresenter::dialAdviceBox_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("picture");

    const struct
    {
        int language;
        const char* name;
    } languages[] = {{kSimplifiedChinese, "simplified"},
                     {kEnglish, "english"},
                     {kTraditionalChinese, "traditional"}};
    for (const auto& l : languages) {
        // No cause named: the checks of this machine for a mode-one dial.
        QTest::newRow(qPrintable(QStringLiteral("%1, checks").arg(QLatin1String(l.name))))
            << l.language << platform::kDialErrorCannotWriteEntry << int(platform::DeviceKind::Pptp)
            << QStringLiteral("dial-advice-%1-checks.png").arg(QLatin1String(l.name));
        // The network service does not answer.
        QTest::newRow(qPrintable(QStringLiteral("%1, no service").arg(QLatin1String(l.name))))
            << l.language << platform::kDialErrorServiceUnavailable
            << int(platform::DeviceKind::L2tp)
            << QStringLiteral("dial-advice-%1-service.png").arg(QLatin1String(l.name));
    }
}

// The advice shows as the program shows it: an information box captioned with the title of
// the language, its text whole.
void TestWidgetPresenter::dialAdviceBox()
{
    QFETCH(int, language);
    QFETCH(int, error);
    QFETCH(int, device);
    QFETCH(QString, picture);

    m_translations.apply(language); // Qt's own button texts, where they are installed
    WidgetPresenter presenter;
    const Messages messages(presenter, [language] { return language; });
    const QString text =
        messages.localize(TroubleshootingAdvice(error, static_cast<platform::DeviceKind>(device)));

    struct Seen
    {
        QString title;
        QString text;
        QImage image;
    };
    auto seen = std::make_shared<Seen>();
    test::onNextModal<QMessageBox>([seen](QMessageBox& shown) {
        QApplication::processEvents();
        seen->title = shown.windowTitle();
        if (auto* label = shown.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            seen->text = label->text();
        seen->image = shown.grab().toImage();
        shown.accept();
    });
    messages.InfoBox(text);

    QCOMPARE(seen->title, messages.title());
    QCOMPARE(seen->text, text);
    QVERIFY(!seen->image.isNull());
    const QString folder = qEnvironmentVariable("LUMVEX_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(seen->image.save(QDir(folder).filePath(picture)));
    }
}

QTEST_MAIN(TestWidgetPresenter)
#include "test_widgetpresenter.moc"
