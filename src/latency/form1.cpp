/*
 * Builds the window that lists single test replies and keeps its texts and list up to date.
 * Showing the window refreshes the texts, the button empties the list and runs the test callback,
 * and each reply becomes a line named after the line selector. The window reaches the rest of the
 * program only through the two callbacks, the message presenter and the echo interface it is
 * given.
 */
#include "latency/form1.h"

#include "app/textsplit.h"
#include "latency/icmpclient.h"
#include "latency/latencyrules.h"

#include <QFont>
#include <QListWidget>
#include <QPushButton>
#include <utility>

namespace lumvex {

namespace {

constexpr int kListItemHeight = 13;
constexpr int kFontPixels = 11;

} // namespace

Form1::Form1(platform::IcmpEcho& echo, Messages messages, std::function<QString()> lineSelectorText,
             std::function<void()> runSingleTest, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_messages(std::move(messages)), m_lineSelectorText(std::move(lineSelectorText)),
      m_runSingleTest(std::move(runSingleTest))
{
    setObjectName(QStringLiteral("Form1"));
    // This title and the button text below last only until the first show, when FormShow()
    // replaces both.
    setWindowTitle(QStringLiteral("速度测试"));
    setFixedSize(kClientWidth, kClientHeight);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(kFontPixels);
    setFont(font);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(4, 3, 245, 161);
    // Lets the view measure one item for all, which holds because ICMPReply() gives each item the
    // same height hint.
    ListBox1->setUniformItemSizes(true);

    Button1 = new QPushButton(QStringLiteral("重新测速"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(88, 172, 75, 25);

    ICMP = new IcmpClient(echo, this);
    ICMP->setObjectName(QStringLiteral("ICMP"));
    ICMP->PacketSize = kSingleTestPayloadBytes;
    ICMP->ReceiveTimeout = kSingleTestTimeoutMs;
    ICMP->TTL = kSingleTestTtl;

    connect(Button1, &QPushButton::clicked, this, &Form1::Button1Click);
    connect(ICMP, &IcmpClient::OnReply, this, &Form1::ICMPReply);
}

Form1::~Form1() = default;

void Form1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

// Runs on each show event, so the texts are fetched again whenever the window reappears.
void Form1::FormShow()
{
    setWindowTitle(m_messages.localize(QStringLiteral("Test Speed"), QStringLiteral("速度测试")));
    Button1->setText(m_messages.localize(QStringLiteral("Retry Test"), QStringLiteral("重新测试")));
}

void Form1::Button1Click()
{
    // Cleared before the test starts, so that the list holds no lines from before the click.
    ListBox1->clear();
    // Calling an empty std::function would throw, hence the check.
    if (m_runSingleTest)
        m_runSingleTest();
}

void Form1::ICMPReply(qint64 milliseconds)
{
    // The selector is read when the reply arrives, not when the request was sent, so a selection
    // changed in between names the line.
    const QString selector = m_lineSelectorText ? m_lineSelectorText() : QString();
    if (selector.isEmpty())
        m_messages.InfoBox(m_messages.localize(QStringLiteral("The error occurred, please retry"),
                                               QStringLiteral("发生错误，请关闭程序再重新运行")),
                           this);
    const QString name = Split5(selector, QStringLiteral(","))[0];
    auto* item = new QListWidgetItem(SingleTestLine(name, milliseconds));
    item->setSizeHint(QSize(0, kListItemHeight));
    ListBox1->addItem(item);
}

} // namespace lumvex
