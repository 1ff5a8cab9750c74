// The navigational cursor under TTable: rows of one table in index order within a range and a filter.
#include "platform/sqltable/TableCursor.h"

#include "platform/dataset/DBConsts.h"
#include "platform/rtl/Assert.h"
#include "platform/sqltable/Sqlite.h"

#include <algorithm>
#include <functional>

namespace zorbel {

// The constructor leaves the cursor positioned: SetOrder with no names takes the primary key's
// fields (or none, so rows go in rowid order) and ends with First.
TTableCursor::TTableCursor(TSqliteDb &db, TTableDef def) : db_(db), def_(std::move(def))
{
    SetOrder(QString(), QString());
}

TTableCursor::~TTableCursor() = default;

// ---- SQL pieces ------------------------------------------------------------

void TTableCursor::SetOrder(const QString &indexFieldNames, const QString &indexName)
{
    // The key fields are chosen by precedence: a semicolon-separated field list wins over an index
    // name, which wins over the primary key. With none of these the order is rowid alone. For
    // example, " Name ; Born " gives the fields Name and Born.
    QStringList fields;
    if (!indexFieldNames.trimmed().isEmpty()) {
        for (const QString &f : indexFieldNames.split(u';', Qt::SkipEmptyParts))
            fields << f.trimmed();
    } else if (!indexName.isEmpty()) {
        const TTableIndexDef *index = def_.IndexNamed(indexName);
        if (!index)
            throw EDatabaseError(DBConsts::SIndexNotFound.arg(indexName));
        fields = index->Fields;
    } else if (const TTableIndexDef *pk = def_.PrimaryKey()) {
        fields = pk->Fields;
    }
    // Every field is resolved to a column before any member changes, so an unknown field raises
    // and leaves the old order, range and position as they were.
    std::vector<int> columns;
    for (const QString &f : fields) {
        const int c = def_.ColumnIndex(f);
        if (c < 0)
            throw EDatabaseError(DBConsts::SFieldNotFound.arg(f));
        columns.push_back(c);
    }
    // Range bounds are matched field by field to the order, so a new order drops them. It also
    // drops the cached statements whose SQL embeds order or range, then moves to the first row.
    order_ = fields;
    orderColumns_ = columns;
    visible_.reset();
    DropLookups();
    rangeStart_.clear();
    rangeEnd_.clear();
    First();
}

QString TTableCursor::OrderBySql() const
{
    QStringList parts;
    for (int c : orderColumns_)
        parts << QuoteName(def_.Columns[c].Name);
    // With rowid as the last sort key the order is total: rows with equal keys still have one
    // fixed place, so the stream, the key list and SettleWrittenRow's count agree on positions.
    parts << QStringLiteral("rowid");
    return parts.join(u',');
}

QString TTableCursor::ColumnListSql() const
{
    QStringList parts;
    for (const TColumnDef &c : def_.Columns)
        parts << QuoteName(c.Name);
    return parts.join(u',');
}

// Fields where both bounds are given and equal become "IS ?" (so a null key
// part matches nulls). The rest of each bound compares the row's leading key
// fields with it in index order, where a null sorts before every value: runs
// of non-null bound values become row-value comparisons (which leave out rows
// whose deciding part is null), a null bound value asks for "IS NOT NULL" (start)
// or "IS NULL" (end) at that place. So trailing nulls in a start bound change
// nothing, and in an end bound they stop before the rows that go on with values.
TTableCursor::TWhere TTableCursor::RangeWhere() const
{
    // Example, order (A,B), start (1,5), end (1,9): A is equal in both bounds, so the result is
    // "A" IS ?1 AND ("B") >= (?2) AND ("B") <= (?3), with binds 1, 5, 9.
    TWhere w;
    QStringList conditions;
    // A bound on a date column is compared as given, not cut to its day as a
    // stored date is: a range may end on a day's last moment, so that rows
    // a file holds with a time of day on it are inside.
    auto bound = [&](size_t field, const Variant &v) {
        const TColumnDef &c = def_.Columns[orderColumns_[field]];
        return c.Kind == TColumnKind::Date && !VarIsClear(v) ? Variant::FromDate(v.AsDate() + 0.0) : StoredValue(c, v);
    };
    auto param = [&](size_t field, const Variant &v) {
        w.Binds.emplace_back(int(w.Binds.size()) + 1, bound(field, v));
        return u'?' + QString::number(w.Binds.size());
    };
    auto name = [&](size_t field) { return QuoteName(def_.Columns[orderColumns_[field]].Name); };
    // Only fields present in both bounds and in the order can be equal in both; a bound longer
    // than the order is cut to it here and in from.
    const size_t n = std::min({rangeStart_.size(), rangeEnd_.size(), orderColumns_.size()});
    size_t same = 0;
    while (same < n && VarCompareValue(bound(same, rangeStart_[same]), bound(same, rangeEnd_[same])) ==
                           TVariantRelationship::vrEqual)
        ++same;
    // Two nulls compare "not equal" as values; they are the same bound here.
    while (same < n && VarIsClear(rangeStart_[same]) && VarIsClear(rangeEnd_[same]))
        ++same;
    // IS rather than = so that a field whose bounds are both clear matches rows where it is null.
    for (size_t i = 0; i < same; ++i)
        conditions << name(i) + QStringLiteral(" IS ") + param(i, rangeStart_[i]);
    // "1" stands for no condition; results equal to it are dropped rather than joined in.
    const QString all = QStringLiteral("1");
    // The condition "row key from field i on >= (or <=) values from i on".
    std::function<QString(const TRowValues &, size_t, bool)> from = [&](const TRowValues &values, size_t i,
                                                                          bool lower) -> QString {
        // Scan the run of non-null values from i; j stops at the first clear value or at the end
        // of the bound.
        const size_t count = std::min(values.size(), orderColumns_.size());
        size_t j = i;
        while (j < count && !VarIsClear(values[j]))
            ++j;
        QString rest = all;
        if (j < count) {
            const QString inner = from(values, j + 1, lower);
            // A clear value at j splits the bound: fields after it come from the recursive call.
            // Example, start (1,null,3) on (A,B,C): inner is ("C") >= (?1), rest becomes ("B" IS
            // NOT NULL OR ("C") >= (?1)), and the whole is (("A") > (?2) OR (("A") = (?3) AND
            // rest)).
            if (!lower)
                rest = inner == all ? name(j) + QStringLiteral(" IS NULL")
                                    : QStringLiteral("(%1 IS NULL AND %2)").arg(name(j), inner);
            else if (inner != all)
                rest = QStringLiteral("(%1 IS NOT NULL OR %2)").arg(name(j), inner);
        }
        // A bound whose run is empty (a clear value at i) has no tuple to compare; only the null
        // test and what follows it remain.
        if (j == i)
            return rest;
        // Each call of tuple adds a fresh set of parameters holding the same values, numbered
        // after those already in w.Binds.
        auto tuple = [&]() {
            QStringList cols, params;
            for (size_t k = i; k < j; ++k) {
                cols << name(k);
                params << param(k, values[k]);
            }
            return std::make_pair(u'(' + cols.join(u',') + u')', u'(' + params.join(u',') + u')');
        };
        // With nothing after the run, one inclusive row-value comparison bounds it.
        if (rest == all) {
            const auto [cols, params] = tuple();
            return QStringLiteral("%1 %2 %3").arg(cols, lower ? QStringLiteral(">=") : QStringLiteral("<="), params);
        }
        // Otherwise the run must be strictly past the bound, or equal with rest holding. Example,
        // end (1,null) on (A,B): (("A") < (?1) OR (("A") = (?2) AND "B" IS NULL)).
        const auto [cols, params] = tuple();
        const auto [cols2, params2] = tuple();
        return QStringLiteral("(%1 %2 %3 OR (%4 = %5 AND %6))")
            .arg(cols, lower ? QStringLiteral(">") : QStringLiteral("<"), params, cols2, params2, rest);
    };
    // The lower bound is built first, so its parameters come before the upper bound's; numbers
    // follow the order of w.Binds, which param keeps.
    for (const bool lower : {true, false}) {
        const TRowValues &values = lower ? rangeStart_ : rangeEnd_;
        // A bound with no field beyond the equal prefix adds nothing, so empty bounds
        // (CancelRange) give no condition at all.
        if (std::min(values.size(), orderColumns_.size()) <= same)
            continue;
        const QString c = from(values, same, lower);
        if (c != all)
            conditions << c;
    }
    w.Sql = conditions.join(QStringLiteral(" AND "));
    return w;
}

// Binds each range value at the index param gave it, so the statement must have been built from
// the same RangeWhere result.
void TTableCursor::BindWhere(TSqliteStatement &st, const TWhere &where) const
{
    for (const auto &[index, value] : where.Binds)
        BindVariant(st, index, value);
}

// rowid is always result column 0, so row values are read from column 1. An extraWhere must number
// its parameters after the range's (see NumberParams). With ordered false, ORDER BY is left out.
QString TTableCursor::SelectSql(const QString &columns, const QString &extraWhere, bool ordered) const
{
    const TWhere range = RangeWhere();
    QStringList conditions;
    if (!range.Sql.isEmpty())
        conditions << range.Sql;
    if (!filterSql_.isEmpty())
        conditions << u'(' + filterSql_ + u')';
    if (!extraWhere.isEmpty())
        conditions << u'(' + extraWhere + u')';
    return QStringLiteral("SELECT rowid%1 FROM %2%3%4")
        .arg(columns.isEmpty() ? QString() : u',' + columns, QuoteName(def_.Name),
             conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND ")),
             ordered ? QStringLiteral(" ORDER BY ") + OrderBySql() : QString());
}

TRowValues TTableCursor::ReadRow(const TSqliteStatement &st, int firstColumn) const
{
    TRowValues row;
    ReadRowInto(st, firstColumn, row);
    return row;
}

// The caller's vector is resized and refilled, so stepping reuses values_. Each column is
// converted by its column kind.
void TTableCursor::ReadRowInto(const TSqliteStatement &st, int firstColumn, TRowValues &row) const
{
    row.resize(def_.Columns.size());
    for (size_t i = 0; i < def_.Columns.size(); ++i)
        row[i] = ReadColumn(st, firstColumn + int(i), def_.Columns[i].Kind);
}

TRowValues TTableCursor::StoredRow(const TRowValues &values) const
{
    // A count mismatch raises before any value is converted. Required is checked after
    // StoredValue, so a value that converts to null fails as well.
    if (values.size() != def_.Columns.size())
        throw EDatabaseError(QStringLiteral("Число значений не совпадает с числом полей таблицы %1").arg(def_.Name));
    TRowValues stored;
    stored.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        stored.push_back(StoredValue(def_.Columns[i], values[i]));
        if (def_.Columns[i].Required && stored.back().IsNull())
            throw EDatabaseError(DBConsts::SFieldRequired.arg(def_.Columns[i].Name));
    }
    return stored;
}

