// The day sums kept between sessions (see ZorbSums.h and ZorbSumsStore.h):
// the complete cache as an image of its day cells, taken back when it fits
// the table, and the comparison of a cache with the walked cells that
// checks an image taken back.
#include "core/ZorbSumsCells.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zorbel {

namespace sumcells {

namespace {

bool SameDays(const TCells &a, const TCells &b)
{
    const auto covered = [](const TCells &x, const TCells &y) {
        for (const auto &[day, c] : x) {
            if (c.Dt == 0 && c.Ct == 0)
                continue;
            const auto it = y.find(day);
            if (it == y.end() || it->second.Dt != c.Dt || it->second.Ct != c.Ct)
                return false;
        }
        return true;
    };
    return covered(a, b) && covered(b, a);
}

} // namespace

bool SameDays(const TCache &a, const TCache &b)
{
    if (a.GlobalUnsafe != b.GlobalUnsafe)
        return false;
    static const TAccount empty;
    const auto covered = [](const TCache &x, const TCache &y) {
        for (const auto &[id, account] : x.Accounts) {
            const auto it = y.Accounts.find(id);
            const TAccount &other = it == y.Accounts.end() ? empty : it->second;
            if (account.Rows != other.Rows || account.Odd != other.Odd || account.Unsafe != other.Unsafe)
                return false;
            for (int i = 0; i < 3; ++i)
                if (!SameDays(account.Series[i].Cells[0], other.Series[i].Cells[0]))
                    return false;
        }
        return true;
    };
    return covered(a, b) && covered(b, a);
}

} // namespace sumcells

using namespace sumcells;

