#pragma once

#include <QLocale>
#include <QString>

// The framework's number patterns, Val, CDbl and Str.
//
// Pattern language (Format):
//   #   a digit shown only where the number has one (no leading zeros in the
//       whole part, no trailing zeros in the fraction)
//   0   a digit always shown (leading zeros in the whole part, trailing zeros
//       in the fraction)
//   .   the decimal separator; shown even when no fraction digit follows
//       ("#." gives "5.", "#.#" gives "5." for 5)
//   ,   in the whole part: group the whole digits by thousands
//   -   a minus sign shown only when the number is negative
//   +   the sign always shown
//   \x  the character x literally; any other character is copied as is
//       ("#,###k in total" keeps "k in total")
// The value is rounded half away from zero to the number of fraction digit
// positions ("#.##" rounds to two decimals).
//
// A negative number under a pattern WITHOUT a sign character shows no minus
// sign: the framework printed the magnitude. The program relies on patterns
// with "-" wherever a value can be negative ("-#.##", "-#.##########"); the
// sign-less patterns are used for counts, sizes, ids and clock readings.
//
// A zero (or a value that rounds to zero) under a pattern whose whole-part
// digits are all "#" shows no whole digit: "#" gives "", "#.#" gives ".",
// "#,###" gives "". "0" digits force the digit: "#0.0###" gives "0.0".
//
// Separators: "." and "," in the pattern stand for the locale's decimal and
// group separators. The default locale is the system locale, as with the
// framework; pass QLocale::c() for fixed '.' and ','.
QString Format(double value, const QString& pattern, const QLocale& locale = QLocale::system());

// Lenient number reader with a point decimal: skips leading blanks, reads an
// optional sign, digits, an optional '.' fraction and an optional exponent
// (e/E with optional sign and digits) and stops at the first character that
// does not fit; "&h"/"&H" reads hexadecimal digits, "&o" octal, "&b"
// binary. No number gives 0. "1,234" reads 1; ".5" and "5." read 0.5 and 5.
double Val(const QString& text);

// Locale-aware reader: accepts the locale's decimal separator and group
// separators (in any position between digits, as users type them), leading
// and trailing blanks, an optional sign and an exponent. A text that is not a
// number gives 0 (and *ok false when given).
double CDbl(const QString& text, const QLocale& locale = QLocale::system(), bool* ok = nullptr);

// The default text form of a double: a whole number in the range of 64-bit
// integers prints all its digits ("1234567890123"); otherwise up to 7
// significant digits, trailing zeros dropped, a '.' decimal point, a leading
// "0" before the point ("0.25", "-0.2"); exponent form "1.234568e+15" when the
// magnitude is 1e15 or more with a fraction, or below 1e-4.
QString Str(double value);
