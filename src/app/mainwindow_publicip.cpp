// The main window as the public address check sees it.
#include "app/mainwindow.h"

#include <QApplication>
#include <QLabel>

namespace lumvex {

void MainWindow::setPublicIpText(const QString& text, bool red)
{
    publicAddressLabel->setText(text);
    QPalette palette = publicAddressLabel->palette();
    palette.setColor(QPalette::WindowText,
                     red ? QColor(Qt::red) : QApplication::palette().color(QPalette::WindowText));
    publicAddressLabel->setPalette(palette);
    fitStatusRow();
    updateTrayToolTip();
}

} // namespace lumvex
