#pragma once

#include "common/messagepresenter.h"

#include <QStringList>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace lumvex {

// The connection log window: the steps of the current and the last few dials (the
// ConnectionLog) in a read-only text view that follows new lines, and a button that
// copies the whole log. It shows and reports; ConnectionLogCommand feeds it. Never modal;
// closing it only hides it. Its texts take the language when it shows.
class ConnectionLogWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConnectionLogWindow)

public:
    // Wide enough for the dialer's longest error lines.
    static constexpr int kClientWidth = 860;
    static constexpr int kClientHeight = 560;

    explicit ConnectionLogWindow(Messages messages, QWidget* parent = nullptr);
    ~ConnectionLogWindow() override;

    // The whole log anew.
    void showLines(const QStringList& lines);
    // One more line at the end; the view follows it when it was at the end.
    void appendLine(const QString& line);

    QPlainTextEdit* logView = nullptr;
    QPushButton* copyButton = nullptr;

Q_SIGNALS:
    void copyRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateTexts();

    Messages m_messages;
};

} // namespace lumvex
