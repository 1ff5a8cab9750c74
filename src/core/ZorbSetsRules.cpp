// The settings window's values and their rules (see ZorbSetsRules.h).
#include "core/ZorbSetsRules.h"

namespace zorbel {

TSetsChoice SetsChoiceOf(const TMainOptions &o, bool AdminMode)
{
    TSetsChoice c;
    c.ShowBar = o.ShowBar;
    c.ShowStatus = o.ShowStatus;
    c.Mem_Sum = o.Mem_Sum;
    c.Mem_Price = o.Mem_Price;
    c.Mem_Quant = o.Mem_Quant;
    c.Mem_Rate = o.Mem_Rate;
    c.Mem_Prs = o.Mem_Prs;
    c.Mem_Frm = o.Mem_Frm;
    c.Mem_Comm = o.Mem_Comm;
    c.FConfirm = o.FConfirm;
    c.Escape = o.Escape;
    c.QuantDefault = o.QuantDefault;
    c.AdminMode = AdminMode;
    c.Last_Date = o.Last_Date;
    c.Acc_Def = o.Acc_Def;
    c.AutoSum = o.AutoSum;
    c.CSV = o.CSV;
    c.Rem_Flag = o.Rem_Flag;
    c.Calc = IsOwnCalculator(o.Calc) ? QString() : o.Calc;
    c.PathReserve = o.PathReserve;
    c.PathBak = o.PathBak;
    c.DateForm = o.DateForm;
    c.AutoCor = o.AutoCor >= 0 && o.AutoCor <= 3 ? o.AutoCor : 0;
    c.Day1 = o.Day1;
    c.Day2 = o.Day2;
    c.Format_Qnt = o.Format_Qnt;
    c.Format_Prc = o.Format_Prc;
    c.Format_Rte = o.Format_Rte;
    return c;
}

void TakeSetsChoice(const TSetsChoice &c, TMainOptions &o, bool &AdminMode)
{
    o.CSV = c.CSV.left(1);
    o.Rem_Flag = c.Rem_Flag.left(1);
    // Left empty, the stored value keeps standing for the own calculator.
    o.Calc = c.Calc.trimmed().isEmpty() && IsOwnCalculator(o.Calc) ? o.Calc : c.Calc;
    o.PathReserve = c.PathReserve;
    o.PathBak = c.PathBak;
    o.DateForm = c.DateForm;
    o.Mem_Sum = c.Mem_Sum;
    o.Mem_Price = c.Mem_Price;
    o.Mem_Quant = c.Mem_Quant;
    o.Mem_Rate = c.Mem_Rate;
    o.Mem_Prs = c.Mem_Prs;
    o.Mem_Frm = c.Mem_Frm;
    o.Mem_Comm = c.Mem_Comm;
    o.FConfirm = c.FConfirm;
    o.Escape = c.Escape;
    o.QuantDefault = c.QuantDefault;
    AdminMode = c.AdminMode;
    o.Last_Date = c.Last_Date;
    o.Acc_Def = c.Acc_Def;
    o.AutoSum = c.AutoSum;
    o.AutoCor = c.AutoCor;
    o.Day1 = c.Day1;
    o.Day2 = c.Day2;
    o.Format_Qnt = c.Format_Qnt;
    o.Format_Prc = c.Format_Prc;
    o.Format_Rte = c.Format_Rte;
}

} // namespace zorbel
