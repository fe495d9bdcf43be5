#pragma once

#include "tunnel/connectchoice.h"

#include <QString>

class QObject;

namespace lumvex {

// The main window as the connection sees it: what the user chose, and what the
// connection shows. Implemented by the window; only the connection's controllers call it.
class ConnectionView
{
public:
    // Labels whose text colour the connection switches between red and the window's text
    // colour.
    enum class Label { Status, Line, Traffic };

    virtual ~ConnectionView() = default;

    // --- The user's choices ------------------------------------------------------------
    // Everything a connect command takes from the window, read once when it begins.
    virtual ConnectChoice connectChoice() const = 0;
    // The single choices, for the IP change, the public address and the log.
    virtual QString lineSelectorText() const = 0;
    virtual QString selectedArea() const = 0;
    // Row of the line tree that has the focus; -1 when none.
    virtual int focusedLineRow() const = 0;
    virtual int routeTypeIndex() const = 0;
    virtual bool pptpModeChosen() const = 0;
    virtual bool l2tpModeChosen() const = 0;
    virtual bool strongEncryptionChosen() const = 0;
    virtual void focusLineSelector() = 0;

    // --- The line tree, as the IP change walks it ---------------------------------------
    virtual int lineRowCount() const = 0;
    // The line name of a row; empty for a row that does not exist.
    virtual QString lineRowName(int row) const = 0;
    // Makes the row the tree's focused row.
    virtual void focusLineRow(int row) = 0;
    // Selects the line selector's entry with exactly this text; false when there is none.
    virtual bool selectLineByName(const QString& name) = 0;
    // Gives the line tree the input focus.
    virtual void focusLineTree() = 0;

    // --- Controls ----------------------------------------------------------------------
    // While a connection is made: the line choice, the mode and encryption choices, the
    // tests, the search and the connect button are disabled, the disconnect button enabled.
    virtual void lockConnectControls() = 0;
    // The reverse: all of those enabled, the disconnect button disabled.
    virtual void unlockConnectControls() = 0;
    virtual void setConnectEnabled(bool enabled) = 0;
    // Connected: the game choice, the batch test and the line tree disabled, the disconnect
    // button enabled.
    virtual void showConnectedControls() = 0;
    // Disconnected: the game choice and the information button enabled again.
    virtual void showDisconnectedControls() = 0;

    // --- Texts -------------------------------------------------------------------------
    virtual void setStatusText(const QString& text) = 0;
    // The first and second panels of the status bar.
    virtual void setStatusPanelText(const QString& text) = 0;
    virtual void setTrafficPanelText(const QString& text) = 0;
    virtual void setLineText(const QString& text) = 0;
    virtual void setTrafficText(const QString& text) = 0;
    // Red, or back to the window's text colour.
    virtual void setLabelRed(Label label, bool red) = 0;
    // How long the live connection has been online (with the dialling time), in ms.
    virtual void setOnlineTime(qint64 onlineMs) = 0;
    // The account line of the status area (user name and what the account has left).
    virtual void setAccountText(const QString& text) = 0;

    // --- The window --------------------------------------------------------------------
    virtual QString windowCaption() const = 0;
    // To the tray (minimised where there is no tray).
    virtual void minimizeToTray() = 0;
    virtual void setTrayHint(const QString& hint) = 0;
    // The owner of the connection's message boxes.
    virtual QObject* boxParent() = 0;
};

// The row of the line the user chose: the tree's focused row or, where no row has the focus
// (a line chosen in the selector), the row of the selector's line; -1 when neither is.
inline int ChosenLineRow(const ConnectionView& view)
{
    if (const int focused = view.focusedLineRow(); focused >= 0)
        return focused;
    const QString line = view.lineSelectorText();
    for (int row = 0; row < view.lineRowCount(); ++row)
        if (view.lineRowName(row) == line)
            return row;
    return -1;
}

} // namespace lumvex
