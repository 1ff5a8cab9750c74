// Tables over SQLite against raw sqlite3 calls on the same file, in one run:
// a TB_HIST of 100,000 operations over 10 accounts and 5 years.
//   1. open the table in key order and set the range of one account;
//   2. post 1,000 new operations one by one;
//   3. run Qsum for a year;
//   4. walk the whole range with Next.
// Each line prints our time, the raw time and their ratio.
//   bench_tables [operations]
#include "../common/BenchSize.h"
#include "platform/rtl/DateTime.h"
#include "platform/sqltable/Database.h"
#include "platform/sqltable/Query.h"
#include "platform/sqltable/Table.h"

#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <sqlite3.h>

using namespace zorbel;

namespace {

// Operations are dealt round-robin over accounts 1 to 10 by the load loop, so each account gets
// about Rows / 10 of them.
constexpr int Accounts = 10;
// The default of 100000 is replaced by bench::OperationCount from the command line before anything
// is loaded.
int Rows = 100000; // or the first argument
constexpr int Posts = 1000;
// The walked range, our posts and the Qsum filter all use account 5; the raw posts use account 105
// and so stay outside all three.
constexpr int Account = 5;     // the account of the range
// Qsum times are reported per run: the total over the loop divided by 100.
constexpr int QsumRuns = 100;  // Qsum is timed over this many runs

// The order matches the 20 placeholders of InsertSql, the bind indexes 1 to 20 in BindOperation,
// and the Fields()[0..19] indexes used when posting.
const char *const Columns[] = {"Id_Account", "Date_Real", "Date_Create", "Kind", "Dt", "Ct", "Level1",
                               "Level2", "Level3", "Price", "ID_Person", "ID_Firm", "Ref_Account", "Comment",
                               "Qdt", "Qct", "Rate", "Yr", "Mn", "B"};

double Ms(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

// SQLITE_DONE and SQLITE_ROW count as success because sqlite3_step returns them. Any other code
// prints the connection's message and ends the run with status 1.
void Check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

void CreateHist(TDatabase &db)
{
    TTable t;
    t.SetDatabase(&db);
    t.SetTableName(QStringLiteral("Tb_Hist"));
    const TFieldType types[] = {ftSmallint, ftDate,     ftDateTime, ftString, ftFloat, ftFloat, ftSmallint,
                                ftSmallint, ftSmallint, ftFloat,    ftSmallint, ftSmallint, ftSmallint, ftString,
                                ftFloat,    ftFloat,    ftFloat,    ftSmallint, ftSmallint, ftString};
    for (int i = 0; i < 20; ++i) {
        // Comment (index 13) gets 200 characters and the other strings get 1; non-string types get
        // size 0. The last argument is set only for Id_Account and Date_Create.
        const int size = types[i] == ftString ? (i == 13 ? 200 : 1) : 0;
        t.FieldDefs().Add(QString::fromLatin1(Columns[i]), types[i], size, i == 0 || i == 2);
    }
    // RangeSql's ORDER BY repeats this primary key, so the raw side walks the same order; rowid
    // breaks any ties.
    t.IndexDefs().Add(QString(), QStringLiteral("Id_Account;Date_Real;Date_Create;Kind"), {ixPrimary});
    t.CreateTable();
}

const double Day0 = EncodeDate(2020, 1, 1);
// Days is 1827: five years with 2020 and 2024 as leap years.
const int Days = int(EncodeDate(2025, 1, 1) - Day0);

// Binds operation n (of account acc) to an INSERT of the 20 columns.
void BindOperation(sqlite3_stmt *st, int acc, int n)
{
    // Multiplying by 7919 scatters the dates. For example, n=1 gives 7919 % 1827 = 611, so its
    // date is Day0 + 611.
    const int day = int(Day0) + (n * 7919) % Days;
    sqlite3_bind_int(st, 1, acc);
    sqlite3_bind_int(st, 2, day);
    // Date_Create is Day0 plus n seconds plus acc thousandths of a day, rounded to whole
    // milliseconds. The acc term keeps keys apart across accounts.
    sqlite3_bind_double(st, 3, std::round((Day0 + n / 86400.0 + acc * 1e-3) * 86400000.0) / 86400000.0);
    // Every tenth operation is kind "2", and Qsum counts only kind '1'.
    sqlite3_bind_text(st, 4, n % 10 == 0 ? "2" : "1", 1, SQLITE_STATIC);
    // A third of the operations set Dt and the rest set Ct. The other column stays null because
    // the bindings are cleared before each call; parameters that are never bound are null too.
    if (n % 3 == 0)
        sqlite3_bind_double(st, 5, 100 + n % 1000);
    else
        sqlite3_bind_double(st, 6, 10 + n % 500);
    sqlite3_bind_int(st, 7, n % 5);
    sqlite3_bind_int(st, 8, 10 + n % 7);
    sqlite3_bind_null(st, 9);
    sqlite3_bind_double(st, 10, 12.5);
    sqlite3_bind_text(st, 14, "Хлеб и молоко", -1, SQLITE_STATIC);
    sqlite3_bind_double(st, 17, 1.0);
    // The year is approximated by steps of 366 days. A day offset of 611 gives 2020 + 1 = 2021.
    sqlite3_bind_int(st, 18, 2020 + (day - int(Day0)) / 366);
    // The month comes from n alone and does not depend on the date.
    sqlite3_bind_int(st, 19, 1 + n % 12);
}

sqlite3_stmt *Prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    Check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db);
    return st;
}

