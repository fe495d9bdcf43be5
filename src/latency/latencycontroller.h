#pragma once

#include "app/messagepresenter.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QAbstractButton;
class QComboBox;
class QTimer;
class QWidget;

namespace lumvex {

class BatchLatencyTest;
class Form1;
class LatencyRows;

namespace platform {
class IcmpEcho;
}

// The latency tests as the main window runs them: the batch test behind btn_speed with
// its caption and Timer1, and the single test behind cesu with the speed test window.
// Everything here runs on the user-interface thread.
class LatencyController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LatencyController)

public:
    // The main window's controls these handlers read and change.
    struct Controls
    {
        QWidget* mainWindow = nullptr;
        QComboBox* IPAddrTxt = nullptr; // line selector
        QComboBox* AreaTxt2 = nullptr;  // selected area
        QAbstractButton* btn_speed = nullptr;
        QAbstractButton* cesu = nullptr;
        QTimer* Timer1 = nullptr; // its ticks are to reach Timer1Timer
    };
    // The line entry of an area's line; empty when there is none.
    using ReadEntry = std::function<QString(const QString& area, const QString& line)>;

    LatencyController(Controls controls, LatencyRows& rows, platform::IcmpEcho& echo,
                      std::atomic<bool>& SpeedTestRunning, Messages messages, ReadEntry readEntry,
                      QObject* parent = nullptr);
    ~LatencyController() override;

    // Starts or pauses the batch test, by the caption of btn_speed.
    void btn_speedClick();
    // The single test of the current line: seven requests listed in the speed test window.
    void cesuClick();
    // Re-sort while the batch test runs.
    void Timer1Timer();
    // Ends a running batch test without the re-sort of a pause (the connection asks so).
    void EndBatchTest();

    BatchLatencyTest& batch() { return *m_batch; }
    Form1& form1() { return *m_form1; }

private:
    Controls m_controls;
    LatencyRows& m_rows;
    Messages m_messages;
    ReadEntry m_readEntry;
    std::unique_ptr<BatchLatencyTest> m_batch;
    // A child of the main window (closed with it); deleted here if still alive.
    QPointer<Form1> m_form1;
};

} // namespace lumvex
