// The function library: registration, descriptions, and every function with
// its cases and failures.
#include "RepExprSupport.h"
#include "support/FaultEnv.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"

#include <QRegularExpression>
#include <cmath>

using namespace zorbel;
using namespace zorbel::test;

TEST(RepExprLibrary, RegistersTheFunctionsInOrderWithTheirTexts)
{
    // Index i of the library must hold names[i], so a function inserted anywhere but the end
    // shifts every later index, including the 12 that AVERAGE is checked at below.
    const char *const names[] = {"IF",  "STR",   "UPPER", "LOWER", "PRETTY",  "TIME", "DATE",          "COPY",
                                 "SUM", "COUNT", "MAX",   "MIN",   "AVERAGE", "TRUE", "FALSE",         "INT",
                                 "FRAC", "SQRT", "DIV",   "TYPEOF", "FORMATNUMERIC", "ARCCOS", "COS", "SIN",
                                 "TAN", "COTAN"};
    const TRepFunctionLibrary &library = FunctionLibrary();
    // 26 is the length of names; a function added to the library must be added there too, or this
    // assertion stops the test before the loop.
    ASSERT_EQ(library.Count(), 26);
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(library.GetEntry(i).Name, S(names[i])) << i;
    // Lookup ignores case: "average" finds the entry registered as "AVERAGE", at index 12 of the
    // list above.
    EXPECT_EQ(library.IndexOf(QStringLiteral("average")), 12);
    // A name that is not registered gives -1, not an error.
    EXPECT_EQ(library.IndexOf(QStringLiteral("ABS")), -1);

    const TRepLibraryEntry &sum = library.GetEntry(library.IndexOf(QStringLiteral("SUM")));
    // Descriptions and argument specs are compared character for character with what the library
    // stores, spacing and separators included.
    EXPECT_EQ(sum.Description, QStringLiteral("SUM(<X>)|Sums the numeric <X>"));
    EXPECT_EQ(sum.ArgumentSpec, QStringLiteral("3N"));
    EXPECT_EQ(library.GetEntry(library.IndexOf(QStringLiteral("IF"))).ArgumentSpec, QStringLiteral("5BVV"));
    EXPECT_EQ(library.GetEntry(library.IndexOf(QStringLiteral("MIN"))).Description,
              QStringLiteral("MIN( <V>) | Returns the lowest <X>"));
    // Unlike SUM's description, this one has no '|' between the call form and the text; the test
    // pins that exact string.
    EXPECT_EQ(library.GetEntry(library.IndexOf(QStringLiteral("SIN"))).Description,
              QStringLiteral("SIN(<X>)Returns the sine of the given angle"));
    EXPECT_EQ(library.GetEntry(library.IndexOf(QStringLiteral("COPY"))).ArgumentSpec, QStringLiteral("7SNN"));

    // Every entry makes an element of its own class, named as the entry.
    for (int i = 0; i < library.Count(); ++i) {
        const auto element = library.GetEntry(i).ElementClass();
        EXPECT_EQ(element->GetFunctionName(), library.GetEntry(i).Name);
    }
    // An unregistered name still yields an element rather than nothing; the failure shows only
    // when it is evaluated, as an error value naming the function.
    std::unique_ptr<TRepEvElement> unknown = library.CreateElement(QStringLiteral("NOPE"));
    TRepFiFo queue;
    EXPECT_TRUE(IsError(unknown->ComputeValue(queue), "Unknown function : NOPE"));
    // Only the aggregates are marked.
    for (const char *name : {"SUM", "COUNT", "MAX", "MIN", "AVERAGE"})
        EXPECT_TRUE(library.CreateElement(S(name))->IsAggregate) << name;
    // IF stands for the non-aggregate functions; it is the only one checked on that side.
    EXPECT_FALSE(library.CreateElement(QStringLiteral("IF"))->IsAggregate);
}

