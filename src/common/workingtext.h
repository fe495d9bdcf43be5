#pragma once

#include "common/textsplit.h"

#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>

namespace lumvex {

// Flags of ReplaceText, as a standard replace takes them.
enum ReplaceFlag : unsigned {
    rfReplaceAll = 1u, // every occurrence, not only the first
    rfIgnoreCase = 2u, // compare without regard to case
};

// The text utility object: one working text and the operations the program performs on
// server replies, settings and system strings. A feature makes a fresh object for one
// job (parse one reply, read one group of settings), uses it through TextUtility and lets
// it go; objects are never shared between jobs.
//
// Conventions shared by every operation:
// - `keep`: an operation that yields a text returns it; when `keep` is true the result
//   also replaces the working text, otherwise the working text is left as it was.
// - Lengths and positions count UTF-16 code units; positions are 1-based and 0 means
//   "not found".
class TextUtility
{
public:
    virtual ~TextUtility() = default;

    virtual void SetText(const QString& text) = 0;
    virtual QString GetText() const = 0;

    // The working text split with SplitPieces (common/textsplit.h) into N fixed slots;
    // missing slots are empty and pieces beyond the last slot are dropped. The working text
    // is unchanged.
    template <std::size_t N> std::array<QString, N> SplitIntoSlots(const QString& separator) const
    {
        return lumvex::SplitIntoSlots<N>(GetText(), separator);
    }
    // Every piece of SplitPieces; an empty separator yields an empty list.
    virtual QStringList SplitToList(const QString& separator) const = 0;

    // Replaces `oldText` by `newText`: only the first occurrence unless `flags` holds
    // rfReplaceAll; rfIgnoreCase compares without regard to case. An empty `oldText`
    // replaces nothing.
    virtual QString ReplaceText(const QString& oldText, const QString& newText, bool keep,
                                unsigned flags = rfReplaceAll) = 0;

    // Expands %NAME% references from the process environment, by the rule of the Windows
    // environment expansion: a name that is not set stays as written (percent signs
    // included), "%%" stays "%%", a lone "%" stays. Names are looked up as written first,
    // then without regard to case. The result is trimmed. When the expansion would not fit
    // a buffer of 1024 characters (terminator included) it fails and the working text is
    // returned unchanged.
    virtual QString ExpandEnv(bool keep) = 0;

    // The executable named by a command line held as the working text (a service image
    // path, say): a launcher prefix ("rundll32.exe ") is returned as it is; otherwise the
    // whole line, its environment expansion, its first (quoted or space-separated) word
    // and the first word of the original line are tried in turn as existing files; when
    // none exists the result is the original line cut after the first word that follows
    // its first ".". The working text is restored afterwards (set to the result with
    // `keep`), except for a launcher prefix with `keep`, which leaves the trimmed,
    // lower-cased line.
    virtual QString ResolveExecutable(bool keep) = 0;

    virtual QString ToLower(bool keep) = 0;

    // Whether a file (not a folder) exists at `path`; an empty path tests the working text.
    virtual bool FileExistsAt(const QString& path) const = 0;

    // The file-name part of the working text: what follows the last "\", ":" or "/" (the
    // last being this system's own separator).
    virtual QString FileNameOf() const = 0;

    // 1-based position of the first occurrence of `sub`, searching from `offset` (1-based)
    // when it is above 0, else from the start; 0 when absent or when `sub` is empty.
    virtual int FindText(const QString& sub, int offset) const = 0;
};

using WorkingTextPtr = std::shared_ptr<TextUtility>;

// The text operations over a working text. Derived classes add their own abilities in
// their own layers (SettingsText in platform/: the settings store; PageText in backend/:
// web pages); they reach the working text through the protected members below.
class WorkingText : public TextUtility
{
public:
    // The three constructors of the family: empty working text, a given text, or the
    // decimal form of a number.
    static WorkingTextPtr create();
    static WorkingTextPtr create(const QString& text);
    static WorkingTextPtr create(int number);

    ~WorkingText() override;

    void SetText(const QString& text) override;
    QString GetText() const override;
    QStringList SplitToList(const QString& separator) const override;
    QString ReplaceText(const QString& oldText, const QString& newText, bool keep,
                        unsigned flags = rfReplaceAll) override;
    QString ExpandEnv(bool keep) override;
    QString ResolveExecutable(bool keep) override;
    QString ToLower(bool keep) override;
    bool FileExistsAt(const QString& path) const override;
    QString FileNameOf() const override;
    int FindText(const QString& sub, int offset) const override;

    // Environment expansion of any text, by the rule ExpandEnv describes; std::nullopt
    // stands for a failed expansion.
    static std::optional<QString> ExpandEnvironment(const QString& text);

protected:
    WorkingText() = default;
    explicit WorkingText(const QString& text) : m_text(text) {}

    // Applies the `keep` convention and hands the result back.
    QString Result(const QString& result, bool keep);

    QString m_text; // the working text
};

} // namespace lumvex
