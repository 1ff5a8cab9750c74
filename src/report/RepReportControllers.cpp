// The report's controllers: the detail loop over a dataset, its groups and
// sub-details, the band switches, and the query parameters a run fills in.
#include "report/RepReport.h"
#include "report/RepReportUnit.h"

#include "platform/dataset/DataSet.h"
#include "platform/rtl/Format.h"
#include "platform/sqltable/Query.h"

#include <algorithm>

namespace zorbel {

// ---- controllers ----

void TRepCustomController::Prepare()
{
    // Prepare rebuilds the lists from scratch each time, so calling it again for another run
    // leaves no stale or doubled entries.
    BeforeList.clear();
    AfterList.clear();
    Groups.clear();
    // The main controller keeps CheckReference null and so matches against the report; a
    // controller band's controller has CheckReference set to the band itself by the band's
    // constructor.
    void *ref = CheckReference ? CheckReference : Report;
    // A band or group without a master belongs to the report.
    auto mine = [&](void *master) { return master == ref || (!master && ref == Report); };
    // Each controller band under this controller joins BeforeList or AfterList according to its
    // PrintBefore and is prepared at once. The whole tree of controllers is therefore built depth
    // first, and SetMaster's refusal of circular chains keeps the recursion finite. The check c !=
    // ref keeps a band from listing itself.
    for (const auto &b : Report->Bands()) {
        if (auto *c = dynamic_cast<TRepControllerBand *>(b.get()); c && c != ref && mine(c->Master())) {
            c->Controller.Report = Report;
            (c->Controller.PrintBefore ? BeforeList : AfterList).push_back(&c->Controller);
            c->Controller.Prepare();
        }
        // Groups keep the report's band order, and CheckGroups and the header and footer printers
        // rely on that order.
        if (auto *g = dynamic_cast<TRepGroup *>(b.get()); g && mine(g->Master))
            Groups.push_back(g);
    }
    // Collected last, so the datasets of the controllers below are added to the run's list before
    // this controller's own.
    CollectDataSet();
}

// Recurses through both sub-controller lists, so one call on the main controller releases every
// group expression in the tree.
void TRepCustomController::DiscardGroups()
{
    for (TRepGroup *g : Groups)
        if (g->Evaluator.IsCompiled())
            g->Evaluator.Discard();
    for (TRepCustomController *c : BeforeList)
        c->DiscardGroups();
    for (TRepCustomController *c : AfterList)
        c->DiscardGroups();
}

void TRepController::PrepareRun()
{
    TRepCustomController::PrepareRun();
    // Any parameter whose upper-cased name is a report variable sets the flag; once it is true,
    // the || skips the remaining lookups.
    RefreshParams = false;
    if (auto *q = dynamic_cast<TQuery *>(DataSet.Get()))
        for (int i = 0; i < q->ParamCount(); ++i)
            RefreshParams = RefreshParams || Report->Functions.IndexOf(q->Params()[i]->Name().toUpper()) >= 0;
}

// A dataset that is not a query is left untouched and is not closed. A parameter whose variable's
// kind does not suit its type keeps its previous value. For example, an ftInteger parameter facing
// a Float variable is skipped.
void UpdateQueryParams(TDataSet &dataSet, TRepEvEnvironment &env)
{
    auto *q = dynamic_cast<TQuery *>(&dataSet);
    if (!q)
        return;
    // The query is closed before its parameters change and opened again at the end, so the next
    // First sees rows fetched with the new values.
    q->Close();
    for (int i = 0; i < q->ParamCount(); ++i) {
        TParam &p = *q->Params()[i];
        if (env.IndexOf(p.Name()) < 0)
            continue;
        const TRepEvValue v = env.GetVariableValue(p.Name());
        switch (p.DataType()) {
        case ftString: case ftFixedChar: case ftWideString:
            if (v.Kind == TRepEvKind::String)
                p.SetAsString(v.Text);
            break;
        case ftSmallint: case ftInteger: case ftWord:
            if (v.Kind == TRepEvKind::Integer)
                p.SetValue(Variant(int(v.IntValue)));
            break;
        case ftBoolean:
            if (v.Kind == TRepEvKind::Boolean)
                p.SetValue(Variant(v.BoolValue));
            break;
        case ftFloat: case ftCurrency: case ftBCD:
            if (v.Kind == TRepEvKind::Float)
                p.SetValue(Variant(v.FloatValue));
            break;
        // Date and time parameters take only String variables, which are parsed with StrToDate,
        // StrToTime or StrToDateTime.
        case ftDate:
            if (v.Kind == TRepEvKind::String)
                p.SetValue(Variant::FromDate(StrToDate(v.Text)));
            break;
        case ftTime:
            if (v.Kind == TRepEvKind::String)
                p.SetValue(Variant::FromDate(StrToTime(v.Text)));
            break;
        case ftDateTime:
            if (v.Kind == TRepEvKind::String)
                p.SetValue(Variant::FromDate(StrToDateTime(v.Text)));
            break;
        default: break;
        }
    }
    q->Open();
}

// Only active datasets are added, each at most once. Nothing is added when the run has no list.
void TRepController::CollectDataSet()
{
    std::vector<TDataSet *> *list = Report->DataSetList;
    if (list && DataSet && DataSet->Active() && std::find(list->begin(), list->end(), DataSet) == list->end())
        list->push_back(DataSet);
}

// ---- controller bands ----

TRepControllerBand::TRepControllerBand(TRepBandType type) : TRepCustomBand(type)
{
    Controller.CheckReference = this;
    Controller.DetailBand = this;
}

// Walks the proposed chain of masters upward. A pointer that is not one of the report's bands,
// such as the report itself, ends the chain. Example: A's master is B and B's master is C;
// C.SetMaster(A) visits A, then B, then reaches C, and is refused. A null master is always
// accepted.
bool TRepControllerBand::SetMaster(void *master)
{
    for (void *m = master; m;) {
        if (m == this)
            return RefuseCircularLink(Report);
        // Only controller bands have masters of their own; the report ends the chain.
        auto *band = static_cast<TRepCustomBand *>(m);
        // The pointer is matched against the report's bands before any cast, because the void
        // pointer may be the report rather than a band.
        bool isBand = false;
        if (Report)
            for (const auto &b : Report->Bands())
                isBand = isBand || b.get() == band;
        auto *c = isBand ? dynamic_cast<TRepControllerBand *>(band) : nullptr;
        m = c ? c->master_ : nullptr;
    }
    master_ = master;
    return true;
}

// Assigning a band retypes it as a group header; null only clears the slot.
void TRepSubDetail::SetHeaderBand(TRepCustomBand *band)
{
    Controller.HeaderBand = band;
    if (band)
        band->BandType = rbGroupHeader;
}

void TRepSubDetail::SetFooterBand(TRepCustomBand *band)
{
    Controller.FooterBand = band;
    if (band)
        band->BandType = rbGroupFooter;
}

void TRepSubDetail::SwitchBand(TRepCustomBand *TRepController::*slot, TRepBandType type, bool on)
{
    TRepCustomBand *band = Controller.*slot;
    // Nothing happens when the band is already in the requested state or this band lies on no
    // report.
    if (on == (band != nullptr) || !Report)
        return;
    if (!on) {
        // RemoveBand clears every reference to the band, including this controller's slot.
        Report->RemoveBand(band);
        return;
    }
    // The band is created with the group type already set, so it is stored in the slot directly
    // rather than through SetHeaderBand or SetFooterBand.
    TRepCustomBand &created = Report->CreateBand(type);
    Controller.*slot = &created;
}

// ---- band switches ----

TRepCustomBand *TBandReportBands::GetBand(int n) const
{
    static constexpr TRepBandType kTypes[] = {rbTitle, rbPageHeader, rbColumnHeader, rbDetail};
    if (n == 5)
        return nullptr;
    // Maps 1 to 4 through the table and 6 to the page footer; every other number, including 0 or a
    // negative one, means the summary.
    const TRepBandType type = n >= 1 && n <= 4 ? kTypes[n - 1] : n == 6 ? rbPageFooter : rbSummary;
    return report_.BandOfType(type);
}

void TBandReportBands::Switch(int n, bool on)
{
    TRepCustomBand *band = GetBand(n);
    if (on && !band) {
        static constexpr TRepBandType kTypes[] = {rbTitle, rbPageHeader, rbColumnHeader, rbDetail, rbSummary,
                                                  rbPageFooter, rbSummary};
        // Indexed by n - 1. The public setters pass only 1 to 4, 6 and 7, all within the seven
        // entries.
        report_.CreateBand(kTypes[n - 1]);
    } else if (!on && band)
        report_.RemoveBand(band);
}

// Recompiles each group's expression, clears Evaluated and starts HeaderPage at 1, for this
// controller and every controller below it.
void TRepCustomController::PrepareRun()
{
    Clients.clear();
    for (TRepCustomController *c : BeforeList)
        c->PrepareRun();
    for (TRepCustomController *c : AfterList)
        c->PrepareRun();
    for (TRepGroup *g : Groups) {
        Report->PrepareEvaluator(g->Evaluator, g->Expression);
        g->Evaluated = false;
        g->HeaderPage = 1;
    }
}

void TRepCustomController::PrintEmpty()
{
    RunBeforeList();
    RunAfterList();
}

void TRepCustomController::RunAfterList()
{
    for (TRepCustomController *c : AfterList)
        c->Execute();
}

void TRepCustomController::RunBeforeList()
{
    for (TRepCustomController *c : BeforeList)
        c->Execute();
}

void TRepCustomController::NotifyClients(int code)
{
    for (TRepPrintable *p : Clients)
        p->Notify(*this, code);
}

// Stops at the first group that changed; the groups after it are not checked but get StoreNow
// instead. Example with groups Country then City: a record that changes only the city leaves
// Country unchanged and stops at City (i = 1); a change of country stops at i = 0 and StoreNow is
// called on City.
bool TRepCustomController::CheckGroups()
{
    size_t i = 0;
    for (; i < Groups.size(); ++i) {
        Groups[i]->CheckChange();
        if (Groups[i]->Changed)
            break;
    }
    if (i == Groups.size())
        return false;
    for (size_t k = i + 1; k < Groups.size(); ++k)
        Groups[k]->StoreNow();
    return true;
}

void TRepCustomController::PrintGroupHeaders()
{
    for (TRepGroup *g : Groups)
        if (g->Changed)
            g->PrintHeader();
}

// Footers print in reverse order, innermost group first, so they nest inside the outer footers.
void TRepCustomController::PrintGroupFooters()
{
    for (auto it = Groups.rbegin(); it != Groups.rend(); ++it)
        if ((*it)->Changed)
            (*it)->PrintFooter();
}

// After the loop ends, flipping the flags turns groups whose Changed is false at the last check
// into the ones whose footers close the final run of records.
void TRepCustomController::InvertGroupChanges()
{
    for (TRepGroup *g : Groups)
        g->Changed = !g->Changed;
}

void TRepCustomController::ReprintGroupHeaders()
{
    // When a group break is already pending, its headers will print anyway, so no reprint is done.
    for (TRepGroup *g : Groups)
        if (g->Changed)
            return;
    for (TRepCustomController *c : BeforeList)
        c->ReprintGroupHeaders();
    bool marked = false;
    for (size_t i = 0; i < Groups.size(); ++i) {
        Groups[i]->CheckReprint();
        if (Groups[i]->Changed) {
            for (size_t k = i + 1; k < Groups.size(); ++k)
                Groups[k]->StoreNow();
            marked = true;
            break;
        }
    }
    if (marked) {
        PrintGroupHeaders();
        // The reprint is not a group break: the next record compares afresh.
        for (TRepGroup *g : Groups)
            g->Changed = false;
    }
    for (TRepCustomController *c : AfterList)
        c->ReprintGroupHeaders();
}

// Prints the same sequence as one record does: header, before-controllers, detail,
// after-controllers, footer. A null band is passed to PrintBand unchanged.
void TRepController::PrintEmpty()
{
    Report->PrintBand(HeaderBand);
    RunBeforeList();
    Report->PrintBand(DetailBand);
    RunAfterList();
    Report->PrintBand(FooterBand);
}

void TRepController::Execute()
{
    for (TRepGroup *g : Groups)
        g->Evaluated = false;
    const bool active = DataSet && DataSet->Active();
    // Without an active dataset and without OnNeedData there are no records to loop over, so at
    // most the empty form prints.
    if ((!active && !OnNeedData) || !Report) {
        if (PrintIfEmpty)
            PrintEmpty();
        return;
    }
    const bool main = this == &Report->MainController;
    bool moreData = true;
    int recordTotal = 1;
    if (active) {
        if (RefreshParams)
            UpdateQueryParams(*DataSet, Report->Functions);
        DataSet->First();
        moreData = !DataSet->Eof();
        if (auto *br = dynamic_cast<TBandReport *>(Report))
            recordTotal = br->RecordTotal();
        // An empty active dataset still reaches the PrintingController assignment below before
        // returning.
        if (!moreData && PrintIfEmpty)
            PrintEmpty();
    } else
        OnNeedData(moreData);
    DetailNumber = 0;
    if (DetailBand)
        DetailBand->PrintingController = this;
    if (!moreData)
        return;
    TRunEvents events;
    events.Let();
    if (Report->RunCancelled)
        return;
    Report->PrintBand(HeaderBand);
    // Stops a ForceNewPage on the next band from producing a page that holds only the header.
    if (main)
        Report->SkipNextForcedPage = true;
    TRepCustomBand *columnHeader = Report->BandOfType(rbColumnHeader);
    // On the main controller, the column header prints here only on the first page or during a
    // composite run.
    if ((Report->CurrentPage <= 1 || Report->InCompositeRun) && main && columnHeader && columnHeader->Enabled) {
        Report->PrintBand(columnHeader);
        Report->SkipNextForcedPage = true;
    }
    // The result is ignored here; the Changed flags this first check leaves decide which headers
    // the first record prints.
    CheckGroups();
    while (moreData) {
        events.Let();
        if ((Report->RepPrinter && Report->RepPrinter->Cancelled()) || Report->RunCancelled)
            return;
        ++DetailNumber;
        PrintGroupHeaders();
        RunBeforeList();
        Report->PrintBand(DetailBand);
        // Once a record has printed, a forced break is no longer the one
        // right after the title: it is honoured.
        if (main)
            Report->SkipNextForcedPage = false;
        RunAfterList();
        if (active) {
            DataSet->Next();
            moreData = !DataSet->Eof();
        } else {
            moreData = false;
            OnNeedData(moreData);
        }
        // On a group break the dataset steps back to the last record of the closing group, so the
        // footers print with that group's values, then moves forward again.
        if (CheckGroups()) {
            if (active)
                DataSet->Prior();
            PrintGroupFooters();
            if (active)
                DataSet->Next();
        }
        // Example: record 25 of 200 gives progress 12 by integer division. The check recordTotal
        // != 0 keeps the division from dividing by zero.
        if (active && dynamic_cast<TBandReport *>(Report) && DataSet == Report->MainController.DataSet &&
            recordTotal != 0 && Report->RepPrinter)
            Report->RepPrinter->SetProgress(DetailNumber * 100 / recordTotal);
    }
    InvertGroupChanges();
    PrintGroupFooters();
    if (FooterBand) {
        // A footer reached before any page exists starts one first.
        if (Report->CurrentPage == 0)
            Report->NewPage();
        // A column break happens only when the footer does not fit and the position has moved
        // since the column began; otherwise a break could not make room.
        if (FooterBand->Size.Length > Report->SpaceLeft() && !Report->AtColumnStart())
            Report->NewColumn();
        Report->PrintBand(FooterBand);
    }
}


} // namespace zorbel