TEST(RepExprFunctions, If)
{
    // The branches keep their own kinds: the true branch gives a string, the false one an integer,
    // and they need not match.
    EXPECT_TRUE(IsString(Eval("IF(1 > 0, 'yes', 5)"), "yes"));
    // Function names ignore case inside expressions as well as in IndexOf.
    EXPECT_TRUE(IsInteger(Eval("if(1 < 0, 'yes', 5)"), 5));
    // The condition must be a boolean: the integer 1 is rejected rather than taken as true, and a
    // missing third argument gives the same message.
    EXPECT_TRUE(IsError(Eval("IF(1, 2, 3)"), "Wrong arguments for IF"));
    EXPECT_TRUE(IsError(Eval("IF(TRUE, 1)"), "Wrong arguments for IF"));
    // The branch not taken may be an error.
    EXPECT_TRUE(IsInteger(Eval("IF(TRUE, 1, 1/0)"), 1));
    // With FALSE the error branch is the one evaluated, so its division error comes back as IF's
    // result.
    EXPECT_TRUE(IsError(Eval("IF(FALSE, 1, 1/0)"), "Cannot divide by 0"));
    // The comma inside the quoted literal does not split arguments, so IF still sees three.
    EXPECT_TRUE(IsString(Eval("IF('a' = 'a', 'x, y', 'z')"), "x, y"));
    // The inner IF(TRUE, FALSE, TRUE) yields FALSE, so the outer IF takes IF(TRUE, 2, 3), which
    // gives 2.
    EXPECT_TRUE(IsInteger(Eval("IF(IF(TRUE, FALSE, TRUE), 1, IF(TRUE, 2, 3))"), 2));
}

TEST(RepExprFunctions, StrUpperLowerPretty)
{
    // STR writes the decimal separator as a comma.
    EXPECT_TRUE(IsString(Eval("STR(2.5)"), "2,5"));
    EXPECT_TRUE(IsString(Eval("STR(-42)"), "-42"));
    EXPECT_TRUE(IsString(Eval("STR(TRUE)"), "True"));
    // 1/3 comes out with 15 significant digits.
    EXPECT_TRUE(IsString(Eval("STR(1/3)"), "0,333333333333333"));
    EXPECT_TRUE(IsError(Eval("STR('a')"), "Conversion error"));
    // An error argument is not passed on: STR reports its own conversion error, whereas UPPER
    // below passes the division error through.
    EXPECT_TRUE(IsError(Eval("STR(1/0)"), "Conversion error"));
    // An extra argument is reported as a conversion error too, not as a wrong argument count.
    EXPECT_TRUE(IsError(Eval("STR(1, 2)"), "Conversion error"));

    EXPECT_TRUE(IsString(Eval("UPPER('abc')"), "ABC"));
    EXPECT_TRUE(IsString(Eval("UPPER('ёлка Жук')"), "ЁЛКА ЖУК"));
    EXPECT_TRUE(IsError(Eval("UPPER()"), "Missing argument for UPPER"));
    // Too few and too many arguments both give "Missing argument".
    EXPECT_TRUE(IsError(Eval("UPPER('a', 'b')"), "Missing argument for UPPER"));
    // The error argument wins over the kind check that rejects the integer on the next line.
    EXPECT_TRUE(IsError(Eval("UPPER(1/0)"), "Cannot divide by 0"));
    EXPECT_TRUE(IsError(Eval("UPPER(1)"), "Wrong arguments for UPPER"));
    EXPECT_TRUE(IsString(Eval("LOWER('ABC Ёж')"), "abc ёж"));
    EXPECT_TRUE(IsError(Eval("LOWER()"), "Missing argument for LOWER"));
    // Only the first letter of the whole text is raised and the rest lowered, so "wORLD" becomes
    // "world", not "World".
    EXPECT_TRUE(IsString(Eval("PRETTY('hELLO wORLD')"), "Hello world"));
    EXPECT_TRUE(IsString(Eval("PRETTY('иВАНОВ')"), "Иванов"));
    EXPECT_TRUE(IsString(Eval("PRETTY('')"), ""));
    EXPECT_TRUE(IsError(Eval("PRETTY(TRUE)"), "Wrong arguments for PRETTY"));
}

