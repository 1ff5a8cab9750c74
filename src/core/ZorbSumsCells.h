// The day sums' cells and their state, shared by the units that keep them
// (see ZorbSums.h): ZorbSums.cpp reads rows into cells and answers range
// sums, ZorbSumsHooks.cpp follows the connection's changes, ZorbSumsWalk.cpp
// fills the cells by walking the table, ZorbSumsImage.cpp keeps them as an
// image and checks an image taken back. Internal to those units.
#pragma once

#include "core/ZorbSums.h"

#include "platform/sqltable/Database.h"

// Debian's SQLite is built with the pre-update hook; its declarations are
// shown only on request.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <sqlite3.h>

#include <cstdint>
#include <unordered_map>

namespace zorbel {
namespace sumcells {

using TTotal = __int128;

struct TCell {
    TTotal Dt = 0, Ct = 0;
};

// Level L holds blocks of 2^(6L) days: 1, 64, 4096, 262144.
constexpr int Levels = 4;
constexpr int LevelBits = 6;
constexpr int64_t LevelMask = (int64_t(1) << LevelBits) - 1;
// Days and account numbers beyond this are not modelled.
constexpr double WholeLimit = 1099511627776.0; // 2^40

using TCells = std::unordered_map<int64_t, TCell>;

struct TSeries {
    TCells Cells[Levels];
};

// The series of an account: realised and planned sums (by TSumClass), and
// the number of its rows of every kind by day (in Dt) and of those summed as
// realised (in Ct: the months of the monthly balances are those that have one).
constexpr int RowSeries = 2;

struct TAccount {
    int64_t Rows = 0;   // all its rows
    int64_t Odd = 0;    // rows dated by a number that is not a whole day
    int64_t Unsafe = 0; // rows whose amounts the sums do not model
    TSeries Series[3];
};

// How a row's date compares with whole-day bounds.
enum class TDateShape {
    Day,     // a whole day
    Undated, // null, text or blob: outside every range of days
    Odd,     // another number: answered by the query
};

// What one row means to the cache. A row whose account is not a whole
// number leaves every account to the queries while it exists; a row that is
// not summed leaves its account's sums to them.
struct TRow {
    bool Whole = false; // the account is a whole number
    int64_t Account = 0;
    TDateShape Date = TDateShape::Odd;
    int64_t Day = 0;
    bool Summed = false; // a day, a kind class and two amounts
    int Class = 0;
    int64_t Dt = 0, Ct = 0;
};

// values: Id_Account, Date_Real, Kind, Dt, Ct.
TRow ReadRow(sqlite3_value *const values[5]);

// Sum over days lo..hi-1 of a series.
TCell RangeSum(const TSeries &s, int64_t lo, int64_t hi);

bool FitsInt64(TTotal t);

// The cells of every account, as the walk fills them (days only) or as they
// answer (every level).
struct TCache {
    std::unordered_map<int64_t, TAccount> Accounts;
    int64_t GlobalUnsafe = 0;

    void Clear()
    {
        Accounts.clear();
        GlobalUnsafe = 0;
    }

    // Adds (sign 1) or takes away (-1) a row, in the cells of the first
    // levels of its series (the walk fills the days only).
    void Apply(const TRow &r, int sign, int levels = Levels);
    // Adds up the blocks above the days from the day cells.
    void AddUpBlocks();
};

// Whether every day cell of a holds what the same cell of b holds; a cell
// or an account that one lacks counts as empty (taking rows away leaves
// empty cells behind).
bool SameDays(const TCache &a, const TCache &b);

// Whether two readings of a row count alike in every cell.
bool SameCells(const TRow &a, const TRow &b);

} // namespace sumcells

struct THistSums::TState {
    using TCache = sumcells::TCache;
    using TRow = sumcells::TRow;

    explicit TState(TDatabase &db) : Db(db) {}

    TDatabase &Db;
    sqlite3 *Handle = nullptr; // hooks installed on this connection; null: none
    // The cells that answer: complete once Built, walked or taken back from
    // an image; Checked once known to be those of the rows.
    TCache Cache;
    bool Built = false;
    bool Checked = false;
    // A walk under way: the rows with a rowid below NextRowid are in the
    // walk's day cells, the others are still to read. Over a cache taken
    // back, it checks that cache.
    TCache Walked;
    bool Walking = false;
    int64_t NextRowid = INT64_MIN;
    int Drops = 0;
    int Corrections = 0;
    int Columns[5] = {-1, -1, -1, -1, -1}; // Id_Account, Date_Real, Kind, Dt, Ct
    // Rows the pre-update hook saw since the cache (or the walk that fills
    // it) began, and the connection's total changes then: every change the
    // connection makes passes the hook, so a difference is one it missed.
    int64_t Hooked = 0;
    int64_t ChangesAtWalk = 0;
    int64_t SchemaAtWalk = -1; // the schema version when the walk began
    // The contents named last (NameContents) and what the connection showed
    // then: any change of these since means the database holds others.
    TContentKey Named;
    int64_t NamedChanges = 0, NamedSchema = -1, NamedData = -1;
    bool NamedWritten = false; // anything written since they were named
    // The rows still count as the named contents' in every cell (SumsFor):
    // cleared by a change of a row's cells, of the table, or one unseen.
    bool NamedSums = false;
    int64_t NamedHooked = 0; // changes the hook saw since the naming
    TContentKey Adopted;

    void Reset()
    {
        if (Built)
            ++Drops;
        Built = false;
        Checked = false;
        Walking = false;
        Cache.Clear();
        Walked.Clear();
        Hooked = 0;
    }

    // The changed row's values before (old) or after the change.
    bool ReadChanged(sqlite3 *db, bool old, TRow &r);
    // The hooks: every row the connection changes, a rollback, a statement
    // that changes what "Tb_Hist" names (ZorbSumsHooks.cpp).
    static void PreUpdate(void *self, sqlite3 *db, int op, const char *dbName, const char *table,
                          sqlite3_int64 oldRowid, sqlite3_int64 newRowid);
    static void Rollback(void *self);
    static int Authorize(void *self, int action, const char *a1, const char *a2, const char *, const char *);
    // Installs the hooks on the connection, and takes them off.
    void Hook();
    void Unhook();

    // The positions of the five columns in the stored table; false when the
    // table has a shape whose rows the hook cannot read by position.
    bool FindColumns();
    // The database's schema version, which every change of structure and a
    // VACUUM (free to renumber rows) raise; -1 when it cannot be read.
    int64_t SchemaVersion();
    // A number the connection's statements read one at a time: -1 when it
    // cannot be read.
    int64_t ReadNumber(const char *sql);
    // Starts a walk from the first rowid: one that fills the cache, or over
    // a cache taken back, one that checks it.
    void BeginWalk();
    // Reads rows in rowid order for about ms milliseconds; false on an error.
    bool WalkFor(int ms);
    // Ends the walk: its cells become the cache (adding the days up into the
    // blocks), unless they are the cache's own, which is then checked.
    void FinishWalk();
    // Whether the connection made every change since the mark and the hook
    // saw them all.
    bool AllSeen(int64_t changesAtMark, int64_t hooked) const
    {
        return sqlite3_total_changes64(Handle) - changesAtMark == hooked;
    }
};

} // namespace zorbel