// ---- key list and positioning ---------------------------------------------

void TTableCursor::InvalidateList()
{
    // After a write, or a change of range or filter, the list, the streamed rowids and the
    // position are stale. streamLive_ false makes Next use the list, which EnsureList rebuilds on
    // demand.
    streamed_.clear();
    listValid_ = false;
    list_.clear();
    pos_ = -1;
    streamLive_ = false;
}

void TTableCursor::EnsureList()
{
    // The list is built lazily with one query of all rowids in cursor order. pos_ stays -1 when
    // the current row lies outside the range or filter.
    if (listValid_)
        return;
    const TWhere range = RangeWhere();
    TSqliteStatement st(db_, SelectSql(QString(), QString()));
    BindWhere(st, range);
    list_.clear();
    while (st.Step())
        list_.push_back(st.ColumnInt(0));
    listValid_ = true;
    pos_ = current_ ? PositionOf(*current_) : -1;
}

int TTableCursor::PositionOf(TRowId rowid)
{
    // Linear search in list_, built first when needed; -1 when the rowid is not among the cursor's
    // rows.
    EnsureList();
    const auto it = std::find(list_.begin(), list_.end(), rowid);
    return it == list_.end() ? -1 : int(it - list_.begin());
}

bool TTableCursor::FetchRow(TRowId rowid)
{
    // Prepared once and reused. It reads by rowid alone, ignoring range and filter, and is reset
    // after reading so it never stays active. On false, values_ and current_ are left unchanged.
    if (!fetch_)
        fetch_ = std::make_unique<TSqliteStatement>(
            db_, QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?1").arg(ColumnListSql(), QuoteName(def_.Name)));
    fetch_->Reset();
    fetch_->BindInt(1, rowid);
    if (!fetch_->Step())
        return false;
    ReadRowInto(*fetch_, 0, values_);
    fetch_->Reset();
    current_ = rowid;
    return true;
}

void TTableCursor::SetEmpty()
{
    current_.reset();
    values_.clear();
    pos_ = -1;
    bof_ = eof_ = true;
    streamLive_ = false;
}

// Requires: list valid and 0 <= pos < list size.
void TTableCursor::GoToPosition(int pos)
{
    // Positioning by the list ends streaming, so later Next calls walk the list.
    ZORBEL_ASSERT(pos >= 0 && size_t(pos) < list_.size());
    streamLive_ = false;
    // A rowid in list_ may name a row deleted since, on this connection; that raises
    // SRecordNotFound.
    if (!FetchRow(list_[pos]))
        throw EDatabaseError(DBConsts::SRecordNotFound);
    pos_ = pos;
    bof_ = eof_ = false;
}

// ---- navigation --------------------------------------------------------------

void TTableCursor::First()
{
    // Each First prepares a new statement that streams whole rows in cursor order, so a forward
    // walk needs no rowid list. streamed_ restarts and records rowids as they come, for RecNoOf.
    const TWhere range = RangeWhere();
    stream_ = std::make_unique<TSqliteStatement>(db_, SelectSql(ColumnListSql(), QString()));
    BindWhere(*stream_, range);
    streamLive_ = false;
    streamed_.clear();
    if (stream_->Step()) {
        ReadRowInto(*stream_, 1, values_);
        current_ = stream_->ColumnInt(0);
        Streamed(*current_);
        streamLive_ = true;
        pos_ = 0; // the stream runs in list order
        bof_ = true;
        eof_ = false;
        return;
    }
    // No row satisfies range and filter: the cursor is empty, with bof_ and eof_ both set.
    SetEmpty();
}

void TTableCursor::Next()
{
    if (!current_) {
        eof_ = true;
        return;
    }
    if (streamLive_) {
        if (stream_->Step()) {
            ReadRowInto(*stream_, 1, values_);
            current_ = stream_->ColumnInt(0);
            // streamed_ grows only while it ends at the previous row: with pos_ 0 and one rowid
            // streamed, 0+1 equals 1, so the second rowid is added.
            if (pos_ >= 0 && size_t(pos_) + 1 == streamed_.size())
                Streamed(*current_);
            if (pos_ >= 0)
                ++pos_;
            bof_ = false;
            return;
        }
        // At the end of the stream the cursor stays on the last row with eof_ set; any further
        // move uses the list.
        streamLive_ = false;
        eof_ = true;
        bof_ = false;
        return;
    }
    EnsureList();
    if (pos_ < 0) { // the current row left the range: start over
        if (list_.empty())
            SetEmpty();
        else
            GoToPosition(0);
        return;
    }
    // Past the last row the cursor stays where it is and sets eof_.
    if (pos_ + 1 < int(list_.size())) {
        GoToPosition(pos_ + 1);
    } else {
        eof_ = true;
        bof_ = false;
    }
}

void TTableCursor::Prior()
{
    if (!current_) {
        bof_ = true;
        return;
    }
    // Moving backward always needs the list, since the stream only goes forward.
    EnsureList();
    // A row at the first position, or outside the range (pos_ -1), does not move; only bof_ is
    // set.
    if (pos_ > 0) {
        GoToPosition(pos_ - 1);
    } else {
        bof_ = true;
        eof_ = false;
    }
}

void TTableCursor::Last()
{
    EnsureList();
    if (list_.empty()) {
        SetEmpty();
        return;
    }
    // The full list is built; eof_ is set while the cursor stays on the last row.
    GoToPosition(int(list_.size()) - 1);
    eof_ = true;
}

bool TTableCursor::IsEmpty()
{
    // A current row proves the cursor is not empty without counting.
    return !current_ && RecordCount() == 0;
}

int TTableCursor::RecordCount()
{
    // counter_ may count from order and bounds without reading rowids. It is asked only before the
    // list exists and with no filter, which it is not given. An empty answer falls back to the
    // list.
    if (!listValid_ && counter_ && filterSql_.isEmpty())
        if (const std::optional<int> n = counter_(order_, rangeStart_, rangeEnd_))
            return *n;
    EnsureList();
    return int(list_.size());
}

int TTableCursor::RecNo()
{
    // 1-based. It is 0 with no current row, and also when that row is outside range or filter,
    // since pos_ stays -1 after EnsureList.
    if (!current_)
        return 0;
    if (pos_ < 0)
        EnsureList();
    return pos_ + 1;
}

void TTableCursor::SetRecNo(int recNo)
{
    // A number outside 1..count leaves the cursor where it is.
    EnsureList();
    if (recNo >= 1 && recNo <= int(list_.size()))
        GoToPosition(recNo - 1);
}

void TTableCursor::SetRange(const TRowValues &start, const TRowValues &end)
{
    // Bounds are kept as given; RangeWhere converts them each time SQL is built. The visibility
    // and lookup statements embed the range, so they are dropped.
    rangeStart_ = start;
    rangeEnd_ = end;
    visible_.reset();
    DropLookups();
    InvalidateList();
    First();
}

void TTableCursor::CancelRange()
{
    // Empty bounds make RangeWhere give no condition.
    SetRange({}, {});
}

int TTableCursor::RecNoOf(TRowId rowid)
{
    // Before the list exists, rows already streamed are answered from streamed_ without a query.
    // Otherwise the list is built, and a rowid outside it gives 0.
    if (!listValid_) {
        const auto it = std::find(streamed_.begin(), streamed_.end(), rowid);
        if (it != streamed_.end())
            return int(it - streamed_.begin()) + 1;
    }
    return PositionOf(rowid) + 1;
}

void TTableCursor::SetFilterSql(const QString &condition)
{
    // The condition is SQL text, parenthesised into every select's WHERE after the range. As with
    // a range change, cached statements are dropped and the cursor restarts.
    filterSql_ = condition;
    visible_.reset();
    DropLookups();
    InvalidateList();
    First();
}

void TTableCursor::Refresh()
{
    // The current row is kept when still in range and filter. Otherwise the cursor takes the old
    // position clamped to the list: position 7 with 5 rows left gives 4, and an unknown position
    // (-1) gives 0.
    const std::optional<TRowId> keep = current_;
    const int oldPos = pos_;
    InvalidateList();
    EnsureList();
    if (keep) {
        const int pos = PositionOf(*keep);
        if (pos >= 0) {
            GoToPosition(pos);
            return;
        }
    }
    if (list_.empty())
        SetEmpty();
    else
        GoToPosition(std::clamp(oldPos, 0, int(list_.size()) - 1));
}

void TTableCursor::ReleaseStream()
{
    // Drops the streaming and lookup statements so none of this cursor's reads stays open; a later
    // Next continues by the list.
    streamLive_ = false;
    stream_.reset();
    DropLookups();
}

// ---- searching -----------------------------------------------------------------

// Goes to the first row, in cursor order, of the range that also satisfies
// conditions (parameters numbered after the range's) and the filter.
QString TTableCursor::NumberParams(QString conditions, size_t count, const TWhere &range)
{
    // Example: with two range binds, ?p1 becomes ?3 and ?p2 becomes ?4.
    for (size_t i = count; i >= 1; --i) // from the top, so that ?p1 does not eat ?p10
        conditions.replace(QStringLiteral("?p%1").arg(i), u'?' + QString::number(range.Binds.size() + i));
    return conditions;
}

void TTableCursor::BindSearch(TSqliteStatement &st, const TWhere &range, const std::vector<Variant> &binds) const
{
    // Range values go at 1..k and search values from k+1, matching NumberParams.
    BindWhere(st, range);
    for (size_t i = 0; i < binds.size(); ++i)
        BindVariant(st, int(range.Binds.size() + i + 1), binds[i]);
}

bool TTableCursor::SeekFirst(const QString &conditions, const std::vector<Variant> &binds)
{
    // Candidates come in cursor order, and the first one found in the list (which builds it) is
    // taken. With no match the cursor stays and false is returned.
    const TWhere range = RangeWhere();
    TSqliteStatement st(db_, SelectSql(QString(), NumberParams(conditions, binds.size(), range)));
    BindSearch(st, range, binds);
    while (st.Step()) {
        const TRowId rowid = st.ColumnInt(0);
        const int pos = PositionOf(rowid);
        if (pos < 0)
            continue;
        GoToPosition(pos);
        return true;
    }
    return false;
}

bool TTableCursor::SeekExactThenWholeMs(const QString &conditions, const std::vector<Variant> &binds,
                                        const std::vector<Variant> &wholeMs)
{
    // When no row matches exactly and some value differs from its WholeMsValue form, the search is
    // repeated with those forms. If all are equal, a second search would find nothing new. wholeMs
    // must be as long as binds.
    if (SeekFirst(conditions, binds))
        return true;
    for (size_t i = 0; i < binds.size(); ++i)
        if (VarCompareValue(binds[i], wholeMs[i]) != TVariantRelationship::vrEqual)
            return SeekFirst(conditions, wholeMs);
    return false;
}

bool TTableCursor::FindKey(const TRowValues &key)
{
    // Each leading key field is matched with IS, so a clear key part matches nulls. A key shorter
    // than the order matches on its leading fields, and an empty key finds the range's first row.
    QStringList conditions;
    std::vector<Variant> binds, wholeMs;
    for (size_t i = 0; i < key.size() && i < orderColumns_.size(); ++i) {
        const TColumnDef &c = def_.Columns[orderColumns_[i]];
        binds.push_back(StoredValue(c, key[i]));
        wholeMs.push_back(WholeMsValue(c, key[i]));
        conditions << QuoteName(c.Name) + QStringLiteral(" IS ?p") + QString::number(binds.size());
    }
    return SeekExactThenWholeMs(conditions.join(QStringLiteral(" AND ")), binds, wholeMs);
}

void TTableCursor::FindNearest(const TRowValues &key)
{
    // Seeks the first row whose leading key fields compare >= the key as a row value; with no such
    // row, or an empty key, the cursor goes to the last row.
    QStringList cols, params;
    std::vector<Variant> binds;
    for (size_t i = 0; i < key.size() && i < orderColumns_.size(); ++i) {
        const TColumnDef &c = def_.Columns[orderColumns_[i]];
        binds.push_back(StoredValue(c, key[i]));
        cols << QuoteName(c.Name);
        params << QStringLiteral("?p") + QString::number(binds.size());
    }
    if (binds.empty() ||
        !SeekFirst(QStringLiteral("(%1) >= (%2)").arg(cols.join(u','), params.join(u',')), binds))
        Last();
}

QString TTableCursor::MatchConditions(const QStringList &fields, std::span<const Variant> values, bool caseInsensitive,
                                      bool partialKey, std::vector<Variant> &binds, std::vector<Variant> *wholeMs) const
{
    // values are positional to fields; a count mismatch raises before any SQL is built.
    if (fields.size() != qsizetype(values.size()))
        throw EDatabaseError(QStringLiteral("Поиск: полей %1, значений %2").arg(fields.size()).arg(values.size()));
    QStringList conditions;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const int col = def_.ColumnIndex(fields[i]);
        if (col < 0)
            throw EDatabaseError(DBConsts::SFieldNotFound.arg(fields[i]));
        const TColumnDef &c = def_.Columns[col];
        QString name = QuoteName(c.Name);
        // Text columns are compared with the given text rather than through StoredValue; other
        // kinds use the stored form.
        Variant v = c.Kind == TColumnKind::Alpha && !VarIsClear(values[i]) ? Variant(values[i].AsString())
                                                                          : StoredValue(c, values[i]);
        if (c.Kind == TColumnKind::Alpha && !v.IsNull() && v.AsString().isEmpty())
            v = Variant::Null(); // an empty text is a null, as stored
        // A null goes into the SQL as IS NULL and takes no parameter, so binds and wholeMs stay
        // parallel. It also changes the condition text that ReadLookupRow's statement cache is
        // keyed by.
        if (v.IsNull()) {
            conditions << name + QStringLiteral(" IS NULL");
            continue;
        }
        // partialKey compares the column's prefix of the value's length: for "Smi",
        // substr("Name",1,3) = ?p1.
        if (c.Kind == TColumnKind::Alpha && partialKey)
            name = QStringLiteral("substr(%1,1,%2)").arg(name).arg(v.AsString().size());
        // Only timestamp values get a distinct whole-millisecond form; other values are repeated
        // as they are.
        if (wholeMs)
            wholeMs->push_back(c.Kind == TColumnKind::Timestamp ? WholeMsValue(c, v) : v);
        binds.push_back(v);
        const QString param = QStringLiteral("?p") + QString::number(binds.size());
        if (c.Kind == TColumnKind::Alpha && caseInsensitive)
            conditions << name + QStringLiteral(" = ") + param + QStringLiteral(" COLLATE RUSSIAN_CI");
        else
            conditions << name + QStringLiteral(" = ") + param;
    }
    return conditions.join(QStringLiteral(" AND "));
}

