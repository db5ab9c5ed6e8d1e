/*
 * Checks the conversions between doubles and text, and from doubles to whole numbers. Format
 * writes a number by a pattern and Str writes it plainly; Val, CDbl and ReadNumber read text back,
 * each with its own idea of what counts as a number. Most checks are tables whose rows run as
 * separate tests through a parameterized suite. The others are mainly round trips that write with
 * Format and read with one of the readers, so a change to the written form, such as zero as a lone
 * point, has to be matched on the reading side.
 */
#include "platform/NumberFormat.h"
#include "platform/Saturate.h"
#include "tests/support/ParamName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace {

// One row of the pattern table. The expected text includes the separators of the C locale, with
// which the table is run.
struct FormatCase {
    double value;
    const char* pattern;
    const char* expected;
};

// Every pattern the program uses, with positives, negatives, zero, rounding
// edges and big numbers; fixed C separators ('.' and ',').
const FormatCase kFormatCases[] = {
    // "#": whole number, no grouping; ids and durations
    {1234, "#", "1234"},
    {1234.5, "#", "1235"},
    {1234.4999, "#", "1234"},
    {-1234.5, "#", "-1235"},
    {0, "#", "0"},
    {0.4, "#", "0"},
    {-0.4, "#", "0"},
    {0.5, "#", "1"},
    {1786000123456789.0, "#", "1786000123456789"},
    {1e20, "#", "100000000000000000000"},
    // "#." : trailing point always
    {5, "#.", "5."},
    {5.6, "#.", "6."},
    {-5.6, "#.", "-6."},
    {0, "#.", "."},
    // "#.0", "#.00", "#.000": fixed decimals
    {8, "#.0", "8.0"},
    {1028, "#.0", "1028.0"},
    {31.25, "#.0", "31.3"},
    {0.04, "#.0", ".0"},
    {-2.25, "#.0", "-2.3"},
    {8, "#.00", "8.00"},
    {0.125, "#.00", ".13"},
    {2.675, "#.00", "2.68"},
    {1.005, "#.00", "1.01"},
    {9.999, "#.00", "10.00"},
    {3.14159, "#.000", "3.142"},
    {-0.0005, "#.000", "-.001"},
    // "#.#", "#.###", "#.####", "#.##########": optional decimals
    {5, "#.#", "5."},
    {5.25, "#.#", "5.3"},
    {5.04, "#.#", "5."},
    {0, "#.#", "."},
    {-5.25, "#.#", "-5.3"},
    {1786000123456789.0, "#.###", "1786000123456789."},
    {12.3456, "#.###", "12.346"},
    {12.30001, "#.####", "12.3"},
    {99.99995, "#.####", "100."},
    {0.1 + 0.2, "#.##########", ".3"},
    {1.0 / 3.0, "#.##########", ".3333333333"},
    {2.0 / 3.0, "#.##########", ".6666666667"},
    {-12.375, "#.##########", "-12.375"},
    {1e-11, "#.##########", "."},
    // "-#.##", "-#.#", "-#.##########": sign for negatives only
    {12, "-#.##", "12."},
    {12.5, "-#.##", "12.5"},
    {3.14159, "-#.##", "3.14"},
    {0.5, "-#.##", ".5"},
    {-3.14159, "-#.##", "-3.14"},
    {0, "-#.##", "."},
    {-0.004, "-#.##", "."},
    {-0.005, "-#.##", "-.01"},
    {-0.19999999999999996, "-#.##", "-.2"},
    {21.0, "-#.#", "21."},
    {21.56, "-#.#", "21.6"},
    {-21.55, "-#.#", "-21.6"},
    {2, "-#.##########", "2."},
    {2.5, "-#.##########", "2.5"},
    {-12.375, "-#.##########", "-12.375"},
    {0.1, "-#.##########", ".1"},
    {123456789.0123456789, "-#.##########", "123456789.01234567"},
    {-1e-10, "-#.##########", "-.0000000001"},
    // "#0.0###": at least one digit each side, at most four decimals
    {0, "#0.0###", "0.0"},
    {0.0123, "#0.0###", "0.0123"},
    {0.12345, "#0.0###", "0.1235"},
    {1.5, "#0.0###", "1.5"},
    {12, "#0.0###", "12.0"},
    {-0.25, "#0.0###", "-0.25"},
    // grouping masks
    {0, "#,###,###,###", "0"},
    {999, "#,###,###,###", "999"},
    {1000, "#,###,###,###", "1,000"},
    {1234567, "#,###,###,###", "1,234,567"},
    {-1234567, "#,###,###,###", "-1,234,567"},
    {1200000, "#,###,###,###,###", "1,200,000"},
    {123456789012345.0, "#,###,###,###,###", "123,456,789,012,345"},
    {1e18, "#,###,###,###,###", "1,000,000,000,000,000,000"},
    {999999.5, "#,###,###,###,###", "1,000,000"},
    {1234567.25, "#,###,###,###,###.#", "1,234,567.3"},
    {1234567, "#,###,###,###,###.#", "1,234,567."},
    {-1234.56789, "-#,###,###,###,###.####", "-1,234.5679"},
    {1234.5, "-#,###,###,###,###.####", "1,234.5"},
    {1234567, "#,", "1,234,567"},
    {1052672 / 1024, "#,###,###,###,###k in total", "1,028k in total"},
    // padding masks
    {7, "0000", "0007"},
    {2026, "0000", "2026"},
    {12345, "0000", "12345"},
    {5, "00", "05"},
    {0, "00", "00"},
    {59, "00", "59"},
    {-5, "00", "-05"},
    // sign and literal handling beyond the masks above
    {5, "+#", "+5"},
    {-5, "+#", "-5"},
    {5, "#\\#", "5#"},
    {-5, "(#)", "(-5)"},
    {42, "#-", "42"},
    {-42, "#-", "42-"},
};

