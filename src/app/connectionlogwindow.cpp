/*
 * Shows log lines in a read-only view with a copy button. Whole lists come through showLines(),
 * single lines through appendLine(), and the button only emits copyRequested, leaving the
 * clipboard to the receiver.
 */
#include "app/connectionlogwindow.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <utility>

namespace lumvex {

namespace {

// Lines kept in the view; the log itself keeps fewer, so this only guards the view.
constexpr int kMaxViewLines = 5000;

} // namespace

ConnectionLogWindow::ConnectionLogWindow(Messages messages, QWidget* parent)
    : QWidget(parent, Qt::Window), m_messages(std::move(messages))
{
    setObjectName(QStringLiteral("connectionLogWindow"));
    resize(kClientWidth, kClientHeight);

    logView = new QPlainTextEdit(this);
    logView->setObjectName(QStringLiteral("logView"));
    logView->setReadOnly(true);
    logView->setLineWrapMode(QPlainTextEdit::NoWrap);
    logView->setMaximumBlockCount(kMaxViewLines);
    logView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    copyButton = new QPushButton(this);
    copyButton->setObjectName(QStringLiteral("copyButton"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(copyButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(logView);
    layout->addLayout(buttons);

    updateTexts();
    connect(copyButton, &QPushButton::clicked, this, &ConnectionLogWindow::copyRequested);
}

ConnectionLogWindow::~ConnectionLogWindow() = default;

void ConnectionLogWindow::showLines(const QStringList& lines)
{
    logView->setPlainText(lines.join(QLatin1Char('\n')));
    QScrollBar* bar = logView->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void ConnectionLogWindow::appendLine(const QString& line)
{
    QScrollBar* bar = logView->verticalScrollBar();
    // Must be read before the append, which can raise the maximum. At 40 of 40 the view follows to
    // 41; a reader scrolled back to 25 is left there.
    const bool atEnd = bar->value() == bar->maximum();
    logView->appendPlainText(line);
    if (atEnd)
        bar->setValue(bar->maximum());
}

void ConnectionLogWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The language may have changed while the window was hidden.
    updateTexts();
}

void ConnectionLogWindow::updateTexts()
{
    setWindowTitle(
        m_messages.localize(QStringLiteral("Connection log"), QStringLiteral("连接日志")));
    copyButton->setText(m_messages.localize(QStringLiteral("Copy"), QStringLiteral("复制")));
    // Follows the new text, so the button fits its label in either language.
    copyButton->setMinimumWidth(copyButton->sizeHint().width());
}

} // namespace lumvex
