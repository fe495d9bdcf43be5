#pragma once

#include "common/messagepresenter.h"

#include <functional>

namespace lumvex {

// The presenter of the windowed program: QMessageBox for boxes, the tray icon (set by the
// main window once it exists) for balloons, the desktop's xdg-open for URLs (or, where
// there is none, QDesktopServices).
//
// xdg-open starts and then finds that it has no browser to hand the URL to: it ends with
// a failure status a moment later, when openUrl has long returned. A failure within
// kBrowserStartMs after the start goes to the failure sink.
class WidgetPresenter final : public MessagePresenter
{
public:
    using BalloonSink = std::function<void(const QString& title, const QString& text)>;
    using UrlFailureSink = std::function<void(const QString& url)>;

    static constexpr int kBrowserStartMs = 10000;

    Answer showBox(const Box& box) override;
    void showBalloon(const QString& title, const QString& text) override;
    bool openUrl(const QString& url) override;

    // Where balloons go; until set they are dropped.
    void setBalloonSink(BalloonSink sink) { m_balloonSink = std::move(sink); }
    // Told when xdg-open could not hand a URL to a browser; until set nobody is.
    void setUrlFailureSink(UrlFailureSink sink) { m_urlFailureSink = std::move(sink); }

private:
    BalloonSink m_balloonSink;
    UrlFailureSink m_urlFailureSink;
};

} // namespace lumvex
