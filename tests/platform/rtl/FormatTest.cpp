// FormatFloat, FormatDateTime and number parsing with the program's fixed Russian settings.
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Money.h"
#include "support/FaultEnv.h"

#include <QDate>
#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

using namespace zorbel;

namespace {

// Grouped numbers use the no-break space; tests write it as "_".
QString G(const char *s) { return QString::fromUtf8(s).replace(u'_', QChar(0x00A0)); }

} // namespace

// In these settings a comma in the mask groups the thousands with a no-break space, and the period
// prints as the decimal comma. For example, 1234567.891 keeps two decimals, so ,891 becomes ,89,
// and its integer part splits into 1, 234 and 567.
TEST(FormatFloat, GroupedMoneyMasks)
{
    EXPECT_EQ(FormatFloat("#,##0.00", 1234567.891), G("1_234_567,89"));
    EXPECT_EQ(FormatFloat("#,##0.00", -1234.5), G("-1_234,50"));
    EXPECT_EQ(FormatFloat("#,##0.00", 0), "0,00");
    EXPECT_EQ(FormatFloat("#,##0.00", 0.5), "0,50");
    // Rounding 999.995 to two decimals carries into the thousands, so the result gains a digit and
    // a group separator: 1_000,00.
    EXPECT_EQ(FormatFloat("#,##0.00", 999.995), G("1_000,00"));
    EXPECT_EQ(FormatFloat("#,##0.00", 100), "100,00");
    EXPECT_EQ(FormatFloat("#,##0.00", 1000), G("1_000,00"));
    EXPECT_EQ(FormatFloat("#,###,###,##0.00", 1234567890.12), G("1_234_567_890,12"));
    // The value has fourteen integer digits, more than the mask has places. The extra digits still
    // print in front, and they are grouped as well.
    EXPECT_EQ(FormatFloat("#,###,###,##0.00", 12345678901234.5), G("12_345_678_901_234,50"));
    EXPECT_EQ(FormatFloat("#,###,###,##0.00", -7), "-7,00");
    // With no decimal places the fraction is rounded off, and the tie 1234.5 moves up to 1235.
    EXPECT_EQ(FormatFloat("#,##0", 1234.5), G("1_235"));
    EXPECT_EQ(FormatFloat("#,##0", 0), "0");
}

TEST(FormatFloat, RoundsHalfAwayFromZeroOnTheDecimalDigits)
{
    // The rounding works on the double as stored. 0.125 is exact in binary, so it is a true tie
    // and goes away from zero to 0,13. 1.005 is stored just below its tie, so it goes down to
    // 1,00.
    EXPECT_EQ(FormatFloat("0.00", 0.125), "0,13");
    EXPECT_EQ(FormatFloat("0.00", -0.125), "-0,13");
    EXPECT_EQ(FormatFloat("0.00", 0.005), "0,01");
    EXPECT_EQ(FormatFloat("0.00", 2.675), "2,67"); // 2.67499999... in binary
    EXPECT_EQ(FormatFloat("0.00", 1.005), "1,00");
    EXPECT_EQ(FormatFloat("0", 2.5), "3");
    EXPECT_EQ(FormatFloat("0", -2.5), "-3");
    // 0.1 + 0.2 is stored as 0.30000000000000004; two decimals hide the excess.
    EXPECT_EQ(FormatFloat("0.00", 0.1 + 0.2), "0,30");
    // A value that rounds to zero takes the zero section, without a sign.
    EXPECT_EQ(FormatFloat("0.00", -0.001), "0,00");
    // The section is chosen after rounding. 0.001 becomes 0,00 under the first section, so the
    // zero section's text nil is printed instead.
    EXPECT_EQ(FormatFloat("0.00;(0.00);nil", 0.001), "nil");
}

// A 0 place always prints. A # place prints only when it holds a significant digit. Under 0.####
// the value 1.23456 rounds at the fourth decimal to 1,2346. When every optional place is empty, as
// for 2 and 0.00004, the decimal comma is dropped too.
TEST(FormatFloat, DecimalMasksOfTheSettings)
{
    EXPECT_EQ(FormatFloat("0.0000", 0.1), "0,1000");
    EXPECT_EQ(FormatFloat("0.000", 2), "2,000");
    EXPECT_EQ(FormatFloat("0.00", 1234.5), "1234,50");
    // 1.25 is exact in binary, so the tie rounds away from zero to 1,3.
    EXPECT_EQ(FormatFloat("0.0", 1.25), "1,3");
    EXPECT_EQ(FormatFloat("0", 1.4), "1");
    EXPECT_EQ(FormatFloat("0.####", 1.5), "1,5");
    EXPECT_EQ(FormatFloat("0.####", 2), "2");
    EXPECT_EQ(FormatFloat("0.####", 1.23456), "1,2346");
    EXPECT_EQ(FormatFloat("0.####", 0.00004), "0");
}

