// The options the settings window edits, as its controls hold them, and the
// rules between them and the main window's options, without a window: what
// the controls show (the program's own calculator as an empty line, an
// AutoCor outside the box's four items as its first) and what OK makes of
// them (one character of the export separator and of the reminder mark; the
// own calculator kept when its line is left empty).
//
// The settings window copies its controls to and from a TSetsChoice; the
// main window applies what comes back, and itself shows and hides what the
// options stand for (the tool bar, the status bar, the fonts).
#pragma once

#include "core/ZorbSettings.h"

namespace zorbel {

// One value per control of the settings window that edits an option.
struct TSetsChoice {
    bool ShowBar = true, ShowStatus = true; // ChBar, ChStatus
    bool Mem_Sum = true, Mem_Price = true, Mem_Quant = true, Mem_Rate = true, Mem_Prs = true, Mem_Frm = true,
         Mem_Comm = true; // ChSum .. ChComm
    bool FConfirm = true, Escape = false, QuantDefault = false, AdminMode = false, Last_Date = false,
         Acc_Def = true, AutoSum = false; // ChConfirm, ChEscape, ChEmpty, ChAdmin, ChLast_Date, ChAcc_Def, ChAutoSum
    QString CSV, Rem_Flag, Calc, PathReserve, PathBak, DateForm; // EdCSV, EdFlag, EdCalc, EdReserve, EdBak, EdDate
    // Item indexes of CbCor, CbDay1, CbDay2, CbQuant, CbPrice, CbRate (-1: none).
    int AutoCor = 0, Day1 = 0, Day2 = 0, Format_Qnt = 0, Format_Prc = 0, Format_Rte = 0;
};

// What the window shows for the main window's options.
TSetsChoice SetsChoiceOf(const TMainOptions &Options, bool AdminMode);

// Takes what the window gives back on OK into the options, all but ShowBar
// and ShowStatus, which the caller sets as it shows or hides their bars.
void TakeSetsChoice(const TSetsChoice &Choice, TMainOptions &Options, bool &AdminMode);

} // namespace zorbel