bool TTableCursor::Locate(const QStringList &fields, const TRowValues &values, bool caseInsensitive, bool partialKey)
{
    std::vector<Variant> binds, wholeMs;
    // Shares FindKey's two-try search, but matches any fields by equality, optionally case-blind
    // or by prefix.
    const QString conditions = MatchConditions(fields, values, caseInsensitive, partialKey, binds, &wholeMs);
    return SeekExactThenWholeMs(conditions, binds, wholeMs);
}

void TTableCursor::DropLookups()
{
    // Both caches depend on order, range and filter, and are dropped whenever any of them changes.
    lookups_.clear();
    found_.clear();
}

const TRowValues *TTableCursor::LookupRow(const QString &keyText, const QStringList &fields,
                                         std::span<const Variant> values)
{
    // Answers are kept while nothing on the connection has written a row
    // (the walk of a grid asks for the same few people over and over).
    const int64_t changes = db_.TotalChanges();
    // Any row written on the connection, by this cursor or another, moves TotalChanges and drops
    // every kept answer.
    if (changes != foundAtChanges_) {
        found_.clear();
        foundAtChanges_ = changes;
    }
    // Answers are grouped by keyText; a new group beyond 16 first drops all groups.
    TFound *kept = nullptr;
    for (TFound &f : found_)
        if (f.KeyText == keyText)
            kept = &f;
    if (!kept) {
        constexpr size_t MaxKeyTexts = 16;
        if (found_.size() >= MaxKeyTexts)
            found_.clear();
        kept = &found_.emplace_back(TFound{keyText, {}, {}});
    }
    const auto read = [&] {
        std::vector<Variant> binds;
        const QString conditions = MatchConditions(fields, values, false, false, binds);
        return ReadLookupRow(fields, values, conditions, binds);
    };
    // The answer for key in answers, read and kept when not known yet.
    const auto answer = [&](auto &answers, const auto &key) {
        auto known = answers.find(key);
        if (known == answers.end()) {
            if (answers.size() >= MaxFound)
                answers.clear();
            known = answers.insert(key, read());
        }
        return &*known;
    };
    const std::optional<TRowValues> *row = nullptr;
    // A single integer value is keyed by its number; anything else by a text built from all
    // values.
    const uint16_t type = values.size() == 1 ? values[0].VarType() : uint16_t(varEmpty);
    if (type == varSmallint || type == varInteger || type == varInt64) {
        row = answer(kept->ByInt, values[0].AsInt64());
    } else {
        QString key;
        for (const Variant &v : values)
            key += VarIsClear(v) ? QString(QChar(0x1e)) : QChar(0x1f) + v.AsString();
        row = answer(kept->ByText, key);
    }
    // A miss is kept too, as an empty optional, and returned as nullptr; a hit points into the
    // kept answers.
    return row->has_value() ? &**row : nullptr;
}