// The mask always shows two decimals and shows a third only when it is nonzero after rounding to
// three places. So 1.5 stays 1,50, and 1.2346 rounds to 1,235.
TEST(FormatFloat, OptionalThirdDecimal)
{
    EXPECT_EQ(FormatFloat("#,##0.00#", 1.5), "1,50");
    EXPECT_EQ(FormatFloat("#,##0.00#", 1.2346), "1,235");
    EXPECT_EQ(FormatFloat("#,##0.00#", 1.2345), "1,234"); // 1.23449999... in binary
    EXPECT_EQ(FormatFloat("#,##0.00#", 1.2344), "1,234");
    EXPECT_EQ(FormatFloat("#,##0.00#", 1234.5), G("1_234,50"));
    // -1234567.125 is exact in binary, so the third decimal 5 is kept. The minus goes before the
    // grouped digits.
    EXPECT_EQ(FormatFloat("#,###,###,##0.00#", -1234567.125), G("-1_234_567,125"));
}

// A % is copied as text; the value is not scaled. So 45.6 prints as 46%, not as 4560%.
TEST(FormatFloat, PercentHashAndLiterals)
{
    EXPECT_EQ(FormatFloat("##0%", 45.6), "46%");
    EXPECT_EQ(FormatFloat("##0%", 0), "0%");
    EXPECT_EQ(FormatFloat("0%", 7), "7%");
    EXPECT_EQ(FormatFloat("#", 12.6), "13");
    // With only optional places, zero prints nothing at all.
    EXPECT_EQ(FormatFloat("#", 0), "");
    // With no integer place before the period, a zero integer part is dropped, so 0.5 shows as
    // ,50.
    EXPECT_EQ(FormatFloat("#.00", 0.5), ",50");
    // A nonzero integer part is still printed even when the mask has no integer places.
    EXPECT_EQ(FormatFloat(".00", 12.5), "12,50");
    // Spaces between the places are printed as written.
    EXPECT_EQ(FormatFloat("# ### ### ##0.00", 1234567.5), " 1 234 567,50");
    // The spaces between # places print even when the places around them stay empty, so 5 gets
    // three leading spaces.
    EXPECT_EQ(FormatFloat("# ### ### ##0.00", 5), "   5,00");
    // The ten digits fill all ten places of the mask, so every space falls between digits and none
    // leads.
    EXPECT_EQ(FormatFloat("# ### ### ##0.00", 1234567890.5), "1 234 567 890,50");
    // Quoted text, in double or single quotes, is copied without its quotes, and Cyrillic passes
    // through unchanged.
    EXPECT_EQ(FormatFloat("\"Итого: \"#,##0.00' р.'", 5), "Итого: 5,00 р.");
    // Inside quotes, # and ; lose their meaning, so this semicolon does not start a new section.
    EXPECT_EQ(FormatFloat("0.00 \"#;0\"", 5), "5,00 #;0");
    // An empty mask falls back to a general format that prints only the digits the value needs.
    EXPECT_EQ(FormatFloat("", 2.5), "2,5");
    // 1e20 comes out in exponent form, the same text FloatToStr gives for it, and not as grouped
    // digits.
    EXPECT_EQ(FormatFloat("#,##0.00", 1e20), "1E20");
}

// Sections split by ; are used for positive, negative and zero values. The negative section
// supplies its own marks, so -5 prints as (5,00) with no minus.
TEST(FormatFloat, Sections)
{
    EXPECT_EQ(FormatFloat("0.00;(0.00);Ноль", -5), "(5,00)");
    EXPECT_EQ(FormatFloat("0.00;(0.00);Ноль", 0), "Ноль");
    EXPECT_EQ(FormatFloat("0.00;(0.00);Ноль", 5), "5,00");
    // An empty negative section falls back to the first section and keeps the minus.
    EXPECT_EQ(FormatFloat("0.00;;Ноль", -5), "-5,00");
    // With only two sections, zero uses the first one.
    EXPECT_EQ(FormatFloat("0.00;(0.00)", 0), "0,00");
    // The negative section can round differently from the first. -2.5 with no decimal place is a
    // tie, rounded away from zero to 3, and the only sign shown is the quoted word.
    EXPECT_EQ(FormatFloat("0.00;\"минус \"0", -2.5), "минус 3");
}

// E+ always prints the exponent's sign, while E- prints only a minus. The zeros after E set the
// minimum width of the exponent. The mantissa is scaled to fill the integer places, so 12345 under
// 00.0 becomes 12,3 with exponent 3.
TEST(FormatFloat, Scientific)
{
    EXPECT_EQ(FormatFloat("0.00E+00", 12345), "1,23E+04");
    EXPECT_EQ(FormatFloat("0.00E+00", 0.00012345), "1,23E-04");
    EXPECT_EQ(FormatFloat("0.00E-00", 12345), "1,23E04");
    EXPECT_EQ(FormatFloat("0.00E-0", -0.05), "-5,00E-2");
    EXPECT_EQ(FormatFloat("00.0e+0", 12345), "12,3e+3");
    // Zero keeps the mantissa mask and an exponent of zero, padded to the exponent's width.
    EXPECT_EQ(FormatFloat("0.0E+00", 0), "0,0E+00");
}

