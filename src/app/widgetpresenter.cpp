#include "app/widgetpresenter.h"

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace lumvex {

namespace {

bool Showing(const QWidget* window)
{
    return window && window->isVisible() && !window->isMinimized();
}

bool CanHoldBoxes(const QWidget* window)
{
    switch (window->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
        return false;
    default:
        return true;
    }
}

} // namespace

QWidget* WidgetPresenter::BoxParentFor(QObject* requested)
{
    if (QWidget* modal = QApplication::activeModalWidget(); Showing(modal))
        return modal;
    QWidget* window = qobject_cast<QWidget*>(requested);
    if (window)
        window = window->window();
    if (Showing(window))
        return window;
    if (QWidget* active = QApplication::activeWindow(); Showing(active))
        return active;
    QWidget* found = nullptr;
    for (QWidget* candidate : QApplication::topLevelWidgets()) {
        if (!Showing(candidate) || !CanHoldBoxes(candidate))
            continue;
        if (candidate->windowFlags() & Qt::WindowStaysOnTopHint)
            return candidate;
        if (!found)
            found = candidate;
    }
    return found;
}

int WidgetPresenter::TitleWidth(const QString& title)
{
    // The font Qt itself measures window titles with; window managers draw them bold.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + kTitleBarExtraWidth;
}

MessagePresenter::Answer WidgetPresenter::showBox(const Box& box)
{
    QWidget* parent = BoxParentFor(box.parent);
    // On the heap: the parent may go while the box waits, and takes its children along.
    auto* dialog = new QMessageBox(parent);
    const QPointer<QMessageBox> alive(dialog);
    if (parent && (parent->windowFlags() & Qt::WindowStaysOnTopHint))
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog->setWindowTitle(box.caption);
    if (box.selectableText) {
        dialog->setTextFormat(Qt::PlainText);
        dialog->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    dialog->setText(box.text);
    switch (box.icon) {
    case Icon::None:
        dialog->setIcon(QMessageBox::NoIcon);
        break;
    case Icon::Information:
        dialog->setIcon(QMessageBox::Information);
        break;
    case Icon::Warning:
        dialog->setIcon(QMessageBox::Warning);
        break;
    case Icon::Question:
        dialog->setIcon(QMessageBox::Question);
        break;
    }
    if (box.buttons == Buttons::YesNo) {
        dialog->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        dialog->setDefaultButton(QMessageBox::Yes);
    } else {
        dialog->setStandardButtons(QMessageBox::Ok);
    }
    // The box sizes itself to its layout when shown; a strut as wide as the title keeps it
    // from cutting the title. (Setting the icon lays the box out anew, so this comes last.)
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
        grid->addItem(
            new QSpacerItem(TitleWidth(box.caption), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
            grid->rowCount(), 0, 1, grid->columnCount());
    QTimer::singleShot(0, dialog, [dialog] {
        dialog->raise();
        dialog->activateWindow();
    });
    const int result = dialog->exec();
    delete alive.data();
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