// Adds nothing to the base class, but TEST_P and INSTANTIATE_TEST_SUITE_P need a type of their own
// to join the rows to the test.
class FormatTable : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTable, GivesTheFrameworkText)
{
    const FormatCase& c = GetParam();
    // Halves round away from zero, judged on the decimal digits and not on the stored binary
    // value: 1.005 is stored slightly below that, yet "#.00" gives 1.01. The sign is decided after
    // rounding, so with "-#.##" -0.004 becomes "." and -0.005 becomes "-.01".
    EXPECT_EQ(Format(c.value, QString::fromUtf8(c.pattern), QLocale::c()).toStdString(), c.expected)
        << "value " << c.value << " pattern " << c.pattern;
}

// gtest wants a unique name for each row. Values and patterns both repeat in the table, so the
// name is made from the two together.
INSTANTIATE_TEST_SUITE_P(Patterns, FormatTable, ::testing::ValuesIn(kFormatCases), [](const auto& info) {
    return testsupport::ParamName(
        {testsupport::ParamWord(info.param.value), "as", testsupport::ParamWord(info.param.pattern)});
});

TEST(Format, FollowsTheGivenLocaleSeparators)
{
    // In the pattern ',' means grouping and '.' the decimal point whatever the locale; only the
    // written characters change. 1234567.25 thus comes out as 1.234.567,3 in German, and "#"
    // without grouping stays 1234.
    const QLocale de(QLocale::German, QLocale::Germany);
    EXPECT_EQ(Format(1234567.25, "#,###,###,###,###.#", de), "1.234.567,3");
    EXPECT_EQ(Format(-2.5, "-#.##########", de), "-2,5");
    EXPECT_EQ(Format(1234, "#", de), "1234");
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(Format(1234567.25, "#,###,###,###,###.#", us), "1,234,567.3");
}

TEST(Format, DefaultsToTheSystemLocale)
{
    const QLocale sys = QLocale::system();
    // Built from the system locale's own separators, so the test holds on a machine with any
    // regional setting that uses plain digits.
    const QString expected =
        QStringLiteral("1") + sys.groupSeparator() + QStringLiteral("234") + sys.decimalPoint() + QStringLiteral("5");
    EXPECT_EQ(Format(1234.5, "#,###.#"), expected);
}

TEST(Format, NonFiniteValuesDoNotCrash)
{
    // There are no digits to lay into the pattern, so the word stands alone. Only the sign of
    // negative infinity remains.
    EXPECT_EQ(Format(std::numeric_limits<double>::quiet_NaN(), "#.##", QLocale::c()), "nan");
    EXPECT_EQ(Format(std::numeric_limits<double>::infinity(), "#", QLocale::c()), "inf");
    EXPECT_EQ(Format(-std::numeric_limits<double>::infinity(), "-#", QLocale::c()), "-inf");
}

