#pragma once

#include "backend/formencoding.h"

#include <QString>
#include <functional>

class QObject;

namespace lumvex {

class ServiceClient;

// The dial authorisation ("ipcheck"): which credentials a line is dialled with, for the
// lines whose server kind asks the back end.

// The three fixed texts of the reply, shared with the back end (build configuration): the
// check token, and separators A and B (32 characters each; B differs from A only in its
// last character).
struct IpcheckConstants
{
    QString token;
    QString separatorA;
    QString separatorB;

    static IpcheckConstants FromBuildConfig();
};

// The request's fields, in their order: serverip, username, Upassword, checkcode.
FormFields IpcheckFields(const QString& server, const QString& userName, const QString& password,
                         const QString& checkCode);

// What a reply means for the dial.
struct DialAuthorisation
{
    enum class Kind {
        NoAnswer,        // empty reply: the request failed
        Refused,         // no dial user name could be read from it
        AccountDial,     // the check token: the account's own name and password
        LineCredentials, // separator A: a line name and password of their own
        LineName,        // separator B: a line name with the account's password
    };
    Kind kind = Kind::NoAnswer;
    QString userName;
    QString password;
    bool reportsSuppressed = true; // the connection is reported only with line credentials
};

// Reads an ipcheck reply (the whole body, not trimmed). The reply is the check token; or
// base64(base64(name)) + separator A + scrambled password (DescrambleA), chosen when the
// piece after separator A is not empty; or anything + separator B + base64(base64(name)).
// Names and passwords arrive as bytes of the back end's text encoding and are returned
// decoded. An empty dial name (separator A or B) is Refused.
DialAuthorisation ReadIpcheckReply(const QString& body, const QString& accountName,
                                   const QString& accountPassword,
                                   const IpcheckConstants& constants);

// Posts the request as ServiceClient::post does, without waiting: `then(body)` runs on
// `context`'s thread when it ended ("" when it failed), unless `context` went first.
void RequestIpcheck(ServiceClient& client, const FormFields& fields, QObject* context,
                    std::function<void(const QString&)> then);

} // namespace lumvex
