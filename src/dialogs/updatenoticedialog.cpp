#include "dialogs/updatenoticedialog.h"

#include "common/textflag.h"
#include "dialogs/captionfit.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace lumvex {
namespace {

constexpr int kLabelPixelSize = 12;

} // namespace

UpdateNoticeDialog::UpdateNoticeDialog(LoginState& state, Messages messages, QWidget* parent)
    : QDialog(parent), m_state(state), m_messages(std::move(messages))
{
    setObjectName(QStringLiteral("Form6"));
    // CustomizeWindowHint turns off the default title bar hints, so the title and the close button
    // have to be asked for explicitly.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("软件更新"));
    setFixedSize(kClientWidth, kClientHeight);

    messageLabel = new QLabel(QStringLiteral("已经有新版，请立即下载更新，否则可能无法使用"), this);
    messageLabel->setObjectName(QStringLiteral("sLabel1"));
    messageLabel->setGeometry(8, 10, 363, 44);
    messageLabel->setWordWrap(true);
    QFont font;
    font.setFamilies(WithCjkFaces(QStringLiteral("Arial")));
    // Pixels rather than points, so the text keeps its proportion to the fixed geometry whatever
    // the screen's DPI.
    font.setPixelSize(kLabelPixelSize);
    messageLabel->setFont(font);
    QPalette red = messageLabel->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    messageLabel->setPalette(red);

    downloadButton = new QPushButton(QStringLiteral("立即下载"), this);
    downloadButton->setObjectName(QStringLiteral("sButton1"));
    downloadButton->setGeometry(48, 60, 80, 25);
    laterButton = new QPushButton(QStringLiteral("下次再说"), this);
    laterButton->setObjectName(QStringLiteral("sButton2"));
    laterButton->setGeometry(253, 60, 80, 25);

    connect(downloadButton, &QPushButton::clicked, this, &UpdateNoticeDialog::downloadClicked);
    connect(laterButton, &QPushButton::clicked, this, &UpdateNoticeDialog::laterClicked);
}

void UpdateNoticeDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimized window is
    // restored; the texts are already set then.
    if (!event->spontaneous())
        updateTexts();
}

void UpdateNoticeDialog::updateTexts()
{
    const auto text = [this](const char* english, const char* simplified) {
        return m_messages.localize(QString::fromUtf8(english), QString::fromUtf8(simplified));
    };
    setWindowTitle(text("Update", "软件更新"));
    messageLabel->setText(
        text("There have been updated version, the old version may not be "
             "available, we strongly recommend that you download the latest version",
             "已经有新版，请立即下载更新，否则可能无法使用"));
    downloadButton->setText(text("Download", "立即下载"));
    laterButton->setText(text("Cancel", "下次再说"));
    FitWrappedLabel(messageLabel);
    // QRect::right() is left + width - 1, so the + 1 gives the true edge: with the constructor's
    // geometry 48 + 80 = 128 for the first button and 253 + 80 = 333 for the second.
    for (QPushButton* button : {downloadButton, laterButton})
        FitCaptionRow({button}, button->geometry().right() + 1);
}

void UpdateNoticeDialog::downloadClicked()
{
    m_messages.OpenUrl(m_state.DownloadUrl);
    m_state.UpdateAccepted = kFlagOn;
    close();
}

void UpdateNoticeDialog::laterClicked()
{
    close();
}

} // namespace lumvex
