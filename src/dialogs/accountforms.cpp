/*
 * Decides whether account input may be sent, builds the fields to post, and turns the reply text
 * into a message and a close decision. For either form the order is the check first, then the
 * field list if the check returned nothing, then the verdict on the reply. The field builders do
 * no checking themselves, so calling one without its check would post whatever was typed. The
 * functions keep nothing between calls; each message carries its English text first and its
 * Chinese text second.
 */
#include "dialogs/accountforms.h"

#include "platform/machinefacts.h"

namespace lumvex {

namespace {

// Account names are plain ASCII letters and digits.
bool IsAccountName(const QString& name)
{
    // An empty name would pass this loop, so CheckAccountName tests for emptiness before it calls
    // here.
    for (const QChar c : name) {
        // The ranges are spelled out because QChar::isLetter also accepts accented and Chinese
        // letters, which must be refused here.
        const char16_t u = c.unicode();
        const bool letter = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
        const bool digit = u >= u'0' && u <= u'9';
        if (!letter && !digit)
            return false;
    }
    return true;
}

// The two checks on the account name that both dialogs make; nothing when it is fine.
std::optional<MessageText> CheckAccountName(const QString& typed)
{
    // Trimmed as the field builders trim it, so the name checked is the name posted: " bob1 " is
    // checked and sent as "bob1", while "bob 1" is refused for its inner space.
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return MessageText{QStringLiteral("The user name cannot be empty"),
                           QStringLiteral("用户名不能为空")};
    if (!IsAccountName(name))
        return MessageText{
            QStringLiteral("User name can only be letters and numbers or a combination of the two"),
            QStringLiteral("用户名只能为字母和数字或两者的组合")};
    return std::nullopt;
}

const MessageText kConfirmEmpty{QStringLiteral("Confirm Password can not be empty"),
                                QStringLiteral("确认密码不能为空")};
const MessageText kMismatch{QStringLiteral("The two input password do not match"),
                            QStringLiteral("输入的二次密码不一致")};

} // namespace

// The first failing check wins, so the order decides which message the user sees when several
// inputs are wrong. The connection test comes first and leaves the focus alone, since no edit is
// at fault.
std::optional<RegistrationRefusal> CheckRegistration(const RegistrationInput& in, bool vpnConnected)
{
    using F = RegistrationFocus;
    if (vpnConnected)
        return RegistrationRefusal{{QStringLiteral("Please disconnect before you operate"),
                                    QStringLiteral("请您断开连接后进行操作")},
                                   F::Unchanged};
    if (const auto nameProblem = CheckAccountName(in.userId))
        return RegistrationRefusal{*nameProblem, F::UserId};
    // Length is counted after trimming because the trimmed text is what gets posted. " abcde " is
    // seven characters as typed but counts as five and is refused.
    if (in.password.trimmed().size() < kMinimumPasswordLength)
        return RegistrationRefusal{
            {QStringLiteral("Need at least 6"), QStringLiteral("密码至少6位")}, F::Password};
    // Tested before the comparison so that a blank second entry gets its own message and focus
    // instead of the mismatch text.
    if (in.confirmPassword.trimmed().isEmpty())
        return RegistrationRefusal{kConfirmEmpty, F::ConfirmPassword};
    // Compared as typed: surrounding spaces count here.
    if (in.password != in.confirmPassword)
        return RegistrationRefusal{kMismatch, F::Password};
    // One contact edit with something left after trimming is enough; an edit holding only spaces
    // counts as empty.
    const bool noContact = in.fullName.trimmed().isEmpty() && in.phone.trimmed().isEmpty() &&
                           in.email.trimmed().isEmpty() && in.qq.trimmed().isEmpty() &&
                           in.address.trimmed().isEmpty();
    if (noContact)
        return RegistrationRefusal{{QStringLiteral("The above 4 at least need to fill in 1"),
                                    QStringLiteral("联系信息至少要填写一项")},
                                   F::Password};
    return std::nullopt;
}

// The values are placed by position, so this order must stay the order of the members of
// MachineIdentity.
MachineIdentity IdentityOf(platform::MachineFacts& facts)
{
    return {facts.UserSid(), facts.GatewayMac(), facts.ComputerName(), facts.OsDisplayName()};
}

// After a passed check both password fields carry the same text, because the entries were equal as
// typed and are trimmed alike.
FormFields RegistrationFields(const RegistrationInput& in, const MachineIdentity& machine)
{
    return {
        {QStringLiteral("UserID"), in.userId.trimmed()},
        {QStringLiteral("Upassword"), in.password.trimmed()},
        {QStringLiteral("Upassword2"), in.confirmPassword.trimmed()},
        {QStringLiteral("User_True"), in.fullName.trimmed()},
        {QStringLiteral("User_Mobile"), in.phone.trimmed()},
        {QStringLiteral("Email_Address"), in.email.trimmed()},
        {QStringLiteral("User_QQ"), in.qq.trimmed()},
        {QStringLiteral("User_Address"), in.address.trimmed()},
        {QStringLiteral("usersid"), machine.usersid.trimmed()},
        {QStringLiteral("usermac"), machine.usermac.trimmed()},
        {QStringLiteral("userpcname"), machine.userpcname.trimmed()},
        {QStringLiteral("userosname"), machine.userosname.trimmed()},
    };
}

// The reply is compared whole and case-sensitively, so "OK" or "ok" followed by a line break ends
// in the general failure at the bottom, as does an empty reply. Success alone closes the dialog;
// the other outcomes leave it open for another try.
FormVerdict RegistrationVerdict(const QString& reply)
{
    if (reply == QLatin1String("1"))
        return {
            {QStringLiteral("Has stopped registration function, please contact customer service"),
             QStringLiteral("已经停止注册功能，请联系客服")},
            false};
    if (reply == QLatin1String("2"))
        return {{QStringLiteral("User name already exists, please re-enter a new name"),
                 QStringLiteral("用户名已经存在，请重新输入用户名")},
                false};
    if (reply == QLatin1String("ok"))
        return {{QStringLiteral("Successfully registered"), QStringLiteral("注册成功")}, true};
    return {{QStringLiteral("Registration failed, please try again"),
             QStringLiteral("注册失败，请再试")},
            false};
}

// Works like CheckRegistration, with the first failure returned, but has no connection or contact
// test.
std::optional<PasswordChangeRefusal> CheckPasswordChange(const PasswordChangeInput& in)
{
    using F = PasswordChangeFocus;
    if (const auto nameProblem = CheckAccountName(in.userId))
        return PasswordChangeRefusal{*nameProblem, F::UserId};
    // The old password needs only to be non-empty; the minimum length applies to the new one.
    if (in.oldPassword.trimmed().isEmpty())
        return PasswordChangeRefusal{
            {QStringLiteral("Password cannot be empty"), QStringLiteral("旧密码不能为空")},
            F::OldPassword};
    if (in.newPassword.trimmed().size() < kMinimumPasswordLength)
        return PasswordChangeRefusal{
            {QStringLiteral("Need at least 6"), QStringLiteral("新密码至少6位")}, F::NewPassword};
    if (in.confirmPassword.trimmed().isEmpty())
        return PasswordChangeRefusal{kConfirmEmpty, F::ConfirmPassword};
    // Compared untrimmed as in registration: "abcdef" and "abcdef " are a mismatch even though
    // trimming would make them equal.
    if (in.newPassword != in.confirmPassword)
        return PasswordChangeRefusal{kMismatch, F::NewPassword};
    return std::nullopt;
}

// Upassword holds the old password here, while in the registration form it holds the one being
// set. The new password goes into Upassword1 and its repetition into Upassword2.
FormFields PasswordChangeFields(const PasswordChangeInput& in)
{
    return {
        {QStringLiteral("UserID"), in.userId.trimmed()},
        {QStringLiteral("Upassword"), in.oldPassword.trimmed()},
        {QStringLiteral("Upassword1"), in.newPassword.trimmed()},
        {QStringLiteral("Upassword2"), in.confirmPassword.trimmed()},
    };
}

// The code "1" means wrong credentials here but closed registration in RegistrationVerdict, so a
// reply must go to the verdict function of the form that was posted.
FormVerdict PasswordChangeVerdict(const QString& reply)
{
    if (reply == QLatin1String("1"))
        return {
            {QStringLiteral("The user name or password is incorrect, please check and try again"),
             QStringLiteral("用户名或密码不对，请核对后再试")},
            false};
    if (reply == QLatin1String("ok"))
        return {{QStringLiteral("Successfully updated"), QStringLiteral("修改成功")}, true};
    return {{QStringLiteral("update failed, please try again later"),
             QStringLiteral("修改失败，请稍后再试")},
            false};
}

} // namespace lumvex
