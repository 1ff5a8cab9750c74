// TFormEd: "Редактирование операции", the edit dialog of the results window's
// operations list. One check box per field beside its editor; OK writes the
// ticked fields to the current operation, "&All" (administrator mode) to
// every operation of the list, while the dialog is open (OnAccept), so a
// refused write keeps what was typed. Reading the dialog (Values) checks each
// ticked numeric text: an unreadable one is refused, never stored as empty.
#pragma once

#include "analysis/ZorbEdCalc.h"
#include "platform/rtl/DateTime.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/Forms.h"
#include "platform/widgets/StdCtrls.h"

#include <functional>
#include <optional>

namespace zorbel {

class TDm;

class TFormEd : public TForm {
    Q_OBJECT
public:
    explicit TFormEd(TDm &Dm, bool AdminMode);
    ~TFormEd() override;

    TCheckBox *ChDate, *ChItm, *ChPrice, *ChQuant, *ChPers, *ChFirm, *ChComm, *ChRate;
    TButton *ButDate, *ButItm;
    TEdit *EdPrice, *EdQuant, *EdRate, *EdComm;
    TComboBox *CbPers, *CbFirm;
    TButton *ButOk, *ButCancel, *ButAll;

    TDateTime DateValue = 0;
    // Tests and the window set these; AskDate returns a date or a value not
    // above -1000000, PickCategory the chosen id and name (false: none).
    std::function<TDateTime(TDateTime)> AskDate;
    std::function<bool(int &Id, QString &Name)> PickCategory;
    // The number of rows "&All" edits, and the list it asks about.
    int AllRows = 0;
    // OK (mrOk, the values without the fields left as the row holds them)
    // or "&All" (mrAll, after both questions) with readable values: true lets
    // the dialog close with that result; false (the write was refused and
    // the person told) keeps it open on what was typed.
    std::function<bool(int Result, const TGroupEditValues &V)> OnAccept;

    void FormShow(TObject *Sender);
    // Fills the editors from a list row and the lists of people and firms
    // (an empty item first), selects the row's person and firm, and takes
    // what it shows as the row's own values (RememberRowValues).
    void ShowRow(const TGroupEditPreset &Row, const std::vector<TNamedId> &People,
                 const std::vector<TNamedId> &Firms);
    void SetDate(TDateTime D);
    // Selects the item whose object is Id, else (and for none) the empty item.
    static void SelectId(TComboBox *Box, std::optional<int> Id);
    // Takes the editors' values as the row's own (the window fills them
    // from the row before showing); DropUnchanged then leaves out of V
    // every field whose editor still holds them, so that OK on one row
    // writes only what the user changed and keeps the rest as stored (a
    // rate or price of more than four decimals, a person or firm of id 0).
    void RememberRowValues();
    void DropUnchanged(TGroupEditValues &V) const;
    void UpdateButtons();
    void ButAllClick(TObject *Sender);
    void NumberKeyPress(TObject *Sender, QChar &Key);
    // The ticked values; false (with a message) when a ticked number is unreadable.
    bool Values(TGroupEditValues &V);
    // The list of ticked changes "&All" asks about.
    QStringList ChangeList() const;

private:
    TDm &dm_;
    bool admin_;
    struct TRowValues {
        QString Price, Quant, Rate, Comment;
        TDateTime Date = 0;
        intptr_t Itm = -100;
        int Pers = 0, Firm = 0; // item indexes
    };
    std::optional<TRowValues> row_;
};

} // namespace zorbel
