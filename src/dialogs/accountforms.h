#pragma once

#include "backend/formencoding.h"

#include <QString>
#include <optional>

namespace lumvex {

namespace platform {
class MachineFacts;
}

// A message as the program holds it: English and Simplified Chinese, shown through
// Localize.
struct MessageText
{
    QString english;
    QString simplified;
    bool operator==(const MessageText&) const = default;
};

// What the back end's verdict on an account form means for the dialog.
struct FormVerdict
{
    MessageText message;
    bool closeDialog = false;
};

// --- Registration --------------------------------------------------------------------

// The registration dialog's edits, as typed.
struct RegistrationInput
{
    QString UserID;
    QString Upassword;
    QString Upassword2;
    QString User_True;
    QString User_Mobile;
    QString Email_Address;
    QString User_QQ;
    QString User_Address;
};

// The four facts that identify the machine to the back end.
struct MachineIdentity
{
    QString usersid;
    QString usermac;
    QString userpcname;
    QString userosname;
};

// The identity as the machine's facts give it.
MachineIdentity IdentityOf(platform::MachineFacts& facts);

// Which edit takes the focus after a refused input.
enum class RegistrationFocus { Unchanged, UserID, Upassword, Upassword2 };

struct RegistrationRefusal
{
    MessageText message;
    RegistrationFocus focus = RegistrationFocus::Unchanged;
};

// The dialog's checks in their order; the first that fails, or nothing when the input may
// be sent.
std::optional<RegistrationRefusal> CheckRegistration(const RegistrationInput& input,
                                                     bool vpnConnected);
// The posted fields in the back end's order, every value trimmed.
FormFields RegistrationFields(const RegistrationInput& input, const MachineIdentity& machine);
FormVerdict RegistrationVerdict(const QString& reply);

// --- Password change -----------------------------------------------------------------

struct PasswordChangeInput
{
    QString UserID;
    QString Upassword;  // old password
    QString Upassword1; // new password
    QString Upassword2; // new password again
};

enum class PasswordChangeFocus { UserID, Upassword, Upassword1, Upassword2 };

struct PasswordChangeRefusal
{
    MessageText message;
    PasswordChangeFocus focus = PasswordChangeFocus::UserID;
};

std::optional<PasswordChangeRefusal> CheckPasswordChange(const PasswordChangeInput& input);
FormFields PasswordChangeFields(const PasswordChangeInput& input);
FormVerdict PasswordChangeVerdict(const QString& reply);

// Shortest password either dialog accepts, counted after trimming.
inline constexpr int kMinimumPasswordLength = 6;

} // namespace lumvex