TEST(RepExprFunctions, TimeAndDateInTheRuntimeFormats)
{
    // The date is read before and after the evaluation so that a run crossing midnight still
    // matches one of the two.
    const QString before = DateToStr(Date());
    const TRepEvValue date = Eval("DATE");
    const QString after = DateToStr(Date());
    ASSERT_EQ(date.Kind, TRepEvKind::String);
    EXPECT_TRUE(date.Text == before || date.Text == after) << date.Text.toStdString();
    // Short date: two-digit day and month, four-digit year, separated by dots.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}$")).match(date.Text).hasMatch());
    const TRepEvValue time = Eval("TIME()");
    ASSERT_EQ(time.Kind, TRepEvKind::String);
    // The hour may have one digit, as 9:05:04 below shows; minutes and seconds have two.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,2}:\\d\\d:\\d\\d$")).match(time.Text).hasMatch())
        << time.Text.toStdString();
    // DATE and TIME take no argument; both the bare name and empty parentheses are accepted.
    EXPECT_TRUE(IsError(Eval("DATE(1)"), "Wrong arguments for DATE"));

    // With the clock fixed: the short date and the long time formats.
    TFaultEnv env;
    // While scope lives, every evaluation sees 7 March 2026, 09:05:04.
    env.SetNow(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 4)));
    TSysEnvScope scope(env);
    EXPECT_TRUE(IsString(Eval("DATE"), "07.03.2026"));
    EXPECT_TRUE(IsString(Eval("TIME"), "9:05:04"));
    EXPECT_TRUE(IsString(Eval("'Отчёт от ' + DATE"), "Отчёт от 07.03.2026"));
    EXPECT_TRUE(IsError(Eval("TIME('x')"), "Wrong arguments for TIME"));
}

TEST(RepExprFunctions, Copy)
{
    // Start is 1-based: from position 2, three characters of abcdef are b, c, d.
    EXPECT_TRUE(IsString(Eval("COPY('abcdef', 2, 3)"), "bcd"));
    // A start of 0 behaves like 1.
    EXPECT_TRUE(IsString(Eval("COPY('abcdef', 0, 2)"), "ab"));
    // A count past the end is cut there: from 5 only e and f remain.
    EXPECT_TRUE(IsString(Eval("COPY('abcdef', 5, 100)"), "ef"));
    // A start beyond the length 6 gives an empty text, not an error.
    EXPECT_TRUE(IsString(Eval("COPY('abcdef', 7, 1)"), ""));
    EXPECT_TRUE(IsString(Eval("COPY('abcdef', 2, -1)"), ""));
    // Positions count characters of the Cyrillic text, so 2 to 4 give рив.
    EXPECT_TRUE(IsString(Eval("COPY('Привет', 2, 3)"), "рив"));
    // Start and count must be integers: 2.0 is rejected although whole; the next two lines check a
    // missing count and a number in place of the text.
    EXPECT_EQ(Eval("COPY('abcdef', 2.0, 3)").Kind, TRepEvKind::Error);
    EXPECT_EQ(Eval("COPY('abcdef', 2)").Kind, TRepEvKind::Error);
    EXPECT_EQ(Eval("COPY(12345, 2, 3)").Kind, TRepEvKind::Error);
    // Never half of a surrogate pair.
    TRepEvaluator e;
    // In UTF-16 this is four units: a at 1, the emoji's surrogates at 2 and 3, b at 4.
    const QString pair = QString::fromUcs4(U"a\U0001F600b");
    // Starting at 3 lands on the low surrogate, which is dropped, leaving b.
    EXPECT_TRUE(IsString(e.EvaluateText(QStringLiteral("COPY('%1', 3, 2)").arg(pair)), "b"));
    // Positions 1 and 2 end on the high surrogate, which is dropped, leaving a.
    EXPECT_TRUE(IsString(e.EvaluateText(QStringLiteral("COPY('%1', 1, 2)").arg(pair)), "a"));
}

