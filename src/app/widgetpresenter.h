#pragma once

#include "common/messagepresenter.h"

#include <functional>

namespace lumvex {

// The presenter of the windowed program: QMessageBox for boxes, the tray icon (set by the
// main window once it exists) for balloons, QDesktopServices for URLs.
class WidgetPresenter final : public MessagePresenter
{
public:
    using BalloonSink = std::function<void(const QString& title, const QString& text)>;

    Answer showBox(const Box& box) override;
    void showBalloon(const QString& title, const QString& text) override;
    bool openUrl(const QString& url) override;

    // Where balloons go; until set they are dropped.
    void setBalloonSink(BalloonSink sink) { m_balloonSink = std::move(sink); }

private:
    BalloonSink m_balloonSink;
};

} // namespace lumvex
