// Form values on their way to the back end: whatever the client encodes, the reference
// back end's decoder reads back as it was; a posted form is cut into the fields it was made
// of; percent-decoding of any bytes stays within them.
#include "backend/formencoding.h"
#include "fuzzsupport.h"
#include "refserver/formdecode.h"

using namespace lumvex;

namespace {

// The field lists of the form endpoints, in the order the client posts them.
const QList<QStringList> kForms{
    {"UserID", "Upassword"},
    {"serverip", "username", "Upassword", "checkcode"},
    {"serverip", "userpeerip", "clientip", "uniqueid", "username", "xmitdata", "recvdata",
     "onlinetime"},
    {"serverip", "clientip", "uniqueid", "username", "xmitdata", "recvdata", "onlinetime"},
    {"UserID", "Upassword", "Upassword2", "User_True", "User_Mobile", "Email_Address", "User_QQ",
     "User_Address", "usersid", "usermac", "userpcname", "userosname"},
    {"UserID", "Upassword", "Upassword1", "Upassword2"},
};

bool IsUpperHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

void CheckEncoded(const QByteArray& encoded)
{
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const auto byte = static_cast<unsigned char>(encoded[i]);
        FUZZ_CHECK(byte >= 33);
        FUZZ_CHECK(!QByteArrayView("*#<>[]").contains(char(byte)));
        if (byte == '%') {
            FUZZ_CHECK(i + 2 < encoded.size() && IsUpperHex(encoded[i + 1]) &&
                       IsUpperHex(encoded[i + 2]));
        }
    }
}

// Whether a value holds what reads as the start of another field ("&name=").
bool LooksLikeAField(const QString& value, const QStringList& names)
{
    for (const QString& name : names) {
        if (value.contains(u'&' + name + u'='))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::Bytes(data, size);

    // Any bytes as a received value or query.
    if (const auto decoded = refserver::PercentDecode(input))
        FUZZ_CHECK(decoded->size() <= input.size());
    QString error;
    refserver::ParseQuery(input, &error);

    if (input.isEmpty())
        return 0;
    const QStringList& names = kForms[static_cast<unsigned char>(input[0]) % kForms.size()];
    const QList<QByteArray> parts = fuzz::Parts(input.mid(1), int(names.size()));
    FormFields fields;
    bool separable = true;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString value = i < parts.size() ? QString::fromUtf8(parts[i]) : QString();
        const QByteArray encoded = EncodeFormValue(value);
        CheckEncoded(encoded);
        const std::optional<QString> back = refserver::DecodeValue(encoded);
        FUZZ_CHECK(back && *back == value);
        separable = separable && !LooksLikeAField(value, names);
        fields.append({names[i], value});
    }

    const QByteArray body = EncodeFormFields(fields);
    const auto form = refserver::ParseForm(body, names, names, &error);
    FUZZ_CHECK(form.has_value());
    // "&" and "=" travel as they are, so a value may swallow what looks like the next
    // field, or a field may start inside a value; the fields then differ, but not a byte
    // of the body is lost or read twice.
    qsizetype length = form->size() - 1; // the "&" between fields
    for (auto it = form->cbegin(); it != form->cend(); ++it)
        length += it.key().toUtf8().size() + 1 + EncodeFormValue(it.value()).size();
    FUZZ_CHECK(length == body.size());
    if (separable) {
        for (const FormField& f : fields)
            FUZZ_CHECK(form->value(f.name) == f.value);
    }
    return 0;
}
