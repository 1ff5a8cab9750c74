// The print commands of the results window's three tabs. Each takes what it
// reads of the window as a plain struct, fills its layout from it, runs the
// report into the preview and frees the layout. The Make* functions fill a
// layout without running it (null when there is nothing to print).
#pragma once

#include "analysis/ZorbPrd.h"
#include "analysis/ZorbPrh.h"
#include "analysis/ZorbPrn.h"
#include "analysis/ZorbRstQuery.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Money.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace zorbel {

// A condition box of the window: its caption, whether it is ticked and shown.
struct TRstPrintBox {
    QString Caption;
    bool Ticked = false;
    bool Visible = true;
};

// A condition of the conditions dialog: the comparison shown and the value typed.
struct TRstPrintCond {
    QString Compare;
    QString Value;
};

struct TRstTotalsPrint {
    TDataSet *TabRes = nullptr;
    int Unit = 0; // 0 account currency, 1 common unit, 2 quantity
    TDateTime FromDate = 0, ToDate = 0;
    std::array<TFigure, 3> Opening{}; // money, common unit, quantity
    QString KindText;                 // the kind selector's text
    std::array<TRstPrintBox, 3> Items;
    TRstPrintBox Acc, Pers, Firm;
    bool HasConditions = false; // whether the conditions dialog exists
    TRstPrintCond Sdt, Sct, Srs;
    TRstPrintCond Comm, Dt, Ct, Price, Rate, QDt, Qct;
    std::function<void()> Repaint;
};

struct TRstHistPrint {
    TDataSet *Qhs = nullptr;
    TDateTime FromDate = 0, ToDate = 0;
    std::array<TFigure, 3> Opening{}; // B, BY, BQ
    // Sums the list's rows (SumRstList); a failure raises.
    std::function<TRstHistSums()> ReadSums;
    QString AccCaption;
    bool CommonUnit = false; // the grouped totals show "Общая валюта (у.е.)"
    QString QntFormat;
    std::function<void()> Repaint;
};

struct TRstDynPrint {
    TDataSet *TabDyn = nullptr;
    int PeriodUnit = 0; // CbDay: 0 days, 1 weeks, 2 months, 3 years
};

// The notice's first line when a printout's figures cannot be read.
extern const QString PrintFailedText;

// Fill a layout; null when there is nothing to print. A failure to read the
// figures (a row of the totals, the sums query) raises.
std::unique_ptr<TQrs> MakeTotalsPrintout(const TRstTotalsPrint &state);
std::unique_ptr<TQHist> MakeHistPrintout(const TRstHistPrint &state);
std::unique_ptr<TQprd> MakeDynPrintout(const TRstDynPrint &state);

// The commands: grouped totals generated in the background under a modal
// preview, the other two on the window thread. A failure ends the command
// with ShowNotice: PrintFailedText and the failure's message.
void PrintTotals(const TRstTotalsPrint &state);
void PrintHist(const TRstHistPrint &state);
void PrintDyn(const TRstDynPrint &state);

} // namespace zorbel
