// The operations list's group edit without a window: the operation key and
// its search, what the edit dialog shows of a list row when it opens, the
// people and firms it offers, and the writing of the ticked values to one
// row or to every row of the list as one step.
//
// An operation is addressed by its key (account, date, creation stamp,
// kind) as stored, in Tb_Hist with the main window's range cancelled; the
// range is put back afterwards. The amounts (Dt, Ct) are never written
// here, so no stored balance moves; transfers (Level1 below 0) are left as
// they are, since a transfer's two legs must change together.
#pragma once

#include "platform/dataset/DataSet.h"
#include "platform/rtl/DateTime.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zorbel {

class TDm;
class TTable;

// What a group edit writes. A field whose flag is off stays as stored.
struct TGroupEditValues {
    bool Date = false, Itm = false, Price = false, Quant = false, Pers = false, Firm = false, Comm = false,
         Rate = false;
    TDateTime DateValue = 0;
    int ItmId = -100;
    double PriceValue = 0, QuantValue = 0, RateValue = 0; // as typed; 0: cleared
    std::optional<int> PersId, FirmId;                    // none: cleared (any id is a person or firm)
    QString Comment;                                      // empty: cleared
};

// The operation key: account, date, creation stamp, kind, as stored (a
// stamp read from a row of a file written elsewhere is no whole millisecond).
struct TOperationKey {
    int Account = 0;
    TDateTime DateReal = 0;
    TDateTime DateCreate = 0;
    QString Kind;
};

// The key of Row's current record (fields id_account, date_real,
// date_create, kind).
TOperationKey OperationKeyOf(TDataSet &Row);

// Puts Hist (its range cancelled by the caller) on the operation Key; false
// when no row has it.
bool FindOperationRow(TTable &Hist, const TOperationKey &Key);

// Goes back to a row saved by bookmark; a row that went meanwhile is ignored.
void ReturnToBookmark(TDataSet &D, const TBookmark &Mark);

// Writes the ticked values to the operation Key of Dm.Tb_Hist (whose range
// the caller has cancelled). Transfers (Level1 below 0) and missing rows are
// skipped (false); a failed post is cancelled and raises, so that the
// caller's transaction undoes the whole edit. True when the row was written.
bool GroupEditRow(TDm &Dm, const TOperationKey &Key, const TGroupEditValues &V);

// What the edit dialog shows of a list row when it opens: the note; price,
// quantity (Qct of an income, else Qdt) and rate as plain numbers without
// thousands separators, empty when null; the deepest category level that
// is set (Itm3 with level3, else Itm2 with level2, else Itm1 with level1;
// -100 and no name for none); the date; the person and firm (none: null).
struct TGroupEditPreset {
    QString Comment, Price, Quant, Rate;
    int ItmId = -100;
    QString ItmName;
    TDateTime Date = 0;
    std::optional<int> PersId, FirmId;
};
TGroupEditPreset GroupEditPreset(TDataSet &Row);

// The people (Firms false: TB_PERSON's NAME and ID_PERSON) or the firms
// (TB_FIRM's FIRM and ID_FIRM) the dialog offers, in table order. A failed
// read raises: a list without the rows' own person or firm would offer to
// clear it.
struct TNamedId {
    QString Name;
    int Id = 0;
};
std::vector<TNamedId> ReadNamedIds(TDm &Dm, bool Firms);

// Writes V to the operation Key, or with AllRows to every row of List (each
// by its own key, List's controls off meanwhile), as one transaction: a row
// that cannot be written undoes the others and the failure is passed on,
// after Tb_Hist and Tb_Account were read again. Tb_Hist's range is
// cancelled meanwhile and put back by ApplyRange, its position restored.
void WriteGroupEdit(TDm &Dm, TDataSet &List, const TOperationKey &Key, const TGroupEditValues &V, bool AllRows,
                    const std::function<void()> &ApplyRange);

// Why the group edit cannot give the category Id (named Name) to an
// operation, in Russian; empty when it can. The transfer category and those
// below it make no transfer of one row (a transfer is two rows of two
// accounts, entered on the card); a category whose path to its root is
// broken gives no levels to write.
QString GroupEditCategoryRefusal(TDm &Dm, int Id, const QString &Name);

// The key the operation Key has after V was written (its date moved).
TOperationKey EditedKey(const TOperationKey &Key, const TGroupEditValues &V);

} // namespace zorbel