std::optional<TRowValues> TTableCursor::ReadLookupRow(const QStringList &fields, std::span<const Variant> values,
                                                      const QString &conditions, const std::vector<Variant> &binds)
{
    const TWhere range = RangeWhere();
    // The cache is keyed by the condition text: the range and the filter, the
    // rest of the statement, clear the cache when they change.
    TSqliteStatement *st = nullptr;
    // Up to eight statements, found by condition text; when full, the oldest is dropped first.
    for (auto &[text, kept] : lookups_)
        if (text == conditions)
            st = kept.get();
    if (!st) {
        // A key that covers a unique index with values matches one row at
        // most: no order to keep, so SQLite may go straight to it instead of
        // walking the order's index.
        const auto unique = [&](const TTableIndexDef &index) {
            if (!index.Primary && !index.Unique)
                return false;
            for (const QString &f : index.Fields) {
                const qsizetype at = fields.indexOf(f, Qt::CaseInsensitive);
                if (at < 0 || VarIsClear(values[size_t(at)]))
                    return false;
            }
            return !index.Fields.isEmpty();
        };
        const bool single = std::any_of(def_.Indexes.begin(), def_.Indexes.end(), unique);
        // ordered is !single: with a unique index fully covered, ORDER BY is left out. Otherwise
        // LIMIT 1 takes the first match in cursor order.
        const QString sql = SelectSql(ColumnListSql(), NumberParams(conditions, binds.size(), range), !single) +
                            QStringLiteral(" LIMIT 1");
        constexpr size_t MaxKept = 8; // a null key changes the text; keep the set small
        if (lookups_.size() >= MaxKept)
            lookups_.erase(lookups_.begin());
        lookups_.emplace_back(conditions, std::make_unique<TSqliteStatement>(db_, sql));
        st = lookups_.back().second.get();
    }
    // Reset before binding, after reading and on a failed step before rethrowing, so the statement
    // is never left active.
    st->Reset();
    BindSearch(*st, range, binds);
    std::optional<TRowValues> row;
    try {
        if (st->Step())
            row = ReadRow(*st, 1);
    } catch (...) {
        st->Reset();
        throw;
    }
    st->Reset(); // no statement stays active between calls
    return row;
}

