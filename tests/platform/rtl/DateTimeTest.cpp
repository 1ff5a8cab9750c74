// Day serials, calendar rules, times to the millisecond, and the clock through the system seam.
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "support/FaultEnv.h"

#include <QDate>
#include <QDateTime>
#include <cmath>
#include <gtest/gtest.h>

using namespace zorbel;

namespace {

// Holds one decoded date, so a single macro can compare all three parts against expected values.
struct Ymd {
    int y, m, d;
};

// The braces zero-fill r, so any field that DecodeDate does not write reads as 0 rather than
// garbage.
Ymd Decode(TDateTime t)
{
    Ymd r{};
    DecodeDate(t, r.y, r.m, r.d);
    return r;
}

// The do/while(0) wrapper makes the macro one statement, so it is safe after an unbraced if; the
// trailing underscore in r_ keeps it from shadowing the caller's names.
#define EXPECT_YMD(t, Y, M, D)                                                                     \
    do {                                                                                           \
        const Ymd r_ = Decode(t);                                                                  \
        EXPECT_EQ(r_.y, Y);                                                                        \
        EXPECT_EQ(r_.m, M);                                                                        \
        EXPECT_EQ(r_.d, D);                                                                        \
    } while (0)

} // namespace

// Day 0 is 30 Dec 1899, so 31 Dec is 1 and 1 Jan 1900 is 2; earlier dates run negative, down to
// -693593 for 1 Jan of year one.
TEST(DateTime, SerialsMatchTheRuntimeEpoch)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
    EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
    EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465);
}

TEST(DateTime, EveryDayOfFourHundredYearsRoundTripsAgainstQDate)
{
    // The Gregorian cycle from 1900 covers every leap-year rule.
    const QDate epoch(1899, 12, 30);
    // The 400 years from 1900 to 2300 include plain leap years, the non-leap centuries 1900, 2100
    // and 2200, and the leap century 2000.
    for (int serial = EncodeDate(1900, 1, 1); serial <= EncodeDate(2300, 1, 1); ++serial) {
        const QDate q = epoch.addDays(serial);
        int y, m, d;
        ASSERT_TRUE(DecodeDate(serial, y, m, d));
        ASSERT_EQ(QDate(y, m, d), q) << serial;
        ASSERT_EQ(EncodeDate(q.year(), q.month(), q.day()), serial);
        // QDate numbers Monday 1 to Sunday 7, while DayOfWeek starts at Sunday; % 7 + 1 maps 7 to
        // 1 and 1 to 2.
        ASSERT_EQ(DayOfWeek(serial), q.dayOfWeek() % 7 + 1) << serial; // 1 = Sunday
    }
}

TEST(DateTime, InvalidDatesAreRefused)
{
    TDateTime t = 7;
    // The Try forms return false, and the plain forms throw EConvertError; years outside 1 to 9999
    // are refused like bad months and days.
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, t));
    EXPECT_FALSE(TryEncodeDate(1900, 2, 29, t));
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29, t));
    EXPECT_FALSE(TryEncodeDate(2024, 13, 1, t));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, t));
    EXPECT_FALSE(TryEncodeDate(10000, 1, 1, t));
    EXPECT_FALSE(TryEncodeDate(2024, 4, 31, t));
    EXPECT_THROW(EncodeDate(2024, 0, 1), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
}

TEST(DateTime, LeapYearsAndMonthLengths)
{
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_EQ(DaysInAMonth(2024, 2), 29);
    EXPECT_EQ(DaysInAMonth(2023, 2), 28);
    EXPECT_EQ(DaysInAMonth(2023, 12), 31);
    EXPECT_EQ(DaysInAMonth(2023, 4), 30);
    EXPECT_EQ(DaysInMonth(EncodeDate(2100, 2, 10)), 28);
}

TEST(DateTime, TimeOfDayToTheMillisecond)
{
    const TDateTime t = EncodeDate(2024, 3, 5) + EncodeTime(23, 59, 59, 999);
    int h, n, s, ms;
    DecodeTime(t, h, n, s, ms);
    EXPECT_EQ(h, 23);
    EXPECT_EQ(n, 59);
    EXPECT_EQ(s, 59);
    EXPECT_EQ(ms, 999);
    EXPECT_YMD(t, 2024, 3, 5);
    // Time is a fraction of a day, so noon is 0.5 and 06:00 is 0.25.
    EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_DOUBLE_EQ(EncodeTime(6, 0, 0, 0), 0.25);
}