// The image of a complete cache (Image, Adopt), in little-endian order:
//   u32  ImageFormat
//   i64  the schema version of the database
//   i32  x5 the positions of Id_Account, Date_Real, Kind, Dt, Ct
//   i64  the rows of Tb_Hist, i64 its largest rowid (-1: none)
//   i64  rows whose account is not a whole number
//   u32  accounts, then for each in ascending number:
//        i64 account, i64 rows, i64 rows of odd dates, i64 rows not summed,
//        for each series (realised, planned, row counts):
//          u32 days, then for each in ascending order: i64 day, i128 Dt, i128 Ct
// Only the days are kept: the blocks above them are added up on adoption,
// so they cannot disagree with the days.
namespace {

constexpr uint32_t ImageFormat = 1;

class TImageWriter {
public:
    void U32(uint32_t v) { Bytes(v, 4); }
    void I32(int32_t v) { Bytes(uint32_t(v), 4); }
    void I64(int64_t v) { Bytes(uint64_t(v), 8); }
    void I128(TTotal v)
    {
        Bytes(uint64_t(static_cast<unsigned __int128>(v)), 8);
        Bytes(uint64_t(static_cast<unsigned __int128>(v) >> 64), 8);
    }
    QByteArray Out;

private:
    void Bytes(uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            Out.append(char(uint8_t(v >> (8 * i))));
    }
};

// Reads the image; any read past its end makes it fail for good.
class TImageReader {
public:
    explicit TImageReader(const QByteArray &in)
        : p_(reinterpret_cast<const uint8_t *>(in.constData())), end_(p_ + in.size())
    {
    }
    bool Ok() const { return ok_; }
    bool AtEnd() const { return ok_ && p_ == end_; }
    size_t Left() const { return ok_ ? size_t(end_ - p_) : 0; }
    uint32_t U32() { return uint32_t(Bytes(4)); }
    int32_t I32() { return int32_t(uint32_t(Bytes(4))); }
    int64_t I64() { return int64_t(Bytes(8)); }
    TTotal I128()
    {
        const uint64_t lo = Bytes(8), hi = Bytes(8);
        return TTotal((static_cast<unsigned __int128>(hi) << 64) | lo);
    }

private:
    uint64_t Bytes(int n)
    {
        if (!ok_ || end_ - p_ < n) {
            ok_ = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= uint64_t(p_[i]) << (8 * i);
        p_ += n;
        return v;
    }
    const uint8_t *p_, *end_;
    bool ok_ = true;
};

constexpr size_t CellBytes = 8 + 16 + 16;

template <typename TMap> std::vector<typename TMap::key_type> SortedKeys(const TMap &map)
{
    std::vector<typename TMap::key_type> keys;
    keys.reserve(map.size());
    for (const auto &entry : map)
        keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

TContentKey THistSums::AdoptedFor() const
{
    return s_->Adopted;
}

QByteArray THistSums::Image()
{
    TState &s = *s_;
    if (!Ready())
        return {};
    int64_t rows = s.Cache.GlobalUnsafe;
    for (const auto &[id, a] : s.Cache.Accounts)
        rows += a.Rows;
    // Sums of named contents are taken back when those contents are opened
    // again, before anything writes to them: with their schema version, not
    // the one a new index gave the table since.
    const int64_t schema = SumsFor().Valid() ? s.NamedSchema : s.SchemaVersion();
    const int64_t last = rows > 0 ? s.ReadNumber("SELECT max(rowid) FROM \"Tb_Hist\"") : -1;
    if (schema < 0 || (rows > 0 && last == -1))
        return {};
    TImageWriter w;
    w.U32(ImageFormat);
    w.I64(schema);
    for (int c : s.Columns)
        w.I32(c);
    w.I64(rows);
    w.I64(last);
    w.I64(s.Cache.GlobalUnsafe);
    w.U32(uint32_t(s.Cache.Accounts.size()));
    for (const int64_t id : SortedKeys(s.Cache.Accounts)) {
        const TAccount &a = s.Cache.Accounts.at(id);
        w.I64(id);
        w.I64(a.Rows);
        w.I64(a.Odd);
        w.I64(a.Unsafe);
        for (const TSeries &series : a.Series) {
            const TCells &days = series.Cells[0];
            w.U32(uint32_t(days.size()));
            for (const int64_t day : SortedKeys(days)) {
                const TCell &c = days.at(day);
                w.I64(day);
                w.I128(c.Dt);
                w.I128(c.Ct);
            }
        }
    }
    return std::move(w.Out);
}

bool THistSums::Adopt(const QByteArray &Image)
{
    TState &s = *s_;
    if (!s.Db.Connected())
        return false;
    if (!s.Handle)
        s.Hook();
    TImageReader r(Image);
    if (r.U32() != ImageFormat)
        return false;
    const int64_t schema = r.I64();
    int columns[5];
    for (int &c : columns)
        c = r.I32();
    const int64_t rows = r.I64(), last = r.I64(), globalUnsafe = r.I64();
    const uint32_t accountCount = r.U32();
    if (!r.Ok() || rows < 0 || globalUnsafe < 0 || globalUnsafe > rows)
        return false;
    std::unordered_map<int64_t, TAccount> accounts;
    int64_t counted = globalUnsafe, previous = INT64_MIN;
    for (uint32_t i = 0; i < accountCount && r.Ok(); ++i) {
        const int64_t id = r.I64();
        TAccount a;
        a.Rows = r.I64();
        a.Odd = r.I64();
        a.Unsafe = r.I64();
        if (!r.Ok() || (i > 0 && id <= previous) || !(std::fabs(double(id)) < WholeLimit) || a.Rows < 0 ||
            a.Rows > rows - counted || a.Odd < 0 || a.Odd > a.Rows || a.Unsafe < 0 || a.Unsafe > a.Rows)
            return false;
        previous = id;
        counted += a.Rows;
        for (TSeries &series : a.Series) {
            const uint32_t dayCount = r.U32();
            if (!r.Ok() || dayCount > r.Left() / CellBytes)
                return false;
            TCells &days = series.Cells[0];
            days.reserve(dayCount);
            int64_t before = INT64_MIN;
            for (uint32_t k = 0; k < dayCount; ++k) {
                const int64_t day = r.I64();
                TCell c;
                c.Dt = r.I128();
                c.Ct = r.I128();
                if (!r.Ok() || (k > 0 && day <= before) || !(std::fabs(double(day)) < WholeLimit))
                    return false;
                before = day;
                days.emplace(day, c);
            }
        }
        accounts.emplace(id, std::move(a));
    }
    if (!r.AtEnd() || counted != rows)
        return false;
    // The table as it stands must be the one the image was made of.
    if (s.SchemaVersion() != schema || !s.FindColumns() || !std::equal(std::begin(columns), std::end(columns), s.Columns) ||
        s.ReadNumber("SELECT count(*) FROM \"Tb_Hist\"") != rows ||
        (rows > 0 ? s.ReadNumber("SELECT max(rowid) FROM \"Tb_Hist\"") : -1) != last)
        return false;
    s.Reset();
    s.Cache.Accounts = std::move(accounts);
    s.Cache.GlobalUnsafe = globalUnsafe;
    s.Cache.AddUpBlocks();
    s.Hooked = 0;
    s.ChangesAtWalk = sqlite3_total_changes64(s.Handle);
    s.SchemaAtWalk = schema;
    s.Built = true;
    s.Checked = false; // until the walk over the rows has checked it
    s.Adopted = s.Named;
    return true;
}

} // namespace zorbel
