#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QObject;

namespace lumvex {

// A message as the program holds it: English and Simplified Chinese, shown through
// Localize.
struct MessageText
{
    QString english;
    QString simplified;
    bool operator==(const MessageText&) const = default;
};

// Every message box, tray balloon and URL opening of the program goes through one
// presenter. The windowed program installs WidgetPresenter; tests install a recorder
// that notes each request and answers questions from a script.
class MessagePresenter
{
public:
    enum class Icon { None, Information, Warning, Question };
    enum class Buttons { Ok, YesNo };
    enum class Answer { Ok, Yes, No };

    struct Box
    {
        QString caption;
        QString text;
        Icon icon = Icon::None;
        Buttons buttons = Buttons::Ok;
        QObject* parent = nullptr;   // the window the box belongs to, when there is one
        bool selectableText = false; // plain text the user can select and copy
    };

    virtual ~MessagePresenter() = default;

    // Shows a modal box and returns the button the user chose. Waiting for the answer
    // dispatches pending events, as every modal box does.
    virtual Answer showBox(const Box& box) = 0;
    // A tray balloon (or the in-window notice where no tray exists).
    virtual void showBalloon(const QString& title, const QString& text) = 0;
    // Opens a URL with the desktop's default handler; false when that failed. Callers go
    // through Messages::OpenUrl, which passes on web addresses only and tells the user
    // when the URL could not be opened.
    virtual bool openUrl(const QString& url) = 0;
};

// Whether a URL is a web address: valid, with the scheme http or https (in any case).
// Only such URLs are handed to the desktop's browser or fetched for a web pane; the back
// end's pages and replies can name anything (file:, javascript:, data:, a relative path),
// and whatever else they name is ignored.
bool IsWebUrl(const QUrl& url);
bool IsWebUrl(const QString& url);

// The program's two message styles, captioned with the application title of the active
// language. Holds the presenter and a way to read the current LanguageCode; it is a value
// object that windows receive through their constructors.
class Messages
{
public:
    Messages(MessagePresenter& presenter, std::function<int()> languageCode);

    int languageCode() const { return m_languageCode(); }
    QString localize(const QString& english, const QString& simplified) const;
    QString localize(const MessageText& text) const
    {
        return localize(text.english, text.simplified);
    }
    QString title() const;

    // Modal box without icon, one OK button.
    void InfoBox(const QString& text, QObject* parent = nullptr) const;
    // Warning icon and OK.
    void WarnBox(const QString& text, QObject* parent = nullptr) const;
    // Information icon and OK (the batch-test guard uses this style).
    void WarnBoxInformation(const QString& text, QObject* parent = nullptr) const;
    // Question icon with Yes and No; true for Yes.
    bool AskYesNo(const QString& text, QObject* parent = nullptr) const;
    void Balloon(const QString& title, const QString& text) const;
    // Opens a web address (IsWebUrl) in the desktop's browser; any other URL is ignored
    // and gives false. When no browser could be started the user is told, with the
    // address to copy (UrlNotOpened).
    bool OpenUrl(const QString& url) const;
    // Warning box: no browser could be started for `url`; the address can be selected.
    void UrlNotOpened(const QString& url, QObject* parent = nullptr) const;

    MessagePresenter& presenter() const { return m_presenter; }

private:
    MessagePresenter& m_presenter;
    std::function<int()> m_languageCode;
};

} // namespace lumvex
