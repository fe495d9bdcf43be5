#pragma once

#include <QList>
#include <QScrollArea>

class QAbstractButton;
class QPushButton;
class QVBoxLayout;

namespace lumvex {

// A vertical, scrolling column of area title buttons (30 px each, no spacing). The bar
// only shows and reports clicks; which area is selected is the window's business.
class AreaBar final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AreaBar)

public:
    static constexpr int kTitleHeight = 30;
    static constexpr int kBorderWidth = 3;

    // Normal weight in the window-text colour; bold green (just clicked); bold in the
    // window-text colour (the area shown in the tree).
    enum class TitleState { Normal, Highlighted, Current };

    explicit AreaBar(QWidget* parent = nullptr);

    void clear();
    QAbstractButton* addItem(const QString& title);
    int count() const { return int(m_titles.size()); }
    QAbstractButton* item(int index) const;
    int indexOf(const QAbstractButton* title) const;

    static void setTitleState(QAbstractButton* title, TitleState state);
    static TitleState titleState(const QAbstractButton* title);

Q_SIGNALS:
    void titleClicked(QAbstractButton* title);

private:
    void onTitleClicked();

    QWidget* m_column = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QList<QPushButton*> m_titles;
};

} // namespace lumvex
