// The main window's posting commands on a new data set: each asks what it
// must ask, then adds, deletes, copies, moves or purges through the posting.
#include "core/ZorbMain.h"

#include "ZorbSandbox.h"
#include "core/ZorbCopAc.h"
#include "core/ZorbDmCheck.h"
#include "core/ZorbLaunch.h"
#include "core/ZorbText.h"
#include "support/DataSetBuilder.h"
#include "support/LedgerInvariants.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Money.h"
#include "platform/widgets/ModalScript.h"
#include "support/ActiveWindow.h"

#include <gtest/gtest.h>
#include <QApplication>

namespace zorbel {
namespace {


class MainPost : public testing::Test {
protected:
    MainPost()
    {
        main = std::make_unique<TFormMain>(QStringList{}, box.Path("program"));
        TTable &acc = main->Dm->Tb_Account;
        acc.Append();
        acc.FieldByName("Account")->SetAsString(U("Банк"));
        acc.FieldByName("Currency")->SetAsString(U("руб"));
        acc.FieldByName("Rate")->SetAsFloat(1.5);
        acc.Post();
        acc.Locate("Account", Variant(U("Мой первый счёт")), {});
        main->EntryDate = Date();
        main->ApplyLedgerPeriod();
        // The expense root category selected in the expense tree.
        TTreeNode *root = main->FindCategoryNode(main->TvCt, 0);
        EXPECT_NE(root, nullptr);
        main->TvCt->SetSelected(root);
    }
    ~MainPost() override { AnalysisLaunchers().FormPlan = nullptr; }
    int Count(const QString &where)
    {
        TQuery &q = main->Dm->Qtemp;
        q.Close();
        q.SQL() = QStringList{QStringLiteral("select count(*) from tb_hist where ") + where};
        q.Open();
        const int n = q.Fields()[0]->AsInteger();
        q.Close();
        return n;
    }
    // Adds an expense of Sum through the menu command and the card.
    void AddExpense(const QString &sum)
    {
        TModalScript script;
        script.Then([&](TForm &f) {
            auto &card = dynamic_cast<TFormCard &>(f);
            for (QChar c : sum)
                SendKey(card.DBESum, 0, Qt::NoModifier, QString(c));
            card.ButOk->Click();
        });
        main->mMoneyNewClick(nullptr);
        EXPECT_TRUE(script.Finished()) << script.Errors().join(u'\n').toStdString();
    }
    // Both accounts in roubles, so a move keeps its number.
    void OneCurrency()
    {
        test::TDataSetBuilder(main->Dm->Db).Exec(U("update tb_account set currency = 'руб'"));
        main->Dm->Tb_Account.Refresh();
    }
    void GoToLastOperation()
    {
        TTable &h = main->Dm->Tb_Hist;
        h.Refresh();
        h.Last();
    }