TEST(RepExprFunctions, ConstantsAndNumbers)
{
    EXPECT_TRUE(IsBoolean(Eval("TRUE"), true));
    EXPECT_TRUE(IsBoolean(Eval("false()"), false));
    // This message names no function, unlike COUNT's "COUNT - Too many arguments" below.
    EXPECT_TRUE(IsError(Eval("TRUE(1)"), "Too many arguments"));
    EXPECT_TRUE(IsError(Eval("FALSE(1)"), "Too many arguments"));

    // INT truncates toward zero: -2.7 becomes -2, not -3.
    EXPECT_TRUE(IsInteger(Eval("INT(-2.7)"), -2));
    EXPECT_TRUE(IsInteger(Eval("INT(2.7)"), 2));
    EXPECT_TRUE(IsInteger(Eval("INT(5)"), 5));
    EXPECT_TRUE(IsError(Eval("INT('5')"), "Wrong arguments for INT"));
    // 1e10 does not fit a 32-bit integer, whose top is 2147483647.
    EXPECT_TRUE(IsError(Eval("INT(1e10)"), "Integer overflow"));

    // The fraction keeps the argument's sign: -2.75 - (-2) = -0.75.
    EXPECT_TRUE(IsFloat(Eval("FRAC(-2.75)"), -0.75));
    EXPECT_TRUE(IsFloat(Eval("FRAC(3)"), 0));
    EXPECT_EQ(Eval("FRAC('x')").Kind, TRepEvKind::Error);

    EXPECT_TRUE(IsFloat(Eval("SQRT(9)"), 3));
    EXPECT_TRUE(IsFloat(Eval("SQRT(2.25)"), 1.5));
    // Negative, non-numeric and extra arguments all give the same message.
    EXPECT_TRUE(IsError(Eval("SQRT(-1)"), "Invalid argument to SQRT function"));
    EXPECT_TRUE(IsError(Eval("SQRT('9')"), "Invalid argument to SQRT function"));
    EXPECT_TRUE(IsError(Eval("SQRT(1, 2)"), "Invalid argument to SQRT function"));

    // Truncating division: 7/2 is 3 and -7/2 is -3.
    EXPECT_TRUE(IsInteger(Eval("DIV(7, 2)"), 3));
    EXPECT_TRUE(IsInteger(Eval("DIV(-7, 2)"), -3));
    // Floats are rounded before dividing, ties to even: 7.5 becomes 8, so 8/2 = 4, and 2.5 becomes
    // 2, so 2/1 = 2.
    EXPECT_TRUE(IsInteger(Eval("DIV(7.5, 2)"), 4));
    EXPECT_TRUE(IsInteger(Eval("DIV(2.5, 1)"), 2));
    EXPECT_TRUE(IsError(Eval("DIV(1, 0)"), "Division by Zero"));
    // The divisor is rounded too: 0.4 becomes 0, hence division by zero.
    EXPECT_TRUE(IsError(Eval("DIV(1, 0.4)"), "Division by Zero"));
    EXPECT_TRUE(IsError(Eval("DIV(1)"), "Wrong arguments for DIV"));
    EXPECT_TRUE(IsError(Eval("DIV('a', 1)"), "Wrong arguments for DIV"));
    // A dividend beyond 32 bits overflows whether just beyond (1e12) or far beyond (1e300).
    EXPECT_TRUE(IsError(Eval("DIV(1e12, 1)"), "Integer overflow"));
    EXPECT_TRUE(IsError(Eval("DIV(1e300, 1)"), "Integer overflow"));
    // -2147483648 / -1 = 2147483648, one past the largest 32-bit integer.
    EXPECT_TRUE(IsError(Eval("DIV(-2147483647-1, -1)"), "Integer overflow"));

    EXPECT_TRUE(IsString(Eval("TYPEOF(1)"), "INTEGER"));
    EXPECT_TRUE(IsString(Eval("TYPEOF(1.0)"), "FLOAT"));
    EXPECT_TRUE(IsString(Eval("TYPEOF('a')"), "STRING"));
    EXPECT_TRUE(IsString(Eval("TYPEOF(1 < 2)"), "BOOLEAN"));
    // TYPEOF does not pass an error on: it reports the kind ERROR as a string.
    EXPECT_TRUE(IsString(Eval("TYPEOF(1/0)"), "ERROR"));
    EXPECT_TRUE(IsError(Eval("TYPEOF()"), "Wrong arguments for TypeOf"));
    EXPECT_TRUE(IsError(Eval("TYPEOF(1, 2)"), "Wrong arguments for TypeOf"));
}

