/*
 * Shows a column of clickable titles in a scroll area. m_titles and the layout hold the buttons in
 * the same order, with a stretch behind them in the layout, so an index in one is valid in the
 * other. A click is only passed on as titleClicked; the state of the title stays as it is until
 * setTitleState() is called.
 */
#include "catalogue/areabar.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace lumvex {

namespace {

const char* const kStateProperty = "areaTitleState";
const QColor kHighlightedTitle(0, 128, 0);

} // namespace

AreaBar::AreaBar(QWidget* parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setLineWidth(kBorderWidth);
    m_column = new QWidget(this);
    m_layout = new QVBoxLayout(m_column);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Takes up the spare height below the titles, which keeps a short list at the top.
    m_layout->addStretch(1);
    setWidget(m_column);
}

void AreaBar::clear()
{
    for (QPushButton* title : std::as_const(m_titles)) {
        m_layout->removeWidget(title);
        title->hide();
        // The buttons vanish at once but are deleted later from the event loop, so clear() can be
        // called while one of them is still delivering its click.
        title->deleteLater();
    }
    m_titles.clear();
}

QAbstractButton* AreaBar::addItem(const QString& title)
{
    auto* button = new QPushButton(title, m_column);
    // Numbered by position from 0, so the names start again at areaTitle0 after clear().
    button->setObjectName(QStringLiteral("areaTitle%1").arg(m_titles.size()));
    button->setFixedHeight(kTitleHeight);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFocusPolicy(Qt::NoFocus);
    setTitleState(button, TitleState::Normal);
    connect(button, &QPushButton::clicked, this, &AreaBar::onTitleClicked);
    // The number of titles so far is also the index of the stretch: with three titles the fourth
    // goes in at 3 and pushes the stretch to 4.
    m_layout->insertWidget(int(m_titles.size()), button);
    m_titles.append(button);
    return button;
}

QAbstractButton* AreaBar::item(int index) const
{
    return index >= 0 && index < m_titles.size() ? m_titles[index] : nullptr;
}

int AreaBar::indexOf(const QAbstractButton* title) const
{
    for (int i = 0; i < m_titles.size(); ++i) {
        if (m_titles[i] == title)
            return i;
    }
    return -1;
}

void AreaBar::setTitleState(QAbstractButton* title, TitleState state)
{
    if (!title)
        return;
    QFont font = title->font();
    font.setBold(state != TitleState::Normal);
    title->setFont(font);
    QPalette palette = title->palette();
    // The normal colour comes from the parent, because the title's own palette may still hold the
    // green of an earlier highlight.
    const QColor text = state == TitleState::Highlighted ? kHighlightedTitle
                        : title->parentWidget()
                            ? title->parentWidget()->palette().color(QPalette::WindowText)
                            : palette.color(QPalette::WindowText);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::WindowText, text);
    title->setPalette(palette);
    title->setProperty(kStateProperty, int(state));
}

AreaBar::TitleState AreaBar::titleState(const QAbstractButton* title)
{
    return title ? TitleState(title->property(kStateProperty).toInt()) : TitleState::Normal;
}

void AreaBar::onTitleClicked()
{
    if (auto* title = qobject_cast<QAbstractButton*>(sender()))
        Q_EMIT titleClicked(title);
}

} // namespace lumvex
