#pragma once

#include <QLocale>
#include <QString>

#include <optional>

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
// A negative number shows its minus sign under every pattern, with or
// without "-" (without one it goes right before the digits). The patterns
// without a sign are used for ids, counts, sizes and values in log lines and
// exported query results; printing the magnitude there would make unit -5
// share the files of unit 5 and export -3.5 degrees as 3.5. A value that
// rounds to zero shows no sign.
//
// A zero (or a value that rounds to zero) shows no whole digit where the
// whole part has only "#" positions: "#.#" gives ".", "-#.##" gives "." and
// 0.5 under "-#.##" gives ".5", as the framework did (readers accept a point
// at either end). A pattern without a decimal point never gives an empty
// text: zero under "#" or "#,###,###,###,###" shows "0", so counts and
// durations in log lines and lists do not vanish. "0" positions force
// digits: "#0.0###" gives "0.0", "0000" gives "0000".
//
// Separators: "." and "," in the pattern stand for the locale's decimal and
// group separators. The default locale is the system locale, as with the
// framework; pass QLocale::c() for fixed '.' and ','.
QString Format(double value, const QString& pattern, const QLocale& locale = QLocale::system());

// From this magnitude on, a number written for a person in a picture (a
// gauge's value box, the chart's unformatted numbers) takes an exponent:
// written out it would have sixteen whole digits or more (309 for 1e308).
inline constexpr double kShownExponentFrom = 1e15;

// Format's text for a box of its own size in a picture: a finite value of
// kShownExponentFrom and beyond is written as the locale writes it with an
// exponent, to six significant digits ("1e+15", "-1.79769e+308"), without
// the pattern. Ids, counts, file names and values sent to the host or to
// scripts keep Format, which writes every digit (ids from the microsecond
// clock are 16 digits long).
QString FormatShown(double value, const QString& pattern, const QLocale& locale = QLocale::system());

// Lenient number reader with a point decimal: skips leading blanks, reads an
// optional sign, digits, an optional '.' fraction and an optional exponent
// (e/E with optional sign and digits) and stops at the first character that
// does not fit; "&h"/"&H" reads hexadecimal digits, "&o" octal, "&b"
// binary. No number gives 0. "1,234" reads 1; ".5" and "5." read 0.5 and 5.
double Val(const QString& text);

// Locale-aware reader: accepts the locale's decimal separator and group
// separators (in any position between digits, as users type them), leading
// and trailing blanks, an optional sign and an exponent. A lone decimal
// separator is zero, as Format writes it. A text that is not a number gives
// 0 (and *ok false when given).
double CDbl(const QString& text, const QLocale& locale = QLocale::system(), bool* ok = nullptr);

// Strict reader of a number in the point form that the settings documents
// keep and users type: the whole text, blanks around it aside, is one
// number ("12.5", "-3", "1e3", "1,234" with whole groups of three) in any
// form the patterns write, "12." and ".5" included, or the lone point that
// they write for zero. Nothing for any other text ("abc", "12.5abc",
// "0,5", "-") and for a text that gives no finite number ("nan", "1e999").
std::optional<double> ReadNumber(const QString& text);

// The default text form of a double, the plain form a reader expects:
// no trailing zeros, no trailing point, a leading "0" before the point
// ("0.25", "-0.5", "12", "2.5"). Whole numbers below 2^63 in magnitude print
// all their digits (ids from the microsecond clock are 16 digits long);
// other numbers print the shortest digits that read back as the same double,
// so a value rounded to two decimals keeps them however large it is
// ("1234567.89"). Numbers of 1e15 and more with a fraction, and numbers
// below 1e-5, take the exponent form "1.5e+20", "2.5e-07". NaN and
// infinities give "nan", "inf", "-inf".
QString Str(double value);
