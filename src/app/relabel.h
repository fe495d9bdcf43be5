#pragma once

namespace lumvex {

class frmlogin;
class frmmain;

// Sets the texts of the login window and of the main window for a language (1 Simplified,
// 2 English, 3 Traditional), in one fixed order, captions included.
void RelabelLoginWindow(frmlogin& w, int languageCode);
void RelabelMainWindow(frmmain& w, int languageCode);

} // namespace lumvex
