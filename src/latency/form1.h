#pragma once

#include "app/messagepresenter.h"

#include <QWidget>
#include <functional>

class QListWidget;
class QPushButton;

namespace lumvex {

class IcmpClient;

namespace platform {
class IcmpEcho;
}

// The speed test window: lists the replies of the single latency test, one line per echo
// request. Made once at start and kept hidden until a single test shows it; closing it
// only hides it. Never modal.
class Form1 final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Form1)

public:
    static constexpr int kClientWidth = 254;
    static constexpr int kClientHeight = 205;

    // `lineSelectorText` reads the main window's line selector; `runSingleTest` is the
    // main window's single test, which the retry button runs.
    Form1(platform::IcmpEcho& echo, Messages messages, std::function<QString()> lineSelectorText,
          std::function<void()> runSingleTest, QWidget* parent = nullptr);
    ~Form1() override;

    QListWidget* ListBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    IcmpClient* ICMP = nullptr;

public Q_SLOTS:
    void FormShow();
    void Button1Click();
    void ICMPReply(qint64 milliseconds);

protected:
    void showEvent(QShowEvent* event) override;

private:
    Messages m_messages;
    std::function<QString()> m_lineSelectorText;
    std::function<void()> m_runSingleTest;
};

} // namespace lumvex
