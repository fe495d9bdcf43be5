/*
 * Tells the user about a newer version and records the answer in the shared LoginState, which the
 * form holds by reference and which therefore has to outlive it. The constructor builds the
 * widgets and FormShow words them at each show the program asks for. Both buttons end in close(),
 * so the dialog's result does not tell them apart; UpdateAccepted carries the answer.
 */
#include "dialogs/form6.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace lumvex {
namespace {

// The answer is stored as text, so it has to be compared with "2" as a string.
const QString kYes = QStringLiteral("2");
constexpr int kLabelPixelSize = 12;

} // namespace

Form6::Form6(LoginState& state, Messages messages, QWidget* parent)
    : QDialog(parent), m_state(state), m_messages(std::move(messages))
{
    setObjectName(QStringLiteral("Form6"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("软件更新"));
    setFixedSize(kClientWidth, kClientHeight);

    sLabel1 = new QLabel(QStringLiteral("已经有新版，请立即下载更新，否则可能无法使用"), this);
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    // The label ends at 8 + 363 = 371, 8 pixels short of the form's width. The 44 pixel height
    // gives the 12 pixel text room to wrap, which the longer English wording needs.
    sLabel1->setGeometry(8, 10, 363, 44);
    sLabel1->setWordWrap(true);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(kLabelPixelSize);
    sLabel1->setFont(font);
    QPalette red = sLabel1->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    sLabel1->setPalette(red);

    sButton1 = new QPushButton(QStringLiteral("立即下载"), this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    sButton1->setGeometry(48, 60, 80, 25);
    sButton2 = new QPushButton(QStringLiteral("下次再说"), this);
    sButton2->setObjectName(QStringLiteral("sButton2"));
    sButton2->setGeometry(253, 60, 80, 25);

    connect(sButton1, &QPushButton::clicked, this, &Form6::sButton1Click);
    connect(sButton2, &QPushButton::clicked, this, &Form6::sButton2Click);
}

void Form6::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A show event from the window system, such as a restore, leaves the texts as they are.
    if (!event->spontaneous())
        FormShow();
}

void Form6::FormShow()
{
    const auto text = [this](const char* english, const char* simplified) {
        return m_messages.localize(QString::fromUtf8(english), QString::fromUtf8(simplified));
    };
    setWindowTitle(text("Update", "软件更新"));
    sLabel1->setText(text("There have been updated version, the old version may not be "
                          "available, we strongly recommend that you download the latest version",
                          "已经有新版，请立即下载更新，否则可能无法使用"));
    sButton1->setText(text("Download", "立即下载"));
    sButton2->setText(text("Cancel", "下次再说"));
}

void Form6::sButton1Click()
{
    m_messages.OpenUrl(m_state.DownloadUrl);
    // Set whenever the download is chosen, since OpenUrl's outcome is not looked at here.
    m_state.UpdateAccepted = kYes;
    close();
}

void Form6::sButton2Click()
{
    close();
}

} // namespace lumvex
