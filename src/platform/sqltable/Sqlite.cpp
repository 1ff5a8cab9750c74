// One SQLite connection and its statements, with the program's SQL functions and Russian collations.
#include <cstdio>
#include "platform/sqltable/Sqlite.h"

#include "platform/rtl/Collation.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StrUtils.h"
#include "platform/sqltable/SqliteVfs.h"
#include "platform/system/SysNames.h"
#include "platform/system/SysRead.h"

#include <sqlite3.h>

namespace zorbel {
namespace {

// The engine's result codes in the words a user reads (its own texts are
// English): a few extended codes, and the primary ones.
constexpr TCodeWords EngineWords[] = {
    // code                          words
    {SQLITE_CONSTRAINT_PRIMARYKEY, u"запись с таким ключом уже есть"},
    {SQLITE_CONSTRAINT_UNIQUE, u"запись с таким ключом уже есть"},
    {SQLITE_CONSTRAINT_NOTNULL, u"обязательное поле не заполнено"},
    {SQLITE_ERROR, u"ошибка в запросе к базе данных"},
    {SQLITE_INTERNAL, u"внутренняя ошибка базы данных"},
    {SQLITE_PERM, u"нет доступа к базе данных"},
    {SQLITE_ABORT, u"действие с базой данных прервано"},
    {SQLITE_BUSY, u"база данных занята"},
    {SQLITE_LOCKED, u"таблица базы данных занята"},
    {SQLITE_NOMEM, u"недостаточно памяти"},
    {SQLITE_READONLY, u"база данных доступна только для чтения"},
    {SQLITE_INTERRUPT, u"действие с базой данных прервано"},
    {SQLITE_IOERR, u"ошибка чтения или записи на диске"},
    {SQLITE_CORRUPT, u"файл базы данных повреждён"},
    {SQLITE_FULL, u"нет места на диске"},
    {SQLITE_CANTOPEN, u"файл базы данных не открывается"},
    {SQLITE_PROTOCOL, u"база данных занята другой программой"},
    {SQLITE_SCHEMA, u"структура базы данных изменилась"},
    {SQLITE_TOOBIG, u"значение слишком велико"},
    {SQLITE_CONSTRAINT, u"значение нарушает условие таблицы"},
    {SQLITE_MISMATCH, u"значение не того типа"},
    {SQLITE_MISUSE, u"база данных использована неверно"},
    {SQLITE_NOLFS, u"файл слишком велик для системы"},
    {SQLITE_AUTH, u"действие запрещено"},
    {SQLITE_RANGE, u"номер параметра запроса вне допустимых"},
    {SQLITE_NOTADB, u"файл не является базой данных"},
};

// Looks the full extended code up first, then its primary code (the low 8 bits). For example,
// SQLITE_CONSTRAINT_CHECK is not listed, so its low byte SQLITE_CONSTRAINT gives "значение
// нарушает условие таблицы". A code known to neither lookup reads as the generic text with its
// number.
QString EngineErrorText(int code)
{
    QString words = CodeWords(EngineWords, code);
    if (words.isNull())
        words = CodeWords(EngineWords, code & 0xff);
    return words.isNull() ? QStringLiteral("ошибка базы данных %1").arg(code) : words;
}

// The words of a code as a message of their own.
QString EngineError(int code)
{
    QString text = EngineErrorText(code);
    // Every branch of EngineErrorText gives a non-empty text, so index 0 exists; only that first
    // letter is raised.
    text[0] = text[0].toUpper();
    return text;
}

// Raises the connection's last error: ESchemaError when the engine could not
// read the file's stored structure ("malformed database schema (name)",
// with " - unsafe use of f()" when an object calls a function of ours),
// else EDatabaseError with the code's words after Context.
[[noreturn]] void ThrowEngineError(sqlite3 *db, int code, const QString &context)
{
    QString message = EngineError(code);
    if (!context.isEmpty())
        message = context + QStringLiteral(": ") + message;
    // The engine's own English message is read only to recognise a schema failure; the user sees
    // the Russian words in message.
    const QString engine = QString::fromUtf8(sqlite3_errmsg(db));
    static const QString Schema = QStringLiteral("malformed database schema (");
    // The search for ')' starts after the prefix's length, so a schema name is cut at its first
    // closing parenthesis; -1 when there is none.
    const qsizetype close = engine.indexOf(u')', Schema.size());
    if ((code & 0xff) == SQLITE_CORRUPT && engine.startsWith(Schema) && close > 0) {
        static const QString Unsafe = QStringLiteral(" - unsafe use of ");
        const qsizetype unsafe = engine.indexOf(Unsafe, close);
        // For "malformed database schema (idx) - unsafe use of zb_year()" the object name is "idx"
        // and the function part is "zb_year()". Without the " - unsafe use of " tail the function
        // part is empty.
        throw ESchemaError(message, engine.mid(Schema.size(), close - Schema.size()),
                           unsafe < 0 ? QString() : engine.mid(unsafe + Unsafe.size()));
    }
    throw EDatabaseError(message);
}

QString ArgText(sqlite3_value *v)
{
    // The pointer is fetched before the byte count, as SQLite requires; bytes / 2 is the count of
    // UTF-16 units. A NULL value would give an empty string, so callers test for NULL first.
    const void *p = sqlite3_value_text16(v);
    const int bytes = sqlite3_value_bytes16(v);
    return QString(static_cast<const QChar *>(p), bytes / 2);
}

void ResultText(sqlite3_context *ctx, const QString &s)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, because s may be a temporary that dies when
    // this returns.
    sqlite3_result_text16(ctx, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
}

// zb_year(x), zb_month(x), zb_day(x): parts of a day serial; NULL stays NULL.
template <int Part>
void DatePart(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    int y = 0, m = 0, d = 0;
    // The argument is read as a double day serial. Part picks the piece: 0 the year, 1 the month,
    // 2 the day.
    DecodeDate(sqlite3_value_double(argv[0]), y, m, d);
    sqlite3_result_int(ctx, Part == 0 ? y : Part == 1 ? m : d);
}

// Registered as lower() and upper(), so SQL case mapping uses the Russian-locale routines and
// Cyrillic letters such as Ё/ё change case too.
template <bool Upper>
void FoldCase(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString s = ArgText(argv[0]);
    ResultText(ctx, Upper ? AnsiUpperCase(s) : AnsiLowerCase(s));
}

// Case-sensitive LIKE: '%' any run, '_' one character, the escape character
// makes the next one literal.
bool LikeMatch(const QChar *p, const QChar *pe, const QChar *s, const QChar *se, QChar esc, bool hasEsc)
{
    while (p < pe) {
        const QChar c = *p;
        // The escape character counts only when a character follows it. An escape at the pattern's
        // end falls through to the branches below and is taken as written.
        if (hasEsc && c == esc && p + 1 < pe) {
            if (s >= se || *s != p[1])
                return false;
            p += 2;
            ++s;
        } else if (c == u'%') {
            // A run of '%' acts as one. A '%' that ends the pattern accepts whatever text remains.
            while (p < pe && *p == u'%')
                ++p;
            if (p == pe)
                return true;
            // Backtracks over every remaining suffix, the empty one (t == se) included. For "%ab"
            // against "xab", the start at x fails and the start at a matches.
            for (const QChar *t = s; t <= se; ++t)
                if (LikeMatch(p, pe, t, se, esc, hasEsc))
                    return true;
            return false;
        } else if (c == u'_') {
            if (s >= se)
                return false;
            ++p;
            ++s;
        } else {
            if (s >= se || *s != c)
                return false;
            ++p;
            ++s;
        }
    }
    // The whole text must be used up: "ab" does not match "abc".
    return s == se;
}

// like(pattern, text[, escape]) as SQLite calls it for "text LIKE pattern".
void Like(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // A NULL pattern or text gives NULL, as SQL's LIKE does.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The pattern is usually one bound value for the whole statement: it is
    // converted once and kept with the statement; the text is read in place.
    QString ownPattern;
    // Slot 0 belongs to argument 0. SQLite keeps it across rows only while that argument stays
    // constant, so a pattern taken from a column is converted on every row.
    const auto *kept = static_cast<const QString *>(sqlite3_get_auxdata(ctx, 0));
    if (!kept) {
        ownPattern = ArgText(argv[0]);
        // SQLite owns the heap copy and frees it with the deleter, possibly at once. That is why
        // this call works from its local copy.
        sqlite3_set_auxdata(ctx, 0, new QString(ownPattern), [](void *p) { delete static_cast<QString *>(p); });
    }
    const QString &pattern = kept ? *kept : ownPattern;
    // The text is not copied: the view reads SQLite's UTF-16 buffer, which lives until the value
    // changes.
    const auto *textData = static_cast<const QChar *>(sqlite3_value_text16(argv[1]));
    const QStringView text(textData, sqlite3_value_bytes16(argv[1]) / 2);
    QChar esc;
    bool hasEsc = false;
    if (argc == 3 && sqlite3_value_type(argv[2]) != SQLITE_NULL) {
        const QString e = ArgText(argv[2]);
        // Like SQLite's own LIKE, an escape must be exactly one character. A NULL escape means the
        // pattern has no escape.
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        esc = e.at(0);
        hasEsc = true;
    }
    // Matching is case-sensitive, unlike SQLite's built-in ASCII LIKE. The result is 1 or 0.
    sqlite3_result_int(ctx, LikeMatch(pattern.constData(), pattern.constData() + pattern.size(), text.constData(),
                                      text.constData() + text.size(), esc, hasEsc));
}

// RUSSIAN orders case-blind and breaks ties by case, so "=" stays exact;
// RUSSIAN_CI is the case-blind comparison alone.
template <bool IgnoreCase>
int CollateRussian(void *, int n1, const void *s1, int n2, const void *s2)
{
    // The collations are registered as UTF-16, so the lengths arrive in bytes and are halved to
    // QChar counts.
    return CompareRussian(QStringView(static_cast<const QChar *>(s1), n1 / 2),
                          QStringView(static_cast<const QChar *>(s2), n2 / 2), IgnoreCase);
}

} // namespace

// ColumnType hands sqlite3_column_type back unchanged, which is right only while these constants
// equal the engine's.
static_assert(TSqliteStatement::vtInteger == SQLITE_INTEGER && TSqliteStatement::vtFloat == SQLITE_FLOAT &&
              TSqliteStatement::vtText == SQLITE_TEXT && TSqliteStatement::vtBlob == SQLITE_BLOB &&
              TSqliteStatement::vtNull == SQLITE_NULL);

TSqliteDb::~TSqliteDb()
{
    Close();
}

// False both when the connection is closed and when the VFS cannot answer.
bool TSqliteDb::HasMoved() const
{
    int moved = 0;
    return db_ && sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0;
}

void TSqliteDb::CopyTo(const QString &fileName) const
{
    sqlite3 *to = nullptr;
    int rc = sqlite3_open_v2(EncodeSystemName(fileName).constData(), &to,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, SeamVfsName());
    if (rc == SQLITE_OK) {
        // Copies through the online backup API. Step -1 copies every page in one pass.
        sqlite3_backup *copy = sqlite3_backup_init(to, "main", db_, "main");
        rc = copy ? sqlite3_backup_step(copy, -1) : sqlite3_errcode(to);
        const int finished = copy ? sqlite3_backup_finish(copy) : SQLITE_OK;
        // A finished copy reports SQLITE_DONE, and then the result of backup_finish decides the
        // outcome. Any other step result (BUSY, an I/O error) stays in rc.
        if (rc == SQLITE_DONE)
            rc = finished;
    }
    // Prefers the target's extended code. It falls back to rc when the target records none, and to
    // SQLITE_NOMEM when no handle could be made.
    const int code = rc == SQLITE_OK ? SQLITE_OK : to ? sqlite3_extended_errcode(to) : SQLITE_NOMEM;
    // Closed on every path; sqlite3_close(nullptr) does nothing.
    sqlite3_close(to);
    if (rc != SQLITE_OK)
        throw EDatabaseError(
            QStringLiteral("Не удаётся записать базу данных в «%1»: %2").arg(fileName, EngineErrorText(code == SQLITE_OK ? rc : code)));
}

void TSqliteDb::Open(const QString &fileName)
{
    // Reopening first releases the previous handle, its hook and its step limit.
    Close();
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(EncodeSystemName(fileName).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, SeamVfsName());
    // Kept even on failure, so Close releases a handle the engine made before refusing the file.
    db_ = db;
    fileName_ = fileName;
    if (rc != SQLITE_OK) {
        const int code = db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM;
        Close();
        throw EDatabaseError(QStringLiteral("Не удаётся открыть базу данных «%1»: %2").arg(fileName, EngineErrorText(code)));
    }
    // A data file comes from outside: nothing stored in it runs. Triggers
    // and views are off (the program's own tables have none), the file's
    // schema may not call the program's functions, and SQL cannot rewrite
    // the file's structure behind the engine's back.
    for (const int option : {SQLITE_DBCONFIG_DEFENSIVE, SQLITE_DBCONFIG_TRUSTED_SCHEMA, SQLITE_DBCONFIG_ENABLE_TRIGGER,
                             SQLITE_DBCONFIG_ENABLE_VIEW}) {
        // DEFENSIVE must end up on and the other options off. Reading the state back confirms it,
        // and a library that rejects an option stops the open.
        const int on = option == SQLITE_DBCONFIG_DEFENSIVE ? 1 : 0;
        int now = -1;
        if (sqlite3_db_config(db_, option, on, &now) != SQLITE_OK || now != on) {
            Close();
            throw EDatabaseError(QStringLiteral("Не удалось защитить базу данных «%1»").arg(fileName));
        }
    }
    // The handler runs every ProgressPeriod virtual-machine instructions; Progress uses it to
    // enforce the step limit.
    sqlite3_progress_handler(db_, ProgressPeriod, &TSqliteDb::Progress, this);
    // ZORBEL_SQL_PROFILE=1 writes every statement of 1 ms or more to stderr, with its time.
    if (qEnvironmentVariableIsSet("ZORBEL_SQL_PROFILE"))
        sqlite3_trace_v2(db_, SQLITE_TRACE_PROFILE, [](unsigned, void *, void *p, void *x) -> int {
            // x points to the run time in nanoseconds. The logged text has its parameters filled
            // in and is cut to 300 characters.
            const double ms = double(*static_cast<sqlite3_int64 *>(x)) / 1e6;
            if (ms >= 1) {
                char *sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(p));
                std::fprintf(stderr, "SQL %8.2f ms  %.300s\n", ms, sql);
                sqlite3_free(sql);
            }
            return 0;
        }, nullptr);
    // The functions serve the program's own statements only: never a
    // trigger, view, index or constraint that a file carries.
    const int flags = SQLITE_UTF16 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY;
    // SQLITE_DIRECTONLY keeps these functions out of anything stored in the file. Registering
    // lower, upper and like overrides the engine's built-ins for this connection.
    sqlite3_create_function_v2(db_, "zb_year", 1, flags, nullptr, DatePart<0>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db_, "zb_month", 1, flags, nullptr, DatePart<1>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db_, "zb_day", 1, flags, nullptr, DatePart<2>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db_, "lower", 1, flags, nullptr, FoldCase<false>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db_, "upper", 1, flags, nullptr, FoldCase<true>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db_, "like", 2, flags, nullptr, Like, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db_, "like", 3, flags, nullptr, Like, nullptr, nullptr, nullptr);
    // RUSSIAN and RUSSIAN_CI are the collation names the program's SQL uses in COLLATE clauses.
    sqlite3_create_collation_v2(db_, "RUSSIAN", SQLITE_UTF16, nullptr, CollateRussian<false>, nullptr);
    sqlite3_create_collation_v2(db_, "RUSSIAN_CI", SQLITE_UTF16, nullptr, CollateRussian<true>, nullptr);
    // A page cache of up to 32 MB keeps a household's whole data set in
    // memory: the ledger's sums walk an index and fetch each row's page.
    Exec(QStringLiteral("PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF; PRAGMA temp_store=MEMORY; "
                        "PRAGMA cache_size=-32768;"));
}

