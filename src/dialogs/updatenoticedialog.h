#pragma once

#include "common/appstate.h"
#include "common/messagepresenter.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace lumvex {

// The update notice: offers the new version's download. Choosing to download opens
// DownloadUrl and sets UpdateAccepted to "2"; "later" and the close box leave it as it was.
class UpdateNoticeDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateNoticeDialog)

public:
    static constexpr int kClientWidth = 379;
    static constexpr int kClientHeight = 94;

    UpdateNoticeDialog(LoginState& state, Messages messages, QWidget* parent = nullptr);

    QLabel* messageLabel = nullptr;
    QPushButton* downloadButton = nullptr;
    QPushButton* laterButton = nullptr;

public Q_SLOTS:
    void downloadClicked();
    void laterClicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateTexts();

    LoginState& m_state;
    Messages m_messages;
};

} // namespace lumvex
