#pragma once

#include "app/loginstate.h"
#include "app/messagepresenter.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace lumvex {

// The update notice: offers the new version's download. Choosing to download opens
// DownloadUrl and sets UpdateAccepted to "2"; "later" and the close box leave it as it was.
class Form6 final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Form6)

public:
    static constexpr int kClientWidth = 379;
    static constexpr int kClientHeight = 94;

    Form6(LoginState& state, Messages messages, QWidget* parent = nullptr);

    QLabel* sLabel1 = nullptr;
    QPushButton* sButton1 = nullptr;
    QPushButton* sButton2 = nullptr;

public Q_SLOTS:
    void FormShow();
    void sButton1Click();
    void sButton2Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    LoginState& m_state;
    Messages m_messages;
};

} // namespace lumvex