const char *const InsertSql = "INSERT INTO Tb_Hist VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
const char *const RangeSql = "SELECT rowid,* FROM Tb_Hist WHERE Id_Account=?1 "
                             "ORDER BY Id_Account,Date_Real,Date_Create,Kind,rowid";

void Report(const char *what, double ours, double raw, const char *target)
{
    // The ratio is ours / raw, printed as 0 when the raw time is 0.
    std::printf("%-30s %10.4f %10.4f %7.2fx   %s\n", what, ours, raw, raw > 0 ? ours / raw : 0.0, target);
}

// Reads every column of the current row as a raw caller would.
double ReadRaw(sqlite3_stmt *st)
{
    double sum = 0;
    // Every column is touched so the raw side pays for reading values: numbers add their value,
    // and text adds its byte length plus 1.
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER: sum += double(sqlite3_column_int64(st, c)); break;
        case SQLITE_FLOAT: sum += sqlite3_column_double(st, c); break;
        case SQLITE_TEXT: sum += double(sqlite3_column_bytes(st, c)) + (sqlite3_column_text(st, c) ? 1 : 0); break;
        default: break;
        }
    }
    return sum;
}

} // namespace

int main(int argc, char **argv)
{
    Rows = bench::OperationCount(argc, argv, Rows);
    QTemporaryDir dir;
    TDatabase db;
    db.SetDatabaseName(QStringLiteral("DbZorb"));
    // The database files live in the temporary directory, which is removed when dir goes out of
    // scope.
    db.SetParams({QStringLiteral("PATH=") + dir.path()});
    db.Open();
    CreateHist(db);
    sqlite3 *raw = db.Db().Handle(); // the same connection: same pragmas, same cache

    {
        // One transaction wraps the whole load so that the inserts do not commit one by one.
        Check(sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr), raw);
        sqlite3_stmt *ins = Prepare(raw, InsertSql);
        for (int n = 0; n < Rows; ++n) {
            sqlite3_reset(ins);
            sqlite3_clear_bindings(ins);
            // Row n is operation n / 10 of account 1 + n % 10. For example, n=24 is operation 2 of
            // account 5.
            BindOperation(ins, 1 + n % Accounts, n / Accounts);
            Check(sqlite3_step(ins), raw);
        }
        sqlite3_finalize(ins);
        Check(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), raw);
    }
    std::printf("TB_HIST: %d operations, %d accounts, 5 years; range of account %d\n\n", Rows, Accounts, Account);
    std::printf("%-30s %10s %10s %8s\n", "step", "ours", "sqlite3", "ratio");

    // 1. Open in key order and set the range of one account.
    TTable hist;
    hist.SetDatabase(&db);
    hist.SetTableName(QStringLiteral("Tb_Hist"));
    auto t0 = std::chrono::steady_clock::now();
    hist.Open();
    hist.SetRange({Account}, {Account});
    // Our time covers both Open and SetRange.
    const double openOurs = Ms(t0);
    t0 = std::chrono::steady_clock::now();
    // The raw counterpart times prepare, the first step and a read of the first row.
    sqlite3_stmt *range = Prepare(raw, RangeSql);
    sqlite3_bind_int(range, 1, Account);
    Check(sqlite3_step(range), raw);
    // Writing results into the volatile sink stops the compiler from dropping the reads being
    // timed.
    volatile double sink = ReadRaw(range);
    const double openRaw = Ms(t0);
    sqlite3_finalize(range);
    Report("open + range (ms)", openOurs, openRaw, "target: <= 100 ms");

    // 2. Post operations one by one.
    t0 = std::chrono::steady_clock::now();
    for (int n = 0; n < Posts; ++n) {
        const int day = int(Day0) + (n * 37) % Days;
        hist.Append();
        hist.Fields()[0]->SetAsInteger(Account);
        hist.Fields()[1]->SetAsDateTime(day);
        // The 2026 Date_Create lies after every loaded one and differs per n, so the new keys
        // collide neither with the loaded rows nor with each other.
        hist.Fields()[2]->SetAsDateTime(EncodeDate(2026, 1, 1) + n / 86400.0);
        hist.Fields()[3]->SetAsString(QStringLiteral("1"));
        hist.Fields()[5]->SetAsFloat(10 + n % 500);
        hist.Fields()[6]->SetAsInteger(0);
        hist.Fields()[7]->SetAsInteger(10);
        hist.Fields()[9]->SetAsFloat(12.5);
        hist.Fields()[13]->SetAsString(QStringLiteral("Хлеб и молоко"));
        hist.Fields()[16]->SetAsFloat(1.0);
        hist.Fields()[17]->SetAsInteger(2020);
        hist.Fields()[18]->SetAsInteger(1);
        hist.Post();
    }
    const double postOurs = Ms(t0) / Posts;
    t0 = std::chrono::steady_clock::now();
    sqlite3_stmt *ins = Prepare(raw, InsertSql);
    for (int n = 0; n < Posts; ++n) {
        sqlite3_reset(ins);
        sqlite3_clear_bindings(ins);
        // These rows go to account 105, outside the walked range and the Qsum filter.
        BindOperation(ins, Account + 100, n);
        Check(sqlite3_step(ins), raw);
    }
    sqlite3_finalize(ins);
    const double postRaw = Ms(t0) / Posts;
    Report("post, per operation (ms)", postOurs, postRaw, "target: <= 3x raw");

    // 3. Qsum for a year.
    TQuery qsum;
    qsum.SetDatabase(&db);
    qsum.SQL() = QStringList({"Select Sum(dt),Sum(ct) from tb_hist", "where id_account=:id_account",
                              "and date_real between :d1 and :d2", "and kind='1'"});
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < QsumRuns; ++i) {
        // The query is closed before its parameters are rebound and it is opened again.
        qsum.Close();
        qsum.ParamByName(QStringLiteral("id_account"))->SetAsSmallInt(Account);
        qsum.ParamByName(QStringLiteral("d1"))->SetAsDate(EncodeDate(2023, 1, 1));
        qsum.ParamByName(QStringLiteral("d2"))->SetAsDate(EncodeDate(2023, 12, 31));
        qsum.Open();
        // Field 1 is Sum(ct).
        sink = sink + qsum.Fields()[1]->AsFloat();
    }
    const double qsumOurs = Ms(t0) / QsumRuns;
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < QsumRuns; ++i) {
        // The statement is prepared on every run, so the raw side also pays compilation each time,
        // as the reopened query may.
        sqlite3_stmt *st = Prepare(raw, "Select Sum(dt),Sum(ct) from tb_hist where id_account=?1 "
                                        "and date_real between ?2 and ?3 and kind='1'");
        sqlite3_bind_int(st, 1, Account);
        // The dates are bound as whole day numbers, the same form BindOperation gives Date_Real.
        sqlite3_bind_int(st, 2, int(EncodeDate(2023, 1, 1)));
        sqlite3_bind_int(st, 3, int(EncodeDate(2023, 12, 31)));
        Check(sqlite3_step(st), raw);
        sink = sink + sqlite3_column_double(st, 1);
        sqlite3_finalize(st);
    }
    const double qsumRaw = Ms(t0) / QsumRuns;
    Report("Qsum for a year, per run (ms)", qsumOurs, qsumRaw, "");

    // 4. Walk the whole range.
    int steps = 0;
    t0 = std::chrono::steady_clock::now();
    // Our walk only counts rows, while the raw walk reads every column of each row through
    // ReadRaw.
    for (hist.First(); !hist.Eof(); hist.Next())
        ++steps;
    const double walkOurs = Ms(t0);
    int rawSteps = 0;
    t0 = std::chrono::steady_clock::now();
    range = Prepare(raw, RangeSql);
    sqlite3_bind_int(range, 1, Account);
    while (sqlite3_step(range) == SQLITE_ROW) {
        sink = sink + ReadRaw(range);
        ++rawSteps;
    }
    sqlite3_finalize(range);
    const double walkRaw = Ms(t0);
    // Milliseconds divided by the step count, times 1000, gives microseconds per step.
    Report("walk, per step (us)", walkOurs / steps * 1000, walkRaw / rawSteps * 1000, "target: <= 3x raw");
    std::printf("\nwalk: %d rows, %.2f ms (ours) vs %d rows, %.2f ms (raw)\n", steps, walkOurs, rawSteps, walkRaw);
    (void)sink;
    hist.Close();
    return 0;
}