TEST(DateTime, NegativeSerialsKeepTheirTimeAsAbsoluteFraction)
{
    // -1.25 is 29 Dec 1899 06:00, not 28 Dec 18:00.
    EXPECT_YMD(-1.25, 1899, 12, 29);
    int h, n, s, ms;
    DecodeTime(-1.25, h, n, s, ms);
    EXPECT_EQ(h, 6);
    // DateOf truncates toward zero, and TimeOf is the absolute fraction, so IncMonth moves day -1
    // (29 Dec 1899) to 29 Jan 1900 and still adds 0.25.
    EXPECT_EQ(DateOf(-1.25), -1);
    EXPECT_DOUBLE_EQ(TimeOf(-1.25), 0.25);
    EXPECT_DOUBLE_EQ(IncMonth(-1.25, 1), EncodeDate(1900, 1, 29) + 0.25);
}

// A day's first and last moments bound exactly the values shown on it, on
// both sides of day 0 (where times run down from the serial) and at the
// ends of the calendar.
TEST(DateTime, EachDayIsTheValuesBetweenItsFirstAndLastMoments)
{
    for (const TDateTime day : {TDateTime(-2), TDateTime(-1), TDateTime(0), TDateTime(1), FirstDay, LastDay}) {
        // For days up to 0 the probe is day - 0.7, because those days' values lie below the
        // serial; for day 0 that is -0.7, which still truncates to 0. nextafter then steps one
        // representable double past each bound into the neighbouring day.
        const TDateTime first = DayFirstValue(day + (day > 0 ? 0.7 : -0.7)), last = DayLastValue(day);
        EXPECT_EQ(QList<TDateTime>({DateOf(std::nextafter(first, -INFINITY)), DateOf(first), DateOf(last),
                                    DateOf(std::nextafter(last, INFINITY))}),
                  QList<TDateTime>({day - 1, day, day, day + 1})) << day;
    }
    // -0.25 lies inside day 0 (06:00), not day -1.
    EXPECT_EQ(DateOf(-0.25), 0);
}

TEST(DateTime, SentinelsDecodeToZeroWithoutFailing)
{
    // Starting every part at 1 lets the sum show that the failed decode wrote zeros to all three.
    int y = 1, m = 1, d = 1;
    EXPECT_FALSE(DecodeDate(-1000000, y, m, d));
    EXPECT_EQ(y + m + d, 0);
    EXPECT_FALSE(DecodeDate(1e300, y, m, d));
    // IncMonth throws on an undecodable date, whereas DecodeDate only returns false.
    EXPECT_THROW(IncMonth(-1000000, 1), EConvertError);
}

TEST(DateTime, IncMonthClampsTheDayAcrossMonthEnds)
{
    EXPECT_YMD(IncMonth(EncodeDate(2024, 1, 31), 1), 2024, 2, 29);
    EXPECT_YMD(IncMonth(EncodeDate(2023, 1, 31), 1), 2023, 2, 28);
    EXPECT_YMD(IncMonth(EncodeDate(2024, 3, 31), -1), 2024, 2, 29);
    EXPECT_YMD(IncMonth(EncodeDate(2023, 3, 31), -1), 2023, 2, 28);
    EXPECT_YMD(IncMonth(EncodeDate(2024, 2, 29), 12), 2025, 2, 28);
    EXPECT_YMD(IncMonth(EncodeDate(2024, 2, 29), -48), 2020, 2, 29);
    EXPECT_YMD(IncMonth(EncodeDate(2024, 12, 15), 1), 2025, 1, 15);
    EXPECT_YMD(IncMonth(EncodeDate(2024, 1, 15), -1), 2023, 12, 15);
    EXPECT_YMD(IncMonth(EncodeDate(2024, 5, 31), -3), 2024, 2, 29);
    EXPECT_YMD(IncMonth(EncodeDate(2024, 10, 31), 1), 2024, 11, 30);
    // Going back 25 months from Jan 2024 is two years and one month, so the result is 1 Dec 2021.
    EXPECT_YMD(IncMonth(EncodeDate(2024, 1, 1), -25), 2021, 12, 1);
    // The time of day stays.
    const TDateTime noon = EncodeDate(2024, 1, 31) + 0.5;
    EXPECT_DOUBLE_EQ(IncMonth(noon, 1), EncodeDate(2024, 2, 29) + 0.5);
    EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
    EXPECT_THROW(IncMonth(EncodeDate(1, 1, 1), -1), EConvertError);
    // Month counts at the int limits must be refused rather than wrap into a plausible date.
    EXPECT_THROW(IncMonth(EncodeDate(2024, 1, 1), INT32_MIN), EConvertError);
    EXPECT_THROW(IncMonth(EncodeDate(2024, 1, 1), INT32_MAX), EConvertError);
}

