// The hooks that keep the day sums current (see ZorbSums.h): SQLite's
// pre-update hook sees every row the connection changes, the rollback hook
// and the authorizer catch what undoes rows behind its back or changes what
// "Tb_Hist" names; and the naming of the contents whose sums the cells are.
#include "core/ZorbSumsCells.h"

#include <cstring>

namespace zorbel {

using namespace sumcells;

bool THistSums::TState::ReadChanged(sqlite3 *db, bool old, TRow &r)
{
    sqlite3_value *values[5];
    for (int i = 0; i < 5; ++i) {
        if (Columns[i] < 0)
            return false;
        const int rc = old ? sqlite3_preupdate_old(db, Columns[i], &values[i])
                           : sqlite3_preupdate_new(db, Columns[i], &values[i]);
        if (rc != SQLITE_OK)
            return false;
    }
    r = ReadRow(values);
    return true;
}

void THistSums::TState::PreUpdate(void *self, sqlite3 *db, int op, const char *dbName, const char *table,
                                  sqlite3_int64 oldRowid, sqlite3_int64 newRowid)
{
    auto *s = static_cast<TState *>(self);
    const bool counting = s->Built || s->Walking;
    if (!counting && !s->NamedSums)
        return;
    if (counting)
        ++s->Hooked;
    if (s->NamedSums)
        ++s->NamedHooked;
    if (std::strcmp(dbName, "main") != 0 || sqlite3_stricmp(table, "Tb_Hist") != 0)
        return;
    const bool deletes = op == SQLITE_DELETE || op == SQLITE_UPDATE;
    const bool inserts = op == SQLITE_INSERT || op == SQLITE_UPDATE;
    // During a walk a row past its position is read later as it stands
    // then; its cells hold days only until the walk adds up the blocks.
    const bool walkedOld = deletes && s->Walking && oldRowid < s->NextRowid;
    const bool walkedNew = inserts && s->Walking && newRowid < s->NextRowid;
    const bool needOld = deletes && (s->Built || walkedOld || s->NamedSums);
    const bool needNew = inserts && (s->Built || walkedNew || s->NamedSums);
    TRow before, after;
    if ((needOld && !s->ReadChanged(db, true, before)) || (needNew && !s->ReadChanged(db, false, after))) {
        s->Reset();
        s->NamedSums = false;
        return;
    }
    if (s->NamedSums && (op != SQLITE_UPDATE || oldRowid != newRowid || !SameCells(before, after)))
        s->NamedSums = false;
    if (s->Built) {
        if (deletes)
            s->Cache.Apply(before, -1);
        if (inserts)
            s->Cache.Apply(after, 1);
    }
    if (walkedOld)
        s->Walked.Apply(before, -1, 1);
    if (walkedNew)
        s->Walked.Apply(after, 1, 1);
}

void THistSums::TState::Rollback(void *self) { static_cast<TState *>(self)->Reset(); }

// Statements that undo rows behind the hook's back or change what
// "Tb_Hist" names drop the cache when they are prepared (sqlite3_exec
// prepares each statement just before it runs it): a rollback, whole or
// to a savepoint; dropping, altering or shadowing the table (a temporary
// table of that name); attaching another database. All but a rollback
// (which undoes only changes the hook saw) also end the named contents'
// sums. Nothing is refused.
int THistSums::TState::Authorize(void *self, int action, const char *a1, const char *a2, const char *, const char *)
{
    auto *s = static_cast<TState *>(self);
    const auto is = [](const char *text, const char *word) { return text && sqlite3_stricmp(text, word) == 0; };
    bool rollback = false, table = false;
    switch (action) {
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT: rollback = is(a1, "ROLLBACK"); break;
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TABLE: table = is(a1, "Tb_Hist"); break;
    case SQLITE_ALTER_TABLE: table = is(a2, "Tb_Hist"); break;
    case SQLITE_ATTACH:
    case SQLITE_DETACH: table = true; break;
    default: break;
    }
    if (rollback || table)
        s->Reset();
    if (table)
        s->NamedSums = false;
    return SQLITE_OK;
}

void THistSums::TState::Unhook()
{
    if (!Handle)
        return;
    sqlite3_preupdate_hook(Handle, nullptr, nullptr);
    sqlite3_rollback_hook(Handle, nullptr, nullptr);
    sqlite3_set_authorizer(Handle, nullptr, nullptr);
    Handle = nullptr;
    Db.Detach(this);
}

void THistSums::TState::Hook()
{
    Handle = Db.Db().Handle();
    sqlite3_preupdate_hook(Handle, &TState::PreUpdate, this);
    sqlite3_rollback_hook(Handle, &TState::Rollback, this);
    sqlite3_set_authorizer(Handle, &TState::Authorize, this);
    // Closing the connection (another data set, the end) forgets all.
    Db.Attach(this, [this] {
        Reset();
        Named = {};
        NamedSums = false;
        Unhook();
    });
}

void THistSums::NameContents(const TContentKey &Key)
{
    TState &s = *s_;
    if (!s.Db.Connected())
        return;
    if (!s.Handle)
        s.Hook();
    s.Named = Key;
    s.NamedWritten = false;
    s.NamedChanges = sqlite3_total_changes64(s.Handle);
    s.NamedSchema = s.SchemaVersion();
    s.NamedData = s.ReadNumber("PRAGMA main.data_version");
    s.NamedHooked = 0;
    // From here on the hook tells whether the rows still count as these
    // contents' in every cell; it reads them by the columns' positions.
    s.NamedSums = s.FindColumns();
    if (s.NamedSchema < 0 || s.NamedData < 0) {
        s.Named = {};
        s.NamedSums = false;
    }
}

TContentKey THistSums::Contents()
{
    TState &s = *s_;
    if (!s.Named.Valid() || s.NamedWritten)
        return {};
    if (!s.Db.Connected() || s.Db.Db().Handle() != s.Handle || sqlite3_total_changes64(s.Handle) != s.NamedChanges ||
        s.SchemaVersion() != s.NamedSchema || s.ReadNumber("PRAGMA main.data_version") != s.NamedData) {
        s.NamedWritten = true; // changed since: other contents, for good
        return {};
    }
    return s.Named;
}

TContentKey THistSums::SumsFor()
{
    TState &s = *s_;
    if (!s.Named.Valid() || !s.NamedSums)
        return {};
    if (!s.Db.Connected() || s.Db.Db().Handle() != s.Handle || !s.AllSeen(s.NamedChanges, s.NamedHooked) ||
        s.ReadNumber("PRAGMA main.data_version") != s.NamedData) {
        s.NamedSums = false; // a change the hook missed, or another connection's: for good
        return {};
    }
    return s.Named;
}

} // namespace zorbel
