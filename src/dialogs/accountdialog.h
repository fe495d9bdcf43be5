#pragma once

#include <QDialog>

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
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int x, int y,
                        int width, int height);

} // namespace lumvex