void TSqliteDb::SetRowWrittenHook(TRowWritten Hook)
{
    // Close clears the stored hook, and Open calls Close, so a hook must be set again after each
    // Open.
    rowWritten_ = std::move(Hook);
    if (!db_)
        return;
    if (!rowWritten_) {
        sqlite3_update_hook(db_, nullptr, nullptr);
        return;
    }
    sqlite3_update_hook(
        db_,
        [](void *self, int op, const char *, const char *table, sqlite3_int64 rowid) {
            // Only inserts and updates are reported, with the table name and rowid; deletes are
            // ignored.
            if (op != SQLITE_DELETE)
                static_cast<TSqliteDb *>(self)->rowWritten_(table, rowid);
        },
        this);
}

void TSqliteDb::Close()
{
    stepLimit_ = 0;
    rowWritten_ = nullptr;
    if (db_) {
        // sqlite3_close_v2 lets the connection linger until every statement still open is
        // finalized, so a live TSqliteStatement does not block closing.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

// A closed connection gets its own message, with the context before it. Otherwise the last
// extended error is raised through ThrowEngineError.
void TSqliteDb::Fail(const QString &context) const
{
    if (!db_)
        throw EDatabaseError(context.isEmpty() ? QStringLiteral("База данных закрыта")
                                               : context + QStringLiteral(": База данных закрыта"));
    ThrowEngineError(db_, sqlite3_extended_errcode(db_), context);
}

int TSqliteDb::Progress(void *self)
{
    auto *db = static_cast<TSqliteDb *>(self);
    // A non-zero return makes SQLite interrupt the statement with SQLITE_INTERRUPT. A limit of 0
    // never interrupts.
    return db->stepLimit_ > 0 && ++db->periods_ > db->stepLimit_ ? 1 : 0;
}

void TSqliteDb::SetStepLimit(int64_t instructions)
{
    // Rounds up to whole handler periods, so a limit of 2.5 periods' worth of instructions allows
    // 3 periods. Zero or a negative count removes the limit.
    stepLimit_ = instructions > 0 ? (instructions + ProgressPeriod - 1) / ProgressPeriod : 0;
}

void TSqliteDb::Exec(const QString &sql)
{
    if (!db_)
        Fail(QString());
    StartStep();
    char *error = nullptr;
    // sqlite3_exec runs every ';'-separated statement in turn. Its English error text is freed and
    // unused, because the message is built from the code.
    if (const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error); rc != SQLITE_OK) {
        sqlite3_free(error);
        // Uses the connection's extended code, or the returned rc when the connection reports
        // none.
        ThrowEngineError(db_, sqlite3_extended_errcode(db_) != SQLITE_OK ? sqlite3_extended_errcode(db_) : rc, QString());
    }
}

int64_t TSqliteDb::Changes() const
{
    // These three give 0 on a closed connection rather than raising.
    return db_ ? sqlite3_changes64(db_) : 0;
}

int64_t TSqliteDb::TotalChanges() const
{
    return db_ ? sqlite3_total_changes64(db_) : 0;
}

int64_t TSqliteDb::LastInsertRowId() const
{
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

// ---- TSqliteStatement --------------------------------------------------------

TSqliteStatement::TSqliteStatement(TSqliteDb &db, const QString &sql) : db_(db)
{
    if (!db.IsOpen())
        db.Fail(QString());
    db.StartStep();
    // The text is passed as UTF-16 with its length in bytes.
    if (sqlite3_prepare16_v2(db.Handle(), sql.utf16(), int(sql.size() * 2), &stmt_, nullptr) != SQLITE_OK)
        db.Fail(QString());
    // A text holding only blanks or comments prepares without error but yields no statement.
    if (!stmt_)
        throw EDatabaseError(QStringLiteral("Пустой запрос SQL"));
}

TSqliteStatement::~TSqliteStatement()
{
    // Finalizing a null statement does nothing, so a failed construction leaves nothing to
    // release.
    sqlite3_finalize(stmt_);
}

int TSqliteStatement::ParamCount() const { return sqlite3_bind_parameter_count(stmt_); }

void TSqliteStatement::BindNull(int index) { sqlite3_bind_null(stmt_, index); }
void TSqliteStatement::BindInt(int index, int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
void TSqliteStatement::BindDouble(int index, double value) { sqlite3_bind_double(stmt_, index, value); }

void TSqliteStatement::BindText(int index, const QString &value)
{
    // SQLITE_TRANSIENT copies the value, so the QString may change or die before Step.
    sqlite3_bind_text16(stmt_, index, value.utf16(), int(value.size() * 2), SQLITE_TRANSIENT);
}

void TSqliteStatement::BindBlob(int index, const void *data, int size)
{
    sqlite3_bind_blob(stmt_, index, data, size, SQLITE_TRANSIENT);
}

// Returns true for each row and false once the statement is done. Any other code raises through
// Fail.
bool TSqliteStatement::Step()
{
    db_.StartStep();
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    db_.Fail(QString());
}

void TSqliteStatement::Reset()
{
    sqlite3_reset(stmt_);
    // Reset also drops every binding, so each parameter must be bound again before the next Step.
    sqlite3_clear_bindings(stmt_);
}

int TSqliteStatement::ColumnCount() const { return sqlite3_column_count(stmt_); }

QString TSqliteStatement::ColumnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(stmt_, column));
}

QString TSqliteStatement::ColumnDeclType(int column) const
{
    const char *t = sqlite3_column_decltype(stmt_, column);
    return t ? QString::fromUtf8(t) : QString();
}

bool TSqliteStatement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
int TSqliteStatement::ColumnType(int column) const { return sqlite3_column_type(stmt_, column); }
int64_t TSqliteStatement::ColumnInt(int column) const { return sqlite3_column_int64(stmt_, column); }
double TSqliteStatement::ColumnDouble(int column) const { return sqlite3_column_double(stmt_, column); }

QString TSqliteStatement::ColumnText(int column) const
{
    // Texts are stored as UTF-8: one conversion into the string, none inside
    // SQLite.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
    // The byte count is read after the text pointer. The length is then exact and does not depend
    // on a terminating zero.
    return QString::fromUtf8(p, sqlite3_column_bytes(stmt_, column));
}

QByteArray TSqliteStatement::ColumnBlob(int column) const
{
    const void *p = sqlite3_column_blob(stmt_, column);
    // A NULL or empty blob gives a null pointer and 0 bytes, so the result is an empty QByteArray.
    return QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(stmt_, column));
}

bool SqliteSumsCompensated()
{
    // True from SQLite 3.43.0 on. The version is read once and cached in the static.
    static const bool compensated = sqlite3_libversion_number() >= 3043000;
    return compensated;
}

} // namespace zorbel
