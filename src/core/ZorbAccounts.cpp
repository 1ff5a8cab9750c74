// The accounts book's rules on the data module's account table. Every change
// of one row is posted at once; a post that fails cancels that row's change
// and the walk goes on, so one bad row never stops the book.
#include "core/ZorbAccounts.h"
#include "platform/rtl/StrUtils.h"

#include "platform/rtl/Money.h"
#include "platform/sqltable/Database.h"
#include "core/ZorbDm.h"
#include "core/ZorbRates.h"
#include "platform/rtl/Format.h"
#include "platform/sqltable/Sqlite.h"

namespace zorbel {
namespace {

TField *F(TDm &dm, const char *name) { return dm.Tb_Account.FieldByName(QString::fromLatin1(name)); }

// Posts the pending change of the current account; a failure cancels it.
void PostOrCancel(TDm &dm)
{
    try {
        dm.Tb_Account.Post();
    } catch (const Exception &) {
        dm.Tb_Account.Cancel();
    }
}

// Writes Value into the current account's field Name unless it holds it.
void SetMark(TDm &dm, const char *name, const QString &value)
{
    if (F(dm, name)->AsString() == value)
        return;
    dm.Tb_Account.Edit();
    if (value.isEmpty())
        F(dm, name)->Clear();
    else
        F(dm, name)->SetAsString(value);
    PostOrCancel(dm);
}

int64_t ScalarCount(TDm &dm, const QString &sql, const std::function<void(TSqliteStatement &)> &bind)
{
    dm.Db.ReleaseStatements();
    TSqliteStatement st(dm.Db.Db(), sql);
    bind(st);
    return st.Step() ? st.ColumnInt(0) : 0;
}

QString Sum(const TFigure &F) { return FigureText(QStringLiteral("#,##0.00"), F); }

const QString YeSuffix = QStringLiteral(" у.е.  ");

// The sum in the common unit; not computable, it names the first account
// whose balance has no rate, so the user knows which rate to give. Счета's
// totals and the sums by currency say it in the same words.
QString YeText(const TFigure &YeSum, const QStringList &NoRate)
{
    QString s = Sum(YeSum) + YeSuffix;
    if (!YeSum.Known() && !NoRate.isEmpty()) {
        s += U("(нет курса: ") + NoRate.first();
        if (NoRate.size() > 1)
            s += U(" и ещё ") + QString::number(NoRate.size() - 1);
        s += QStringLiteral(")  ");
    }
    return s;
}
QString YeText(const TAccountTotals &t) { return YeText(t.YeSum, t.NoRate); }

// One currency: its balance, and the common unit's sum once some account
// has a rate (a household that keeps no rates sees no such sum). Several
// currencies: the common unit's sum, the one total they have. Where an
// account with a balance has no rate, that sum says it is not computable
// rather than adding the others alone.
QString TotalsCaption(const TAccountTotals &t)
{
    if (!t.SeveralCurrencies) {
        QString s = Sum(t.RestSum) + u' ' + t.Currency.left(3) + QStringLiteral("  ");
        if (t.AnyRate)
            s += QStringLiteral(" / ") + YeText(t);
        return s;
    }
    return YeText(t);
}

} // namespace

TAccountTotals RefreshAccountTotals(TDm &dm, bool Synchronise)
{
    TAccountTotals t;
    TTable &acc = dm.Tb_Account;
    if (acc.IsEmpty())
        return t;
    if (acc.State() == TDataSetState::dsEdit || acc.State() == TDataSetState::dsInsert)
        PostOrCancel(dm);
    const Variant rate = F(dm, "Rate")->AsVariant();
    const bool isDefault = F(dm, "C")->AsString() == u"!";
    t.Currency = F(dm, "Currency")->AsString();
    const int id = F(dm, "Id_Account")->AsInteger();
    const TBookmark place = acc.Bookmark();
    acc.DisableControls();
    acc.First();
    while (!acc.Eof()) {
        ++t.Count;
        const QString currency = F(dm, "Currency")->AsString();
        if (!t.SeveralCurrencies && currency != t.Currency)
            t.SeveralCurrencies = true;
        const QString mark = F(dm, "C")->AsString();
        if (!mark.isEmpty() && mark != u"!")
            SetMark(dm, "C", QString());
        if (Synchronise && F(dm, "Id_Account")->AsInteger() != id) {
            if (isDefault && !F(dm, "C")->AsString().isEmpty())
                SetMark(dm, "C", QString());
            const Variant own = F(dm, "Rate")->AsVariant();
            if (currency == t.Currency && (own.IsNull() != rate.IsNull() || (!own.IsNull() && own.AsDouble() != rate.AsDouble()))) {
                acc.Edit();
                F(dm, "Rate")->SetAsVariant(rate);
                PostOrCancel(dm);
            }
        }
        if (!F(dm, "A")->AsString().isEmpty())
            ++t.GroupCount;
        // Summed in 128 bits: the quotient of a balance by a rate that an
        // older file carries far below RateMin passes 64, and is then shown
        // as not computable rather than left out.
        const double rest = F(dm, "Rest")->AsFloat();
        t.RestSum += TFigure::Of(rest);
        const double r = F(dm, "Rate")->AsFloat();
        if (r == 0) {
            t.AllRatesKnown = false;
            // A balance without a rate has no value in the common unit.
            if (MoneyToUnits(rest) != 0) {
                t.YeSum = TFigure::NotComputable();
                t.NoRate << F(dm, "Account")->AsString();
            }
        } else {
            t.AnyRate = true;
            t.YeSum += TFigure::Of(rest / r);
        }
        acc.Next();
    }
    try {
        acc.GotoBookmark(place);
    } catch (const Exception &) {
        // Only the accounts' current row: the totals are summed whole.
    }
    acc.EnableControls();
    t.Caption = TotalsCaption(t);
    return t;
}

QString CheckAccountEntry(const QString &Name, const QString &Currency, const QString &RateText,
                          TAccountField &Field)
{
    Field = TAccountField::None;
    if (Name.trimmed().isEmpty()) {
        Field = TAccountField::Name;
        return U("Не указано наименование счёта!");
    }
    if (Currency.trimmed().isEmpty()) {
        Field = TAccountField::Currency;
        return U("Не указана валюта!");
    }
    double rate = 0;
    bool small = false;
    if (!RateText.trimmed().isEmpty() && !ReadRate(RateText, rate, &small)) {
        Field = TAccountField::Rate;
        return small ? RateRangeMessage() : U("Надо указать положительное число!");
    }
    return QString();
}

TAccountEdit BeginAccountEdit(TDm &dm, bool Adding)
{
    TAccountEdit e;
    e.Adding = Adding;
    e.FirstAccount = dm.Tb_Account.IsEmpty();
    if (Adding) {
        e.Default = e.FirstAccount;
        dm.Tb_Account.Insert();
    } else {
        e.KeptRest = MoneyToUnits(F(dm, "Rest")->AsFloat());
        e.KeptBeg = MoneyToUnits(F(dm, "Beg")->AsFloat());
        e.Default = F(dm, "C")->AsString() == u"!";
        e.Group = F(dm, "A")->AsString() == u"+";
        dm.Tb_Account.Edit();
    }
    return e;
}

TAccountTotals FinishAccountEdit(TDm &dm, const TAccountEdit &Edit, bool Default, bool Group)
{
    const int64_t beg = MoneyToUnits(F(dm, "Beg")->AsFloat());
    F(dm, "Rest")->SetAsFloat(UnitsToMoney(Edit.KeptRest + beg - Edit.KeptBeg));
    // The dialog can give the default mark but never take it away.
    const bool def = Default || Edit.FirstAccount || (!Edit.Adding && Edit.Default);
    if (def)
        F(dm, "C")->SetAsString(QStringLiteral("!"));
    else
        F(dm, "C")->Clear();
    if (Group)
        F(dm, "A")->SetAsString(QStringLiteral("+"));
    else
        F(dm, "A")->Clear();
    // A refusal is the dialog's to tell while it shows what was typed.
    dm.Tb_Account.Post();
    return RefreshAccountTotals(dm, true);
}

TAccountTotals CancelAccountEdit(TDm &dm)
{
    dm.Tb_Account.Cancel();
    return RefreshAccountTotals(dm, true);
}

bool DeleteAccount(TDm &dm, const std::function<bool(const QString &)> &Confirm)
{
    TTable &acc = dm.Tb_Account;
    if (acc.IsEmpty())
        return false;
    if (F(dm, "C")->AsString() == u"!") {
        dm.Host().Notice(U("Нельзя удалить счёт по умолчанию!"));
        return false;
    }
    const int id = F(dm, "Id_Account")->AsInteger();
    // The account goes into every statement as a bound value, never pasted
    // into the text: no value read from the data file becomes SQL.
    const auto bindId = [id](TSqliteStatement &st) { st.BindInt(1, id); };
    const auto transferName = [&] {
        dm.Db.ReleaseStatements();
        TSqliteStatement st(dm.Db.Db(), QStringLiteral("select itm from tb_items where id_itm=-1"));
        return st.Step() ? st.ColumnText(0) : QString();
    };
    const auto records = [](int64_t n) { return PluralForm(n, U("запись"), U("записи"), U("записей")); };
    const int64_t transfers =
        ScalarCount(dm, QStringLiteral("select count(*) from tb_hist where id_account=?1 and level1=-1"), bindId);
    if (transfers > 0) {
        dm.Host().Notice(U("Надо сначала удалить %1  %2 со статьёй  \"%3\" !")
                             .arg(transfers)
                             .arg(records(transfers), transferName()));
        return false;
    }
    // A planned transfer of another account names this one only as its
    // target; the delete would be refused after the question, so the
    // refusal comes first and names those accounts.
    const int64_t targeted = ScalarCount(
        dm, QStringLiteral("select count(*) from tb_hist where ref_account=?1 and id_account<>?1"), bindId);
    if (targeted > 0) {
        QStringList from;
        {
            dm.Db.ReleaseStatements();
            TSqliteStatement st(dm.Db.Db(), QStringLiteral("select distinct a.account from tb_hist h join tb_account "
                                                           "a on a.id_account=h.id_account where h.ref_account=?1 "
                                                           "and h.id_account<>?1 order by 1"));
            bindId(st);
            while (st.Step())
                from << Trim(st.ColumnText(0));
        }
        dm.Host().Notice(U("Надо сначала удалить переводы на этот счёт: %1  %2 со статьёй  \"%3\" (счета: %4) !")
                             .arg(targeted)
                             .arg(records(targeted), transferName(), from.join(QStringLiteral(", "))));
        return false;
    }
    const int64_t rows = ScalarCount(dm, QStringLiteral("select count(*) from tb_hist where id_account=?1"), bindId);
    if (rows > 0 && !Confirm(QString::number(rows) +
                             PluralForm(rows, U(" запись по данному счёту будет удалена! Вы уверены ?"),
                                        U(" записи по данному счёту будут удалены! Вы уверены ?"),
                                        U(" записей по данному счёту будут удалены! Вы уверены ?"))))
        return false;
    try {
        // The operations and the account go together or not at all.
        TTransactionScope tr(dm.Db);
        TSqliteStatement del(dm.Db.Db(), QStringLiteral("delete from tb_hist where id_account=?1"));
        del.BindInt(1, id);
        del.Step();
        acc.Delete(); // the module's reference check now finds nothing
        tr.Commit();
    } catch (const Exception &) {
        dm.Tb_Hist.Refresh();
        acc.Refresh();
        return false;
    }
    dm.Tb_Hist.Refresh();
    return true;
}

void MakeDefaultAccount(TDm &dm)
{
    TTable &acc = dm.Tb_Account;
    if (acc.IsEmpty() || F(dm, "C")->AsString() == u"!")
        return;
    const int id = F(dm, "Id_Account")->AsInteger();
    acc.DisableControls();
    acc.First();
    while (!acc.Eof()) {
        SetMark(dm, "C", F(dm, "Id_Account")->AsInteger() == id ? QStringLiteral("!") : QString());
        acc.Next();
    }
    acc.Locate(QStringLiteral("Id_Account"), Variant(id), {});
    acc.EnableControls();
}

void ToggleGroupAccount(TDm &dm)
{
    if (dm.Tb_Account.IsEmpty())
        return;
    SetMark(dm, "A", F(dm, "A")->AsString().isEmpty() ? QStringLiteral("+") : QString());
}

TCommonUnitSum OpenCurrencySums(TDm &dm, bool GroupOnly)
{
    // The accounts whose balance makes the common unit's sum not computable
    // (CommonUnitSql: a balance and no rate), in the order Счета names them.
    TCommonUnitSum result;
    {
        dm.Db.ReleaseStatements();
        TSqliteStatement st(dm.Db.Db(), QStringLiteral("select account from tb_account where (?1=0 or A='+') and "
                                                       "not coalesce(rate+0<>0, 0) and rest+0<>0 order by id_account"));
        st.BindInt(1, GroupOnly ? 1 : 0);
        while (st.Step())
            result.NoRate << st.ColumnText(0);
    }
    TQuery &q = dm.Qacn;
    q.Close();
    QStringList &sql = q.SQL();
    // The third line is the source: all accounts or the group's.
    if (sql.size() >= 3)
        sql[2] = GroupOnly ? QStringLiteral("from tb_account where A='+'") : QStringLiteral("from tb_account ");
    q.Open();
    TFigure sum;
    q.DisableControls();
    q.First();
    while (!q.Eof()) {
        sum += TFigure::Of(q.FieldByName(QStringLiteral("ye"))->AsFloat());
        q.Next();
    }
    q.First();
    q.EnableControls();
    result.Sum = sum;
    result.Caption = YeText(sum, result.NoRate);
    return result;
}

bool RenameCurrency(TDm &dm, const QString &Old, const QString &New)
{
    if (New.isEmpty() || New == Old)
        return false;
    // Both names are bound values: a currency typed with a quote in it ("д'р")
    // is then a name like any other, where pasted into the text it would end
    // the literal and fail the rename or change other rows.
    const int64_t taken = ScalarCount(dm, QStringLiteral("select count(*) from tb_account where currency=?1"),
                                      [&](TSqliteStatement &st) { st.BindText(1, New); });
    if (taken > 0) {
        dm.Host().Notice(U("Уже есть такая валюта!"));
        return false;
    }
    try {
        dm.Db.ReleaseStatements();
        TSqliteStatement st(dm.Db.Db(), QStringLiteral("update tb_account set currency=?1 where currency=?2"));
        st.BindText(1, New);
        st.BindText(2, Old);
        st.Step();
    } catch (const Exception &e) {
        dm.Host().Notice(U("Валюта не переименована: ") + e.Message());
        return false;
    }
    dm.Tb_Account.Refresh();
    return true;
}

bool CorrectAccountRest(TDm &dm, const QString &Text)
{
    double value = 0;
    if (!TryStrToFloat(Text.trimmed(), value))
        return false;
    CheckMoneyRange(value);
    dm.Tb_Account.Edit();
    F(dm, "Rest")->SetAsFloat(value);
    try {
        dm.Tb_Account.Post();
    } catch (const Exception &) {
        dm.Tb_Account.Cancel();
        throw;
    }
    return true;
}

} // namespace zorbel
