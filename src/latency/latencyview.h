#pragma once

#include <QPoint>
#include <QString>

namespace lumvex {

// The main window as the latency tests see it: the line selector, the two test buttons
// and where the window is. Every call is made on the user-interface thread.
class LatencyView
{
public:
    virtual ~LatencyView() = default;

    // The line selector's text (the chosen line's name) and the selected area's name.
    virtual QString lineSelectorText() const = 0;
    virtual QString selectedArea() const = 0;
    virtual void focusLineSelector() = 0;
    // The batch test button's caption: the batch test starts or pauses by it.
    virtual QString batchTestCaption() const = 0;
    virtual void setBatchTestCaption(const QString& caption) = 0;
    // The single test button, disabled while a single test runs.
    virtual void setSingleTestEnabled(bool enabled) = 0;
    // The window's position on the screen; the speed test window opens beside it.
    virtual QPoint windowPosition() const = 0;
};

} // namespace lumvex