// ---- writing ----

void TTableCursor::SettleWrittenRow()
{
    const TWhere range = RangeWhere();
    // With no range and no filter every row belongs to the cursor, so nothing needs checking.
    if (!current_ || (range.Sql.isEmpty() && filterSql_.isEmpty()))
        return;
    if (!visible_) {
        visible_ = std::make_unique<TSqliteStatement>(
            db_, SelectSql(QString(), QStringLiteral("rowid=?") + QString::number(range.Binds.size() + 1)));
    }
    visible_->Reset();
    BindWhere(*visible_, range);
    visible_->BindInt(int(range.Binds.size()) + 1, *current_);
    // A row returned means the written row still satisfies range and filter, so the cursor stays
    // on it.
    const bool visible = visible_->Step();
    visible_->Reset();
    if (visible)
        return;
    // The rows before it in order decide where the cursor goes.
    QStringList cols, params;
    std::vector<Variant> binds;
    // The key values are values_, the stored values just written, with rowid breaking ties as in
    // the order.
    for (int c : orderColumns_) {
        cols << QuoteName(def_.Columns[c].Name);
        binds.push_back(values_[c]);
        params << QStringLiteral("?p") + QString::number(binds.size());
    }
    cols << QStringLiteral("rowid");
    binds.push_back(Variant(static_cast<long long>(*current_)));
    params << QStringLiteral("?p") + QString::number(binds.size());
    QString cond = QStringLiteral("(%1) < (%2)").arg(cols.join(u','), params.join(u','));
    for (size_t i = binds.size(); i >= 1; --i)
        cond.replace(QStringLiteral("?p%1").arg(i), u'?' + QString::number(range.Binds.size() + i));
    // The rows in range and filter that sort before the written row give the position it would
    // hold. For example, 3 such rows put the cursor at position 3, or on the last row when fewer
    // remain.
    TSqliteStatement count(db_, QStringLiteral("SELECT count(*) FROM (%1)").arg(SelectSql(QString(), cond)));
    BindWhere(count, range);
    for (size_t i = 0; i < binds.size(); ++i)
        BindVariant(count, int(range.Binds.size() + i + 1), binds[i]);
    count.Step();
    const int before = int(count.ColumnInt(0));
    current_.reset();
    InvalidateList();
    EnsureList();
    if (list_.empty())
        SetEmpty();
    else
        GoToPosition(std::min(before, int(list_.size()) - 1));
}

