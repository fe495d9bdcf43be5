#include "latency/latencycontroller.h"

#include "app/textsplit.h"
#include "backend/digests.h"
#include "latency/batchlatencytest.h"
#include "latency/form1.h"
#include "latency/icmpclient.h"
#include "latency/latencyrows.h"
#include "latency/latencyrules.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QListWidget>
#include <QPointer>
#include <QTimer>
#include <utility>

namespace lumvex {

LatencyController::LatencyController(Controls controls, LatencyRows& rows, platform::IcmpEcho& echo,
                                     std::atomic<bool>& SpeedTestRunning, Messages messages,
                                     ReadEntry readEntry, QObject* parent)
    : QObject(parent), m_controls(controls), m_rows(rows), m_messages(std::move(messages)),
      m_readEntry(std::move(readEntry)),
      m_batch(std::make_unique<BatchLatencyTest>(rows, echo, SpeedTestRunning, m_messages))
{
    QComboBox* selector = m_controls.IPAddrTxt;
    m_form1 = new Form1(
        echo, m_messages, [selector] { return selector ? selector->currentText() : QString(); },
        [this] { cesuClick(); }, m_controls.mainWindow);
    m_form1->hide();
}

LatencyController::~LatencyController()
{
    delete m_form1.data();
}

void LatencyController::btn_speedClick()
{
    if (m_controls.IPAddrTxt->currentText().trimmed().isEmpty()) {
        m_controls.IPAddrTxt->setFocus();
        return;
    }
    const int language = m_messages.languageCode();
    if (m_controls.btn_speed->text() != PauseCaption(language)) {
        m_rows.selectDelaySortAscending();
        m_batch->start();
        m_controls.btn_speed->setText(PauseCaption(language));
        m_controls.Timer1->start();
    } else {
        m_controls.btn_speed->setText(BatchCaption(language));
        m_batch->pause();
        m_controls.Timer1->stop();
    }
}

void LatencyController::EndBatchTest()
{
    m_batch->end();
    m_controls.btn_speed->setText(BatchCaption(m_messages.languageCode()));
    m_controls.Timer1->stop();
}

void LatencyController::Timer1Timer()
{
    m_rows.sortRows();
}

void LatencyController::cesuClick()
{
    QComboBox* selector = m_controls.IPAddrTxt;
    if (IsSelectorPlaceholder(selector->currentText()) ||
        selector->currentText().trimmed().isEmpty()) {
        selector->setFocus();
        return;
    }
    const QString entry =
        m_readEntry ? m_readEntry(m_controls.AreaTxt2->currentText(), selector->currentText())
                    : QString();
    if (entry.isEmpty())
        m_messages.InfoBox(
            m_messages.localize(QStringLiteral("Error occurred, please close the program to run"),
                                QStringLiteral("发生错误，请关闭程序再重新运行")),
            m_controls.mainWindow);
    const QString address = DescrambleB(Split5(entry, QStringLiteral(","))[0]);

    const QPointer<Form1> window(m_form1);
    window->ListBox1->clear();
    if (m_controls.mainWindow)
        window->move(m_controls.mainWindow->pos() +
                     QPoint(kSpeedWindowOffsetX, kSpeedWindowOffsetY));
    window->show();
    window->ICMP->Host = address;
    window->ICMP->ReceiveTimeout = kSingleTestTimeoutMs;

    // Each request dispatches events while it waits: the window may be closed for good
    // (the program ends) before the series is over.
    const QPointer<QAbstractButton> cesu(m_controls.cesu);
    cesu->setEnabled(false);
    for (int i = 0; i < kSingleTestRequests; ++i) {
        if (!window || !window->ICMP->Ping())
            break;
        QCoreApplication::processEvents();
    }
    if (cesu)
        cesu->setEnabled(true);
}

} // namespace lumvex
