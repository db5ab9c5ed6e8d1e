#pragma once
// Base64 text broken into lines, the form in which keyed documents keep
// marked texts, binary values and file references as value texts.
//
// Encoding uses the standard alphabet with "=" padding and puts a line feed
// after every 76 characters (none after the last line). Decoding skips every
// character outside the alphabet, so carriage returns, line feeds or both
// between the lines are all accepted.

#include <QByteArray>

namespace Base64Lines {

constexpr int kLineLength = 76;

QByteArray Encode(const QByteArray& bytes);
QByteArray Decode(const QByteArray& text);

}  // namespace Base64Lines
