/*
 * Turns a PppRun into the words pppd and xl2tpd are started with. CommonPppOptions and
 * SecurityOptions decide the options once for both device kinds; PptpPppdArguments then passes
 * them as separate arguments, while L2tpPppOptionsFile writes the same words as quoted lines of a
 * file. Xl2tpdConfig in turn names that file, so an L2TP dial needs both texts. An option added to
 * the common list reaches both kinds of dial.
 */
#include "platform/linux/pppoptions.h"

#include <QRegularExpression>

namespace lumvex::platform {

QStringList SecurityOptions(SecurityPreset security, DeviceKind device, bool withoutEncryption)
{
    QStringList out{QStringLiteral("refuse-eap")};
    // This branch comes first and does not look at withoutEncryption, so an enhanced dial requires
    // 128-bit MPPE even if the flag is set.
    if (security == SecurityPreset::Enhanced) {
        out << QStringLiteral("refuse-pap") << QStringLiteral("refuse-chap")
            << QStringLiteral("refuse-mschap") << QStringLiteral("require-mppe-128");
    } else if (device == DeviceKind::L2tp) {
        // MPPE is negotiated inside CCP, so with CCP off this dial neither offers nor accepts it;
        // withoutEncryption changes nothing here.
        out << QStringLiteral("noccp");
    } else if (!withoutEncryption) {
        // On the second attempt this branch is skipped too, which leaves PAP and CHAP open to the
        // server again.
        out << QStringLiteral("refuse-pap") << QStringLiteral("refuse-chap")
            << QStringLiteral("require-mppe");
    }
    out << QStringLiteral("nobsdcomp") << QStringLiteral("nodeflate");
    return out;
}

QStringList CommonPppOptions(const PppRun& run)
{
    // pppd reads options in order, and the word passwordfd is known to it only once the plugin has
    // been loaded, so the plugin must stay ahead of it.
    QStringList out{QStringLiteral("noauth"),         QStringLiteral("noipdefault"),
                    QStringLiteral("nodefaultroute"), QStringLiteral("plugin"),
                    QStringLiteral("passwordfd.so"),  QStringLiteral("passwordfd"),
                    QString::number(kPasswordFd)};
    out += SecurityOptions(run.security, run.device, run.withoutEncryption);
    // With 30 seconds between echoes and 5 unanswered ones allowed, pppd gives up a dead link
    // after about 150 seconds.
    out << QStringLiteral("lcp-echo-interval") << QString::number(kLcpEchoIntervalSeconds)
        << QStringLiteral("lcp-echo-failure") << QString::number(kLcpEchoFailures)
        << QStringLiteral("ipparam") << run.linkName << QStringLiteral("linkname") << run.linkName;
    return out;
}

QString PppUserOptionsFile(const PppRun& run)
{
    return QStringLiteral("user ") + QuotePppWord(run.userName) + QLatin1Char('\n');
}

QStringList PptpPppdArguments(const PppRun& run, const QString& userOptionsFile)
{
    // The command is one argument with blanks inside, and both values go in unquoted, so they must
    // be checked before this is called.
    const QString command =
        QStringLiteral("%1 %2 --nolaunchpppd --nohostroute").arg(run.pptpPath, run.serverIPv4);
    return QStringList{QStringLiteral("pty"), command, QStringLiteral("nodetach"),
                       QStringLiteral("file"), userOptionsFile} +
           CommonPppOptions(run);
}

QString L2tpPppOptionsFile(const PppRun& run)
{
    // Options that take an argument keep it on their line.
    static const QStringList withArgument{QStringLiteral("user"),
                                          QStringLiteral("plugin"),
                                          QStringLiteral("passwordfd"),
                                          QStringLiteral("lcp-echo-interval"),
                                          QStringLiteral("lcp-echo-failure"),
                                          QStringLiteral("ipparam"),
                                          QStringLiteral("linkname"),
                                          QStringLiteral("logfd")};
    const QStringList words =
        QStringList{QStringLiteral("logfd"), QStringLiteral("2")} + CommonPppOptions(run);
    QString text = PppUserOptionsFile(run);
    for (qsizetype i = 0; i < words.size(); ++i) {
        text += words[i];
        // An option's argument is taken together with it, and the index moves past both:
        // "lcp-echo-interval", "30" becomes one line with "30" in quotes. A new common option that
        // takes an argument must also be listed above, or its argument would stand on a line of
        // its own and be read as an option.
        if (withArgument.contains(words[i]) && i + 1 < words.size())
            text += QLatin1Char(' ') + QuotePppWord(words[++i]);
        text += QLatin1Char('\n');
    }
    return text;
}

QString Xl2tpdConfig(const QString& serverIPv4, int port, const QString& pppOptionsPath)
{
    // The three texts are filled in by one arg call, so a "%" followed by a digit inside the path
    // is not taken for a placeholder.
    return QStringLiteral("[global]\n"
                          "port = %1\n"
                          "access control = yes\n"
                          "\n"
                          "[lac %2]\n"
                          "lns = %3\n"
                          "pppoptfile = %4\n"
                          "autodial = yes\n"
                          "redial = no\n"
                          "tunnel rws = 8\n")
        .arg(port)
        .arg(kL2tpLacName, serverIPv4, pppOptionsPath);
}

QString QuotePppWord(const QString& word)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : word) {
        // For example, a"b\c comes out as "a\"b\\c" with the outer quotes included.
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

QString LinkNameFor(const QString& entryName)
{
    QString out = QStringLiteral("lumvex-");
    for (const QChar c : entryName) {
        // The ranges are compared by hand because QChar's own letter test also accepts letters
        // outside ASCII. "Büro 1" becomes "lumvex-B_ro_1".
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('-');
        out += plain ? c : QLatin1Char('_');
    }
    return out;
}

bool IsSafeProgramPath(const QString& path)
{
    static const QRegularExpression safe(QStringLiteral("^/[A-Za-z0-9/._+-]*$"));
    return safe.match(path).hasMatch();
}

} // namespace lumvex::platform