TEST(Format, TenDecimalTextReadsBackAsTheRoundedValue)
{
    // The settings document stores doubles with "-#.##########" and reads
    // them with Val; the text must carry the value to ten decimals.
    const double values[] = {
        0, 1, -1, 0.5, -0.5, 2.5, -12.375, 1e-10, 21.123456789, -99999.0000000001, 1786000123456789.0};
    for (double v : values) {
        const QString text = Format(v, "-#.##########", QLocale::c());
        // 5e-11 is half a step in the tenth decimal, the most that correct rounding may change.
        // Above 1 the allowance grows with the value, because doubles are spaced wider there: for
        // 99999 it is about 5e-6.
        EXPECT_NEAR(Val(text), v, 5e-11 * std::max(1.0, std::fabs(v))) << text.toStdString();
    }
}

// A value box's text takes the locale's exponent form from 1e15 on, where
// the pattern would spell out every whole digit; below it, and for the
// infinities, it is Format's.
TEST(Format, ShownTextTakesAnExponentFrom1e15)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        const char* shown;
    } cases[] = {
        {1234.5, "1234.5"},
        {-999999999999999.9, "-999999999999999.9"},
        {1e15, "1e+15"},
        {1786000123456789.0, "1.786e+15"},
        {-1.7976931348623157e308, "-1.79769e+308"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    // The limit is on the magnitude, and 1e15 itself is already past it: -999999999999999.9 keeps
    // its digits, 1e15 does not. The exponent form has at most six significant digits, so
    // 1786000123456789 shows as 1.786e+15.
    for (const auto& k : cases)
        EXPECT_EQ(FormatShown(k.value, "-#.##", QLocale::c()).toStdString(), k.shown) << k.value;
    const QLocale german(QLocale::German, QLocale::Germany);
    // The locale also decides the exponent letter: a capital E in German, a small one in the C
    // locale.
    EXPECT_EQ(FormatShown(1.5e20, "-#.##", german), QStringLiteral("1,5E+20"));
    EXPECT_EQ(FormatShown(1234.5, "-#.##", german), QStringLiteral("1234,5"));
}

struct ValCase {
    const char* text;
    double expected;
};

// Out of range only through the digits they carry, not the exponent.
const std::string kTinyByZeros = "0." + std::string(400, '0') + "1";
// The exponent is a harmless -5, but the 400 zeros make the value 1e395, beyond the largest double
// of about 1.8e308. Both strings must stay above the table and outlive it, because its rows keep
// only pointers to their characters.
const std::string kHugeByDigits = "1" + std::string(400, '0') + "e-5";

// Val reads as far as the text makes sense and drops the rest: "12abc" is 12, "1,234" is 1 and
// "2e" is 2, as the exponent has no digits. Without a number at the start the result is 0. The
// prefixes &h, &o and &b select base 16, 8 and 2, and &HFF3333FF stays positive instead of
// wrapping into a signed 32-bit value.
const ValCase kValCases[] = {
    {"", 0},
    {"abc", 0},
    {"12", 12},
    {"  12", 12},
    {"\t-3.5", -3.5},
    {"+7", 7},
    {"12abc", 12},
    {"1,234", 1},
    {"12.5.6", 12.5},
    {".5", 0.5},
    {"-.5", -0.5},
    {"5.", 5},
    {".", 0},
    {"-", 0},
    {"- 5", 0},
    {"1e3", 1000},
    {"1.5E-2", 0.015},
    {"2e", 2},
    {"2e+", 2},
    {"3ex", 3},
    {"1e999", HUGE_VAL},
    {"1e-999", 0},
    {kTinyByZeros.c_str(), 0},
    {kHugeByDigits.c_str(), HUGE_VAL},
    {"-0.001e-400", 0},
    {"255, 51, 51", 255},
    {" 51", 51},
    {"&hFF", 255},
    {"&h00FF3333", 0xFF3333},
    {"&HFF3333FF", 4281545727.0},
    {"&hZZ", 0},
    {"&o17", 15},
    {"&b101", 5},
    {"0.1", 0.1},
    {"123456789.0123456789", 123456789.0123456789},
};

class ValTable : public ::testing::TestWithParam<ValCase> {};

TEST_P(ValTable, ReadsTheNumberTheTextBeginsWith)
{
    // Exact comparison is intended: the text must give the same double as the literal in the
    // table. Since -0.0 equals 0, a result that keeps its minus sign after underflow passes as
    // well.
    EXPECT_EQ(Val(QString::fromUtf8(GetParam().text)), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Texts, ValTable, ::testing::ValuesIn(kValCases), [](const auto& info) {
    // The two long texts are told by their length.
    const std::string_view text = info.param.text;
    // The two long texts have 403 and 404 characters, so the length alone keeps their names apart.
    return text.size() > 40 ? "long_text_of_" + std::to_string(text.size()) : testsupport::ParamWord(text);
});

// One row for CDbl, which, unlike Val, reads by a locale and reports whether the text as a whole
// was a number.
struct CDblCase {
    const char* locale;
    const char* text;
    double expected;
    bool ok;
};

// The same text can be a number in one locale and not in another: "1,234.5" is 1234.5 in en_US but
// fails in de_DE, where the comma is the decimal sign. A lone decimal sign is zero, yet "-." is
// refused. In the failing rows the value is 0.
const CDblCase kCDblCases[] = {
    {"en_US", "1,234.5", 1234.5, true},
    {"en_US", "1234.5", 1234.5, true},
    {"en_US", "  -12.25  ", -12.25, true},
    {"en_US", "1,234,567", 1234567, true},
    {"en_US", ".5", 0.5, true},
    {"en_US", "5.", 5, true},
    {"en_US", ".", 0, true},  // zero as the patterns write it
    {"en_US", " . ", 0, true},
    {"en_US", "-.", 0, false},
    {"en_US", "1e3", 1000, true},
    {"en_US", "", 0, false},
    {"en_US", "abc", 0, false},
    {"en_US", "-", 0, false},
    {"en_US", "12abc", 0, false},
    {"en_US", ",5", 0, false},
    {"de_DE", "1.234,5", 1234.5, true},
    {"de_DE", "80,9", 80.9, true},
    {"de_DE", "-0,25", -0.25, true},
    {"de_DE", ",", 0, true},
    {"de_DE", "1,234.5", 0, false},
    {"fr_FR", "1 234,5", 1234.5, true},
    {"fr_FR", "1\u202f234,5", 1234.5, true},
    {"C", "1,234.5", 1234.5, true},
};

class CDblTable : public ::testing::TestWithParam<CDblCase> {};

TEST_P(CDblTable, ReadsByTheLocale)
{
    const CDblCase& c = GetParam();
    // Starts as the opposite of the expected answer, so the check below fails if CDbl leaves the
    // flag untouched.
    bool ok = !c.ok;
    const double v = CDbl(QString::fromUtf8(c.text), QLocale(QString::fromUtf8(c.locale)), &ok);
    EXPECT_EQ(v, c.expected) << c.locale << " '" << c.text << "'";
    EXPECT_EQ(ok, c.ok) << c.locale << " '" << c.text << "'";
}

INSTANTIATE_TEST_SUITE_P(Texts, CDblTable, ::testing::ValuesIn(kCDblCases), [](const auto& info) {
    // The locale is part of the name because the same text appears under several locales.
    return testsupport::ParamName({info.param.locale, testsupport::ParamWord(info.param.text)});
});

TEST(CDbl, ReadsWhatFormatWritesInTheSameLocale)
{
    for (const char* name : {"en_US", "de_DE", "fr_FR", "C"}) {
        const QLocale loc{QString::fromUtf8(name)};
        // None of these values has more than four decimals, so the pattern loses nothing and the
        // value read back can be compared exactly. The large ones bring in the group separators of
        // each locale.
        for (double v : {0.0, 1234567.25, -98765.5, 0.125, 12.0}) {
            const QString text = Format(v, "-#,###,###,###,###.####", loc);
            bool ok = false;
            EXPECT_EQ(CDbl(text, loc, &ok), v) << name << " " << text.toStdString();
            EXPECT_TRUE(ok) << name << " " << text.toStdString();
        }
    }
}

// One row for ReadNumber. nullopt means that the text is not a number, which keeps it apart from a
// text that reads as 0.
struct ReadNumberCase {
    const char* text;
    std::optional<double> expected;
};

// Stricter than Val: the whole text must be one finite number, so "12.5abc", "nan" and "1e999"
// give nothing, where Val reads 12.5 from the first kind and infinity from the last. Commas count
// only as proper groups: "1,234" is 1234, while "0,5" is refused. Spaces around the number are
// allowed.
const ReadNumberCase kReadNumberCases[] = {
    {"12.5", 12.5},
    {" -3 ", -3},
    {"+7", 7},
    {".", 0},
    {" . ", 0},
    {"12.", 12},
    {"-12.", -12},
    {".5", 0.5},
    {"-.5", -0.5},
    {"1e3", 1000},
    {"1,234", 1234},
    {"", std::nullopt},
    {"abc", std::nullopt},
    {"12.5abc", std::nullopt},
    {"-", std::nullopt},
    {"-.", std::nullopt},
    {"..", std::nullopt},
    {"0,5", std::nullopt},  // a decimal comma is not read as a group
    {"12.5.6", std::nullopt},
    {"nan", std::nullopt},
    {"inf", std::nullopt},
    {"1e999", std::nullopt},
};

class ReadNumberTable : public ::testing::TestWithParam<ReadNumberCase> {};

TEST_P(ReadNumberTable, ReadsAWholeNumberOrNothing)
{
    EXPECT_EQ(ReadNumber(QString::fromUtf8(GetParam().text)), GetParam().expected) << GetParam().text;
}

// Without a naming function gtest numbers the rows, so a failure is found by its index or by the
// text that the check prints.
INSTANTIATE_TEST_SUITE_P(Texts, ReadNumberTable, ::testing::ValuesIn(kReadNumberCases));

TEST(ReadNumber, ReadsEveryFormTheSettingsPatternWrites)
{
    // The values cover the forms that are easy to refuse by mistake: 0 is written as ".", 12 as
    // "12." and 0.5 as ".5", while 1e200 is spelled out as some 200 digits.
    for (double v : {0.0, 12.0, -12.0, 0.5, -0.5, 2.5, -12.375, 1e-10, 1786000123456789.0, 1e200}) {
        const QString text = Format(v, "-#.##########", QLocale::c());
        const std::optional<double> read = ReadNumber(text);
        // Must stop the test here, because the next check dereferences the optional.
        ASSERT_TRUE(read.has_value()) << text.toStdString();
        EXPECT_NEAR(*read, v, 5e-11 * std::max(1.0, std::fabs(v))) << text.toStdString();
    }
}

struct StrCase {
    double value;
    const char* expected;
};

// Str takes no locale or pattern and gives enough digits to tell the double apart, hence
// 0.30000000000000004 for 0.1 + 0.2. Negative zero loses its sign. Whole numbers stay plain at
// 1e18 and have an exponent at 1e20, but 1234567890123456.5, which has a fraction, already takes
// one at that smaller size. Among small values 0.00001 is plain and 0.0000025 is not.
const StrCase kStrCases[] = {
    {0, "0"},
    {-0.0, "0"},
    {12, "12"},
    {-12, "-12"},
    {2.5, "2.5"},
    {0.5, "0.5"},
    {0.25, "0.25"},
    {-0.5, "-0.5"},
    {-1.23, "-1.23"},
    {3, "3"},
    {0.1 + 0.2, "0.30000000000000004"},
    {1234567.89, "1234567.89"},
    {1786000123456789.0, "1786000123456789"},
    {1e18, "1000000000000000000"},
    {1e20, "1e+20"},
    {1234567890123456.5, "1.2345678901234565e+15"},
    {0.00001, "0.00001"},
    {0.0000025, "2.5e-06"},
    {std::numeric_limits<double>::quiet_NaN(), "nan"},
    {-std::numeric_limits<double>::infinity(), "-inf"},
};

class StrTable : public ::testing::TestWithParam<StrCase> {};

TEST_P(StrTable, GivesThePlainForm)
{
    EXPECT_EQ(Str(GetParam().value).toStdString(), GetParam().expected);
}

// 0 and -0.0 are separate rows and compare equal, but ParamWord has to give them different words,
// as gtest refuses two tests of one name.
INSTANTIATE_TEST_SUITE_P(Values, StrTable, ::testing::ValuesIn(kStrCases),
                         [](const auto& info) { return testsupport::ParamWord(info.param.value); });

TEST(Str, ReadoutChainRoundsToTwoDecimals)
{
    // Format with "-#.##", Val, Str: the readout's plain value text.
    const StrCase cases[] = {
        {2.999, "3"}, {3, "3"}, {-1.234, "-1.23"},           {-0.5, "-0.5"}, {0.25, "0.25"}, {0.5, "0.5"},
        {12, "12"},   {0, "0"}, {1234567.891, "1234567.89"}, {-0.001, "0"},
    };
    // Format does the rounding, and the other two steps tidy its text: 2.999 becomes "3.", is read
    // as 3 and written as "3". Likewise -0.001 becomes ".", then 0, then "0", with no minus sign
    // left over.
    for (const StrCase& c : cases)
        EXPECT_EQ(Str(Val(Format(c.value, "-#.##", QLocale::c()))).toStdString(), c.expected) << c.value;
}

// Doubles made whole: each value is checked against both widths the program
// converts to, because the ends that matter differ (2^31 for fields and
// positions, 2^63 for dates and sums).
struct SaturateCase {
    double value;
    qint64 wide;  // Saturate::truncate<qint64>
    int narrow;   // Saturate::truncate<int>
};

// 2^63 - 1 has no exact double; the nearest one is 2^63, already out of range. A limit test that
// converts this constant to double would therefore let 2^63 through.
constexpr qint64 kMax64 = std::numeric_limits<qint64>::max();
// -2^63 is a power of two and exact as a double, so the lower end can be reached without being
// held back.
constexpr qint64 kMin64 = std::numeric_limits<qint64>::min();
constexpr int kMax32 = std::numeric_limits<int>::max();
constexpr int kMin32 = std::numeric_limits<int>::min();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Where a row leaves the int range but not the 64-bit one, the columns part: 2147483648.0 is exact
// in the wide column and held at kMax32 in the narrow one. 2147483647.9 is no overflow, as cutting
// the fraction brings it back to the top value. NaN has no nearer end and gives 0.
const SaturateCase kSaturateCases[] = {
    // inside both ranges: cut toward zero, never rounded
    {0, 0, 0},
    {-0.0, 0, 0},
    {1.9, 1, 1},
    {-1.9, -1, -1},
    {0.999999, 0, 0},
    {-0.999999, 0, 0},
    // the ends of the 32-bit range
    {2147483647.0, 2147483647, kMax32},
    {2147483647.9, 2147483647, kMax32},
    {2147483648.0, 2147483648LL, kMax32},
    {-2147483648.0, -2147483648LL, kMin32},
    {-2147483648.9, -2147483648LL, kMin32},
    {-2147483649.0, -2147483649LL, kMin32},
    // the ends of the 64-bit range: the largest double below 2^63 is whole
    // and fits; 2^63 itself is one past the top
    {9223372036854774784.0, 9223372036854774784LL, kMax32},
    {9223372036854775808.0, kMax64, kMax32},
    {-9223372036854775808.0, kMin64, kMin32},
    {-9223372036854777856.0, kMin64, kMin32},
    // far beyond, and not numbers at all
    {1e300, kMax64, kMax32},
    {-1e300, kMin64, kMin32},
    {kInf, kMax64, kMax32},
    {-kInf, kMin64, kMin32},
    {std::numeric_limits<double>::quiet_NaN(), 0, 0},
};

class SaturateTable : public ::testing::TestWithParam<SaturateCase> {};

TEST_P(SaturateTable, CutsTowardZeroAndHoldsAtTheEnds)
{
    const SaturateCase& c = GetParam();
    EXPECT_EQ(Saturate::truncate<qint64>(c.value), c.wide);
    // Has to be held at the int limits straight from the double. Going through the 64-bit result
    // and a plain cast would turn 2147483648 into the lowest int instead of the highest.
    EXPECT_EQ(Saturate::truncate<int>(c.value), c.narrow);
}

INSTANTIATE_TEST_SUITE_P(Values, SaturateTable, ::testing::ValuesIn(kSaturateCases),
                         [](const auto& info) { return testsupport::ParamWord(info.param.value); });

}  // namespace
