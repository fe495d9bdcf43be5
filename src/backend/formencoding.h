#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace lumvex {

// One posted line: a field name and its value.
struct FormField
{
    QString name;
    QString value;
};
using FormFields = QList<FormField>;

// A value as the back end expects it in a form body: every character whose code is below
// 33 or above 128, and each of * # % < > [ ], becomes the percent-encoding of its UTF-8
// bytes (upper-case hexadecimal); every other character, & = + included, is sent as it
// is. Those three are left alone on purpose: the back end has always received them that
// way and reads the body accordingly.
QByteArray EncodeFormValue(const QString& value);

// The request body: "name=value" for each field, in the given order, joined with "&".
// Names are sent as they are (UTF-8).
QByteArray EncodeFormFields(const FormFields& fields);

} // namespace lumvex
