#pragma once

#include "common/messagepresenter.h"

#include <QDialog>
#include <memory>

namespace lumvex {

class WebFetcher;
class WebPane;

// The notice board: a small window beside the login window showing the operator's notice
// page. It lives as long as the login window that made it.
class NoticeBoard final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoticeBoard)

public:
    static constexpr int kClientWidth = 211;
    static constexpr int kClientHeight = 323;

    // noticeUrl: the notice page, shown each time the window is shown.
    NoticeBoard(Messages messages, QString noticeUrl, std::shared_ptr<const WebFetcher> fetcher,
                QByteArray webEncoding, QWidget* parent = nullptr);

    WebPane* noticePane = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showNotice();

    Messages m_messages;
    QString m_noticeUrl;
};

} // namespace lumvex
