/*
 * Shared groundwork of the account dialogs: window setup, centring, and factories that place
 * labels, edits and buttons at fixed pixel positions as children of the given parent, which then
 * deletes them. Sending a form and closing its dialog are tied together by two flags, so that a
 * dialog closed during a request lives until the reply has been delivered.
 */
#include "dialogs/accountdialog.h"

#include "backend/serviceclient.h"
#include "dialogs/captionfit.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace lumvex {

namespace {

constexpr int kDialogFontPixels = 11;
constexpr int kEditHeight = 21;
constexpr int kLabelHeight = 21;
constexpr int kLabelWidth = 94;

} // namespace

void AccountFormDialog::Release(std::unique_ptr<AccountFormDialog> dialog)
{
    // An idle dialog is destroyed here, as the by-value pointer goes out of scope.
    if (!dialog || !dialog->m_sending)
        return;
    // Ownership passes to the dialog itself: the reply handler in send sees the flag and deletes
    // it.
    dialog.release()->m_releaseAfterReply = true;
}

void AccountFormDialog::send(ServiceClient& client, Endpoint endpoint, const FormFields& fields,
                             std::function<void(const QString&)> tell)
{
    m_sending = true;
    client.postLater(endpoint, fields, this, [this, tell = std::move(tell)](const QString& reply) {
        m_sending = false;
        tell(reply);
        // Deletion is deferred because this handler still runs inside a call made on behalf of the
        // dialog.
        if (m_releaseAfterReply)
            deleteLater();
    });
}

void SetUpAccountDialog(QDialog& dialog, int clientWidth, int clientHeight, bool alwaysOnTop)
{
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                            Qt::MSWindowsFixedSizeDialogHint;
    if (alwaysOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    // Qt hides a visible window when its flags change, so this setup belongs before the dialog is
    // shown.
    dialog.setWindowFlags(flags);
    dialog.setFixedSize(clientWidth, clientHeight);
    QFont font;
    font.setFamilies(WithCjkFaces(QStringLiteral("Tahoma")));
    // Sized in pixels, like the fixed geometry of the controls, so the text does not grow with the
    // screen's DPI.
    font.setPixelSize(kDialogFontPixels);
    dialog.setFont(font);
}

void CentreOnScreen(QWidget& window)
{
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window.frameGeometry();
    // The frame, title bar included, is centred, and move also positions the frame. On a 1920x1040
    // area at the origin a 400x300 frame lands at (760, 370).
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int x, int y)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(x, y, kLabelWidth, kLabelHeight);
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, int x, int y, int width, bool masked)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(x, y, width, kEditHeight);
    if (masked) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    }
    return edit;
}

int MakeEditRows(QWidget* parent, std::initializer_list<EditRow> rows, const EditColumn& column)
{
    int y = column.firstY;
    for (const EditRow& row : rows) {
        row.label =
            MakeLabel(parent, row.labelName, QString::fromUtf8(row.caption), column.labelX, y);
        row.edit = MakeEdit(parent, row.editName, column.editX, y, column.editWidth, row.masked);
        row.label->setBuddy(row.edit);
        y += column.step;
    }
    // The y for whatever follows the rows: firstY 20 and step 30 with three rows give 20, 50 and
    // 80, and return 110. Without rows it is firstY.
    return y;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int x, int y,
                        int width, int height)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(x, y, width, height);
    // Buttons in a QDialog are auto-default otherwise, and Enter in an edit could press one.
    button->setAutoDefault(false);
    return button;
}

} // namespace lumvex
