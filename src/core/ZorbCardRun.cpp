// Adding, editing and realising an operation through the card: the steps
// before the card is shown and the reset after it, around the posting.
#include "core/ZorbCard.h"

#include "core/TulnDlg.h"
#include "core/ZorbText.h"
#include "platform/rtl/Money.h"

namespace zorbel {
namespace {

// The card's state after every showing, whatever happened.
void ResetCard(TPosting &Post, TFormCard &Card)
{
    // Returns the posting to idle and closes the target-account table and the history query. The
    // two checkboxes are unchecked and hidden because only an edit makes them visible again.
    Post.CardMode = TCardMode::Idle;
    Post.RealiseFlag = false;
    Card.Tb_Acc.Close();
    for (TCheckBox *c : {Card.ChDate, Card.ChCategory}) {
        c->SetChecked(false);
        c->SetVisible(false);
    }
    Card.QitmHist.Close();
}

// An expense-tree node gives an expense, except the node with Id -1, which starts a transfer. The
// income tree gives an income. An Idle result means the card is not shown.
TCardMode ModeForNew(TDm &Dm, const TCardTrees &Trees, TCategoryNode &Node)
{
    if (Trees.ExpenseShown && Trees.ExpenseNode) {
        Node = *Trees.ExpenseNode;
        if (Node.Id != -1)
            return TCardMode::Expense;
        // The two-account check runs only while the account table is open.
        if (Dm.Tb_Account.Active() && Dm.Tb_Account.RecordCount() < 2) {
            ShowNotice(U("Должно быть хотя бы 2 счёта!"), false);
            return TCardMode::Idle;
        }
        return TCardMode::Transfer;
    }
    if (!Trees.ExpenseShown && Trees.IncomeNode) {
        Node = *Trees.IncomeNode;
        return TCardMode::Income;
    }
    return TCardMode::Idle;
}

// The card's OK: writes the operation while the card is open. A refusal is
// told and leaves the card on the row as typed, its focus on the amount to
// change: the receiving amount when the target account's balance refused
// it, else the sum. False when nothing was written.
bool AcceptCard(TDm &Dm, TPosting &Post, TFormCard &Card, bool IsNew, const TCardTrees &Trees)
{
    // Collects what the card holds into a TCardResult. The target account is taken from Tb_Acc
    // only when it has a row.
    TCardResult result;
    result.BalanceDelta = Card.BalanceDelta;
    result.TransferAmount = Card.TransferAmount;
    QString target;
    if (Card.Tb_Acc.Active() && !Card.Tb_Acc.IsEmpty()) {
        result.TargetAccount = Card.Tb_Acc.FieldByName(QStringLiteral("ID_ACCOUNT"))->AsInteger();
        result.TargetRate = Card.Tb_Acc.FieldByName(QStringLiteral("Rate"))->AsVariant();
        target = Card.Tb_Acc.FieldByName(QStringLiteral("ACCOUNT"))->AsString();
    }
    // A hidden checkbox counts as unchecked even if it was left ticked.
    result.TakeEntryDate = Card.ChDate->Visible() && Card.ChDate->Checked();
    result.TakeCategory = Card.ChCategory->Visible() && Card.ChCategory->Checked();
    // The node of whichever tree is shown goes with the result, and HasNode tells whether a node
    // is selected there.
    const std::optional<TCategoryNode> &shown = Trees.ExpenseShown ? Trees.ExpenseNode : Trees.IncomeNode;
    result.HasNode = shown.has_value();
    if (shown)
        result.Node = *shown;
    QString refusal;
    if (Post.PostOperationKeepingRow(IsNew, result, refusal))
        return true;
    ShowNotice(refusal, false);
    // If the row is no longer in insert or edit state, the typed values cannot be corrected, so
    // the card closes with cancel instead of staying open.
    if (Dm.Tb_Hist.State() != dsInsert && Dm.Tb_Hist.State() != dsEdit) {
        Card.SetModalResult(mrCancel); // the row could not be taken up again
        return false;
    }
    // The refusal text is compared with both balance-range messages for the target account. Only a
    // transfer with the rate group visible moves the focus to the receiving amount.
    const bool targetRefused =
        Post.CardMode == TCardMode::Transfer && Card.GrRate->Visible() &&
        (refusal == BalanceRangeMessage(target, false) || refusal == BalanceRangeMessage(target, true));
    TDBEdit *figure = targetRefused ? Card.DBETrans_Ref : Card.DBESum;
    if (figure->CanFocus()) {
        figure->SetFocus();
        figure->SelectAll();
    }
    return false;
}

} // namespace

void RunOperationCard(TDm &Dm, TPosting &Post, TFormCard &Card, bool IsNew, TCardTrees &Trees)
{
    TTable &h = Dm.Tb_Hist;
    if (!Dm.Tb_Account.Active() || Dm.Tb_Account.IsEmpty()) {
        ShowNotice(U("Должен быть открыт счёт!"), false);
        return;
    }
    Post.CardMode = TCardMode::Idle;
    Post.Sticky = {Card.ButWho->Down(), Card.ButWhere->Down(), Card.ButWho->Tag(), Card.ButWhere->Tag()};
    TCategoryNode node;
    const TCardMode mode = IsNew ? ModeForNew(Dm, Trees, node) : Post.ModeForEdit();
    if (mode == TCardMode::Idle) {
        Post.RealiseFlag = false;
        return;
    }
    Post.CardMode = mode;
    const int account = Dm.Tb_Account.FieldByName(QStringLiteral("Id_Account"))->AsInteger();
    try {
        if (IsNew) {
            // The row is inserted first, so SetOperationCategory and the preparations write into
            // the new row.
            h.Insert();
            TPosting::SetOperationCategory(h, node);
            Card.PrepareHistory(account);
            Post.PrepareNew();
        } else {
            // An edited row with an empty Dt is an expense and one with an empty Ct is an income.
            // The shown tree is switched to match and is redrawn through ShowTree when that
            // callback is set.
            const bool expenseRow = h.FieldByName(QStringLiteral("Dt"))->IsNull();
            const bool incomeRow = h.FieldByName(QStringLiteral("Ct"))->IsNull();
            if (expenseRow && !Trees.ExpenseShown)
                Trees.ExpenseShown = true;
            else if (incomeRow && Trees.ExpenseShown)
                Trees.ExpenseShown = false;
            if (Trees.ShowTree)
                Trees.ShowTree(Trees.ExpenseShown);
            const std::optional<TCategoryNode> &shown = Trees.ExpenseShown ? Trees.ExpenseNode : Trees.IncomeNode;
            Card.PrepareHistory(account);
            // The category checkbox shows for an expense or income only when the shown node
            // differs from the row's category. The date checkbox shows only when Date_Real differs
            // from Post.EntryDate.
            Card.ChCategory->SetVisible((mode == TCardMode::Expense || mode == TCardMode::Income) &&
                                        !(shown && TPosting::CategoryMatchesRow(h, *shown)));
            Card.ChDate->SetVisible(h.FieldByName(QStringLiteral("Date_Real"))->AsDateTime() != Post.EntryDate);
            if (shown)
                Dm.Tb_Items.FindKey({Variant(int16_t(shown->Id))});
            h.Edit();
        }
        bool posted = false;
        // OnAccept captures locals by reference, so it is cleared right after ShowModal and in the
        // catch block.
        Card.OnAccept = [&] {
            posted = AcceptCard(Dm, Post, Card, IsNew, Trees);
            return posted;
        };
        Card.ShowModal();
        Card.OnAccept = nullptr;
        // A card closed without a successful post cancels the row and resets.
        if (!posted) {
            h.Cancel();
            ResetCard(Post, Card);
            return;
        }
        Card.ButWho->SetTag(Post.Sticky.WhoTag);
        Card.ButWhere->SetTag(Post.Sticky.WhereTag);
    } catch (...) {
        // On any exception, a pending row is cancelled and the card is reset before the exception
        // is rethrown.
        if (h.State() == dsEdit || h.State() == dsInsert)
            h.Cancel();
        ResetCard(Post, Card);
        Card.OnAccept = nullptr;
        throw;
    }
    ResetCard(Post, Card);
}

} // namespace zorbel
