/*
 * Shows message boxes, hands balloons to a sink and opens URLs in the desktop's browser. showBox
 * blocks until the user answers. openUrl starts xdg-open and returns once it runs, so true does
 * not mean that a browser appeared; the handler on the process reports an early failure to the URL
 * failure sink later.
 */
#include "app/widgetpresenter.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

namespace lumvex {

MessagePresenter::Answer WidgetPresenter::showBox(const Box& box)
{
    // A parent that is not a widget casts to null, and the box then has no parent.
    QMessageBox dialog(qobject_cast<QWidget*>(box.parent));
    dialog.setWindowTitle(box.caption);
    if (box.selectableText) {
        // Plain text keeps Qt from reading markup in the message, so the user selects and copies
        // exactly what was passed in.
        dialog.setTextFormat(Qt::PlainText);
        dialog.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    dialog.setText(box.text);
    switch (box.icon) {
    case Icon::None:
        dialog.setIcon(QMessageBox::NoIcon);
        break;
    case Icon::Information:
        dialog.setIcon(QMessageBox::Information);
        break;
    case Icon::Warning:
        dialog.setIcon(QMessageBox::Warning);
        break;
    case Icon::Question:
        dialog.setIcon(QMessageBox::Question);
        break;
    }
    if (box.buttons == Buttons::YesNo) {
        dialog.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        dialog.setDefaultButton(QMessageBox::Yes);
    } else {
        dialog.setStandardButtons(QMessageBox::Ok);
    }
    const int result = dialog.exec();
    // Whatever result is not Yes counts as No.
    if (box.buttons == Buttons::YesNo)
        return result == QMessageBox::Yes ? Answer::Yes : Answer::No;
    return Answer::Ok;
}

void WidgetPresenter::showBalloon(const QString& title, const QString& text)
{
    if (m_balloonSink)
        m_balloonSink(title, text);
}

bool WidgetPresenter::openUrl(const QString& url)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return QDesktopServices::openUrl(QUrl(url));

    // The process object goes when xdg-open ends; one still running when the program ends
    // (a browser it waits for) is left running.
    auto* process = new QProcess;
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer started;
    started.start();
    const auto failed = [this, url, started] {
        // A failure status after 3 seconds is reported, one after 12 seconds is not: by then a
        // browser had probably run and ended by itself.
        if (m_urlFailureSink && started.elapsed() < kBrowserStartMs)
            m_urlFailureSink(url);
    };
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0)
                             failed();
                         // The object is still emitting its signal here, so it must be deleted
                         // later, from the event loop.
                         process->deleteLater();
                     });
    process->start(opener, {url});
    // A process that fails to start never emits finished, so the handler above would not free it.
    if (!process->waitForStarted()) {
        delete process;
        return false;
    }
    return true;
}

} // namespace lumvex