TEST(RepExprFunctions, FormatNumericUsesTheNumberMasks)
{
    // Thousands are grouped with a non-breaking space (U+00A0), the decimal is a comma, and
    // 1234567.891 rounds to two places, .89.
    EXPECT_TRUE(IsString(Eval("FORMATNUMERIC('#,##0.00', 1234567.891)"), "1\u00A0234\u00A0567,89"));
    EXPECT_TRUE(IsString(Eval("FORMATNUMERIC('0.0', 7)"), "7,0"));
    EXPECT_TRUE(IsString(Eval("FORMATNUMERIC('', 2.5)"), "2,5"));
    // The section after ';' formats negatives: its parentheses replace the minus, so -3 shows as
    // (3).
    EXPECT_TRUE(IsString(Eval("FORMATNUMERIC('0;(0)', -3)"), "(3)"));
    // The mask must be a text, the value a number, and both are required.
    EXPECT_EQ(Eval("FORMATNUMERIC(1, 2)").Kind, TRepEvKind::Error);
    EXPECT_EQ(Eval("FORMATNUMERIC('0', 'x')").Kind, TRepEvKind::Error);
    EXPECT_EQ(Eval("FORMATNUMERIC('0')").Kind, TRepEvKind::Error);
}

TEST(RepExprFunctions, Trigonometry)
{
    const double pi = std::acos(-1.0);
    EXPECT_TRUE(IsFloat(Eval("ARCCOS(1)"), 0));
    EXPECT_TRUE(IsFloat(Eval("ARCCOS(-1)"), pi));
    EXPECT_TRUE(IsFloat(Eval("COS(0)"), 1));
    EXPECT_TRUE(IsFloat(Eval("SIN(0)"), 0));
    EXPECT_TRUE(IsFloat(Eval("TAN(0)"), 0));
    const TRepEvValue cot = Eval("COTAN(0.5)");
    ASSERT_EQ(cot.Kind, TRepEvKind::Float);
    // EXPECT_DOUBLE_EQ allows four units in the last place, so the result has to match 1/tan(0.5)
    // almost bit for bit.
    EXPECT_DOUBLE_EQ(cot.FloatValue, 1 / std::tan(0.5));
    // ARCCOS(0) is pi/2, whose sine is 1 up to rounding, hence the tolerance.
    EXPECT_NEAR(Eval("SIN(ARCCOS(0))").FloatValue, 1.0, 1e-15);
    // Outside the domain: error values, not exceptions.
    EXPECT_TRUE(IsError(Eval("ARCCOS(2)"), "Invalid argument to ARCCOS function"));
    // tan(0) is 0, so its reciprocal is reported as a division by zero.
    EXPECT_TRUE(IsError(Eval("COTAN(0)"), "Division by Zero"));
    // Wrong kind, missing argument, extra argument and an error argument each give an error value.
    for (const char *bad : {"COS('x')", "SIN()", "TAN(1, 2)", "COTAN(TRUE)", "ARCCOS(1/0)"})
        EXPECT_EQ(Eval(bad).Kind, TRepEvKind::Error) << bad;
}

