// The main window's posting commands: add, edit, realise, delete, copy into
// the future, move to another account, purge history. Each handler asks
// what must be asked and hands the work to the posting road (ZorbPost.h).
#include "core/ZorbMain.h"

#include "core/TulnDlg.h"
#include "core/ZorbCopAc.h"
#include "core/ZorbLaunch.h"
#include "core/ZorbText.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Money.h"

namespace zorbel {
namespace {

bool AskYes(const QString &text)
{
    return AskDialog(text, TMsgDlgType::mtConfirmation, mbYes | mbNo, false) == mrYes;
}

} // namespace

// Opens the operation card for a new operation (isNew) or for the current ledger row, and does
// nothing without a posting road or a card. The entry date and the window's Mem_ values are copied
// into the posting on every call, so the card starts from what the window holds now.
void TFormMain::EditOperation(bool isNew)
{
    if (!Posting || !Card())
        return;
    Posting->EntryDate = EntryDate;
    Posting->Mem = {Mem_Sum, Mem_Price, Mem_Quant, Mem_Prs, Mem_Frm, Mem_Comm, Mem_Rate};
    // The tree snapshot is taken just before the card runs, so a new operation picks up the
    // category selected at this moment.
    TCardTrees trees = CardTrees();
    RunOperationCard(*Dm, *Posting, *Card(), isNew, trees);
}

// BuildPostCommands dereferences the items made here (mMoneyNew, mEmpty and the rest), so this
// must run first. Handlers are attached there, not here.
void TFormMain::BuildPostMenu()
{
    mMoney = MainMenu->Add(QStringLiteral("mMoney"), U("&Деньги"));
    mMoneyNew = mMoney->Add(QStringLiteral("mMoneyNew"), U("&Добавить"));
    mMoneyEdit = mMoney->Add(QStringLiteral("mMoneyEdit"), U("&Изменить"));
    mMoneyDelete = mMoney->Add(QStringLiteral("mMoneyDelete"), U("&Удалить"));
    mUpdate = mMoney->Add(QStringLiteral("mUpdate"), U("Реали&зовать"));
    mMoney->Add(QStringLiteral("N30"), QStringLiteral("-"));
    mEmpty = mMoney->Add(QStringLiteral("mEmpty"), U("Очистить историю..."));
    mEmpty->SetVisible(AdminMode);
}

// Each command is reachable from the Деньги menu and from the ledger's popup PmHist. Both items of
// a pair share one handler.
void TFormMain::BuildPostCommands()
{
    mpMoneyNew = PmHist->Add(QStringLiteral("mpMoneyNew"), U("&Добавить операцию..."));
    mpMoneyEdit = PmHist->Add(QStringLiteral("mpMoneyEdit"), U("&Изменить операцию..."));
    mpMoneyDelete = PmHist->Add(QStringLiteral("mpMoneyDelete"), U("&Удалить операцию..."));
    mpUpdate = PmHist->Add(QStringLiteral("mpUpdate"), U("Реали&зовать операцию..."));
    mpMoneyCopy = PmHist->Add(QStringLiteral("mpMoneyCopy"), U("&Копировать в будущее..."));
    mpAccCopy = PmHist->Add(QStringLiteral("mpAccCopy"), U("Пере&местить на счёт..."));
    for (TMenuItem *m : {mMoneyNew, mpMoneyNew})
        m->OnClick = [this](TObject *s) { mMoneyNewClick(s); };
    for (TMenuItem *m : {mMoneyEdit, mpMoneyEdit})
        m->OnClick = [this](TObject *s) { mMoneyEditClick(s); };
    for (TMenuItem *m : {mMoneyDelete, mpMoneyDelete})
        m->OnClick = [this](TObject *s) { mMoneyDeleteClick(s); };
    for (TMenuItem *m : {mUpdate, mpUpdate})
        m->OnClick = [this](TObject *s) { mUpdateClick(s); };
    mpMoneyCopy->OnClick = [this](TObject *s) { mpMoneyCopyClick(s); };
    mpAccCopy->OnClick = [this](TObject *s) { mpAccCopyClick(s); };
    mEmpty->OnClick = [this](TObject *s) { mEmptyClick(s); };
    // Whatever OnPopup handler PmHist already had is captured by value and run before PmHistPopup,
    // so the two chain instead of one replacing the other.
    const TNotifyEvent popup = PmHist->OnPopup;
    PmHist->OnPopup = [this, popup](TObject *s) {
        if (popup)
            popup(s);
        PmHistPopup(s);
    };
    DBG->OnDblClick = [this](TObject *s) { DBGDblClick(s); };
    DBG->OnKeyPress = [this](TObject *s, QChar &k) { DBGKeyPress(s, k); };
    // Both trees share one double-click and one Enter handler; each adds a new operation rather
    // than editing one.
    for (TTreeView *tv : {TvCt, TvDt}) {
        tv->OnDblClick = [this](TObject *s) { TvCtDblClick(s); };
        tv->OnKeyPress = [this](TObject *s, QChar &k) { TvCtKeyPress(s, k); };
    }
}

// Copies the enabled flags from State. mEmpty is not listed: its visibility follows AdminMode
// instead.
void TFormMain::ApplyPostMenuState(const TMenuState &State)
{
    mMoney->SetEnabled(State.mMoney);
    const std::pair<TMenuItem *, bool> items[] = {
        {mMoneyNew, State.mMoneyNew},       {mMoneyEdit, State.mMoneyEdit},     {mMoneyDelete, State.mMoneyDelete},
        {mUpdate, State.mUpdate},           {mpMoneyNew, State.mpMoneyNew},     {mpMoneyEdit, State.mpMoneyEdit},
        {mpMoneyDelete, State.mpMoneyDelete}, {mpUpdate, State.mpUpdate},       {mpMoneyCopy, State.mpMoneyCopy},
        {mpAccCopy, State.mpAccCopy}};
    for (const auto &[item, enabled] : items)
        item->SetEnabled(enabled);
}

// Builds what the operation card needs from the trees: which kind is shown, and the selected node
// of each tree with its parent and grandparent ids (0 when absent). For example, a level-2 node
// under B under A gives Parent = B's id and Grandparent = A's id. Node data is narrowed to
// int16_t.
TCardTrees TFormMain::CardTrees()
{
    TCardTrees trees;
    trees.ExpenseShown = mCt->Checked();
    const auto node = [](TTreeView *tv) -> std::optional<TCategoryNode> {
        const TTreeNode *n = tv->Selected();
        if (!n)
            return std::nullopt;
        TCategoryNode c{int16_t(n->Data()), n->Level(), 0, 0};
        if (const TTreeNode *p = n->Parent()) {
            c.Parent = int16_t(p->Data());
            if (const TTreeNode *g = p->Parent())
                c.Grandparent = int16_t(g->Data());
        }
        return c;
    };
    trees.ExpenseNode = node(TvCt);
    trees.IncomeNode = node(TvDt);
    // Lets the card switch the shown tree. It keeps the radio items and speed buttons in step
    // before SwitchTreeKind acts on them.
    trees.ShowTree = [this](bool expense) {
        mCt->SetChecked(expense);
        mDt->SetChecked(!expense);
        ButCt->SetDown(expense);
        ButDt->SetDown(!expense);
        SwitchTreeKind();
    };
    return trees;
}

void TFormMain::DBGDblClick(TObject *)
{
    // Editing from the grid is gated by the menu state, so a double click does nothing whenever
    // the edit command is disabled.
    if (mMoneyEdit->Enabled())
        EditOperation(false);
}

void TFormMain::DBGKeyPress(TObject *Sender, QChar &Key)
{
    if (Key == u'\r') {
        // Key is cleared so the grid does not also act on the Enter.
        Key = QChar();
        DBGDblClick(Sender);
    }
}

void TFormMain::DBGDragDrop(TObject *, TObject *, int, int)
{
    // TvCtDragOver sets the grid to automatic drag; it is put back to manual here, and the drop
    // adds an operation of the tree's selected category.
    DBG->SetDragMode(TDragMode::dmManual);
    EditOperation(true);
}

void TFormMain::PmHistPopup(TObject *)
{
    // The move command only makes sense with a second account to move to.
    mpAccCopy->SetVisible(Dm->Tb_Account.Active() && Dm->Tb_Account.RecordCount() > 1);
}

void TFormMain::TvCtDblClick(TObject *Sender)
{
    auto *tv = dynamic_cast<TTreeView *>(Sender);
    // Only a leaf category (a node without children) starts a new operation on double click.
    if (tv && tv->Selected() && !tv->Selected()->HasChildren())
        EditOperation(true);
}

void TFormMain::TvCtKeyPress(TObject *, QChar &Key)
{
    if (Key == u'\r') {
        Key = QChar();
        EditOperation(true);
    }
}

void TFormMain::mMoneyNewClick(TObject *) { EditOperation(true); }

void TFormMain::mMoneyEditClick(TObject *) { EditOperation(false); }

void TFormMain::mUpdateClick(TObject *)
{
    // RealiseFlag is set before the card opens, so it opens as an edit of the current row with
    // realisation requested.
    if (Posting)
        Posting->RealiseFlag = true;
    EditOperation(false);
}

void TFormMain::mMoneyDeleteClick(TObject *)
{
    // Nothing to delete when the history table is closed or empty; the confirmation comes after
    // these checks.
    if (!Posting || !Dm->Tb_Hist.Active() || Dm->Tb_Hist.IsEmpty())
        return;
    if (!AskYes(U("Удалить строку?")))
        return;
    Posting->DeleteOperation();
}

void TFormMain::mpMoneyCopyClick(TObject *)
{
    TTable &h = Dm->Tb_Hist;
    // The plan window comes from the analysis launchers; without one the command does nothing.
    if (!Posting || !h.Active() || h.IsEmpty() || !AnalysisLaunchers().FormPlan)
        return;
    TDateTime from = 0, to = 0;
    // The range offered starts from today's date and is filled in by DefaultFutureRange.
    DefaultFutureRange(Date(), from, to);
    std::vector<int> days;
    // FormPlan fills days; when it returns false, the balances are refreshed and nothing is
    // copied.
    if (!AnalysisLaunchers().FormPlan(from, to, days)) {
        UpdateBalances(false, 0);
        return;
    }
    // An empty day list ends the command without asking. Otherwise the question gives the count of
    // rows, with the three noun forms passed to CountText.
    if (days.empty() || !AskYes(U("Добавить ") +
                                     CountText(qint64(days.size()), U("планируемую строку"), U("планируемые строки"),
                                               U("планируемых строк")) +
                                     u'?'))
        return;
    // The hourglass lives until the end of the scope, covering the whole copy.
    THourGlass hourglass;
    Posting->CopyToFuture(days);
}

void TFormMain::mpAccCopyClick(TObject *)
{
    TTable &h = Dm->Tb_Hist;
    // At least two accounts are needed, as in PmHistPopup.
    if (!Posting || !Dm->Tb_Account.Active() || Dm->Tb_Account.RecordCount() < 2)
        return;
    TFormCopAc picker;
    for (const TAccountLine &line : AccountPickerLines(*Dm))
        picker.Lb->Items().Add(line.Text, line.Id);
    if (picker.Lb->Count() > 0)
        picker.Lb->SetItemIndex(0);
    // The row moves while the picker is open: a move the ledger refuses is
    // told and the picker stays, for another account or Отмена.
    picker.OnCloseQuery = [&](TObject *, bool &CanClose) {
        const int chosen = picker.Lb->ItemIndex();
        // Closing without OK, with no chosen line, with an empty history or on a row whose Level1
        // is negative just lets the picker close without a move.
        if (picker.ModalResult() != mrOk || chosen < 0 || !h.Active() || h.IsEmpty() ||
            h.FieldByName(QStringLiteral("Level1"))->AsInteger() < 0)
            return;
        // Each picker line carries the account id as its object.
        const int target = int(picker.Lb->Items().Objects(chosen));
        double rate = DayRate(target, h.FieldByName(QStringLiteral("Date_Real"))->AsDateTime());
        // When no day rate is known (DayRate gives 0 or less), the rate is read from the chosen
        // picker line.
        if (rate <= 0)
            rate = RateFromAccountLine(picker.Lb->Items().Strings(chosen));
        // Into another currency the amount is converted: the person sees
        // both figures before anything is booked, and may choose again.
        const TPosting::TMoveConversion c = Posting->MoveConversion(target);
        const auto figure = [](int64_t units, const QString &currency) {
            return FormatFloat(U("#,##0.00"), UnitsToMoney(units)) + u' ' + currency;
        };
        const QString how = c.Unconverted ? U("без пересчёта: у счетов нет курса") : U("по курсам счетов");
        // The question is asked only when a conversion is needed and there is no refusal.
        // Answering No keeps the picker open for another choice.
        if (c.Needed && c.Refusal.isEmpty() &&
            !AskYes(U("Счёт в другой валюте: сумма %1 будет записана как %2 (%3). Переместить?")
                        .arg(figure(c.From, c.FromCurrency), figure(c.To, c.ToCurrency), how))) {
            CanClose = false;
            return;
        }
        // The picker closes only if the move succeeded; otherwise it stays open.
        CanClose = Posting->MoveOperation(target, rate);
    };
    picker.ShowModal();
}

void TFormMain::mEmptyClick(TObject *)
{
    if (!Posting)
        return;
    // Everything dated before the window's EntryDate, shown as dd.mm.yy, is removed after this
    // confirmation.
    if (!AskYes(U("Удалить БЕЗВОЗВРАТНО все данные до ") + FormatDateTime(U("dd.mm.yy"), EntryDate) + u'?'))
        return;
    THourGlass hourglass;
    // Purge works from the posting's own EntryDate, so the window's date is copied in first.
    Posting->EntryDate = EntryDate;
    Posting->Purge();
    PackOnClose = true;
}

// Purges without asking. Returns false when there is no posting, otherwise whatever the posting's
// PurgeHistory returns.
bool TFormMain::PurgeHistory(bool beforeEntryDate)
{
    if (!Posting)
        return false;
    Posting->EntryDate = EntryDate;
    return Posting->PurgeHistory(beforeEntryDate);
}

// Gives 0 without a posting; mpAccCopyClick treats any rate of 0 or less as unknown.
double TFormMain::DayRate(int account, TDateTime date) { return Posting ? Posting->DayRate(account, date) : 0; }

} // namespace zorbel
