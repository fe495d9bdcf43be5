/*
 * Sets up the window of the single latency test and turns each reported time into one list line.
 * The constructor configures the echo client but leaves its replies unconnected: that signal
 * carries milliseconds only, while addReply also needs the line selector's text, so whoever runs
 * the test joins the two. A retry click goes out as retryRequested and starts nothing here itself.
 */
#include "latency/speedtestwindow.h"

#include "common/textsplit.h"
#include "latency/icmpclient.h"
#include "latency/latencyrules.h"

#include <QFont>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <utility>

namespace lumvex {

namespace {

constexpr int kListItemHeight = 13;
constexpr int kFontPixels = 11;

} // namespace

SpeedTestWindow::SpeedTestWindow(platform::IcmpEcho& echo, Messages messages, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_messages(std::move(messages))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("速度测试"));
    setFixedSize(kClientWidth, kClientHeight);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(kFontPixels);
    setFont(font);

    replyList = new QListWidget(this);
    replyList->setObjectName(QStringLiteral("ListBox1"));
    replyList->setGeometry(4, 3, 245, 161);
    replyList->setUniformItemSizes(true);

    retryButton = new QPushButton(QStringLiteral("重新测速"), this);
    retryButton->setObjectName(QStringLiteral("Button1"));
    retryButton->setGeometry(88, 172, 75, 25);

    // A child of the window, so it goes with it, and its destructor waits for requests still out.
    // It keeps a reference to echo, which must outlive the window.
    echoClient = new IcmpClient(echo, this);
    echoClient->setObjectName(QStringLiteral("ICMP"));
    echoClient->packetSize = kSingleTestPayloadBytes;
    echoClient->receiveTimeoutMs = kSingleTestTimeoutMs;
    echoClient->ttl = kSingleTestTtl;

    connect(retryButton, &QPushButton::clicked, this, &SpeedTestWindow::retryClicked);
}

SpeedTestWindow::~SpeedTestWindow() = default;

void SpeedTestWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateTexts();
}

void SpeedTestWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SpeedTestWindow::updateTexts()
{
    setWindowTitle(m_messages.localize(QStringLiteral("Test Speed"), QStringLiteral("速度测试")));
    retryButton->setText(
        m_messages.localize(QStringLiteral("Retry Test"), QStringLiteral("重新测试")));
}

void SpeedTestWindow::retryClicked()
{
    // Cleared before the signal: a directly connected test can add its first lines before the emit
    // returns, and clearing afterwards would wipe them.
    replyList->clear();
    Q_EMIT retryRequested();
}

void SpeedTestWindow::addReply(const QString& lineSelectorText, qint64 milliseconds)
{
    if (lineSelectorText.isEmpty())
        m_messages.InfoBox(m_messages.localize(QStringLiteral("The error occurred, please retry"),
                                               QStringLiteral("发生错误，请关闭程序再重新运行")),
                           this);
    const QString name = SplitIntoSlots<1>(lineSelectorText, QStringLiteral(","))[0];
    auto* item = new QListWidgetItem(SingleTestLine(name, milliseconds));
    // The list assumes uniform item sizes, so each item needs the same hint. At 13 pixels a line,
    // the seven replies of one test take 91 of the list's 161 pixels.
    item->setSizeHint(QSize(0, kListItemHeight));
    replyList->addItem(item);
}

} // namespace lumvex
