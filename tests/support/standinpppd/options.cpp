/*
 * Turns pppd's command line into a StandinOptions, or into an error text at the first word it
 * can't accept. Words are taken from left to right; an options file is split by PppFileWords() and
 * parsed in place by the same code into the same result. What came earlier therefore shapes what
 * follows: a loaded plugin makes its options known, and a later value replaces an earlier one.
 */
#include "options.h"

#include <QFile>
#include <QRegularExpression>

namespace {

const QStringList kFlags{"noauth",
                         "auth",
                         "nodetach",
                         "updetach",
                         "lock",
                         "nolock",
                         "noipdefault",
                         "nodefaultroute",
                         "defaultroute",
                         "replacedefaultroute",
                         "usepeerdns",
                         "refuse-pap",
                         "refuse-chap",
                         "refuse-mschap",
                         "refuse-mschap-v2",
                         "refuse-eap",
                         "require-mppe",
                         "require-mppe-40",
                         "require-mppe-128",
                         "nomppe",
                         "mppe-stateful",
                         "nomppe-stateful",
                         "nobsdcomp",
                         "nodeflate",
                         "noccp",
                         "novj",
                         "novjccomp",
                         "noaccomp",
                         "nopcomp",
                         "passive",
                         "silent",
                         "debug",
                         "persist",
                         "nopersist",
                         "local",
                         "modem",
                         "crtscts",
                         "noipv6",
                         "proxyarp",
                         "dump",
                         "require-pap",
                         "require-chap",
                         "require-mschap",
                         "require-mschap-v2",
                         "pppol2tp_lns_mode"};

// Each of these takes the next word as its argument. A name listed among the flags instead would
// leave its argument to be parsed as an option of its own.
const QStringList kWithArgument{"user",
                                "name",
                                "remotename",
                                "ipparam",
                                "linkname",
                                "pty",
                                "file",
                                "lcp-echo-interval",
                                "lcp-echo-failure",
                                "mtu",
                                "mru",
                                "logfd",
                                "logfile",
                                "unit",
                                "ifname",
                                "holdoff",
                                "maxfail",
                                "idle",
                                "ip-up-script",
                                "ip-down-script",
                                "connect-delay",
                                "ms-dns"};

// Options a plugin adds (pppd refuses them until the plugin is loaded).
const QHash<QString, QStringList> kPluginOptions{
    {"passwordfd.so", {"passwordfd"}},
    {"pppol2tp.so", {"pppol2tp", "pppol2tp_tunnel_id", "pppol2tp_session_id"}}};

// Reduces a path to its last part, so "/opt/x/passwordfd.so" and "passwordfd.so" find the same
// entry.
QString pluginName(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

// Declared ahead because readFile() and parseInto() call each other.
bool parseInto(const QStringList& words, StandinOptions& out, int depth);

bool readFile(const QString& path, StandinOptions& out, int depth)
{
    QFile file(path);
    // The depth limit stops files that include each other. The command line's file is opened at
    // depth 0 and the deepest allowed at depth 4, so a file naming itself is read five times and
    // then refused with the same error as a missing one.
    if (depth > 4 || !file.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("In file %1: unable to open").arg(path);
        return false;
    }
    return parseInto(PppFileWords(file.readAll()), out, depth + 1);
}

// Returns false with `error` set at the first bad word; what was parsed before it stays in `out`.
bool parseInto(const QStringList& words, StandinOptions& out, int depth)
{
    static const QRegularExpression addresses(
        QStringLiteral("^(\\d+\\.\\d+\\.\\d+\\.\\d+)?:(\\d+\\.\\d+\\.\\d+\\.\\d+)?$"));
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& w = words[i];
        // Rebuilt for each word, since a plugin counts from the word after it: "plugin
        // passwordfd.so passwordfd 3" is accepted, while "passwordfd 3" ahead of the plugin is
        // refused.
        QStringList pluginOpts;
        for (const QString& p : out.plugins)
            pluginOpts += kPluginOptions.value(p);
        if (kFlags.contains(w)) {
            out.flags << w;
        } else if (kWithArgument.contains(w) || w == "plugin" || pluginOpts.contains(w)) {
            // The argument must come from the same list, so an option that ends a file can't take
            // its argument from the command line.
            if (i + 1 >= words.size()) {
                out.error = QStringLiteral("option '%1' requires an argument").arg(w);
                return false;
            }
            const QString arg = words[++i];
            if (w == "plugin") {
                if (!kPluginOptions.contains(pluginName(arg))) {
                    out.error = QStringLiteral("Couldn't load plugin %1").arg(arg);
                    return false;
                }
                out.plugins << pluginName(arg);
            } else if (w == "file") {
                // The nested call has already set the error. On success, words after the file can
                // still override its values.
                if (!readFile(arg, out, depth))
                    return false;
            } else {
                out.values.insert(w, arg);
            }
        } else if (w.startsWith(QLatin1String("/dev/"))) {
            out.device = w;
        } else if (addresses.match(w).hasMatch()) {
            out.values.insert(QStringLiteral("addresses"), w);
        } else {
            out.error = QStringLiteral("unrecognized option '%1'").arg(w);
            return false;
        }
    }
    return true;
}

} // namespace

StandinOptions ParseStandinOptions(const QStringList& arguments)
{
    StandinOptions out;
    out.arguments = arguments;
    // The result isn't needed here, as a failure shows in `error`.
    parseInto(arguments, out, 0);
    return out;
}

// Goes through the text byte by byte, with `quote` holding the open quote character or 0. Quotes
// group but don't end a word: "a b"c becomes the single word a bc.
QStringList PppFileWords(const QByteArray& text)
{
    QStringList words;
    QByteArray word;
    bool inWord = false;
    char quote = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            // Escapes work inside both kinds of quotes and give the next character itself, so \n
            // yields the letter n.
            if (c == '\\' && i + 1 < text.size()) {
                word += text[++i];
            } else if (c == quote) {
                quote = 0;
            } else {
                word += c;
            }
            continue;
        }
        // Inside a word "#" is an ordinary character: a#b stays one word.
        if (c == '#' && !inWord) {
            while (i < text.size() && text[i] != '\n')
                ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (inWord)
                words << QString::fromUtf8(word);
            word.clear();
            inWord = false;
            continue;
        }
        // Set before the character is looked at, so an empty pair of quotes still yields an empty
        // word.
        inWord = true;
        if (c == '"' || c == '\'')
            quote = c;
        else if (c == '\\' && i + 1 < text.size())
            word += text[++i];
        else
            word += c;
    }
    // Keeps a last word that no newline follows, including one whose quote was never closed.
    if (inWord)
        words << QString::fromUtf8(word);
    return words;
}
