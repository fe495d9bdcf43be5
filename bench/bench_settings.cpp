// Prints how long the settings store and the password protection take where the login
// window waits for them: writing and reading settings values, and protecting a password
// with a responsive, a hung and a missing Secret Service.
#include "keyringfixture.h"
#include "platform/linux/fileregistry.h"
#include "platform/linux/keyringprotection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

using namespace lumvex::platform;

namespace {

constexpr int kWrites = 200;
constexpr int kReads = 20000;

void figure(const char* what, double ms)
{
    std::printf("%-58s %10.3f ms\n", what, ms);
}

// A new object for each call means that nothing an earlier one held in memory shortens the time.
// Its construction is not timed. A failed call gives -1, which shows up in the table as -1.000 ms.
double protectMs(const QString& keyFolder)
{
    KeyringProtection::Settings s;
    s.keyFolder = keyFolder;
    s.service = QStringLiteral("lumvex-bench");
    KeyringProtection protection(s);
    QElapsedTimer t;
    t.start();
    const auto blob = protection.protect(QByteArrayLiteral("password"));
    const double ms = double(t.nsecsElapsed()) / 1e6;
    return blob ? ms : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    FileRegistry reg({dir.filePath(QStringLiteral("user")), dir.filePath(QStringLiteral("m"))});
    const QString key = QStringLiteral("Software\\lumvexsoftclient");

    // The 200 writes go round 16 names, so the store stays small. A name gets a number 16 higher
    // each time, so no write repeats the value already there.
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kWrites; ++i)
        reg.setValue(RegistryRoot::CurrentUser, key, QStringLiteral("v%1").arg(i % 16),
                     RegistryValue::fromText(QString::number(i)));
    figure("settings write (lock, temp file, fsync, rename), per value",
           double(t.nsecsElapsed()) / 1e6 / kWrites);

    // Asks only for names written above, and nothing changes the store during the loop.
    t.restart();
    for (int i = 0; i < kReads; ++i)
        reg.value(RegistryRoot::CurrentUser, key, QStringLiteral("v%1").arg(i % 16));
    figure("settings read, file unchanged, per value", double(t.nsecsElapsed()) / 1e6 / kReads);

    // A second object on the same two paths plays the other process: its writes change the files
    // without reg taking part.
    FileRegistry other({dir.filePath(QStringLiteral("user")), dir.filePath(QStringLiteral("m"))});
    t.restart();
    // One write before each read makes every read meet a changed store. The growing number keeps
    // each write different from the last.
    for (int i = 0; i < kWrites; ++i) {
        other.setValue(RegistryRoot::CurrentUser, key, QStringLiteral("x"),
                       RegistryValue::fromDword(quint32(i)));
        reg.value(RegistryRoot::CurrentUser, key, QStringLiteral("x"));
    }
    figure("write by another process, then read (reparse), per pair",
           double(t.nsecsElapsed()) / 1e6 / kWrites);

    lumvex::test::KeyringFixture keyring;
    QString why;
    // Without a keyring only this part is left out; the settings figures are already printed and
    // the exit code stays 0.
    if (!keyring.start(&why)) {
        std::printf("password protection: not measured (%s)\n", qPrintable(why));
        return 0;
    }
    const QString keyFolder = keyring.dataHome() + QStringLiteral("/lumvex");
    // The order of these calls matters. The first one finds the keyring as the fixture started it,
    // and the second differs only in that a key is stored by then.
    figure("protect, first call, Secret Service answering", protectMs(keyFolder));
    figure("protect, first call, Secret Service key already stored", protectMs(keyFolder));
    keyring.pauseKeyring();
    figure("protect, first call, Secret Service hung (bound 2000 ms)", protectMs(keyFolder));
    // Resumed before it is stopped, so the last figure shows a service that is gone and not one
    // that hangs.
    keyring.resumeKeyring();
    keyring.stopKeyring();
    figure("protect, first call, no Secret Service", protectMs(keyFolder));
    return 0;
}
