#pragma once

#include "common/messagepresenter.h"

#include <functional>

class QWidget;

namespace lumvex {

// The presenter of the windowed program: QMessageBox for boxes, the tray icon (set by the
// main window once it exists) for balloons, the desktop's xdg-open for URLs (or, where
// there is none, QDesktopServices).
//
// A box always belongs to a window the user can see (BoxParentFor): a box asked for
// without a window, or for one that is hidden, would otherwise open behind the window
// that is showing (the login window stays on top), transient for no mapped window, while
// it blocks every other window's input. The box is made wide enough for its whole title
// beside the title bar's buttons.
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
    // Room a window manager's title bar takes beside the title: its icon and buttons.
    static constexpr int kTitleBarExtraWidth = 160;

    Answer showBox(const Box& box) override;
    void showBalloon(const QString& title, const QString& text) override;
    bool openUrl(const QString& url) override;

    // Where balloons go; until set they are dropped.
    void setBalloonSink(BalloonSink sink) { m_balloonSink = std::move(sink); }
    // Told when xdg-open could not hand a URL to a browser; until set nobody is.
    void setUrlFailureSink(UrlFailureSink sink) { m_urlFailureSink = std::move(sink); }

    // The window a box asked for with `requested` belongs to: the modal window that is
    // showing (a box is modal above it), else the window of `requested` when it is
    // visible, else the active window, else a visible top-level window (one that stays on
    // top first); nullptr when no window is visible.
    static QWidget* BoxParentFor(QObject* requested);
    // The width a box needs for `title` in the title bar.
    static int TitleWidth(const QString& title);

private:
    BalloonSink m_balloonSink;
    UrlFailureSink m_urlFailureSink;
};

} // namespace lumvex
