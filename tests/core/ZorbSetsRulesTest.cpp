// The settings window's values without a window: every option it edits goes
// out and comes back unchanged, and the rules of its one-character edits, its
// calculator line and its AutoCor box.
#include "core/ZorbSetsRules.h"

#include <gtest/gtest.h>

#include <tuple>

namespace zorbel {
namespace {

TEST(ZorbSetsRules, OptionsComeBackAsShownAndEditsFollowTheirRules)
{
    TMainOptions o;
    for (bool *b : {&o.ShowBar, &o.ShowStatus, &o.Mem_Sum, &o.Mem_Price, &o.Mem_Quant, &o.Mem_Rate, &o.Mem_Prs,
                    &o.Mem_Frm, &o.Mem_Comm, &o.FConfirm, &o.Escape, &o.QuantDefault, &o.Last_Date, &o.Acc_Def,
                    &o.AutoSum})
        *b = !*b;
    o.CSV = "t";
    o.Rem_Flag = "!";
    o.Calc = "/usr/bin/galculator";
    o.PathReserve = "/r";
    o.PathBak = "/b";
    o.DateForm = "dd.mm.yyyy";
    o.AutoCor = 2;
    o.Day1 = 1;
    o.Day2 = 2;
    o.Format_Qnt = 5;
    o.Format_Prc = 1;
    o.Format_Rte = 4;
    TMainOptions back;
    bool admin = false;
    const TSetsChoice first = SetsChoiceOf(o, true);
    TakeSetsChoice(first, back, admin);
    EXPECT_TRUE(admin);
    // The two bars are the caller's to show: shown, not taken back.
    EXPECT_TRUE(first.ShowBar == o.ShowBar && first.ShowStatus == o.ShowStatus);
    EXPECT_TRUE(back.ShowBar && back.ShowStatus);
    EXPECT_EQ(std::tie(back.Mem_Sum, back.Mem_Price, back.Mem_Quant, back.Mem_Rate, back.Mem_Prs, back.Mem_Frm,
                       back.Mem_Comm, back.FConfirm, back.Escape, back.QuantDefault, back.Last_Date, back.Acc_Def,
                       back.AutoSum, back.CSV, back.Rem_Flag, back.Calc, back.PathReserve, back.PathBak,
                       back.DateForm, back.AutoCor, back.Day1, back.Day2, back.Format_Qnt, back.Format_Prc,
                       back.Format_Rte),
              std::tie(o.Mem_Sum, o.Mem_Price, o.Mem_Quant, o.Mem_Rate, o.Mem_Prs, o.Mem_Frm, o.Mem_Comm,
                       o.FConfirm, o.Escape, o.QuantDefault, o.Last_Date, o.Acc_Def, o.AutoSum, o.CSV, o.Rem_Flag,
                       o.Calc, o.PathReserve, o.PathBak, o.DateForm, o.AutoCor, o.Day1, o.Day2, o.Format_Qnt,
                       o.Format_Prc, o.Format_Rte));

    // The own calculator shows as an empty line and stays when it is left
    // empty; an AutoCor the box has no item for shows its first item; the
    // one-character edits keep their first character.
    o.Calc = "calc.exe";
    o.AutoCor = 9;
    TSetsChoice shown = SetsChoiceOf(o, false);
    EXPECT_TRUE(shown.Calc.isEmpty());
    EXPECT_EQ(shown.AutoCor, 0);
    shown.CSV = ",;";
    shown.Rem_Flag = QString();
    TakeSetsChoice(shown, o, admin);
    EXPECT_EQ(o.Calc, "calc.exe");
    EXPECT_EQ(o.CSV, ",");
    EXPECT_TRUE(o.Rem_Flag.isEmpty());
    EXPECT_FALSE(admin);
    o.Calc = "/usr/bin/galculator";
    shown.Calc = " ";
    TakeSetsChoice(shown, o, admin);
    EXPECT_EQ(o.Calc, " "); // a program the user cleared is gone
}

} // namespace
} // namespace zorbel