// For zero in exponent form, each integer place prints 0, so ##0.0E-0 gives 000,0E0. The #
// decimals of #.###E-0 stay empty, which drops the comma.
TEST(FormatFloat, ScientificZeroFillsEveryIntegerPlace)
{
    EXPECT_EQ(FormatFloat("#.###E-0", 0), "0E0");
    EXPECT_EQ(FormatFloat("##0.0E-0", 0), "000,0E0");
    EXPECT_EQ(FormatFloat("##0.0E-0;;#.###E-0", 0), "0E0"); // the zero section's places
    // A nonzero value fills only the # decimals that it needs.
    EXPECT_EQ(FormatFloat("#.###E-0", 1.5), "1,5E0");
}

// A comma anywhere outside quotes turns on grouping for the integer part, even when it stands
// after the decimal period.
TEST(FormatFloat, CommaAnywhereGroups)
{
    EXPECT_EQ(FormatFloat("0.00,", 1234567.5), G("1_234_567,50"));
    EXPECT_EQ(FormatFloat("#0,", 1234), G("1_234"));
    // The grouping comma works in the negative section too. That section prints no minus, so -1234
    // gives 1_234,0.
    EXPECT_EQ(FormatFloat("0.0;0.0,", -1234), G("1_234,0"));
    EXPECT_EQ(FormatFloat("'1,2' 0", 1234), "1,2 1234"); // a quoted comma is text
}

// An empty first section gives positives and zero the general format, while the other sections
// still apply where they are present.
TEST(FormatFloat, EmptyFirstSectionIsTheGeneralFormat)
{
    EXPECT_EQ(FormatFloat(";(0.00)", 2.5), "2,5");
    EXPECT_EQ(FormatFloat(";(0.00)", -2.5), "(2,50)");
    // With every section empty, a negative value also takes the general format and keeps its
    // minus.
    EXPECT_EQ(FormatFloat(";;", -2.5), "-2,5");
    // A two-section mask prints zero in the general format of its empty first section.
    EXPECT_EQ(FormatFloat(";(0.00)", 0), "0");
    EXPECT_EQ(FormatFloat(";(0.00);Ноль", 0), "Ноль");
}

TEST(FormatFloat, NonFiniteValues)
{
    // A figure the program could not compute reads so on every road.
    EXPECT_EQ(FormatFloat("0.00", std::numeric_limits<double>::infinity()), NotComputableText());
    EXPECT_EQ(FloatToStr(-std::numeric_limits<double>::infinity()), NotComputableText());
    // NaN passing through Format's %n gives the same text as the infinities do through FormatFloat
    // and FloatToStr.
    EXPECT_EQ(Format("%.2n", {std::nan("")}), NotComputableText());
}

TEST(FloatToStr, ShortDigitsAgreeWithTheGeneralFormat)
{
    // Whole numbers and values with few exact digits take a short way; the
    // general format of Format("%g") is the reference for all of them.
    std::mt19937_64 random(7);
    // The fixed seed makes each run draw the same values. Dividing cents by 100 gives two-decimal
    // amounts, and dividing by 10000 gives four. The other draws are arbitrary doubles, doubles
    // scaled by powers of ten from 1e-20 to 1e20, and whole numbers up to 1e13.
    std::uniform_int_distribution<int64_t> cents(-10'000'000'000LL, 10'000'000'000LL);
    std::uniform_real_distribution<double> any(-1e6, 1e6);
    std::uniform_int_distribution<int> scale(-20, 20);
    // 200000 rounds of five draws give one million comparisons.
    for (int i = 0; i < 200000; ++i) {
        const double values[] = {double(cents(random)) / 100, double(cents(random)) / 10000, any(random),
                                 any(random) * std::pow(10.0, scale(random)), double(cents(random) * 1000)};
        // ASSERT ends the test at the first mismatch and prints the failing value, so a broken
        // rule does not report a million failures.
        for (double v : values)
            ASSERT_EQ(FloatToStr(v), Format(QStringLiteral("%g"), {v})) << v;
    }
    // Hand-picked edge cases: fifteen nines and 1e15 around the switch to exponent form, 1e-4 and
    // 9.999e-5 around the small-value switch, the smallest subnormal, the largest double and
    // negative zero.
    for (double v : {0.1, 0.0001, 0.00012345, 0.001, 1e15, 999999999999999.0, 123456789012345.6, 1e-4, 9.999e-5,
                     0.30000000000000004, 1.0 / 3, -2.5, 5e-324, 1.7976931348623157e308, -0.0})
        EXPECT_EQ(FloatToStr(v), Format(QStringLiteral("%g"), {v})) << v;
}

