// The group edit's rules without a window (ZorbEdCalc.h): finding and
// writing an operation by its key, the dialog's preset and lists, and the
// write of one row or of the whole list in one transaction.
#include "analysis/ZorbEdCalc.h"

#include "core/ZorbDm.h"
#include "core/ZorbText.h"
#include "platform/dataset/Fields.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Money.h"
#include "platform/sqltable/Database.h"

#include <tuple>

namespace zorbel {

TOperationKey OperationKeyOf(TDataSet &Row)
{
    return {Row.FieldByName(U("id_account"))->AsInteger(), Row.FieldByName(U("date_real"))->AsDateTime(),
            Row.FieldByName(U("date_create"))->AsDateTime(), Row.FieldByName(U("kind"))->AsString()};
}

bool FindOperationRow(TTable &Hist, const TOperationKey &Key)
{
    return Hist.FindKey({Variant(int16_t(Key.Account)), Variant::FromDate(Key.DateReal),
                         Variant::FromDate(Key.DateCreate), Variant(Key.Kind)});
}

void ReturnToBookmark(TDataSet &D, const TBookmark &Mark)
{
    try {
        if (!Mark.isEmpty() && !D.IsEmpty() && D.BookmarkValid(Mark))
            D.GotoBookmark(Mark);
    } catch (const Exception &) {
        // Only the position: the rows and their figures are as read.
    }
}

bool GroupEditRow(TDm &Dm, const TOperationKey &Key, const TGroupEditValues &V)
{
    TTable &h = Dm.Tb_Hist;
    if (!FindOperationRow(h, Key))
        return false;
    if (h.FieldByName(U("Level1"))->AsInteger() < 0 && !h.FieldByName(U("Level1"))->IsNull())
        return false;
    // A price, quantity or rate is written as typed: a rate rounded to
    // 1/10000 (0,00125 to 0,0013) would move every figure of the row in the
    // common unit by percents.
    const auto set = [&h](const char *Name, double Value) {
        TField *f = h.FieldByName(U(Name));
        if (Value == 0)
            f->Clear();
        else
            f->SetAsFloat(Value);
    };
    try {
        h.Edit();
        if (V.Date) {
            h.FieldByName(U("Date_Real"))->SetAsDateTime(V.DateValue);
            // Yr and Mn follow the new date: the year-by-category and the
            // limits figures select operations by them, and a moved
            // operation must count in its new month.
            int y = 0, m = 0, d = 0;
            DecodeDate(V.DateValue, y, m, d);
            h.FieldByName(U("Yr"))->SetAsInteger(y);
            h.FieldByName(U("Mn"))->SetAsInteger(m);
        }
        if (V.Price)
            set("Price", V.PriceValue);
        if (V.Rate)
            set("Rate", V.RateValue);
        if (V.Quant) {
            if (!h.FieldByName(U("Ct"))->IsNull())
                set("Qdt", V.QuantValue);
            else if (!h.FieldByName(U("Dt"))->IsNull())
                set("Qct", V.QuantValue);
        }
        if (V.Comm) {
            if (V.Comment.isEmpty())
                h.FieldByName(U("Comment"))->Clear();
            else
                h.FieldByName(U("Comment"))->SetAsString(V.Comment);
        }
        for (const auto &[flag, id, name] :
             {std::tuple{V.Pers, V.PersId, "Id_Person"}, {V.Firm, V.FirmId, "Id_Firm"}}) {
            if (!flag)
                continue;
            if (id)
                h.FieldByName(U(name))->SetAsInteger(*id);
            else
                h.FieldByName(U(name))->Clear();
        }
        int l1 = 0, l2 = 0, l3 = 0;
        if (V.Itm && V.ItmId >= 0 && Dm.GetCategoryLevels(int16_t(V.ItmId), l1, l2, l3)) {
            h.FieldByName(U("Level1"))->SetAsInteger(l1);
            for (const auto &[name, level] : {std::pair{"Level2", l2}, std::pair{"Level3", l3}}) {
                if (level < 0)
                    h.FieldByName(U(name))->Clear();
                else
                    h.FieldByName(U(name))->SetAsInteger(level);
            }
        }
        h.Post();
    } catch (...) {
        h.Cancel();
        throw;
    }
    return true;
}

TGroupEditPreset GroupEditPreset(TDataSet &Row)
{
    TGroupEditPreset p;
    // A number as its text without thousands separators.
    const auto plain = [&Row](const char *Name) {
        const TField *f = Row.FieldByName(U(Name));
        return f->IsNull() ? QString() : FormatFloat(U("0.########"), f->AsFloat());
    };
    p.Comment = Row.FieldByName(U("comment"))->AsString();
    p.Price = plain("price");
    p.Quant = plain(Row.FieldByName(U("qct"))->IsNull() ? "qdt" : "qct");
    p.Rate = plain("rate");
    for (const auto &[level, name] : {std::pair{"level3", "Itm3"}, {"level2", "Itm2"}, {"level1", "Itm1"}})
        if (!Row.FieldByName(U(level))->IsNull()) {
            p.ItmName = Row.FieldByName(U(name))->AsString();
            p.ItmId = Row.FieldByName(U(level))->AsInteger();
            break;
        }
    p.Date = Row.FieldByName(U("date_real"))->AsDateTime();
    for (auto [id, name] : {std::pair{&p.PersId, "id_person"}, {&p.FirmId, "id_firm"}}) {
        const TField *f = Row.FieldByName(U(name));
        if (!f->IsNull())
            *id = f->AsInteger();
    }
    return p;
}

std::vector<TNamedId> ReadNamedIds(TDm &Dm, bool Firms)
{
    TQuery &t = Dm.Qtemp;
    t.Close();
    t.SQL() = QStringList{Firms ? U("select ID_FIRM, FIRM from %1").arg(Dm.Tb_Firm.TableName())
                                : U("select ID_PERSON, NAME from %1").arg(Dm.Tb_Person.TableName())};
    std::vector<TNamedId> list;
    try {
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            list.push_back({t.Fields()[1]->AsString(), t.Fields()[0]->AsInteger()});
    } catch (...) {
        t.Close();
        throw;
    }
    t.Close();
    return list;
}

void WriteGroupEdit(TDm &Dm, TDataSet &List, const TOperationKey &Key, const TGroupEditValues &V, bool AllRows,
                    const std::function<void()> &ApplyRange)
{
    TTable &h = Dm.Tb_Hist;
    const TBookmark mark = h.Bookmark();
    h.DisableControls();
    h.CancelRange();
    const auto restore = [&] {
        ApplyRange();
        ReturnToBookmark(h, mark);
        h.EnableControls();
    };
    try {
        // Every row of the step or none: a failure rolls back and reads the
        // ledger and the accounts again, so the tables show what is stored.
        TTransactionScope tr(Dm.Db, {&h, &Dm.Tb_Account});
        if (!AllRows) {
            GroupEditRow(Dm, Key, V);
        } else {
            TControlsOff off(List);
            for (List.First(); !List.Eof(); List.Next())
                GroupEditRow(Dm, OperationKeyOf(List), V);
        }
        tr.Commit();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

QString GroupEditCategoryRefusal(TDm &Dm, int Id, const QString &Name)
{
    int l1 = 0, l2 = 0, l3 = 0;
    if (Id >= 0 && Dm.GetCategoryLevels(int16_t(Id), l1, l2, l3))
        return {};
    if (Id == -1 || l1 == -1)
        return U("Статью «%1» здесь не назначить: перевод — это две строки двух счетов, "
                 "его вносят карточкой перевода.")
            .arg(Name);
    return U("Статью «%1» не назначить: её нет на своём месте в дереве статей.").arg(Name);
}

TOperationKey EditedKey(const TOperationKey &Key, const TGroupEditValues &V)
{
    TOperationKey edited = Key;
    if (V.Date)
        edited.DateReal = V.DateValue;
    return edited;
}

} // namespace zorbel
