// The settings window's values and their rules (see ZorbSetsRules.h).
#include "core/ZorbSetsRules.h"

namespace zorbel {
namespace {

// Calls Visit with each pair of members that the window shows and gives
// back as they stand.
template <class TVisit> void PlainOptions(TVisit Visit)
{
    using C = TSetsChoice;
    using O = TMainOptions;
    Visit(&C::Mem_Sum, &O::Mem_Sum);
    Visit(&C::Mem_Price, &O::Mem_Price);
    Visit(&C::Mem_Quant, &O::Mem_Quant);
    Visit(&C::Mem_Rate, &O::Mem_Rate);
    Visit(&C::Mem_Prs, &O::Mem_Prs);
    Visit(&C::Mem_Frm, &O::Mem_Frm);
    Visit(&C::Mem_Comm, &O::Mem_Comm);
    Visit(&C::FConfirm, &O::FConfirm);
    Visit(&C::Escape, &O::Escape);
    Visit(&C::QuantDefault, &O::QuantDefault);
    Visit(&C::Last_Date, &O::Last_Date);
    Visit(&C::Acc_Def, &O::Acc_Def);
    Visit(&C::AutoSum, &O::AutoSum);
    Visit(&C::PathReserve, &O::PathReserve);
    Visit(&C::PathBak, &O::PathBak);
    Visit(&C::DateForm, &O::DateForm);
    Visit(&C::Day1, &O::Day1);
    Visit(&C::Day2, &O::Day2);
    Visit(&C::Format_Qnt, &O::Format_Qnt);
    Visit(&C::Format_Prc, &O::Format_Prc);
    Visit(&C::Format_Rte, &O::Format_Rte);
}

} // namespace

TSetsChoice SetsChoiceOf(const TMainOptions &o, bool AdminMode)
{
    TSetsChoice c;
    PlainOptions([&](auto shown, auto option) { c.*shown = o.*option; });
    c.ShowBar = o.ShowBar;
    c.ShowStatus = o.ShowStatus;
    c.AdminMode = AdminMode;
    c.CSV = o.CSV;
    c.Rem_Flag = o.Rem_Flag;
    c.Calc = IsOwnCalculator(o.Calc) ? QString() : o.Calc;
    c.AutoCor = o.AutoCor >= 0 && o.AutoCor <= 3 ? o.AutoCor : 0;
    return c;
}

void TakeSetsChoice(const TSetsChoice &c, TMainOptions &o, bool &AdminMode)
{
    PlainOptions([&](auto shown, auto option) { o.*option = c.*shown; });
    AdminMode = c.AdminMode;
    o.CSV = c.CSV.left(1);
    o.Rem_Flag = c.Rem_Flag.left(1);
    // Left empty, the stored value keeps standing for the own calculator.
    o.Calc = c.Calc.trimmed().isEmpty() && IsOwnCalculator(o.Calc) ? o.Calc : c.Calc;
    o.AutoCor = c.AutoCor;
}

} // namespace zorbel