// Values are rounded to fifteen significant digits, so 1/3 ends in 3 and 2/3 rounds up to end in
// 7. From 1e15 up, and below 1e-4, the text switches to an E exponent with no padding.
TEST(FloatToStr, FifteenSignificantDigits)
{
    EXPECT_EQ(FloatToStr(0), "0");
    EXPECT_EQ(FloatToStr(100), "100");
    EXPECT_EQ(FloatToStr(-2.5), "-2,5");
    EXPECT_EQ(FloatToStr(0.1), "0,1");
    EXPECT_EQ(FloatToStr(0.1 + 0.2), "0,3");
    EXPECT_EQ(FloatToStr(1.0 / 3), "0,333333333333333");
    EXPECT_EQ(FloatToStr(2.0 / 3), "0,666666666666667");
    EXPECT_EQ(FloatToStr(999999999999999.0), "999999999999999");
    EXPECT_EQ(FloatToStr(1e15), "1E15");
    // The value has eighteen digits. Rounding to fifteen gives 1,23456789012346, with an exponent
    // of 17.
    EXPECT_EQ(FloatToStr(123456789012345678.0), "1,23456789012346E17");
    EXPECT_EQ(FloatToStr(0.0001), "0,0001");
    EXPECT_EQ(FloatToStr(0.00001), "1E-5");
    EXPECT_EQ(FloatToStr(1.5e-7), "1,5E-7");
    EXPECT_EQ(FloatToStr(1e20), "1E20");
    EXPECT_EQ(FloatToStr(12345.678), "12345,678");
}

// The program runs on desktops whose C library locale has a decimal comma;
// number text must read and print the same there. Needs such a locale
// installed (ru_RU, de_DE, ...); skipped where there is none.
TEST(StrToFloat, DoesNotDependOnTheProcessLocale)
{
    // The locale name is copied into a std::string because the text setlocale returns may be
    // overwritten by the next call.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    const char *found = nullptr;
    // Each name is tried in turn. setlocale returns null for a locale that is not installed and
    // leaves the current one in place.
    for (const char *name : {"ru_RU.UTF-8", "ru_RU.utf8", "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "uk_UA.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name)) {
            found = name;
            break;
        }
    if (!found)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    // The guard restores the saved numeric locale however the test leaves its scope, so later
    // tests run under the locale they started with.
    struct Restore {
        std::string name;
        ~Restore() { std::setlocale(LC_NUMERIC, name.c_str()); }
    } restore{saved};
    // Each result is tagged with the locale in use, so a failure shows which locale broke the
    // parsing.
    EXPECT_DOUBLE_EQ(StrToFloat("12,5"), 12.5) << found;
    EXPECT_DOUBLE_EQ(StrToFloat("-1,5E3"), -1500) << found;
    EXPECT_DOUBLE_EQ(StrToFloat("0,0001"), 0.0001) << found;
    EXPECT_EQ(FloatToStr(1234.5678), "1234,5678") << found;
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), G("1_234,50")) << found;
    double v = 0;
    // Currency parsing keeps four decimals, so the fifth decimal of 12,34567 rounds it to 12,3457.
    EXPECT_TRUE(TryStrToCurr("12,34567", v));
    EXPECT_DOUBLE_EQ(v, 12.3457);
}

// Only the decimal comma is accepted. Spaces around the number, a sign, an empty integer or
// fraction part and an exponent are allowed.
TEST(StrToFloat, StrictWithTheDecimalComma)
{
    EXPECT_DOUBLE_EQ(StrToFloat("12,5"), 12.5);
    EXPECT_DOUBLE_EQ(StrToFloat(" 12,5 "), 12.5);
    EXPECT_DOUBLE_EQ(StrToFloat("-1,5E3"), -1500);
    EXPECT_DOUBLE_EQ(StrToFloat("+,5"), 0.5);
    EXPECT_DOUBLE_EQ(StrToFloat("7,"), 7);
    EXPECT_DOUBLE_EQ(StrToFloat("1e-2"), 0.01);
    EXPECT_DOUBLE_EQ(StrToFloat("0,1"), 0.1); // exact nearest double
    for (const char *bad : {"", " ", ",", "-", "1 234,5", "1.5", "inf", "INF", "nan", "0x10", "1e", "1e+",
                            "12,5abc", "1e400", "--1", "1,2,3", "Infinity"}) {
        // The 42 sentinel checks that a refused parse leaves the output untouched.
        double v = 42;
        EXPECT_FALSE(TryStrToFloat(QString::fromUtf8(bad), v)) << bad;
        EXPECT_EQ(v, 42) << bad;
    }
    double v;
    // The no-break space that FormatFloat prints as a group separator is refused, so grouped text
    // does not parse back.
    EXPECT_FALSE(TryStrToFloat(G("1_234"), v));
    try {
        StrToFloat("1.5");
        FAIL();
    } catch (const EConvertError &e) {
        // The message quotes the rejected text in «» and says in Russian that it is not a number.
        EXPECT_EQ(e.Message(), QString::fromUtf8("«1.5» — не число"));
    }
}

// Integers are decimal only and must fit in 32 bits. One past INT32_MAX throws instead of
// wrapping, and StrToInt64 behaves the same way at the 64-bit limits.
TEST(StrToInt, DecimalOnlyWithRange)
{
    EXPECT_EQ(StrToInt("42"), 42);
    EXPECT_EQ(StrToInt(" -42"), -42);
    EXPECT_EQ(StrToInt("+7"), 7);
    EXPECT_EQ(StrToInt("2147483647"), 2147483647);
    EXPECT_EQ(StrToInt("-2147483648"), INT32_MIN);
    EXPECT_THROW(StrToInt("2147483648"), EConvertError);
    EXPECT_THROW(StrToInt("12a"), EConvertError);
    EXPECT_THROW(StrToInt("1,5"), EConvertError);
    EXPECT_THROW(StrToInt(""), EConvertError);
    EXPECT_THROW(StrToInt("-"), EConvertError);
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
    // StrToIntDef returns the given default instead of throwing when the text is not a number.
    EXPECT_EQ(StrToIntDef("x", 20), 20);
    EXPECT_EQ(StrToIntDef("-5", 20), -5);
    EXPECT_EQ(IntToStr(-1234567), "-1234567");
}