namespace {

// Runs expression over the values: each aggregate pass sees the variable V
// (a literal patched in place) holding the next value.
TRepEvValue Aggregate(const char *expression, const std::vector<TRepEvValue> &values)
{
    // A fresh environment per call, so V from one case does not reach the next.
    TRepEvEnvironment env;
    // V is defined with the expression "0" and compiled so that it has an element to patch.
    env.DefineVariable(QStringLiteral("V"), QStringLiteral("0"));
    env.CompileAll();
    TRepEvElement *v = env.GetVariableElement(QStringLiteral("V"));
    TRepEvaluator e;
    // The expression is compiled against this environment, so V in it resolves to that element.
    e.LocalEnvironment = &env;
    e.Compile(S(expression));
    // Totals start empty; with no values, Evaluate reads these empty totals.
    e.ClearTotals();
    for (const TRepEvValue &value : values) {
        // V's element now returns this value, so the next Accumulate reads it as V.
        TRepEvEnvironment::SetConstantResult(v, value);
        e.Accumulate();
    }
    const TRepEvValue result = e.Evaluate();
    e.Discard();
    env.DiscardAll();
    return result;
}

// Short makers for row values of each kind.
TRepEvValue I(int v) { return TRepEvValue::Integer(v); }
TRepEvValue F(double v) { return TRepEvValue::Float(v); }
TRepEvValue T(const char *v) { return TRepEvValue::String(S(v)); }
TRepEvValue B(bool v) { return TRepEvValue::Boolean(v); }

} // namespace

TEST(RepExprAggregates, EmptyTotals)
{
    // With no rows, SUM, MAX, MIN and COUNT give integer 0 and AVERAGE float 0.
    EXPECT_TRUE(IsInteger(Aggregate("SUM(V)", {}), 0));
    EXPECT_TRUE(IsInteger(Aggregate("MAX(V)", {}), 0));
    EXPECT_TRUE(IsInteger(Aggregate("MIN(V)", {}), 0));
    EXPECT_TRUE(IsInteger(Aggregate("COUNT", {}), 0));
    EXPECT_TRUE(IsFloat(Aggregate("AVERAGE(V)", {}), 0));
    // COUNT takes no argument, checked outside an aggregate run as well as inside one.
    EXPECT_TRUE(IsError(Eval("COUNT(1)"), "COUNT - Too many arguments"));
    EXPECT_TRUE(IsError(Aggregate("COUNT(V)", {I(1)}), "COUNT - Too many arguments"));
}

TEST(RepExprAggregates, SumAndAverage)
{
    // 1 + 2 + 3 = 6 stays an integer while every term is one.
    EXPECT_TRUE(IsInteger(Aggregate("SUM(V)", {I(1), I(2), I(3)}), 6));
    EXPECT_TRUE(IsFloat(Aggregate("SUM(V)", {F(1.5), F(2), F(3.25)}), 6.75));
    // Both numeric kinds count, whichever comes first.
    EXPECT_TRUE(IsFloat(Aggregate("SUM(V)", {I(1), F(2.5), I(2)}), 5.5));
    EXPECT_TRUE(IsFloat(Aggregate("SUM(V)", {F(2.5), I(1)}), 3.5));
    // An integer total that leaves the 32-bit range goes on as a float.
    EXPECT_TRUE(IsFloat(Aggregate("SUM(V)", {I(2000000000), I(2000000000)}), 4e9));
    // Floats add in 1/10000 as the windows add money: ten kopecks ten times
    // make a whole, and 12-digit amounts total to the kopeck where a running
    // double ends a thousandth off. A term with no such figure goes on in
    // doubles.
    EXPECT_TRUE(IsFloat(Aggregate("SUM(V)", std::vector<TRepEvValue>(10, F(0.1))), 1.0));
    // 3000 × 987654321098.37 = 2962962963295110, and the 0.01 below is added to that.
    std::vector<TRepEvValue> amounts(3000, F(987654321098.37));
    amounts.push_back(F(0.01));
    EXPECT_TRUE(IsFloat(Aggregate("SUM(V)", amounts), 2962962963295110.01));
    EXPECT_TRUE(IsFloat(Aggregate("SUM(V)", {F(1e300), F(1e300)}), 2e300));
    // Texts, booleans and errors do not silently drop out of a total.
    EXPECT_TRUE(IsError(Aggregate("SUM(V)", {T("a")}), "Cannot add string expressions"));
    EXPECT_TRUE(IsError(Aggregate("SUM(V)", {I(1), T("a"), I(2)}), "Cannot add string expressions"));
    EXPECT_TRUE(IsError(Aggregate("SUM(V)", {I(1), B(true)}), "Cannot add boolean expressions"));
    // An error value passes through with its own text.
    EXPECT_TRUE(IsError(Aggregate("SUM(V)", {I(1), TRepEvValue::Error(S("bad")), I(2)}), "bad"));
    // SUM takes exactly one argument.
    EXPECT_TRUE(IsError(Aggregate("SUM(V, 1)", {I(1)}), "Wrong arguments for SUM"));

    // (1 + 2 + 6) / 3 = 3.
    EXPECT_TRUE(IsFloat(Aggregate("AVERAGE(V)", {F(1), F(2), F(6)}), 3));
    // Integer values still average to a float: 3 / 2 = 1.5.
    EXPECT_TRUE(IsFloat(Aggregate("AVERAGE(V)", {I(1), I(2)}), 1.5));
    // (1 + 2.5 + 0) / 3: the zero row counts toward the divisor.
    EXPECT_TRUE(IsFloat(Aggregate("AVERAGE(V)", {I(1), F(2.5), I(0)}), 3.5 / 3));
    EXPECT_TRUE(IsError(Aggregate("AVERAGE(V)", {F(1), T("x")}), "Cannot add string expressions"));
    EXPECT_TRUE(IsError(Aggregate("AVERAGE()", {F(1)}), "Wrong arguments for AVERAGE"));
}

