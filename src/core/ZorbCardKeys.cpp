// The operation card's keys and buttons: the amount keys ('=', '%', space,
// '+', '-', the separators and the jumps to other fields), the "=" buttons
// that derive one field, the calculator on a field, the percentage, the
// person, firm and note pickers, the history buttons and the function keys.
#include "core/ZorbCard.h"

#include "core/TulnDlg.h"
#include "core/ZorbBound.h"
#include "core/ZorbCalc.h"
#include "core/ZorbText.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Money.h"

namespace zorbel {
namespace {

// A missing or null field counts as zero, so a blank sum, price or quantity enters the derivation
// as 0 rather than failing.
int64_t Units(const TField *f) { return !f || f->IsNull() ? 0 : MoneyToUnits(f->AsFloat()); }

} // namespace

// The first focused field in this order wins; the transfer amount is not in the list, so its own
// key handler overrides the result when it is the sender.
TDBEdit *TFormCard::KeyTarget() const
{
    for (TDBEdit *e : {DBEQuant, DBEPrice, DBERate, DBE_Rate})
        if (e->Focused())
            return e;
    return DBESum;
}

bool TFormCard::IsAmountEdit(const TDBEdit *edit) const { return edit == DBESum || edit == DBETrans_Ref; }

// The receiving amount lives in Qtrans's Dt field, not in the edit's own field; with Qtrans closed
// it counts as 0.
int64_t TFormCard::FieldUnits(TDBEdit *edit) const
{
    if (edit == DBETrans_Ref)
        return dm_.Qtrans.Active() ? Units(dm_.Qtrans.FieldByName(QStringLiteral("Dt"))) : 0;
    return Units(edit->Field());
}

// The transfer amount is written only while Qtrans is open, after putting it into edit; other
// fields are written only while the card is editing and the edit has a field, and otherwise the
// value is dropped.
void TFormCard::WriteAmount(TDBEdit *edit, double value)
{
    TField *f = edit->Field();
    if (edit == DBETrans_Ref) {
        if (!dm_.Qtrans.Active())
            return;
        dm_.Qtrans.Edit();
        f = dm_.Qtrans.FieldByName(QStringLiteral("Dt"));
    } else if (!Editing() || !f) {
        return;
    }
    f->SetAsFloat(value);
}

void TFormCard::ButSumEvClick(TObject *Sender)
{
    if (!Editing())
        return;
    // The button's Tag names the field to derive: 1 sum, 2 price, 3 quantity, 4 receiving amount,
    // 5 rate, 6 cross rate.
    const int tag = dynamic_cast<TComponent *>(Sender) ? dynamic_cast<TComponent *>(Sender)->Tag() : 0;
    // Moving the focus to OK makes the field being typed in give up its text, so a refused entry
    // is caught by HoldsRefusedInput before anything is derived.
    ButOk->setFocus();
    if (HoldsRefusedInput(*this))
        return;
    // Pushes the edits' texts into their fields, so the derivation reads what is on screen rather
    // than the last stored values.
    dm_.Tb_Hist.UpdateRecord();
    const int64_t S = FieldUnits(DBESum), P = Units(H("Price")), Q = FieldUnits(DBEQuant),
                  T = FieldUnits(DBETrans_Ref);
    TDBEdit *const focusFor[] = {nullptr, DBESum, DBEPrice, DBEQuant, DBETrans_Ref, DBERate, DBE_Rate};
    // The focus returns to the derived field, so the person sees the new value where it lands.
    if (tag >= 1 && tag <= 6 && focusFor[tag]->CanFocus())
        focusFor[tag]->SetFocus();
    if (const auto d = DeriveField(tag, post_.CardMode, S, P, Q, T, ButDiv->Down())) {
        TDBEdit *const target[] = {nullptr, DBESum, DBEPrice, DBEQuant, DBETrans_Ref, DBERate};
        // A derived value past the bound is not written: the field keeps
        // what it held and the person is told why, as for a typed one.
        if (!MoneyInRange(d->Value))
            ShowNotice(MoneyRangeMessage(), false);
        else
            WriteAmount(target[d->Tag], d->Value);
    }
    // The totals are redrawn with the current row included, so a derived sum shows at once against
    // the category's limits.
    ShowMonthTotals(true);
}

void TFormCard::DBESumKeyPress(TObject *Sender, QChar &Key)
{
    TDBEdit *target = KeyTarget();
    // A key typed in the receiving amount acts on it even though KeyTarget would pick the sum.
    if (Sender == DBETrans_Ref)
        target = DBETrans_Ref;
    const auto value = [&] {
        // A field whose text still shows its value steps from the value as
        // stored: the shown text is rounded to the ledger's format (a rate of
        // 0,0125 shows as 0,01).
        const TField *f = target->Field();
        if (f && !f->IsNull() && !target->DataLink().IsModified())
            return f->AsFloat();
        QString text = target->Text();
        text.remove(FormatSettings().ThousandSeparator);
        double v = 0;
        TryStrToFloat(text.isEmpty() ? QStringLiteral("0") : text, v);
        return v;
    };
    const auto write = [&](std::optional<double> v) {
        // A sum or receiving amount is rounded to whole kopecks; a zero or absent result leaves
        // the text as it was, and the caret goes to the end so typing continues after the number.
        if (v && IsAmountEdit(target))
            v = RoundMoneyToCents(*v);
        if (v && *v != 0) {
            target->SetText(FloatToStr(*v));
            target->DataLink().Modified();
            target->SetSelStart(target->Text().size());
        }
    };
    static const QString separators = U("./,бюБЮ");
    static const QString who = U("qQйЙ"), where = U("aAфФ"), note = U("zZяЯ");
    if (Key == u'=') {
        Key = QChar();
        ButSumEvClick(Sender);
    } else if (Key == u'%' || Key == u' ') {
        Key = QChar();
        // DataLink().Edit() puts the row into editing first; the receiving amount bypasses it
        // because it belongs to Qtrans, not the card's row.
        if (target->DataLink().Edit() || target == DBETrans_Ref)
            write(PercentStep(value(), PercentValue));
    } else if (Key == u'+') {
        Key = QChar();
        if (target->DataLink().Edit() || target == DBETrans_Ref)
            write(StepUp(value()));
    } else if (Key == u'-') {
        Key = QChar();
        if (target->DataLink().Edit() || target == DBETrans_Ref)
            write(StepDown(value()));
    } else if (separators.contains(Key)) {
        // Any of the listed separator keys is replaced by the locale's decimal separator, so every
        // one of them types the same decimal point.
        Key = FormatSettings().DecimalSeparator;
    } else if (who.contains(Key)) {
        Key = QChar();
        DBLWho->SetFocus();
    } else if (where.contains(Key)) {
        Key = QChar();
        DBLWhere->SetFocus();
    } else if (note.contains(Key)) {
        Key = QChar();
        DBEComm->SetFocus();
    } else if (Key == u'*') {
        Key = QChar();
        // In a transfer, '*' does nothing; otherwise the sender's Tag chooses which field becomes
        // the derived one.
        if (post_.CardMode != TCardMode::Transfer)
            ToggleDerivedField(dynamic_cast<TComponent *>(Sender) ? dynamic_cast<TComponent *>(Sender)->Tag() : 0);
    }
}

void TFormCard::DBESumKeyDown(TObject *Sender, WORD &Key, TShiftState)
{
    if (Key != VK_UP && Key != VK_DOWN)
        return;
    // Up steps like '+' and Down like '-', and zeroing Key keeps the caret from moving.
    QChar c = Key == VK_UP ? QChar(u'+') : QChar(u'-');
    Key = 0;
    DBESumKeyPress(Sender, c);
}

void TFormCard::DBLTransKeyPress(TObject *, QChar &Key)
{
    // Control characters are left to the combo box; a printable one jumps to the nearest account
    // in Tb_Acc's order and, while editing, makes it the transfer's target.
    if (!Tb_Acc.Active() || Key.unicode() < 32)
        return;
    Tb_Acc.FindNearest({Variant(QString(Key))});
    if (!Tb_Acc.IsEmpty() && Editing())
        H("REF_ACCOUNT")->SetAsVariant(Tb_Acc.FieldByName(QStringLiteral("ID_ACCOUNT"))->AsVariant());
}

void TFormCard::ButFindWhoClick(TObject *Sender)
{
    if (!Editing() || !PickReference)
        return;
    const int tag = dynamic_cast<TComponent *>(Sender) ? dynamic_cast<TComponent *>(Sender)->Tag() : 0;
    Variant id;
    // Tag 1 fills the person; any other tag fills the firm, and nothing changes when the picker is
    // cancelled.
    if (PickReference(tag, id))
        H(tag == 1 ? "ID_Person" : "ID_Firm")->SetAsVariant(id);
}

void TFormCard::DBLWhoKeyPress(TObject *Sender, QChar &Key)
{
    if (Key != u'+')
        return;
    Key = QChar();
    ButFindWhoClick(Sender);
}

void TFormCard::DBLWhoKeyDown(TObject *Sender, WORD &Key, TShiftState)
{
    if (Key != VK_DELETE || !Editing())
        return;
    Key = 0;
    // Delete clears the person when pressed in DBLWho and the firm when pressed in any other
    // sender.
    H(Sender == DBLWho ? "ID_Person" : "ID_Firm")->Clear();
}

void TFormCard::ButDelWhoClick(TObject *Sender)
{
    const int tag = dynamic_cast<TComponent *>(Sender) ? dynamic_cast<TComponent *>(Sender)->Tag() : 0;
    // Index 0 is unused, so Tags 1 to 3 map directly to person, firm and note.
    static const char *const fields[] = {"", "ID_Person", "ID_Firm", "Comment"};
    if (tag < 1 || tag > 3 || !Editing())
        return;
    try {
        H(fields[tag])->Clear();
    } catch (const Exception &) {
        // The field keeps its value, which the card shows; nothing is lost.
    }
}

void TFormCard::ButCommClick(TObject *)
{
    QString note;
    if (Editing() && PickNote && PickNote(note))
        H("Comment")->SetAsString(note);
}

void TFormCard::DBECommKeyPress(TObject *, QChar &Key)
{
    // Enter in the note accepts the card instead of starting a new line, and Esc cancels it.
    if (Key == u'\r') {
        Key = QChar();
        ButOkClick(ButOk);
    } else if (Key == QChar(27)) {
        Key = QChar();
        SetModalResult(mrCancel);
    }
}

void TFormCard::DBECommEnter(TObject *) { DBEComm->SelectAll(); }

void TFormCard::ButSumClick(TObject *)
{
    TDBEdit *edit = DBESum;
    // Unlike KeyTarget, this order includes the receiving amount, so F6 opens the calculator on
    // whichever amount field has the focus.
    for (TDBEdit *e : {DBERate, DBEQuant, DBEPrice, DBE_Rate, DBETrans_Ref})
        if (e->Focused()) {
            edit = e;
            break;
        }
    EditWithCalculator(edit);
}

void TFormCard::EditWithCalculator(TDBEdit *Edit)
{
    TFormCalc calc;
    QString text = Edit->Text();
    text.remove(FormatSettings().ThousandSeparator);
    calc.Ed->SetText(text);
    if (calc.ShowModal() != mrOk || calc.ResultText.isEmpty())
        return;
    // A sum takes the result in whole kopecks, as the calculator shows it;
    // a price, quantity or rate takes it whole.
    QString result = calc.ResultText;
    double number = 0;
    // The range check comes before rounding: an out-of-range result is passed on unrounded, and
    // the field's setter refuses it below.
    if (IsAmountEdit(Edit) && TryStrToFloat(result, number) && MoneyInRange(number))
        result = FloatToStr(RoundMoneyToCents(number));
    try {
        if (Edit == DBETrans_Ref) {
            if (dm_.Qtrans.Active()) {
                dm_.Qtrans.Edit();
                dm_.Qtrans.FieldByName(QStringLiteral("Dt"))->SetAsString(result);
            }
        } else if (Edit->Field() && (Editing() || Edit->DataLink().Edit())) {
            Edit->Field()->SetAsString(result);
        }
        Edit->SetSelStart(Edit->Text().size());
    } catch (const EConvertError &e) {
        // A result past the money bound: refused with the typed road's reason.
        ShowNotice(e.Message(), false);
    } catch (const Exception &) {
        // A result the field does not take is dropped.
    }
}

void TFormCard::ButDivClick(TObject *)
{
    // The caption and hint follow the button's pressed state, which ButSumEvClick hands to
    // DeriveField.
    ButDiv->SetCaption(ButDiv->Down() ? U("x") : U("/"));
    ButDiv->SetHint(ButDiv->Down() ? U("умножить") : U("делить"));
}

void TFormCard::ButPercClick(TObject *)
{
    const QString before = FloatToStr(PercentValue);
    QString answer = before;
    // A text that is no number is told and stays in the box.
    InputLine(U("Процент пересчёта суммы"), U("Новый процент (можно отрицательный):"), answer, false,
              [&](const QString &typed) {
                  double v = 0;
                  // Accepting the text unchanged keeps the percentage as it was; an empty entry
                  // counts as 0.
                  if (typed == before)
                      return true;
                  if (!TryStrToFloat(typed.trimmed().isEmpty() ? QStringLiteral("0") : typed.trimmed(), v)) {
                      ShowNotice(U("Надо указать число!"), false);
                      return false;
                  }
                  PercentValue = v;
                  // A zero percentage shows a bare '%' on the button; otherwise the button shows
                  // the value, such as "5%".
                  ButPerc->SetCaption(v == 0 ? U("%") : FloatToStr(v) + u'%');
                  return true;
              });
}

void TFormCard::LabSumClick(TObject *)
{
    // The choice is kept in the main window's options, so it persists after the card closes.
    options_.LimPlan = !options_.LimPlan;
    ShowMonthTotals(true);
}

void TFormCard::LabAccountClick(TObject *) { ShowAccountLabel(); }

void TFormCard::ButPriorClick(TObject *Sender)
{
    try {
        if (!QitmHist.Active())
            QitmHist.Open();
        // QitmHist runs newest first, so the Prior button moves to the next, older row and the
        // Next button back to a newer one.
        if (Sender == ButPrior)
            QitmHist.Next();
        else
            QitmHist.Prior();
    } catch (const Exception &) {
        // A query that fails to open or move leaves the card's fields as typed.
        return;
    }
    FillFromHistory();
}

void TFormCard::FormKeyDown(TObject *, WORD &Key, TShiftState Shift)
{
    const bool alt = Shift & ssAlt, shift = Shift & ssShift;
    if (Key == VK_F9 && OpenSystemCalculator) {
        OpenSystemCalculator();
    } else if (Key == VK_F6) {
        ButSumClick(ButSum);
    } else if (Key == VK_F7) {
        ButCommClick(ButComm);
    } else if (Key == VK_F5) {
        // F5 ticks the date box and accepts in one step, only while that box is shown.
        if (ChDate->Visible()) {
            ChDate->SetChecked(true);
            ButOkClick(ButOk);
        }
    } else if (Key == VK_F8) {
        LabSumClick(LabSum);
    } else if ((alt && Key == VK_LEFT) || (shift && Key == VK_F1)) {
        Key = 0;
        ButPriorClick(ButPrior);
    } else if ((alt && Key == VK_RIGHT) || (shift && Key == VK_F2)) {
        Key = 0;
        ButPriorClick(ButNext);
    }
}

} // namespace zorbel