// CurrToStr prints at most four decimals and no trailing zeros, so 0.12346 rounds to 0,1235.
TEST(CurrToStr, FourDecimalsAtMost)
{
    EXPECT_EQ(CurrToStr(1.5), "1,5");
    EXPECT_EQ(CurrToStr(2), "2");
    EXPECT_EQ(CurrToStr(0), "0");
    EXPECT_EQ(CurrToStr(-0.0001), "-0,0001");
    EXPECT_EQ(CurrToStr(1234567.891), "1234567,891");
    EXPECT_EQ(CurrToStr(0.12346), "0,1235");
    double v = 0;
    EXPECT_TRUE(TryStrToCurr("12,34567", v));
    EXPECT_DOUBLE_EQ(v, 12.3457);
    EXPECT_FALSE(TryStrToCurr("1e300", v));
    // A period is refused here, just as it is in StrToFloat.
    EXPECT_FALSE(TryStrToCurr("12.5", v));
}

// Rounding works on the decimal text, with ties going to even. 0,00015 is 1.5 units and goes to 2,
// while 0,00005 is 0.5 units and goes to 0.
TEST(TryStrToCurr, RoundsTheDecimalTextTiesToEven)
{
    const struct {
        const char *text;
        int64_t units;
    } cases[] = {
        {"0,00015", 2},   // a tie rounds up to the even unit
        {"0,00005", 0},   // and down to it
        {"0,00025", 2},
        {"-0,00015", -2},
        {"0,000150001", 2},
        {"0,000050001", 1}, // above the tie
        {"1,00004999", 10000},
        {"2,5E-4", 2},
        {"15E-5", 2},
        {"0,1", 1000},
        {"1234567,891", 12345678910},
        {"922337203685476,9999", 9223372036854769999},
    };
    // Each case is checked twice: the double result against UnitsToMoney of the expected units,
    // and the integer units directly.
    for (const auto &c : cases) {
        double v = 42;
        ASSERT_TRUE(TryStrToCurr(QString::fromUtf8(c.text), v)) << c.text;
        EXPECT_EQ(v, UnitsToMoney(c.units)) << c.text;
        int64_t units = 42;
        ASSERT_TRUE(TryStrToCurrUnits(QString::fromUtf8(c.text), units)) << c.text;
        EXPECT_EQ(units, c.units) << c.text;
    }
    double v = 42;
    // 922337203685478 times 10000 is past the int64 maximum of 9223372036854775807, so it is
    // refused. The last good case above stays just under that maximum.
    for (const char *bad : {"922337203685478", "1e300", "", "1,2,3", "abc", "1e99999999999"}) {
        EXPECT_FALSE(TryStrToCurr(QString::fromUtf8(bad), v)) << bad;
        EXPECT_EQ(v, 42) << bad;
    }
    // StrToCurr rounds the same way, so the tie 0,00015 becomes 0,0002.
    EXPECT_DOUBLE_EQ(StrToCurr("0,00015"), 0.0002);
    EXPECT_THROW(StrToCurr("x"), EConvertError);
}

namespace {

// Tuesday, 5 March 2024, 09:07:03.045.
const TDateTime Sample = EncodeDate(2024, 3, 5) + EncodeTime(9, 7, 3, 45);

} // namespace

// Here / prints as the date separator, a period. c gives the short date and the long time, and
// drops the time when it is zero. An empty mask behaves like c. t gives the short time and tt the
// long time.
TEST(FormatDateTime, MasksOfTheProgram)
{
    EXPECT_EQ(FormatDateTime("dd.mm.yy", Sample), "05.03.24");
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy", Sample), "05.03.2024");
    // ddd gives a capitalised short day name, while dddd gives the full name in lower case.
    EXPECT_EQ(FormatDateTime("dd.mm.yy ddd", Sample), "05.03.24 Вт");
    EXPECT_EQ(FormatDateTime("dd mmm yyyy  dddd", Sample), "05 мар 2024  вторник");
    EXPECT_EQ(FormatDateTime("dd.mmm.yyyy ddd", Sample), "05.мар.2024 Вт");
    EXPECT_EQ(FormatDateTime("dd mmm yyyy", Sample), "05 мар 2024");
    // mmmm right after a day number takes the genitive form: марта rather than Март.
    EXPECT_EQ(FormatDateTime("dd-mmmm-yyyy", Sample), "05-марта-2024");
    EXPECT_EQ(FormatDateTime("dd/mm/yy", Sample), "05.03.24");
    EXPECT_EQ(FormatDateTime("c", Sample), "05.03.2024 9:07:03");
    EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 3, 5)), "05.03.2024");
    EXPECT_EQ(FormatDateTime("", EncodeDate(2024, 3, 5)), "05.03.2024");
    EXPECT_EQ(FormatDateTime("t", Sample), "9:07");
    EXPECT_EQ(FormatDateTime("tt", Sample), "9:07:03");
}