    TSandbox box;
    std::unique_ptr<TFormMain> main;
};

TEST_F(MainPost, AddAndDeleteThroughTheMenu)
{
    ASSERT_NE(main->Card(), nullptr);
    const double rest = main->Dm->Tb_Account.FieldByName("Rest")->AsFloat();
    AddExpense(U("42"));
    EXPECT_EQ(Count(U("ct=42 and kind='1' and level1=0")), 1);
    EXPECT_EQ(main->Posting->CardMode, TCardMode::Idle);
    // The balance and the status bar follow; the ledger shows the new row.
    EXPECT_DOUBLE_EQ(main->Dm->Tb_Account.FieldByName("Rest")->AsFloat(), rest - 42);
    EXPECT_EQ(main->Dm->Tb_Hist.RecordCount(), 1);
    // A double click on the row edits it through the card.
    TModalScript edit;
    edit.Then([&](TForm &f) {
        auto &card = dynamic_cast<TFormCard &>(f);
        EXPECT_TRUE(card.Caption().endsWith(U("--Изменение--")));
        card.DBESum->selectAll();
        for (QChar c : U("40"))
            SendKey(card.DBESum, 0, Qt::NoModifier, QString(c));
        card.ButOk->Click();
    });
    main->DBGDblClick(main->DBG);
    EXPECT_TRUE(edit.Finished()) << edit.Errors().join(u'\n').toStdString();
    EXPECT_DOUBLE_EQ(main->Dm->Tb_Account.FieldByName("Rest")->AsFloat(), rest - 40);
    GoToLastOperation();
    TModalScript no;
    no.Press(QStringLiteral("No"));
    main->mMoneyDeleteClick(nullptr);
    EXPECT_EQ(Count(U("1=1")), 1);
    TModalScript yes;
    yes.Press(QStringLiteral("Yes"));
    main->mMoneyDeleteClick(nullptr);
    ASSERT_EQ(yes.Seen().size(), 1u);
    EXPECT_EQ(yes.Seen()[0].Text, U("Удалить строку?"));
    EXPECT_EQ(Count(U("1=1")), 0);
}

TEST_F(MainPost, TheCardOpensAtTheSizeForItsFont)
{
    // Enlarged by the user at 8 pt, grown at 16 pt, back at 8 pt at the user's size.
    std::vector<QSize> sizes;
    for (const int points : {8, 16, 8}) {
        main->GridFont.setPointSize(points);
        main->ApplyGridFonts();
        TModalScript script;
        script.Then([&](TForm &f) {
            sizes.push_back(f.size() + (sizes.empty() ? QSize(10, 10) : QSize()));
            f.resize(sizes.back()), f.Close();
        });
        main->mMoneyNewClick(nullptr);
    }
    // Within a pixel or two: the offscreen platform's frames differ between showings.
    const auto near = [](QSize a, QSize b) { return std::abs((a - b).width()) + std::abs((a - b).height()) < 5; };
    EXPECT_TRUE(sizes[1].width() > sizes[0].width() + 100 && near(sizes[2], sizes[0]));
}

// An amount the money arithmetic in 1/10000 cannot hold is refused in Russian
// before anything is posted (1e20 was posted, shown as "1E20", and left the
// stored balance wrong); the largest amount a person types posts, edits and
// deletes with the stored balance equal to an independent sum.
TEST_F(MainPost, AmountsBeyondTheMoneyRangeAreRefused)
{
    TTable &acc = main->Dm->Tb_Account;
    const double start = acc.FieldByName("Rest")->AsFloat();
    const auto sumOfRows = [&] {
        TQuery &q = main->Dm->Qtemp;
        q.Close();
        q.SQL() = QStringList{QStringLiteral("select coalesce(sum(round(dt*10000)),0) - coalesce(sum(round(ct*10000)),0) "
                                             "from tb_hist where kind='1' and id_account=%1")
                                  .arg(acc.FieldByName("Id_Account")->AsInteger())};
        q.Open();
        const int64_t n = std::llround(q.Fields()[0]->AsFloat()); // exact below 2^53
        q.Close();
        return n;
    };
    const auto restUnits = [&] { return MoneyToUnits(acc.FieldByName("Rest")->AsFloat()) - MoneyToUnits(start); };
    for (const char *typed : {"1e20", "1e15", "100000000000", "-1e20"}) {
        TModalScript script;
        QString shown;
        script.Then([&](TForm &f) {
            auto &card = dynamic_cast<TFormCard &>(f);
            EXPECT_TRUE(test::ActivateWindow(&card)); // OK takes the focus: the sum is written as it is left
            for (QChar c : U(typed))
                SendKey(card.DBESum, 0, Qt::NoModifier, QString(c));
            card.ButOk->Click();
            EXPECT_EQ(card.ModalResult(), mrNone) << typed;
            QApplication::processEvents();
            EXPECT_EQ(card.focusWidget(), card.DBESum) << typed;
            card.ButCancel->Click();
        });
        main->mMoneyNewClick(nullptr);
        ASSERT_EQ(script.Seen().size(), 2u) << typed; // the card and one notice
        EXPECT_TRUE(script.Seen()[1].Text.contains(FormatFloat(U("#,##0"), 1e11))) << script.Seen()[1].Text.toStdString();
        EXPECT_EQ(Count(U("1=1")), 0) << typed;
        EXPECT_EQ(restUnits(), 0) << typed;
    }
    // Exponent notation within the range is a number like any other.
    AddExpense(U("1e5"));
    EXPECT_EQ(Count(U("ct=100000 and kind='1'")), 1);
    EXPECT_EQ(restUnits(), sumOfRows());
    GoToLastOperation();
    EXPECT_EQ(main->Dm->Tb_Hist.FieldByName("Ct")->DisplayText().replace(QChar(0xA0), u' '), U("100 000,00"));
    // The largest amounts a person types: post, edit, delete.
    AddExpense(U("999999999,99"));
    EXPECT_EQ(restUnits(), sumOfRows());
    EXPECT_EQ(restUnits(), -(999999999'9900LL + 100000'0000LL));
    GoToLastOperation();
    TModalScript edit;
    edit.Then([&](TForm &f) {
        auto &card = dynamic_cast<TFormCard &>(f);
        card.DBESum->selectAll();
        for (QChar c : U("99999999999,99"))
            SendKey(card.DBESum, 0, Qt::NoModifier, QString(c));
        card.ButOk->Click();
    });
    main->DBGDblClick(main->DBG);
    EXPECT_TRUE(edit.Finished()) << edit.Errors().join(u'\n').toStdString();
    EXPECT_EQ(restUnits(), sumOfRows());
    EXPECT_EQ(restUnits(), -(99999999999'9900LL + 100000'0000LL));
    GoToLastOperation();
    TModalScript yes;
    yes.Press(QStringLiteral("Yes"));
    main->mMoneyDeleteClick(nullptr);
    EXPECT_EQ(Count(U("1=1")), 1);
    EXPECT_EQ(restUnits(), sumOfRows());
    EXPECT_EQ(restUnits(), -100000'0000LL);
}

TEST_F(MainPost, CopyIntoTheFutureAsksForTheCount)
{
    AddExpense(U("15"));
    GoToLastOperation();
    TDateTime offeredFrom = 0;
    AnalysisLaunchers().FormPlan = [&](TDateTime from, TDateTime, std::vector<int> &days) {
        offeredFrom = from;
        days = {int(from) + 3, int(from) + 33};
        return true;
    };
    TModalScript script;
    script.Press(QStringLiteral("Yes"));
    main->mpMoneyCopyClick(nullptr);
    EXPECT_EQ(offeredFrom, Date() + 1);
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].Text, U("Добавить 2 планируемые строки?"));
    EXPECT_EQ(Count(U("kind='2' and ct=15")), 2);
}

TEST_F(MainPost, MoveTakesTheChosenAccountAndItsRate)
{
    OneCurrency();
    AddExpense(U("7"));
    GoToLastOperation();
    // Банк a unit inside the bound: the move is refused, told, and the picker
    // stays open; once Банк has room, the same picker moves the row.
    const auto bank = [&](const char *rest) {
        test::TDataSetBuilder(main->Dm->Db)
            .Exec(U("update tb_account set beg = %1, rest = %1 where account = 'Банк'").arg(rest));
        main->Dm->Tb_Account.Refresh();
    };
    bank("-549755813887");
    TModalScript script;
    script.Then([&](TForm &f) {
        auto &picker = dynamic_cast<TFormCopAc &>(f);
        EXPECT_EQ(picker.Caption(), U("Переместить строку на счёт"));
        ASSERT_EQ(picker.Lb->Count(), 1);
        EXPECT_TRUE(picker.Lb->Items().Strings(0).startsWith(U("Банк = ")));
        EXPECT_TRUE(picker.Lb->Items().Strings(0).endsWith(U("руб,   курс=1,5")));
        picker.LbDblClick(picker.Lb);
        EXPECT_EQ(picker.ModalResult(), mrNone);
        bank("0");
        picker.LbDblClick(picker.Lb);
    });
    script.Press(QStringLiteral("OK"));
    main->mpAccCopyClick(nullptr);
    EXPECT_TRUE(script.Finished()) << script.Errors().join(u'\n').toStdString();
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_EQ(script.Seen()[1].Text, BalanceRangeMessage(U("Банк"), false));
    EXPECT_EQ(Count(U("ct=7 and rate=1.5 and id_account=2")), 1);

    // Into another currency the amount is converted at the accounts' rates
    // (10 руб at 1,5 is 3,33 $ at 0,5) and asked with both figures first:
    // "No" moves nothing and leaves the picker open. Without a rate the
    // question says the number stays.
    for (const auto &[rate, as] : {std::pair{"0.5", "3,33 $ (по курсам счетов)"},
                                   {"null", "10,00 $ (без пересчёта: у счетов нет курса)"}}) {
        test::TDataSetBuilder(main->Dm->Db).Exec(U("update tb_account set currency = iif(account = 'Банк', '$', "
                                                   "'руб'), rate = iif(account = 'Банк', %1, 1.5)").arg(rate));
        main->Dm->Tb_Account.Refresh();
        AddExpense(U("10"));
        GoToLastOperation();
        TModalScript cross;
        cross.Then([&](TForm &f) {
            auto &picker = dynamic_cast<TFormCopAc &>(f);
            picker.LbDblClick(picker.Lb);
            EXPECT_EQ(picker.ModalResult(), mrNone);
            picker.LbDblClick(picker.Lb);
        });
        cross.Press(QStringLiteral("No")).Press(QStringLiteral("Yes"));
        main->mpAccCopyClick(nullptr);
        ASSERT_EQ(cross.Seen().size(), 3u);
        EXPECT_EQ(cross.Seen()[1].Text,
                  U("Счёт в другой валюте: сумма 10,00 руб будет записана как %1. Переместить?").arg(U(as)));
        test::ledger::CheckStoredLedger(main->Dm->Db.Db());
    }
    EXPECT_EQ(Count(U("id_account=2 and ct in (3.33, 10)")), 2);
}

TEST_F(MainPost, MovingAPlannedOperationTakesItOutOfThePlannedTotals)
{
    OneCurrency();
    main->EntryDate = Date() + 1;
    AddExpense(U("9"));
    ASSERT_EQ(Count(U("kind='2' and ct=9 and id_account=1")), 1);
    ASSERT_FALSE(main->PlannedExpenseText.isEmpty());
    ASSERT_TRUE(main->Sb->PanelText(7).contains(u'(')) << main->Sb->PanelText(7).toStdString();
    GoToLastOperation();
    TModalScript script;
    script.Press(QStringLiteral("ButOk"));
    main->mpAccCopyClick(nullptr);
    EXPECT_EQ(Count(U("kind='2' and ct=9 and id_account=2")), 1);
    // Nothing is planned in this account any more; the status bar says so at once.
    EXPECT_TRUE(main->PlannedExpenseText.isEmpty()) << main->PlannedExpenseText.toStdString();
    EXPECT_FALSE(main->Sb->PanelText(7).contains(u'(')) << main->Sb->PanelText(7).toStdString();
}

TEST_F(MainPost, PurgeAsksAndMarksForPacking)
{
    AddExpense(U("3"));
    main->EntryDate = Date() + 1;
    TModalScript script;
    script.Press(QStringLiteral("Yes"));
    main->mEmptyClick(nullptr);
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_TRUE(script.Seen()[0].Text.startsWith(U("Удалить БЕЗВОЗВРАТНО все данные до ")));
    EXPECT_EQ(Count(U("1=1")), 0);
    EXPECT_TRUE(main->PackOnClose);
    EXPECT_TRUE(main->Dm->Modified());
}

// A purge that cannot be done says so through the program's notice, and
// leaves every operation and sum as it was.
TEST_F(MainPost, FailedPurgeSaysSoAndDeletesNothing)
{
    AddExpense(U("3"));
    main->EntryDate = Date() + 1;
    TTable &acc = main->Dm->Tb_Account;
    const double rest = acc.FieldByName("Rest")->AsFloat();
    const auto check = acc.BeforePost;
    acc.BeforePost = [check](TDataSet *d) {
        check(d);
        throw EDatabaseError(U("диск полон"));
    };
    TModalScript script;
    script.Press(QStringLiteral("Yes"));
    script.Press(QStringLiteral("OK"));
    main->mEmptyClick(nullptr);
    acc.BeforePost = check;
    EXPECT_TRUE(script.Finished()) << script.Errors().join(u'\n').toStdString();
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_EQ(script.Seen()[1].Text, U("История не очищена, ничего не удалено: диск полон"));
    EXPECT_EQ(Count(U("1=1")), 1);
    EXPECT_DOUBLE_EQ(acc.FieldByName("Rest")->AsFloat(), rest);
}

// Four expenses each inside the money bound take the balance past 10^11: the
// stored values pass the opening's check. On every road that opens the card
// (a new expense, a new planned one, a transfer, an edit from the ledger, a
// realised plan) an amount that would take a balance past the bound is
// refused with the Russian reason while the card stays open on what was
// typed, its focus on the sum; nothing of it is written, and the same card
// then takes a smaller amount with every balance right.
TEST_F(MainPost, BalancesPastTheBoundAreRefusedAndTheFileStaysSound)
{
    for (const char *sum : {"100000", "999999999,99", "99999999999", "10"})
        AddExpense(U(sum));
    EXPECT_EQ(Count(U("1=1")), 4);
    EXPECT_EQ(ImpossibleValuesReport(main->Dm->Db.Db()), QString());
    for (int i = 0; i < 4; ++i)
        AddExpense(U("99999999999"));
    ASSERT_EQ(Count(U("1=1")), 8);
    TTable &h = main->Dm->Tb_Hist;
    TTable &acc = main->Dm->Tb_Account;
    const int own = acc.FieldByName("Id_Account")->AsInteger();
    test::TDataSetBuilder build(main->Dm->Db);
    const TDateTime plan = build.Operation({.Account = own, .Date = Date(), .Kind = U("2"), .Ct = 5, .Level1 = 0});
    const TDateTime small = h.Locate("Ct", Variant(10.0), {}) ? h.FieldByName("Date_Create")->AsDateTime() : 0;
    main->BuildCategoryTree(main->TvCt, false, true, false, true);
    const auto onRow = [&](TDateTime stamp) {
        h.Refresh();
        EXPECT_TRUE(h.Locate("Date_Create", Variant::FromDate(stamp), {}));
    };
    const auto onNode = [&](int id) { main->TvCt->SetSelected(main->FindCategoryNode(main->TvCt, id)); };
    onNode(0);
    // Банк near the bound: a transfer's receiving amount is refused for it.
    build.Exec(U("update tb_account set beg = 5e11, rest = 5e11 where account = 'Банк'"));
    acc.Refresh();
    struct TRoad {
        const char *What;
        std::function<void()> Open;
        int NewRows;
        const char *Refused; // the account whose balance refuses the amount
        bool Planned;
    };
    const TRoad roads[] = {
        {"new expense", [&] { main->mMoneyNew->Click(); }, 1, "Мой первый счёт", false},
        {"new plan", [&] { main->EntryDate = Date() + 1; main->mMoneyNew->Click(); main->EntryDate = Date(); }, 1,
         "Мой первый счёт", true},
        {"transfer", [&] { onNode(-1); main->mMoneyNew->Click(); onNode(0); }, 2, "Банк", false},
        {"edit", [&] { onRow(small); main->DBGDblClick(main->DBG); }, 0, "Мой первый счёт", false},
        {"realise", [&] { onRow(plan); main->mUpdate->Click(); }, 0, "Мой первый счёт", false},
    };
    int typed = 0;
    for (const TRoad &road : roads) {
        SCOPED_TRACE(road.What);
        const QString before = test::ledger::StoredState(main->Dm->Db.Db());
        const int rows = Count(U("1=1"));
        TModalScript script;
        script.Then([&](TForm &f) {
            auto &card = dynamic_cast<TFormCard &>(f);
            const auto type = [&](TDBEdit *edit, const QString &text) {
                edit->SetFocus();
                edit->selectAll();
                for (QChar c : text)
                    SendKey(edit, 0, Qt::NoModifier, QString(c));
            };
            TDBEdit *figure = card.DBESum;
            if (card.GrRate->isVisibleTo(&card)) {
                type(card.DBESum, U("7"));
                figure = card.DBETrans_Ref;
            }
            type(figure, U("99999999999"));
            card.ButOk->Click();
            EXPECT_EQ(card.ModalResult(), mrNone);
            EXPECT_TRUE(figure->Focused());
            EXPECT_EQ(figure->Field()->AsFloat(), 99999999999.0);
            EXPECT_EQ(test::ledger::StoredState(main->Dm->Db.Db()), before);
            type(figure, U("7"));
            card.ButOk->Click();
        });
        script.Press(QStringLiteral("OK"));
        road.Open();
        EXPECT_TRUE(script.Finished()) << script.Errors().join(u'\n').toStdString();
        ASSERT_EQ(script.Seen().size(), 2u);
        EXPECT_EQ(script.Seen()[1].Text, BalanceRangeMessage(U(road.Refused), road.Planned));
        EXPECT_EQ(Count(U("1=1")), rows + road.NewRows);
        EXPECT_EQ(Count(U("ct=7")), ++typed);
        EXPECT_EQ(h.State(), dsBrowse);
        test::ledger::CheckStoredLedger(main->Dm->Db.Db());
    }
    EXPECT_EQ(ImpossibleValuesReport(main->Dm->Db.Db()), QString());
}

} // namespace
} // namespace zorbel
