#pragma once

#include "common/messagepresenter.h"

#include <QWidget>

class QListWidget;
class QPushButton;

namespace lumvex {

class IcmpClient;

namespace platform {
class IcmpEcho;
}

// The speed test window: lists the replies of the single latency test, one line per echo
// request. Made once at start and kept hidden until a single test shows it; closing it
// only hides it (Escape too). Never modal.
class SpeedTestWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SpeedTestWindow)

public:
    static constexpr int kClientWidth = 254;
    static constexpr int kClientHeight = 205;

    SpeedTestWindow(platform::IcmpEcho& echo, Messages messages, QWidget* parent = nullptr);
    ~SpeedTestWindow() override;

    QListWidget* replyList = nullptr;
    QPushButton* retryButton = nullptr;
    // Sends the test's echo requests.
    IcmpClient* echoClient = nullptr;

public Q_SLOTS:
    // Adds the line for a reply of t milliseconds to the line the selector names (its
    // text up to the first comma); complains first when the selector is empty.
    void addReply(const QString& lineSelectorText, qint64 milliseconds);

Q_SIGNALS:
    // The retry button cleared the list; the single test is to run again.
    void retryRequested();

protected:
    void showEvent(QShowEvent* event) override;
    // Escape closes the window, as its close button does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateTexts();
    void retryClicked();

    Messages m_messages;
};

} // namespace lumvex