// Single letters print without leading zeros, as in 9.1.05. Doubled letters pad to two digits, and
// yy keeps the last two digits of the year.
TEST(FormatDateTime, Specifiers)
{
    EXPECT_EQ(FormatDateTime("d.m.yy", EncodeDate(2005, 1, 9)), "9.1.05");
    EXPECT_EQ(FormatDateTime("dddd", EncodeDate(2024, 3, 3)), "воскресенье");
    EXPECT_EQ(FormatDateTime("ddd", EncodeDate(2024, 3, 9)), "Сб");
    EXPECT_EQ(FormatDateTime("mmmm", Sample), "Март");
    EXPECT_EQ(FormatDateTime("mmmm yyyy", EncodeDate(2024, 5, 1)), "Май 2024");
    EXPECT_EQ(FormatDateTime("d mmmm", EncodeDate(2024, 5, 1)), "1 мая");
    // The genitive only after a day number: not after a day name or a year.
    EXPECT_EQ(FormatDateTime("dddd mmmm", EncodeDate(2024, 5, 1)), "среда Май");
    EXPECT_EQ(FormatDateTime("yyyy mmmm d", EncodeDate(2024, 5, 1)), "2024 Май 1");
    EXPECT_EQ(FormatDateTime("d.mm mmmm", EncodeDate(2024, 5, 1)), "1.05 Май");
    // dddddd is the long date: the day without a leading zero, the month in the genitive, a
    // four-digit year and г.
    EXPECT_EQ(FormatDateTime("dddddd", Sample), "5 марта 2024 г.");
    EXPECT_EQ(FormatDateTime("dddddd", EncodeDate(2026, 12, 11)), "11 декабря 2026 г.");
    EXPECT_EQ(FormatDateTime("ddddd", Sample), "05.03.2024");
    EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", Sample), "09:07:03.045");
    // z prints the milliseconds unpadded, while zzz pads them to three digits.
    EXPECT_EQ(FormatDateTime("h:n:s z", Sample), "9:7:3 45");
    // m right after an hour means minutes, even across literals.
    EXPECT_EQ(FormatDateTime("h:mm", Sample), "9:07");
    EXPECT_EQ(FormatDateTime("hh 'ч' mm", Sample), "09 ч 07");
    // A day specifier between hh and mm breaks the link to the hour, so mm prints the month, 03.
    EXPECT_EQ(FormatDateTime("hh dd mm", Sample), "09 05 03");
    EXPECT_EQ(FormatDateTime("\"Дата:\" yyyy", Sample), "Дата: 2024");
    // yyyy pads small years to four digits.
    EXPECT_EQ(FormatDateTime("yyyy", EncodeDate(33, 1, 1)), "0033");
}

