#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// pppd's command line as the stand-in understands it: the options pppd 2.4.9 has that
// dialling uses, with their argument counts, "file" options files in pppd's word syntax,
// a device name and a local:remote address pair. Anything else is an error (pppd's exit 2).
struct StandinOptions
{
    QStringList arguments;          // as given, for the record
    QHash<QString, QString> values; // options with an argument (the last one given)
    QStringList flags;              // options without one, in order
    QStringList plugins;
    QString device; // a tty path given as a word
    QString error;  // set when the line is refused

    bool has(const QString& flag) const { return flags.contains(flag); }
    QString value(const QString& name) const { return values.value(name); }
};

StandinOptions ParseStandinOptions(const QStringList& arguments);

// pppd's words of an options file: blanks separate, "#" starts a comment, double or
// single quotes group, backslash escapes the next character.
QStringList PppFileWords(const QByteArray& text);