TEST(DateTime, NowIsTheLocalClockToTheMillisecond)
{
    const QDateTime before = QDateTime::currentDateTime();
    const TDateTime now = Now();
    const QDateTime after = QDateTime::currentDateTime();
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    const auto toSerial = [&](const QDateTime &q) {
        // This rebuilds a serial by hand, as days since 30 Dec 1899 plus milliseconds over a day's
        // length; the 1e-9 margins absorb double rounding.
        return epoch.date().daysTo(q.date()) + q.time().msecsSinceStartOfDay() / double(MSecsPerDay);
    };
    EXPECT_GE(now, toSerial(before) - 1e-9);
    EXPECT_LE(now, toSerial(after) + 1e-9);
    EXPECT_EQ(Date(), DateOf(Date()));
    EXPECT_GE(Time(), 0);
    EXPECT_LT(Time(), 1);
}

TEST(DateTime, AFixedClockGivesTodayNowAndTimeOfItsMoment)
{
    test::TFaultEnv env;
    env.SetNow(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999)));
    // While the scope lives, Date, Time and Now read the fixed moment in env.
    TSysEnvScope scope(env);
    EXPECT_EQ(Date(), EncodeDate(2024, 2, 29));
    EXPECT_DOUBLE_EQ(Time(), EncodeTime(23, 59, 59, 999));
    EXPECT_DOUBLE_EQ(Now(), EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 59, 999));
    // An invalid QDateTime returns the readings to the real clock; the check below assumes the
    // machine's date is past 2025.
    env.SetNow(QDateTime());
    EXPECT_GT(Date(), EncodeDate(2025, 1, 1)); // the real clock again
}

TEST(DateTime, TimeStampsCountMillisecondsFromYearOne)
{
    const TDateTime t = EncodeDate(2024, 3, 5) + EncodeTime(9, 7, 3, 45);
    const TTimeStamp stamp = DateTimeToTimeStamp(t);
    // The serial of 5 Mar 2024 is 45356. DateDelta moves day counts to start at year one, where 1
    // Jan is 1, so it equals 693594 (-693593 + 693594 = 1).
    EXPECT_EQ(stamp.Date, DateDelta + 45356);
    // (9*60+7)*60+3 = 32823 seconds, so the time part is 32823045 ms since midnight.
    EXPECT_EQ(stamp.Time, ((9 * 60 + 7) * 60 + 3) * 1000 + 45);
    const double ms = TimeStampToMSecs(stamp);
    EXPECT_EQ(ms, double(stamp.Date) * MSecsPerDay + stamp.Time);
    const TTimeStamp back = MSecsToTimeStamp(ms);
    EXPECT_EQ(back.Date, stamp.Date);
    EXPECT_EQ(back.Time, stamp.Time);
    EXPECT_DOUBLE_EQ(TimeStampToDateTime(back), t);
    EXPECT_EQ(DateTimeToTimeStamp(EncodeDate(1, 1, 1)).Date, 1);
    // A count before year one gives Date 0 instead of wrapping to a large value.
    EXPECT_EQ(MSecsToTimeStamp(-5).Date, 0); // garbage does not wrap
}
