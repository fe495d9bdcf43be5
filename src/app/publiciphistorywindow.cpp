/*
 * Builds a small dialog around a list widget and fills it with rows made from the records its
 * opener passes in. The list widget is the store of the history here: showRecords writes the text
 * rows and copyAll reads them back, so the clipboard gets exactly what is shown.
 */
#include "app/publiciphistorywindow.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumvex {

PublicIpHistoryWindow::PublicIpHistoryWindow(const Messages& messages, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("publiciphistorywindow"));
    setWindowTitle(messages.localize(publiciptext::kHistoryTitle));
    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("publiciphistorylist"));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    copyButton = new QPushButton(messages.localize(publiciptext::kCopy), this);
    copyButton->setObjectName(QStringLiteral("publiciphistorycopy"));
    closeButton = new QPushButton(messages.localize(publiciptext::kClose), this);
    closeButton->setObjectName(QStringLiteral("publiciphistoryclose"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(copyButton);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list);
    layout->addLayout(buttons);
    resize(kWidth, kHeight);

    connect(copyButton, &QPushButton::clicked, this, &PublicIpHistoryWindow::copyAll);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
}

// Replaces the whole content, so the caller passes the full history each time and gets no
// duplicate rows. A refresh also drops the user's selection.
void PublicIpHistoryWindow::showRecords(const QList<PublicIpRecord>& records)
{
    list->clear();
    for (const PublicIpRecord& record : records)
        list->addItem(PublicIpHistoryLine(record));
}

// Copies all rows, selected or not. Rows "a" and "b" give "a", a newline and "b", with none after
// the last.
void PublicIpHistoryWindow::copyAll()
{
    QStringList lines;
    for (int row = 0; row < list->count(); ++row)
        lines.append(list->item(row)->text());
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

} // namespace lumvex