void TTableCursor::Insert(const TRowValues &values)
{
    // Values are converted and checked before the statement runs, so a failed check writes
    // nothing.
    const TRowValues stored = StoredRow(values);
    if (!insert_) {
        QStringList params;
        for (size_t i = 1; i <= def_.Columns.size(); ++i)
            params << u'?' + QString::number(i);
        insert_ = std::make_unique<TSqliteStatement>(
            db_, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                     .arg(QuoteName(def_.Name), ColumnListSql(), params.join(u',')));
    }
    insert_->Reset();
    for (size_t i = 0; i < stored.size(); ++i)
        BindVariant(*insert_, int(i) + 1, stored[i]);
    insert_->Step();
    insert_->Reset();
    InvalidateList();
    // The new row becomes current with its values as stored, and its position stays unknown (pos_
    // -1) until needed. SettleWrittenRow then leaves it if it falls outside range or filter.
    current_ = db_.LastInsertRowId();
    values_ = stored;
    bof_ = eof_ = false;
    SettleWrittenRow();
}

void TTableCursor::Update(const TRowValues &values)
{
    if (!current_)
        throw EDatabaseError(QStringLiteral("Нет текущей записи"));
    TRowValues stored = StoredRow(values);
    // A value the edit left as it was read goes back exactly as stored: a
    // stamp of a file written elsewhere is no whole millisecond, and
    // StoredValue would move it (and with it the row's key, and the link of
    // a transfer's two legs).
    if (values_.size() == stored.size())
        for (size_t i = 0; i < stored.size(); ++i)
            if ((values[i].IsNull() && values_[i].IsNull()) ||
                (!values[i].IsNull() && !values_[i].IsNull() &&
                 values[i].VarType() == values_[i].VarType() &&
                 VarCompareValue(values[i], values_[i]) == TVariantRelationship::vrEqual))
                stored[i] = values_[i];
    if (!update_) {
        QStringList sets;
        for (size_t i = 0; i < def_.Columns.size(); ++i)
            sets << QuoteName(def_.Columns[i].Name) + QStringLiteral("=?") + QString::number(i + 1);
        // One parameter per column in column order, then the rowid as the last one.
        update_ = std::make_unique<TSqliteStatement>(
            db_, QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?%3")
                     .arg(QuoteName(def_.Name), sets.join(u','))
                     .arg(def_.Columns.size() + 1));
    }
    update_->Reset();
    for (size_t i = 0; i < stored.size(); ++i)
        BindVariant(*update_, int(i) + 1, stored[i]);
    update_->BindInt(int(stored.size()) + 1, *current_);
    update_->Step();
    update_->Reset();
    streamed_.clear();
    // No row changed means the current row no longer exists.
    if (db_.Changes() == 0)
        throw EDatabaseError(DBConsts::SRecordNotFound);
    // The walk may go on by the key list; the order only changes when a key
    // field does.
    streamLive_ = false;
    // The list is rebuilt only when a key field changed; otherwise positions still hold.
    for (int c : orderColumns_)
        if (!(VarCompareValue(stored[c], values_[c]) == TVariantRelationship::vrEqual ||
              (stored[c].IsNull() && values_[c].IsNull())))
            InvalidateList();
    values_ = stored;
    SettleWrittenRow();
}

