/*
 * Holds one text and offers operations on it: splitting, replacing, searching, expanding %NAME%
 * references and finding the program in a command line. Operations with a keep flag pass their
 * result through Result, which returns it and, if keep is set, makes it the new text; the launcher
 * case of ResolveExecutable handles the flag itself. Path checks share IsFile, which rejects
 * directories.
 */
#include "app/strings.h"

#include "app/textsplit.h"
#include "backend/http.h"

#include <QFileInfo>
#include <QProcessEnvironment>

namespace lumvex {

namespace {

// Size of the expansion buffer, terminating character included.
constexpr qsizetype kExpandBufferChars = 1024;

// Command-line prefixes that name a launcher rather than the program itself.
const std::array<QString, 1> kLauncherPrefixes{QStringLiteral("rundll32.exe ")};

// Tries the name as given, then ignoring case, so %path% can find PATH. A variable that is set but
// empty yields an empty text, not nullopt, so its reference vanishes from the expansion.
std::optional<QString> LookUpVariable(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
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
    return lumvex::Split5(text, separator)[0];
}

bool IsFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

} // namespace

StringsPtr strings::create()
{
    return StringsPtr(new strings());
}

StringsPtr strings::create(const QString& text)
{
    return StringsPtr(new strings(text));
}

StringsPtr strings::create(int number)
{
    return StringsPtr(new strings(QString::number(number)));
}

strings::~strings() = default;

QString strings::Result(const QString& result, bool keep)
{
    if (keep)
        f_string = result;
    return result;
}

void strings::SetText(const QString& text)
{
    f_string = text;
}

QString strings::GetText() const
{
    return f_string;
}

std::array<QString, 5> strings::Split5(const QString& separator) const
{
    return SplitN<5>(f_string, separator);
}

std::array<QString, 10> strings::Split10(const QString& separator) const
{
    return SplitN<10>(f_string, separator);
}

std::array<QString, 20> strings::Split20(const QString& separator) const
{
    return SplitN<20>(f_string, separator);
}

QStringList strings::SplitToList(const QString& separator) const
{
    return SplitPieces(f_string, separator);
}

// Without rfReplaceAll just the first match is replaced. An empty oldText changes nothing.
QString strings::ReplaceText(const QString& oldText, const QString& newText, bool keep,
                             unsigned flags)
{
    QString result = f_string;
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

QString strings::FetchUrl(const QString& url, bool keep)
{
    return Result(FetchPage(url), keep);
}

// With HOME set to /h, "%HOME%/x" becomes "/h/x". Inserted values are not expanded again, as the
// scan goes on behind the closing sign. An unknown name and "%%" stay as written.
std::optional<QString> strings::ExpandEnvironment(const QString& text)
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
        from = close + 1;
    }
    // The limit counts the terminator and applies before trimming: 1023 characters pass, 1024 give
    // nullopt. The callers here then use the unexpanded text.
    if (out.size() + 1 > kExpandBufferChars)
        return std::nullopt;
    return out.trimmed();
}

QString strings::ExpandEnv(bool keep)
{
    return Result(ExpandEnvironment(f_string).value_or(f_string), keep);
}

// Tries ever looser readings of a command line until one names an existing file. f_string serves
// as scratch space meanwhile, so it must be restored before Result decides what to keep.
QString strings::ResolveExecutable(bool keep)
{
    const QString original = f_string;
    f_string = f_string.trimmed().toLower();
    for (const QString& prefix : kLauncherPrefixes) {
        if (f_string.startsWith(prefix)) {
            if (!keep)
                f_string = original;
            return prefix;
        }
    }

    const auto expand = [](const QString& text) { return ExpandEnvironment(text).value_or(text); };
    const auto resolve = [&]() -> QString {
        if (IsFile(f_string))
            return f_string;
        f_string = expand(f_string);
        if (IsFile(f_string))
            return f_string;

        QString candidate;
        // A leading quote means the path runs to the next quote and may hold spaces; otherwise it
        // ends at the first space.
        if (f_string.startsWith(QLatin1Char('"')))
            candidate = expand(FirstPiece(f_string.mid(1), QStringLiteral("\"")));
        else
            candidate = FirstPiece(f_string, QStringLiteral(" ")).trimmed();
        if (IsFile(candidate))
            return candidate;

        // Starts again from the original text, because the lowercased path misses files on a
        // case-sensitive file system.
        candidate = FirstPiece(original.trimmed(), QStringLiteral(" ")).trimmed();
        if (candidate.startsWith(QLatin1Char('"')))
            candidate.remove(0, 1);
        if (candidate.endsWith(QLatin1Char('"')))
            candidate.chop(1);
        candidate = expand(candidate);
        if (IsFile(candidate))
            return candidate;

        // Last resort, not checked against the disk: "App.exe -x" splits at the dot into "App" and
        // "exe -x", which gives "App.exe".
        const auto pieces = lumvex::Split5(original, QStringLiteral("."));
        return pieces[0] + QLatin1Char('.') + FirstPiece(pieces[1], QStringLiteral(" "));
    };

    const QString result = resolve();
    f_string = original;
    return Result(result, keep);
}

QString strings::ToLower(bool keep)
{
    return Result(f_string.toLower(), keep);
}

bool strings::FileExistsAt(const QString& path) const
{
    return IsFile(path.isEmpty() ? f_string : path);
}

QString strings::FileNameOf() const
{
    // The last separator of any kind counts: in "C:\dir\app.exe" it is at 6, so the name starts at
    // 7. With none, -1 + 1 yields the whole text.
    qsizetype at = -1;
    for (const QChar separator : {QLatin1Char('\\'), QLatin1Char(':'), QLatin1Char('/')})
        at = std::max(at, f_string.lastIndexOf(separator));
    return f_string.mid(at + 1);
}

// Positions count from 1 and 0 means not found. Searching "abcabc" for "b" from offset 3 starts at
// index 2, finds index 4 and returns 5. Offsets below 1 search from the start.
int strings::FindText(const QString& sub, int offset) const
{
    if (sub.isEmpty())
        return 0;
    const qsizetype from = offset > 0 ? offset - 1 : 0;
    if (from > f_string.size())
        return 0;
    return static_cast<int>(f_string.indexOf(sub, from) + 1);
}

} // namespace lumvex
