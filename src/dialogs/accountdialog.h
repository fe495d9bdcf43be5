#pragma once

#include "backend/endpoints.h"
#include "backend/formencoding.h"

#include <QDialog>
#include <functional>
#include <initializer_list>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumvex {

class ServiceClient;

// An account dialog that sends its form without waiting: the dialog keeps handling events
// while the post runs, and the reply is told when it arrives. A submit while one is sent is
// ignored. A dialog closed meanwhile still tells its reply: its owner lets it go with
// Release, which deletes it once the reply has been told.
class AccountFormDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountFormDialog)
public:
    using QDialog::QDialog;

    // True while a form is being sent.
    bool sending() const { return m_sending; }

    // Deletes `dialog` now, or, while it sends, once its reply has been told.
    static void Release(std::unique_ptr<AccountFormDialog> dialog);

protected:
    // Posts `fields` to `endpoint`; `tell(reply)` runs when the post has ended ("" when no
    // attempt completed).
    void send(ServiceClient& client, Endpoint endpoint, const FormFields& fields,
              std::function<void(const QString&)> tell);

private:
    bool m_sending = false;
    bool m_releaseAfterReply = false;
};

// Look shared by the two account dialogs: fixed size, title bar with a close box only,
// centred on the screen, Tahoma 11 px.
void SetUpAccountDialog(QDialog& dialog, int clientWidth, int clientHeight, bool alwaysOnTop);
// Centres a window on the screen it is on.
void CentreOnScreen(QWidget& window);
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int x, int y);
QLineEdit* MakeEdit(QWidget* parent, const char* name, int x, int y, int width, bool masked);

// One labelled edit of an account dialog's column of inputs.
struct EditRow
{
    QLabel*& label;
    const char* labelName;
    const char* caption; // UTF-8
    QLineEdit*& edit;
    const char* editName;
    bool masked;
};
struct EditColumn
{
    int labelX;
    int editX;
    int editWidth;
    int firstY;
    int step;
};
// Makes the rows top to bottom, each label the buddy of its edit; returns the y below them.
int MakeEditRows(QWidget* parent, std::initializer_list<EditRow> rows, const EditColumn& column);

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int x, int y,
                        int width, int height);

} // namespace lumvex
