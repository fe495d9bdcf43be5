#pragma once

#include "common/messagepresenter.h"
#include "tunnel/publicip.h"

#include <QDialog>
#include <QList>

class QListWidget;
class QPushButton;

namespace lumvex {

// The public addresses the connections of this run had, oldest first, one line each
// (time, line, address), read-only; "Copy" puts them all on the clipboard. Modeless;
// its opener refreshes it while it is open.
class PublicIpHistoryWindow final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PublicIpHistoryWindow)
public:
    static constexpr int kWidth = 360;
    static constexpr int kHeight = 300;

    explicit PublicIpHistoryWindow(const Messages& messages, QWidget* parent = nullptr);

    void showRecords(const QList<PublicIpRecord>& records);

    QListWidget* list = nullptr;
    QPushButton* copyButton = nullptr;
    QPushButton* closeButton = nullptr;

public Q_SLOTS:
    void copyAll();
};

} // namespace lumvex
