// The account dialog: name, currency (picked from those in use or typed),
// opening amount, rate, and the group and default marks of one account. Its
// effect on the account table is ruled by ZorbAccounts; the dialog only
// checks the entries and writes them to the row.
#pragma once

#include "platform/widgets/Forms.h"

#include <functional>

namespace zorbel {

class TDm;
class TLabel;
class TDBEdit;
class TDBComboBox;
class TCheckBox;
class TButton;
struct TAccountTotals;

class TFormAdd : public TForm {
    Q_OBJECT
public:
    explicit TFormAdd(TDm &dm);
    ~TFormAdd() override;

    TLabel *LabAccount, *LabCur, *LabCurNote, *LabBeg, *LabRate;
    TDBEdit *DBAccount, *DBBeg, *DBRate;
    TDBComboBox *DBCur;
    TCheckBox *ChGroup, *ChDef;
    TButton *ButOk, *ButCancel;

    // Fills DBCur with the distinct currencies of all accounts, in table order.
    void FillCur();
    // OK, with acceptable entries written to the row: true lets the dialog
    // end with 1; false (the row was refused and the person told) keeps it
    // open on what was typed.
    std::function<bool()> OnAccept;

private:
    // Checks the entries and writes them to the row; ends with 1 when they are acceptable.
    void ButOkClick(TObject *Sender);

    TDm &dm_;
};

// Adds (Adding) or edits the current account through the dialog, then
// recomputes the totals with synchronisation. The row is written while the
// dialog is open: a refused one (an opening sum taking the balance past its
// bound) is told, and the dialog stays on what was typed, its focus on the
// opening sum. Returns the dialog's result (1 when accepted).
int EditAccount(TDm &dm, bool Adding, TAccountTotals &Totals);

} // namespace zorbel