TEST(RepExprAggregates, MaxMinAndCount)
{
    // Texts compare as texts: c is highest, a lowest.
    EXPECT_TRUE(IsString(Aggregate("MAX(V)", {T("b"), T("a"), T("c")}), "c"));
    EXPECT_TRUE(IsString(Aggregate("MIN(V)", {T("b"), T("a"), T("c")}), "a"));
    // ё counts as lower than а, so the order is not by code point, where U+0451 follows U+0430.
    EXPECT_TRUE(IsString(Aggregate("MIN(V)", {T("а"), T("ё")}), "ё"));
    EXPECT_TRUE(IsBoolean(Aggregate("MIN(V)", {B(true), B(false), B(true)}), false));
    EXPECT_TRUE(IsBoolean(Aggregate("MAX(V)", {B(false), B(true), B(false)}), true));
    EXPECT_TRUE(IsInteger(Aggregate("MAX(V)", {I(3), I(-1), I(7), I(2)}), 7));
    EXPECT_TRUE(IsInteger(Aggregate("MIN(V)", {I(3), I(-1), I(7), I(2)}), -1));
    // Integers and floats compare by value and the winner keeps its kind: 2.5 comes back a float,
    // 3 on the next line an integer.
    EXPECT_TRUE(IsFloat(Aggregate("MAX(V)", {I(1), F(2.5), I(2)}), 2.5));
    EXPECT_TRUE(IsInteger(Aggregate("MAX(V)", {F(2.5), I(3)}), 3));
    EXPECT_TRUE(IsFloat(Aggregate("MIN(V)", {I(3), F(1.5)}), 1.5));
    // A text among numbers fails MAX with a wrong-arguments error, not SUM's string message.
    EXPECT_TRUE(IsError(Aggregate("MAX(V)", {I(1), T("a")}), "Wrong arguments for MAX"));
    // An error value wins whether it comes first or between numbers.
    EXPECT_TRUE(IsError(Aggregate("MIN(V)", {TRepEvValue::Error(S("bad")), I(1)}), "bad"));
    EXPECT_TRUE(IsError(Aggregate("MAX(V)", {I(1), TRepEvValue::Error(S("bad")), I(5)}), "bad"));
    // COUNT counts every row whatever its kind or value, zeros included.
    EXPECT_TRUE(IsInteger(Aggregate("COUNT", {I(0), T("x"), B(true), I(0), I(0)}), 5));
    // Aggregates inside a larger expression keep their own totals.
    EXPECT_TRUE(IsInteger(Aggregate("MAX(V) - MIN(V) + COUNT", {I(4), I(9), I(1)}), 11));
}