void TTableCursor::Delete()
{
    if (!current_)
        throw EDatabaseError(QStringLiteral("Нет текущей записи"));
    // The list is built before deleting so the row's position is known. The row is then erased
    // from the list rather than the list being rebuilt.
    EnsureList();
    TSqliteStatement st(db_, QStringLiteral("DELETE FROM %1 WHERE rowid=?1").arg(QuoteName(def_.Name)));
    st.BindInt(1, *current_);
    st.Step();
    streamLive_ = false;
    streamed_.clear();
    int pos = pos_;
    if (pos >= 0)
        list_.erase(list_.begin() + pos);
    current_.reset();
    if (list_.empty()) {
        SetEmpty();
        return;
    }
    // The cursor keeps the deleted row's position, landing on the row that followed it, or on the
    // new last row: deleting position 4 of 5 gives 3. An unknown position (-1) gives the first
    // row.
    GoToPosition(std::clamp(pos, 0, int(list_.size()) - 1));
}

TRowId TTableCursor::GetBookmark() const
{
    // 0 means there is no current row.
    return current_.value_or(0);
}

bool TTableCursor::BookmarkValid(TRowId bookmark)
{
    // A bookmark is valid only while its row is among the cursor's rows, within the current range
    // and filter.
    return PositionOf(bookmark) >= 0;
}

void TTableCursor::GotoBookmark(TRowId bookmark)
{
    // Already on that row with a known position or a live stream: nothing to do, and the stream is
    // kept.
    if (current_ == bookmark && (pos_ >= 0 || streamLive_))
        return;
    const int pos = PositionOf(bookmark);
    if (pos < 0)
        throw EDatabaseError(DBConsts::SRecordNotFound);
    GoToPosition(pos);
}

} // namespace zorbel
