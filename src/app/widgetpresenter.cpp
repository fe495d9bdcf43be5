#include "app/widgetpresenter.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>
#include <QWidget>

namespace lumvex {

MessagePresenter::Answer WidgetPresenter::showBox(const Box& box)
{
    QMessageBox dialog(qobject_cast<QWidget*>(box.parent));
    dialog.setWindowTitle(box.caption);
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
    return QDesktopServices::openUrl(QUrl(url));
}

} // namespace lumvex
