#pragma once

#include <QString>

namespace lumvex {

// What the user chose for one connect command, as the window gives it once when the
// command begins: the line and its area, the row the next IP change counts from, the
// bypass route's kind and the dial's protocol and encryption. The command reads nothing
// else of the window's choices while it runs.
struct ConnectChoice
{
    QString area;          // the area selector's text
    QString line;          // the line selector's text; blank: no line chosen
    int lineRow = -1;      // the chosen line's row (ChosenLineRow); -1 when none
    int routeType = 0;     // the bypass route's kind, as the route selector's index
    bool pptpMode = true;  // mode one: PPTP first
    bool l2tpMode = false; // mode two: L2TP
    bool strongEncryption = false;
};

} // namespace lumvex
