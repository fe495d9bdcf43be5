#pragma once

#include <QDialog>
#include <initializer_list>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumvex {

// Look shared by the two account dialogs: fixed size, title bar with a close box only,
// centred on the screen, Tahoma 11 px.
void SetUpAccountDialog(QDialog& dialog, int clientWidth, int clientHeight, bool alwaysOnTop);
// Centres a window on the screen it is on.
void CentreOnScreen(QWidget& window);
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int x, int y);
QLineEdit* MakeEdit(QWidget* parent, const char* name, int x, int y, int width, bool masked);

// One labelled edit of an account dialog's column of inputs.
struct EditRow
{
    QLabel*& label;
    const char* labelName;
    const char* caption; // UTF-8
    QLineEdit*& edit;
    const char* editName;
    bool masked;
};
struct EditColumn
{
    int labelX;
    int editX;
    int editWidth;
    int firstY;
    int step;
};
// Makes the rows top to bottom, each label the buddy of its edit; returns the y below them.
int MakeEditRows(QWidget* parent, std::initializer_list<EditRow> rows, const EditColumn& column);

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int x, int y,
                        int width, int height);

} // namespace lumvex