TEST(FormatDateTime, EveryMonthAndDayName)
{
    const char *longNames[] = {"Январь", "Февраль", "Март", "Апрель", "Май", "Июнь",
                               "Июль", "Август", "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    const char *genitive[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                              "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    const char *shortNames[] = {"янв", "фев", "мар", "апр", "май", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"};
    // The first of each month in 2023 is tried, with d before mmmm selecting the genitive.
    for (int m = 1; m <= 12; ++m) {
        const TDateTime d = EncodeDate(2023, m, 1);
        EXPECT_EQ(FormatDateTime("d mmmm", d), QStringLiteral("1 ") + QString::fromUtf8(genitive[m - 1]));
        EXPECT_EQ(FormatDateTime("mmmm", d), QString::fromUtf8(longNames[m - 1]));
        EXPECT_EQ(FormatDateTime("mmm", d), QString::fromUtf8(shortNames[m - 1]));
    }
    const char *days[] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};
    for (int i = 0; i < 7; ++i) // 4 March 2024 is a Monday
        EXPECT_EQ(FormatDateTime("ddd", EncodeDate(2024, 3, 4 + i)), QString::fromUtf8(days[i]));
}

// am/pm, a/p and their case variants put the preceding hour on a twelve-hour clock and print the
// marker in the case written. So 21:07 becomes 9:07 pm, and noon becomes 12:30 p.
TEST(FormatDateTime, AmPmMarkersUseTheTwelveHourClock)
{
    const TDateTime morning = EncodeDate(2024, 3, 5) + EncodeTime(9, 7, 3, 0);
    const TDateTime evening = EncodeDate(2024, 3, 5) + EncodeTime(21, 7, 3, 0);
    const TDateTime midnight = EncodeDate(2024, 3, 5);
    const TDateTime noon = EncodeDate(2024, 3, 5) + EncodeTime(12, 30, 0, 0);
    EXPECT_EQ(FormatDateTime("h:nn am/pm", morning), "9:07 am");
    EXPECT_EQ(FormatDateTime("h:nn am/pm", evening), "9:07 pm");
    EXPECT_EQ(FormatDateTime("hh:mm AM/PM", evening), "09:07 PM"); // m after h stays minutes
    // Midnight shows as 12, not 0, on the twelve-hour clock.
    EXPECT_EQ(FormatDateTime("h:nn Am/Pm", midnight), "12:00 Am");
    EXPECT_EQ(FormatDateTime("h:nn a/p", noon), "12:30 p");
    EXPECT_EQ(FormatDateTime("h:nn A/P", morning), "9:07 A");
    // Without a marker after it the hour keeps the 24-hour clock.
    EXPECT_EQ(FormatDateTime("h:nn", evening), "21:07");
    // A marker placed before the hour leaves the hour on the 24-hour clock, and the marker itself
    // is still printed.
    EXPECT_EQ(FormatDateTime("am/pm h", evening), "pm 21");
    // A quoted am/pm is plain text and does not switch the clock.
    EXPECT_EQ(FormatDateTime("h 'am/pm'", evening), "21 am/pm");
    // A lone "a" is still text.
    EXPECT_EQ(FormatDateTime("h a", evening), "21 a");
}

TEST(FormatDateTime, FormatsShownAgainFollowChangedSettings)
{
    // Formats are read once and kept; what the settings name is read when
    // shown, so a changed setting shows at once.
    TFormatSettings &fs = FormatSettings();
    // The whole settings object is copied and assigned back afterwards, because FormatSettings
    // returns a shared reference that later tests also read.
    const TFormatSettings saved = fs;
    EXPECT_EQ(FormatDateTime("c", Sample), "05.03.2024 9:07:03");
    EXPECT_EQ(FormatDateTime("dd/mm hh:nn", Sample), "05.03 09:07");
    // c follows the new short date format and time separator. / and : in a mask follow the new
    // separators too.
    fs.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    fs.DateSeparator = u'-';
    fs.TimeSeparator = u'.';
    EXPECT_EQ(FormatDateTime("c", Sample), "2024-03-05 9.07.03");
    EXPECT_EQ(FormatDateTime("dd/mm hh:nn", Sample), "05-03 09.07");
    fs = saved;
    EXPECT_EQ(FormatDateTime("c", Sample), "05.03.2024 9:07:03");
    // Many distinct formats (more than are kept) still format correctly.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(FormatDateTime(QStringLiteral("'%1' yyyy").arg(i), Sample), QStringLiteral("%1 2024").arg(i));
}

TEST(FormatDateTime, InvalidSerialsFormatWithoutFailing)
{
    // A serial far outside the calendar yields zeros for the numbers and empty text for the day
    // and month names, instead of an exception.
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy ddd mmm", -1000000), "00.00.0000  ");
}

// Dates are read as day.month.year. Spaces around the parts are allowed, two-digit years are
// widened, and a missing year means the current one.
TEST(StrToDate, ShortDateFormat)
{
    EXPECT_EQ(StrToDate("29.02.2024"), EncodeDate(2024, 2, 29));
    EXPECT_EQ(StrToDate("1.2.2004"), EncodeDate(2004, 2, 1));
    EXPECT_EQ(StrToDate(" 01 . 02 . 2004 "), EncodeDate(2004, 2, 1));
    EXPECT_EQ(StrToDate("01.02.04"), EncodeDate(2004, 2, 1));
    // 99 maps to 1999 and 04 to 2004 under the two-digit year window.
    EXPECT_EQ(StrToDate("01.02.99"), EncodeDate(1999, 2, 1));
    EXPECT_EQ(StrToDate("15.6"), EncodeDate(QDate::currentDate().year(), 6, 15));
    TDateTime v = 7;
    // Refused inputs include impossible days, other separators, trailing text, empty parts,
    // overlong numbers and a zero day. The sentinel 7 must survive each of them.
    for (const char *bad : {"", "29.02.2023", "31.04.2024", "2024-02-29", "01.02.2004x", "01/02/2004", "1..2004",
                            "01.02.", "123456.01.2004", "0.1.2004"}) {
        EXPECT_FALSE(TryStrToDate(QString::fromUtf8(bad), v)) << bad;
        EXPECT_EQ(v, 7) << bad;
    }
    try {
        StrToDate("30.02.2024");
        FAIL();
    } catch (const EConvertError &e) {
        // The message has the same form as StrToFloat's, with не дата in place of не число.
        EXPECT_EQ(e.Message(), QString::fromUtf8("«30.02.2024» — не дата"));
    }
}

TEST(StrToDate, TheYearsLeftOutFollowTheClockOfTheSystemServices)
{
    // The fault environment's clock, installed by the scope below, stands in for today's date
    // while the scope lives.
    test::TFaultEnv env;
    env.SetNow(QDateTime(QDate(2081, 6, 1), QTime(12, 0)));
    TSysEnvScope scope(env);
    // A date without its year takes today's; two digits fall in the hundred
    // years from fifty before today's year.
    EXPECT_EQ(StrToDate("15.6"), EncodeDate(2081, 6, 15));
    // With the clock in 2081 the window runs from 2031 to 2130, so 30 lands in 2130 and 31 in
    // 2031.
    EXPECT_EQ(StrToDate("01.02.30"), EncodeDate(2130, 2, 1));
    EXPECT_EQ(StrToDate("01.02.31"), EncodeDate(2031, 2, 1));
    // StrToDateTime applies the same year rule to its date part.
    EXPECT_EQ(StrToDateTime("15.6 9:07"), EncodeDate(2081, 6, 15) + EncodeTime(9, 7, 0, 0));
}

// Times use colons, with a decimal comma before the milliseconds. 24:00 and a missing minute are
// refused.
TEST(StrToDate, TimesAndDateTimesRoundTrip)
{
    EXPECT_DOUBLE_EQ(StrToTime("9:07"), EncodeTime(9, 7, 0, 0));
    EXPECT_DOUBLE_EQ(StrToTime("23:59:58"), EncodeTime(23, 59, 58, 0));
    EXPECT_DOUBLE_EQ(StrToTime("1:02:03,004"), EncodeTime(1, 2, 3, 4));
    EXPECT_THROW(StrToTime("24:00"), EConvertError);
    EXPECT_THROW(StrToTime("9:"), EConvertError);
    // DateTimeToStr drops the 45 milliseconds, so the round trip returns the time to the second
    // only.
    EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(Sample)), EncodeDate(2024, 3, 5) + EncodeTime(9, 7, 3, 0));
    EXPECT_DOUBLE_EQ(StrToDateTime(DateToStr(Sample)), EncodeDate(2024, 3, 5));
    // A time on its own reads as day 0 plus a fraction, so noon is 0.5.
    EXPECT_DOUBLE_EQ(StrToDateTime("12:00"), 0.5);
    EXPECT_THROW(StrToDateTime("05.03.2024 x"), EConvertError);
    EXPECT_EQ(TimeToStr(Sample), "9:07:03");
}

