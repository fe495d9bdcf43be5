#pragma once

#include "backend/formencoding.h"
#include "common/messagepresenter.h"

#include <QString>
#include <optional>

namespace lumvex {

namespace platform {
class MachineFacts;
}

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
    QString userId;
    QString password;
    QString confirmPassword;
    QString fullName;
    QString phone;
    QString email;
    QString qq;
    QString address;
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
enum class RegistrationFocus { Unchanged, UserId, Password, ConfirmPassword };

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
    QString userId;
    QString oldPassword;
    QString newPassword;
    QString confirmPassword; // the new password again
};

enum class PasswordChangeFocus { UserId, OldPassword, NewPassword, ConfirmPassword };

struct PasswordChangeRefusal
{
    MessageText message;
    PasswordChangeFocus focus = PasswordChangeFocus::UserId;
};

std::optional<PasswordChangeRefusal> CheckPasswordChange(const PasswordChangeInput& input);
FormFields PasswordChangeFields(const PasswordChangeInput& input);
FormVerdict PasswordChangeVerdict(const QString& reply);

// Shortest password either dialog accepts, counted after trimming.
inline constexpr int kMinimumPasswordLength = 6;

} // namespace lumvex
