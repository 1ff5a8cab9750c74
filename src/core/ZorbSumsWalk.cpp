// The walk that fills the day sums (see ZorbSums.h): Tb_Hist read in rowid
// order, in slices of a few milliseconds, into cells of its own; at its end
// they become the cache, or check a cache taken back from an image.
#include "core/ZorbSumsCells.h"

#include <algorithm>
#include <chrono>

namespace zorbel {

using namespace sumcells;

bool THistSums::TState::FindColumns()
{
    static const char *const names[5] = {"Id_Account", "Date_Real", "Kind", "Dt", "Ct"};
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(Handle, "SELECT cid, name, hidden, pk FROM pragma_table_xinfo('Tb_Hist')", -1, &st,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
    }
    int keyColumns = 0;
    bool plain = true;
    std::fill(std::begin(Columns), std::end(Columns), -1);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const int cid = sqlite3_column_int(st, 0);
        const char *name = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
        plain = plain && sqlite3_column_int(st, 2) == 0 && cid >= 0;
        keyColumns += sqlite3_column_int(st, 3) > 0 ? 1 : 0;
        for (int i = 0; i < 5; ++i)
            if (name && sqlite3_stricmp(name, names[i]) == 0)
                Columns[i] = cid;
    }
    sqlite3_finalize(st);
    // A single-column key may be the rowid itself, which the hook does not
    // give as a column value; generated columns shift the positions.
    return plain && keyColumns != 1 && std::all_of(std::begin(Columns), std::end(Columns), [](int c) { return c >= 0; });
}

int64_t THistSums::TState::SchemaVersion()
{
    return ReadNumber("PRAGMA main.schema_version");
}

int64_t THistSums::TState::ReadNumber(const char *sql)
{
    sqlite3_stmt *st = nullptr;
    int64_t n = -1;
    if (sqlite3_prepare_v2(Handle, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
        sqlite3_column_type(st, 0) != SQLITE_NULL)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
}

void THistSums::TState::BeginWalk()
{
    if (!Built) {
        Reset();
        Hooked = 0;
        ChangesAtWalk = sqlite3_total_changes64(Handle);
    }
    // Over a cache taken back the marks stay those of its adoption: a change
    // the hook missed since then ends the cache and its check alike.
    Walked.Clear();
    Walking = true;
    NextRowid = INT64_MIN;
    SchemaAtWalk = SchemaVersion();
}

bool THistSums::TState::WalkFor(int ms)
{
    sqlite3_stmt *st = nullptr;
    const int rc = sqlite3_prepare_v2(
        Handle, "SELECT rowid,\"Id_Account\",\"Date_Real\",\"Kind\",\"Dt\",\"Ct\" FROM \"Tb_Hist\" WHERE rowid>=?1 "
                "ORDER BY rowid",
        -1, &st, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
    }
    sqlite3_bind_int64(st, 1, NextRowid);
    Db.Db().StartStep();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The clock is read once per batch of rows.
    constexpr int Batch = 256;
    int step = SQLITE_ROW;
    for (int n = 1;; ++n) {
        step = sqlite3_step(st);
        if (step != SQLITE_ROW)
            break;
        const int64_t rowid = sqlite3_column_int64(st, 0);
        sqlite3_value *values[5];
        for (int i = 0; i < 5; ++i)
            values[i] = sqlite3_column_value(st, i + 1);
        Walked.Apply(ReadRow(values), 1, 1);
        if (rowid == INT64_MAX) { // nothing can follow it
            step = SQLITE_DONE;
            NextRowid = rowid;
            break;
        }
        NextRowid = rowid + 1;
        if (n % Batch == 0 && std::chrono::steady_clock::now() >= until)
            break;
    }
    sqlite3_finalize(st);
    if (step == SQLITE_DONE)
        FinishWalk();
    else if (step != SQLITE_ROW)
        return false;
    return true;
}

void THistSums::TState::FinishWalk()
{
    Walking = false;
    if (!Built || !SameDays(Cache, Walked)) {
        // A check that found the image's cells other than the rows': the
        // rows' own answer from here on.
        if (Built)
            ++Corrections;
        Cache = std::move(Walked);
        Cache.AddUpBlocks();
        Built = true;
    }
    Walked.Clear();
    Checked = true;
}

THistSums::THistSums(TDatabase &db) : s_(std::make_unique<TState>(db)) {}

THistSums::~THistSums()
{
    if (s_->Handle && s_->Db.Connected() && s_->Db.Db().Handle() == s_->Handle)
        s_->Unhook();
}

void THistSums::Build()
{
    while (BuildFor(1000) == TProgress::Going) {
    }
}

THistSums::TProgress THistSums::BuildFor(int Ms)
{
    TState &s = *s_;
    if (Checked())
        return TProgress::Ready;
    if (!s.Db.Connected())
        return TProgress::Failed;
    if (!s.Handle)
        s.Hook();
    if (s.Walking) {
        // A change the hook did not see since the walk began: start again.
        // A new schema (rows may have been renumbered): walk again, keeping
        // a cache taken back until its check ends.
        if (!s.AllSeen(s.ChangesAtWalk, s.Hooked))
            s.Reset();
        else if (s.SchemaVersion() != s.SchemaAtWalk)
            s.Walking = false;
    }
    if (!s.Walking) {
        if (!s.FindColumns()) {
            s.Reset();
            return TProgress::Failed;
        }
        s.BeginWalk();
        if (s.SchemaAtWalk < 0) {
            s.Reset();
            return TProgress::Failed;
        }
    }
    if (!s.WalkFor(Ms)) {
        s.Reset();
        return TProgress::Failed;
    }
    return s.Walking || !Checked() ? TProgress::Going : TProgress::Ready;
}

bool THistSums::Building() const
{
    return s_->Walking;
}

void THistSums::Drop()
{
    s_->Reset();
}

int THistSums::Drops() const
{
    return s_->Drops;
}

int THistSums::Corrections() const
{
    return s_->Corrections;
}

} // namespace zorbel
