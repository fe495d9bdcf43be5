/*
 * Carries out text operations on one stored working text. Operations with a keep flag compute a
 * string and hand it to Result, which decides whether it also replaces the stored text.
 * Environment expansion is static and reports failure as an empty optional; its callers here then
 * fall back to the unexpanded text. The executable search combines expansion, splitting and file
 * checks, and uses the stored text as scratch space while it runs.
 */
#include "common/workingtext.h"

#include "common/textsplit.h"

#include <QFileInfo>
#include <QProcessEnvironment>

namespace lumvex {

namespace {

// Size of the expansion buffer, terminating character included.
constexpr qsizetype kExpandBufferChars = 1024;

// Command-line prefixes that name a launcher rather than the program itself.
const std::array<QString, 1> kLauncherPrefixes{QStringLiteral("rundll32.exe ")};

std::optional<QString> LookUpVariable(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    // A variable set to an empty value still counts as set, so its reference expands to nothing
    // instead of staying as written.
    if (qEnvironmentVariableIsSet(name.toLocal8Bit().constData()))
        return qEnvironmentVariable(name.toLocal8Bit().constData());
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QStringList keys = env.keys();
    for (const QString& key : keys) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return env.value(key);
    }
    return std::nullopt;
}

QString FirstPiece(const QString& text, const QString& separator)
{
    // Leading separators are skipped because empty pieces are dropped: "  a b" split on a space
    // gives "a".
    return lumvex::SplitIntoSlots<1>(text, separator)[0];
}

bool IsFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    // A relative path is tested against the process's current directory.
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

} // namespace

WorkingTextPtr WorkingText::create()
{
    return WorkingTextPtr(new WorkingText());
}

WorkingTextPtr WorkingText::create(const QString& text)
{
    return WorkingTextPtr(new WorkingText(text));
}

WorkingTextPtr WorkingText::create(int number)
{
    return WorkingTextPtr(new WorkingText(QString::number(number)));
}

WorkingText::~WorkingText() = default;

QString WorkingText::Result(const QString& result, bool keep)
{
    if (keep)
        m_text = result;
    return result;
}

void WorkingText::SetText(const QString& text)
{
    m_text = text;
}

QString WorkingText::GetText() const
{
    return m_text;
}

QStringList WorkingText::SplitToList(const QString& separator) const
{
    return SplitPieces(m_text, separator);
}

QString WorkingText::ReplaceText(const QString& oldText, const QString& newText, bool keep,
                                 unsigned flags)
{
    QString result = m_text;
    // QString::replace with an empty search text would insert newText around every character,
    // hence the guard.
    if (!oldText.isEmpty()) {
        const Qt::CaseSensitivity cs =
            (flags & rfIgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (flags & rfReplaceAll) {
            result.replace(oldText, newText, cs);
        } else {
            const qsizetype at = result.indexOf(oldText, 0, cs);
            if (at >= 0)
                result.replace(at, oldText.size(), newText);
        }
    }
    return Result(result, keep);
}

std::optional<QString> WorkingText::ExpandEnvironment(const QString& text)
{
    QString out;
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('%'), from);
        if (open < 0) {
            out += QStringView(text).mid(from);
            break;
        }
        out += QStringView(text).mid(from, open - from);
        const qsizetype close = text.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0) {
            out += QStringView(text).mid(open); // an unfinished reference stays as written
            break;
        }
        const std::optional<QString> value = LookUpVariable(text.mid(open + 1, close - open - 1));
        if (value)
            out += *value;
        else
            out += QStringView(text).mid(open, close - open + 1);
        // Scanning resumes after the closing percent sign, so inserted values are not expanded
        // again. With A unset, "%A%B%" copies "%A%", then "B", then the lone "%"; B is not looked
        // up even if it is set.
        from = close + 1;
    }
    // Measured before trimming, with one place for the terminator: 1023 characters pass, 1024
    // fail.
    if (out.size() + 1 > kExpandBufferChars)
        return std::nullopt;
    return out.trimmed();
}

QString WorkingText::ExpandEnv(bool keep)
{
    return Result(ExpandEnvironment(m_text).value_or(m_text), keep);
}

QString WorkingText::ResolveExecutable(bool keep)
{
    const QString original = m_text;
    m_text = m_text.trimmed().toLower();
    for (const QString& prefix : kLauncherPrefixes) {
        if (m_text.startsWith(prefix)) {
            if (!keep)
                m_text = original;
            return prefix;
        }
    }

    const auto expand = [](const QString& text) { return ExpandEnvironment(text).value_or(text); };
    const auto resolve = [&]() -> QString {
        if (IsFile(m_text))
            return m_text;
        m_text = expand(m_text);
        if (IsFile(m_text))
            return m_text;

        QString candidate;
        // A quoted path keeps its spaces: "c:\my app\x.exe" -s yields c:\my app\x.exe, where
        // cutting at the first space would leave only c:\my.
        if (m_text.startsWith(QLatin1Char('"')))
            candidate = expand(FirstPiece(m_text.mid(1), QStringLiteral("\"")));
        else
            candidate = FirstPiece(m_text, QStringLiteral(" ")).trimmed();
        if (IsFile(candidate))
            return candidate;

        // The attempts so far used lower-cased text. This one starts from the original spelling,
        // which matters where file names are case-sensitive.
        candidate = FirstPiece(original.trimmed(), QStringLiteral(" ")).trimmed();
        if (candidate.startsWith(QLatin1Char('"')))
            candidate.remove(0, 1);
        if (candidate.endsWith(QLatin1Char('"')))
            candidate.chop(1);
        candidate = expand(candidate);
        if (IsFile(candidate))
            return candidate;

        // No file was found, so the name is cut out by form alone: C:\Apps\tool.exe -k run splits
        // at the dot into C:\Apps\tool and "exe -k run", giving C:\Apps\tool.exe.
        const auto pieces = lumvex::SplitIntoSlots<2>(original, QStringLiteral("."));
        return pieces[0] + QLatin1Char('.') + FirstPiece(pieces[1], QStringLiteral(" "));
    };

    const QString result = resolve();
    // The search has lower-cased and perhaps expanded the working text, so it is put back before
    // Result applies keep.
    m_text = original;
    return Result(result, keep);
}

QString WorkingText::ToLower(bool keep)
{
    return Result(m_text.toLower(), keep);
}

bool WorkingText::FileExistsAt(const QString& path) const
{
    return IsFile(path.isEmpty() ? m_text : path);
}

QString WorkingText::FileNameOf() const
{
    qsizetype at = -1;
    // lastIndexOf gives -1 for an absent separator; when all three are absent, mid(0) returns the
    // whole text.
    for (const QChar separator : {QLatin1Char('\\'), QLatin1Char(':'), QLatin1Char('/')})
        at = std::max(at, m_text.lastIndexOf(separator));
    return m_text.mid(at + 1);
}

int WorkingText::FindText(const QString& sub, int offset) const
{
    if (sub.isEmpty())
        return 0;
    const qsizetype from = offset > 0 ? offset - 1 : 0;
    if (from > m_text.size())
        return 0;
    // Adding 1 turns a 0-based index into a position and the -1 of a miss into 0. For "b" in
    // "abcabc" from offset 3, the search starts at index 2, finds index 4 and returns 5.
    return static_cast<int>(m_text.indexOf(sub, from) + 1);
}

} // namespace lumvex
