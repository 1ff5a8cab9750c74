// Currency rates kept on the operations: every operation row carries the
// rate of its account's currency on its date. These routines read and write
// those rates for the accounts of one currency, one date at a time, by hand
// or from a text file of "date; rate" lines.
#pragma once

#include "platform/rtl/DateTime.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace zorbel {

class TDm;

// A rate for one date.
struct TDayRate {
    TDateTime Date = 0;
    double Rate = 0;
};

// Reads a rate typed or imported as text: either decimal separator, blanks
// around. False unless it reads as a number RateInRange (operations divide
// by their rate, and their quotients are summed); TooSmall (optional) is set
// when it reads as a positive number below RateMin, which the caller refuses
// with RateRangeMessage.
bool ReadRate(const QString &Text, double &Rate, bool *TooSmall = nullptr);

// The identifiers of the accounts in Currency (bound, so any name is safe).
std::vector<int> CurrencyAccounts(TDm &dm, const QString &Currency);
// "N счёт ", "N счёта " or "N счетов ": the rates window's account count.
QString AccountCountText(int Count);

// Writes Rate to every operation of the accounts Ids on Date; returns the
// number of operations changed.
int SetDayRate(TDm &dm, const std::vector<int> &Ids, TDateTime Date, double Rate);

// Why a line of a rates text file, or a record of a dBASE table, changes
// nothing. Every such line is counted under its reason and the user is told.
enum class TRateSkip {
    None,         // read: a day and its rate
    Blank,        // an empty line (not counted)
    NoDate,       // no date at its start: a header, a text
    BadDate,      // a date that cannot be read ("31.02.2026", "2026-03-09")
    NoRate,       // no figure after the date
    NotAFigure,   // a figure a person would not read as one ("1e3", "1.000,50", "1 0000")
    Word,         // a word or another sign after the rate ("97,5 руб", "92,50;USD")
    Several,      // figures that cannot be told apart ("92,50;1", "92,50;+0,25", a nominal of 100)
    Zero,         // a rate of 0
    Negative,     // a rate written negative, in any notation ("-90", "(90)", "90-", "- 90")
    OutOfRange,   // a rate RateInRange refuses
    Repeated,     // the day is given again further down, whose rate is the one applied
    NoOperations, // no operation of the currency's accounts on that day
    Count
};

// Reads one line of a rates text file: a date in the short date format
// (perhaps in quotes), a separator that is not a letter, anything, and the
// rate at the end, its thousands parted by blanks or not ("1 000,50"),
// perhaps quoted or followed by a separator. A line "date;1;92,50" (a
// nominal of 1, then the rate) gives the rate 92,50. TRateSkip::None when
// Day is read, else why the line is skipped.
TRateSkip ParseRateLine(const QString &Line, TDayRate &Day);

// What an import of rates did: the days changed and, by reason, the lines
// (or records) that changed nothing, numbered from 1.
struct TRatesImport {
    int Changed = 0;
    QString Error; // not empty: the file was not read or nothing was written, and why
    std::vector<int> Skipped[int(TRateSkip::Count)];

    int SkippedCount() const;
    // The notice for the user: "Изменены курсы для N дней", then each reason
    // with its count and the first line numbers. Records: a dBASE table.
    QString Report(bool Records) const;
};

// Applies the rates of Days (one a day; Lines, the line of each, for the
// count) to the dates on which the accounts Ids have operations, all in one
// transaction. Days without operations go to NoOperations; a failed
// transaction is rolled back, Changed stays 0 and Error says why.
void ApplyRates(TDm &dm, const std::vector<int> &Ids, const std::vector<TDayRate> &Days,
                const std::vector<int> &Lines, TRatesImport &Result);

// Reads a rates text file (UTF-8, or Windows-1251 when not valid UTF-8) and
// applies its readable lines. A day given twice takes the rate of its last
// line; the earlier lines count as Repeated.
TRatesImport ImportRatesText(TDm &dm, const std::vector<int> &Ids, const QString &FileName);

// Reads a dBASE table whose first field is a date (or date-time) and whose
// last field is a number (numeric, float, double or currency) and applies
// its records' rates, skipping and counting as ImportRatesText does (deleted
// records are not counted). A damaged file or one of another layout
// imports nothing and sets Error.
TRatesImport ImportRatesDbf(TDm &dm, const std::vector<int> &Ids, const QString &FileName);

} // namespace zorbel