// For d, the precision pads with zeros to that many digits and puts the sign in front, so -7 under
// %3.3d gives -007. The width pads with spaces, and - moves that padding to the right.
TEST(Format, DirectivesOfTheProgram)
{
    EXPECT_EQ(Format("where id_account=%d", {5}), "where id_account=5");
    EXPECT_EQ(Format(" (Dy=%d and Mn=%d )", {8, 12}), " (Dy=8 and Mn=12 )");
    EXPECT_EQ(Format("%-2.2d", {5}), "05");
    EXPECT_EQ(Format("%3.3d", {7}), "007");
    EXPECT_EQ(Format("%3.3d", {-7}), "-007");
    EXPECT_EQ(Format("%-10.10d", {42}), "0000000042");
    EXPECT_EQ(Format("%.1d", {7}), "7");
    EXPECT_EQ(Format("[%-d]", {5}), "[5]");
    EXPECT_EQ(Format("[%4d][%-4d]", {5, 6}), "[   5][6   ]");
    EXPECT_EQ(Format("%.8X", {255}), "000000FF");
    // %X prints -1 as its 32-bit two's complement, FFFFFFFF.
    EXPECT_EQ(Format("%.8X", {-1}), "FFFFFFFF");
    EXPECT_EQ(Format("%6.6x", {0x00AB12}), "00AB12");
    // %f rounds half away from zero, so 3.5 gives 4, padded to width 2. With no precision it uses
    // two decimals, and -1.005, stored just below its tie, gives -1,00.
    EXPECT_EQ(Format("%2.0f", {3.5}), " 4");
    EXPECT_EQ(Format("%6.1f", {12.34}), "  12,3");
    EXPECT_EQ(Format("%4.2f", {1.5}), "1,50");
    EXPECT_EQ(Format("%f", {-1.005}), "-1,00");
    // %n groups the thousands as FormatFloat's #,##0.00 does.
    EXPECT_EQ(Format("%n", {1234567.5}), G("1_234_567,50"));
    // %e gives fifteen significant digits and a signed three-digit exponent.
    EXPECT_EQ(Format("%e", {1.5}), "1,50000000000000E+000");
    EXPECT_EQ(Format("%g", {0.5}), "0,5");
    EXPECT_EQ(Format("%d.%d.%d.%d", {1, 2, 3, 4}), "1.2.3.4");
    EXPECT_EQ(Format("Надо удалить %d записей со статьёй \"%s\" !", {3, "Перевод"}),
              "Надо удалить 3 записей со статьёй \"Перевод\" !");
    EXPECT_EQ(Format("%.3s|%s", {"abcdef", QStringLiteral("я")}), "abc|я");
    // An index before the colon picks the argument, and the next plain directive takes the
    // argument after it. So %s following %0:s prints b.
    EXPECT_EQ(Format("%1:s %0:s %s", {"a", "b"}), "b a b");
    EXPECT_EQ(Format("100%%", {}), "100%");
    // A type mismatch, a missing argument, a lone % and an unknown directive each throw
    // EConvertError.
    EXPECT_THROW(Format("%d", {"x"}), EConvertError);
    EXPECT_THROW(Format("%s", {1}), EConvertError);
    EXPECT_THROW(Format("%d %d", {1}), EConvertError);
    EXPECT_THROW(Format("%", {1}), EConvertError);
    EXPECT_THROW(Format("%q", {1}), EConvertError);
}
