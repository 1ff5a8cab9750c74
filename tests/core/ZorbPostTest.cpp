// Posting without a window: new, edited, realised and deleted operations,
// transfer pairs, copies into the future, moves between accounts, purges,
// failures injected between two writes, and a long random walk checked
// against the sqlite3 command-line shell reading the same file.
#include "core/ZorbPost.h"

#include "core/ZorbBound.h"

#include "ZorbPostFixture.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Money.h"
#include "platform/sqltable/Sqlite.h"
#include "support/ChildProcess.h"
#include "support/FaultEnv.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <random>

namespace zorbel {
namespace {

using namespace zorbel::test;

// ---- new, edited, realised ----------------------------------------------------

TEST_F(PostTest, NewExpenseRealisedTodayPlannedTomorrow)
{
    Add(TCardMode::Expense, Bread(), 100, Date());
    EXPECT_DOUBLE_EQ(Rest(1), 900);
    EXPECT_EQ(Count(U("kind='1' and ct=100 and level3=11 and level2=10 and level1=0")), 1);
    Add(TCardMode::Expense, Bread(), 40, Date() + 1);
    EXPECT_DOUBLE_EQ(Rest(1), 900);
    EXPECT_EQ(Count(U("kind='2' and ct=40")), 1);
    // The planned totals were refreshed for the planned row too.
    EXPECT_EQ(host.balanceUpdates, 2);
    // The planned row's Yr and Mn must follow its own date, tomorrow, which can fall in the next
    // month or year; DecodeDate gives the year and month the count expects.
    int y = 0, m = 0, d = 0;
    DecodeDate(Date() + 1, y, m, d);
    EXPECT_EQ(Count(QStringLiteral("ct=40 and yr=%1 and mn=%2").arg(y).arg(m)), 1);
}

TEST_F(PostTest, RealisedOrPlannedByTheEntryDateAgainstToday)
{
    // Within the scope the fault environment fixes the clock at 23:59 on 10 March 2031, so Date()
    // and the realised-or-planned choice both see that day.
    TFaultEnv env;
    env.SetNow(QDateTime(QDate(2031, 3, 10), QTime(23, 59)));
    TSysEnvScope scope(env);
    const TDateTime today = EncodeDate(2031, 3, 10);
    Add(TCardMode::Expense, Bread(), 10, today);
    Add(TCardMode::Expense, Bread(), 20, today + 1);
    // 400 days before 10 March 2031 is 3 February 2030, so the row must carry yr 2030 and mn 2;
    // Rest ends at 1000 - 10 - 30 = 960, since the planned 20 does not count.
    Add(TCardMode::Expense, Bread(), 30, today - 400);
    EXPECT_EQ(Count(U("ct=10 and kind='1'")), 1);
    EXPECT_EQ(Count(U("ct=20 and kind='2'")), 1);
    EXPECT_EQ(Count(U("ct=30 and kind='1' and yr=2030 and mn=2")), 1);
    EXPECT_DOUBLE_EQ(Rest(1), 960);
}

TEST_F(PostTest, EditingChangesRestByTheDifferenceOnlyWhenRealised)
{
    // Account 1 starts at 1000: the 100 takes it to 900, and editing the sum to 80 returns the
    // difference.
    Add(TCardMode::Expense, Bread(), 100, Date());
    Edit(LastStamp(), 80);
    EXPECT_DOUBLE_EQ(Rest(1), 920); // 20.00 back into the account
    // Income 500 raises Rest to 1420, and editing it to 450 takes 50 back, giving 1370.
    Add(TCardMode::Income, Salary(), 500, Date());
    Edit(LastStamp(), 450);
    EXPECT_DOUBLE_EQ(Rest(1), 1370);
    // A planned row three days ahead: neither posting it nor editing it to 70 moves Rest.
    Add(TCardMode::Expense, Bread(), 30, Date() + 3);
    Edit(LastStamp(), 70);
    EXPECT_DOUBLE_EQ(Rest(1), 1370);
    // Realising the planned 70 takes the full amount.
    Edit(LastStamp(), 70, true);
    EXPECT_DOUBLE_EQ(Rest(1), 1300);
    EXPECT_EQ(Count(U("kind='2'")), 0);
}

TEST_F(PostTest, CardDeltasFollowTheRules)
{
    Add(TCardMode::Expense, Bread(), 100, Date());
    TTable &h = dm.Tb_Hist;
    ASSERT_TRUE(h.Locate(QStringLiteral("Date_Create"), LastStamp(), {}));
    h.Edit();
    // Deltas are in money units of ten thousand per unit: showing a realised expense of 100 for
    // editing gives 1000000.
    const int64_t shown = CardDeltaOnShow(TCardMode::Expense, true, h);
    EXPECT_EQ(shown, 1000000);
    h.FieldByName(QStringLiteral("Ct"))->SetAsFloat(80);
    // Lowering the sum to 80 gives +200000, that is 20 back into the account.
    EXPECT_EQ(CardDeltaOnOk(shown, false, h), 200000);
    h.FieldByName(QStringLiteral("Kind"))->SetAsString(QStringLiteral("2"));
    EXPECT_EQ(CardDeltaOnOk(shown, false, h), shown); // planned keeps it
    EXPECT_EQ(CardDeltaOnOk(shown, true, h), -800000); // realising a planned 80
    h.Cancel();
}

// After a realised expense of 55.5 today, category 11 remembers that sum and today's date in Sm
// and Dte.
TEST_F(PostTest, NewOperationTakesTheCategorysMemoryAndTheDaysRate)
{
    Add(TCardMode::Expense, Bread(), 55.5, Date());
    TTable &items = dm.Tb_Items;
    ASSERT_TRUE(items.FindKey({Variant(int16_t(11))}));
    EXPECT_DOUBLE_EQ(items.FieldByName(QStringLiteral("Sm"))->AsFloat(), 55.5);
    EXPECT_DOUBLE_EQ(items.FieldByName(QStringLiteral("Dte"))->AsFloat(), Date());
    // With Mem.Sum and Mem.Rate on, PrepareNew fills the new row's Ct from the category's
    // remembered sum.
    post.Mem.Sum = post.Mem.Rate = true;
    post.CardMode = TCardMode::Expense;
    TTable &h = dm.Tb_Hist;
    h.Insert();
    TPosting::SetOperationCategory(h, Bread());
    post.PrepareNew();
    EXPECT_DOUBLE_EQ(h.FieldByName(QStringLiteral("Ct"))->AsFloat(), 55.5);
    EXPECT_DOUBLE_EQ(h.FieldByName(QStringLiteral("Rate"))->AsFloat(), 1); // the account's: no rate that day
    h.Cancel();
    // An operation with its own rate updates the currency's rate in every account.
    GoAccount(3);
    post.Mem = {};
    post.CardMode = TCardMode::Expense;
    h.Insert();
    TPosting::SetOperationCategory(h, Bread());
    post.PrepareNew();
    h.FieldByName(QStringLiteral("Ct"))->SetAsFloat(10);
    h.FieldByName(QStringLiteral("Rate"))->SetAsFloat(92.5);
    TCardResult card;
    card.BalanceDelta = CardDeltaOnOk(0, false, h);
    post.PostOperation(true, card);
    EXPECT_DOUBLE_EQ(Number(U("select rate from tb_account where id_account=4")), 92.5);
    EXPECT_DOUBLE_EQ(Number(U("select rate from tb_account where id_account=1")), 1);
    // DayRate on account 3 gives the day's rate from its operations: 92.5 today, and 0 yesterday,
    // when it has none.
    EXPECT_DOUBLE_EQ(post.DayRate(3, Date()), 92.5);
    EXPECT_DOUBLE_EQ(post.DayRate(3, Date() - 1), 0);
    // When the currency's rate cannot be written the operation stands and
    // the person is told the rate did not change.
    EXPECT_TRUE(host.notices.isEmpty());
    // QRate is given SQL naming a column that does not exist, so the currency-rate update fails
    // while the operation itself still posts.
    dm.QRate.SQL() = QStringList{QStringLiteral("update tb_account set NoSuchColumn=:Rate where Currency=:Currency")};
    h.Insert();
    TPosting::SetOperationCategory(h, Bread());
    post.PrepareNew();
    h.FieldByName(QStringLiteral("Ct"))->SetAsFloat(10);
    h.FieldByName(QStringLiteral("Rate"))->SetAsFloat(93);
    card.BalanceDelta = CardDeltaOnOk(0, false, h);
    post.PostOperation(true, card);
    EXPECT_EQ(Count(U("id_account=3 and ct=10 and rate=93")), 1);
    // Two dollar expenses of 10 each take account 3 from 300 to 280, and account 4 keeps the 92.5
    // written before.
    EXPECT_DOUBLE_EQ(Rest(3), 280);
    EXPECT_DOUBLE_EQ(Number(U("select rate from tb_account where id_account=4")), 92.5);
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_TRUE(host.notices[0].startsWith(U("Операция записана, но курс валюты «$» не изменён: ")))
        << host.notices[0].toStdString();
}

// A category remembers a person and a firm; once an entry is deleted the
// category forgets it, and a number naming no entry (a deleted one, or one a
// file brought) never reaches an operation, remembered or sticky.
TEST_F(PostTest, RememberedPeopleAndFirmsNameOnlyExistingEntries)
{
    // Inserts a row with one name field and returns its first field, taken as the new entry's id.
    const auto add = [&](TTable &t, const char *field, const char *name) {
        t.Insert();
        t.FieldByName(U(field))->SetAsString(U(name));
        t.Post();
        return t.Fields()[0]->AsInteger();
    };
    const int person = add(dm.Tb_Person, "Name", "Козлов"), firm = add(dm.Tb_Firm, "Firm", "Пятёрочка");
    TTable &items = dm.Tb_Items;
    ASSERT_TRUE(items.FindKey({Variant(int16_t(11))}));
    items.Edit();
    items.FieldByName(U("Id_Prs"))->SetAsInteger(person);
    items.FieldByName(U("Id_Frm"))->SetAsInteger(firm);
    items.Post();
    // Deleting the firm must clear Id_Frm in category 11 and leave its person, as the next check
    // reads.
    ASSERT_TRUE(dm.Tb_Firm.Locate(U("Id_Firm"), Variant(firm), {}));
    dm.Tb_Firm.Delete();
    EXPECT_EQ(Scalar(U("select ifnull(id_prs, '-') || ifnull(id_frm, '-') from tb_items where id_itm = 11")),
              QString::number(person) + u'-');
    // Written straight to the file, bypassing the tables, so that category 11 holds a firm number
    // with no entry behind it.
    dm.Db.Db().Exec(U("update tb_items set id_frm = 41 where id_itm = 11")); // as a file may hold it
    post.Mem.Prs = post.Mem.Frm = true;
    // The same preparation runs without and then with sticky person and firm; the sticky tag 40 is
    // expected to give no person, and neither pass may give a firm.
    for (const bool sticky : {false, true}) {
        post.Sticky.WhoDown = post.Sticky.WhereDown = sticky;
        post.Sticky.WhoTag = post.Sticky.WhereTag = 40;
        post.CardMode = TCardMode::Expense;
        TTable &h = dm.Tb_Hist;
        h.Insert();
        TPosting::SetOperationCategory(h, Bread());
        post.PrepareNew();
        EXPECT_EQ(h.FieldByName(U("ID_Person"))->AsVariant(), sticky ? Variant::Null() : Variant(person)) << sticky;
        EXPECT_TRUE(h.FieldByName(U("ID_Firm"))->IsNull()) << sticky;
        h.Cancel();
    }
}

// A transfer from dollar account 3 with a typed rate of 93.25 into rouble account 1.
TEST_F(PostTest, RateTypedOnATransferBecomesTheCurrencysRate)
{
    GoAccount(3);
    post.Mem = {};
    post.CardMode = TCardMode::Transfer;
    TTable &h = dm.Tb_Hist;
    h.Insert();
    TPosting::SetOperationCategory(h, Transfer());
    post.PrepareNew();
    h.FieldByName(QStringLiteral("Ct"))->SetAsFloat(10);
    h.FieldByName(QStringLiteral("Rate"))->SetAsFloat(93.25);
    h.FieldByName(QStringLiteral("Ref_Account"))->SetAsInteger(1);
    TCardResult card;
    card.TargetAccount = 1;
    card.BalanceDelta = CardDeltaOnOk(CardDeltaOnShow(TCardMode::Transfer, false, h), false, h);
    post.PostOperation(true, card);
    post.CardMode = TCardMode::Idle;
    // The typed rate becomes the rate of both dollar accounts; the rouble account keeps 1, and its
    // receiving leg is credited the 10 sent.
    EXPECT_DOUBLE_EQ(Number(U("select rate from tb_account where id_account=3")), 93.25);
    EXPECT_DOUBLE_EQ(Number(U("select rate from tb_account where id_account=4")), 93.25);
    EXPECT_DOUBLE_EQ(Number(U("select rate from tb_account where id_account=1")), 1);
    EXPECT_EQ(Count(U("id_account=1 and level1=-1 and dt=10")), 1);
}

// SetOperationCategory writes the node's path into the Level fields, and CategoryMatchesRow
// compares a row against a node.
TEST_F(PostTest, CategoryPathAndMatching)
{
    TTable &h = dm.Tb_Hist;
    h.Insert();
    TPosting::SetOperationCategory(h, Bread());
    EXPECT_TRUE(TPosting::CategoryMatchesRow(h, Bread()));
    EXPECT_FALSE(TPosting::CategoryMatchesRow(h, {10, 1, 0, 0}));
    EXPECT_EQ(TPosting::OperationCategory(h), 11);
    // A node one level deep clears Level3, so OperationCategory falls back to Level2.
    TPosting::SetOperationCategory(h, {10, 1, 0, 0});
    EXPECT_TRUE(h.FieldByName(QStringLiteral("Level3"))->IsNull());
    EXPECT_EQ(h.FieldByName(QStringLiteral("Level2"))->AsInteger(), 10);
    EXPECT_EQ(TPosting::OperationCategory(h), 10);
    TPosting::SetOperationCategory(h, {0, 0, 0, 0});
    EXPECT_EQ(TPosting::OperationCategory(h), 0);
    EXPECT_TRUE(TPosting::CategoryMatchesRow(h, {0, 0, 0, 0}));
    EXPECT_TRUE(TPosting::CategoryMatchesRow(h, Transfer())); // the transfer node matches every row
    h.Cancel();
}

// ---- transfers ----------------------------------------------------------------

TEST_F(PostTest, TransferInOneCurrencyCreditsTheSentSum)
{
    // 200 from account 1 to account 2: 1000 - 200 and 5000 + 200, with a receiving leg that has Dt
    // only and refers back to account 1.
    Add(TCardMode::Transfer, Transfer(), 200, Date(), 2);
    EXPECT_DOUBLE_EQ(Rest(1), 800);
    EXPECT_DOUBLE_EQ(Rest(2), 5200);
    EXPECT_EQ(Count(U("id_account=2 and level1=-1 and dt=200 and ct is null and ref_account=1 and kind='1'")), 1);
    // Editing the realised transfer moves the receiving leg by the difference.
    Edit(LastStamp(), 150);
    EXPECT_DOUBLE_EQ(Rest(1), 850);
    EXPECT_DOUBLE_EQ(Rest(2), 5150);
    EXPECT_EQ(Count(U("id_account=2 and dt=150")), 1);
    // Every id is an account, a negative one (files written elsewhere hold
    // them) as well: a transfer to it writes its leg and its balance.
    for (const char *sql : {"update tb_account set id_account=-1 where id_account=2",
                            "update tb_hist set id_account=-1 where id_account=2",
                            "update tb_hist set ref_account=-1 where ref_account=2"}) {
        dm.Qtemp.Close();
        dm.Qtemp.SQL() = QStringList{QString::fromLatin1(sql)};
        dm.Qtemp.ExecSQL();
    }
    // Tb_Account must be refreshed to see the new id before GoAccount can locate account 1 again.
    dm.Tb_Account.Refresh();
    GoAccount(1);
    // From 850 and 5150 after the edit, a transfer of 40 to account -1 gives 810 and 5190.
    Add(TCardMode::Transfer, Transfer(), 40, Date(), -1);
    EXPECT_DOUBLE_EQ(Rest(1), 810);
    EXPECT_DOUBLE_EQ(Rest(-1), 5190);
    EXPECT_EQ(Count(U("id_account=-1 and level1=-1 and dt=40 and ref_account=1 and kind='1'")), 1);
}

// With no rate of its own that day, the receiving leg takes the target
// account's rate as it stands: none when the account has none (a rate of 0
// would be refused by the card when the leg is opened).
TEST_F(PostTest, ReceivingLegTakesTheTargetsRateOrNone)
{
    // Account 2's rate is cleared before the transfer, so its receiving leg has no rate to take
    // even with Mem.Rate on.
    post.Mem.Rate = true;
    GoAccount(2);
    dm.Tb_Account.Edit();
    dm.Tb_Account.FieldByName(QStringLiteral("Rate"))->Clear();
    dm.Tb_Account.Post();
    GoAccount(1);
    Add(TCardMode::Transfer, Transfer(), 200, Date(), 2);
    EXPECT_EQ(Count(U("id_account=2 and level1=-1 and dt=200 and rate is null")), 1);
}

TEST_F(PostTest, CrossCurrencyTransferCreditsTheReceivedAmount)
{
    // 900 roubles go to dollar account 3, which receives 10 at cross rate 90: Rest 1 drops to 100
    // and Rest 3 rises to 310, and the leg keeps the cross rate in Price.
    Add(TCardMode::Transfer, Transfer(), 900, Date(), 3, 10, 90);
    EXPECT_DOUBLE_EQ(Rest(1), 100);
    EXPECT_DOUBLE_EQ(Rest(3), 310);
    EXPECT_EQ(Count(U("id_account=3 and dt=10 and price=90 and level1=-1")), 1);
}

TEST_F(PostTest, RealisingAPlannedTransferWritesTheReceivingLeg)
{
    // Two days ahead the transfer is planned, so no leg is written for account 2 and Rest 1 stays
    // at 1000.
    Add(TCardMode::Transfer, Transfer(), 300, Date() + 2, 2);
    EXPECT_EQ(Count(U("id_account=2")), 0); // a planned transfer has no receiving leg
    EXPECT_DOUBLE_EQ(Rest(1), 1000);
    // Realising with the same sum writes the leg and moves both balances by 300.
    Edit(LastStamp(), 300, true);
    EXPECT_DOUBLE_EQ(Rest(1), 700);
    EXPECT_DOUBLE_EQ(Rest(2), 5300);
    EXPECT_EQ(Count(U("id_account=2 and dt=300 and kind='1'")), 1);
}

// Both legs of a transfer count in the month of their date, whichever way
// the transfer was written: new, realised, its date moved by the card's
// "Дата" to another month or year, in one currency or across currencies.
TEST_F(PostTest, BothLegsOfATransferCountInTheMonthOfTheirDate)
{
    // Written is the transfer's first date and MovedTo the date the card's "Дата" gives it on
    // edit; when Planned is set, that edit also realises the row.
    struct TCase {
        int Target;
        double Received, CrossRate;
        TDateTime Written, MovedTo;
        bool Planned;
    };
    // The cases cross a month end, a year end, a currency with a move back to another year, and a
    // planned transfer moved to 29 February 2024 while it is realised.
    const TCase cases[] = {
        {2, 0, 0, EncodeDate(2026, 11, 30), EncodeDate(2026, 12, 1), false},
        {2, 0, 0, EncodeDate(2025, 12, 31), EncodeDate(2026, 1, 1), false},
        {3, 10, 90, EncodeDate(2026, 3, 15), EncodeDate(2025, 7, 4), false},
        {2, 0, 0, Date() + 40, EncodeDate(2024, 2, 29), true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(FormatDateTime(QStringLiteral("dd.mm.yyyy"), c.Written).toStdString());
        GoAccount(1);
        // Each case adds a further 900 from account 1, so rows from earlier cases stay in the
        // ledger the month checks read.
        Add(TCardMode::Transfer, Transfer(), 900, c.Written, c.Target, c.Received, c.CrossRate);
        const Variant stamp = LastStamp();
        EXPECT_EQ(RowsOutOfTheirMonth(), 0);
        Edit(stamp, 900, c.Planned, c.Received, c.MovedTo);
        // Dates are whole days here, so int(MovedTo) matches date_real; both legs must bear the
        // moved date.
        EXPECT_EQ(Count(QStringLiteral("level1=-1 and date_real=%1").arg(int(c.MovedTo))), 2);
        EXPECT_EQ(RowsOutOfTheirMonth(), 0);
    }
}

TEST_F(PostTest, DeletingTheSendingLegDeletesBothAndRestoresBothBalances)
{
    // A cross-currency pair: account 1 sends 900 and account 3 receives 10.
    Add(TCardMode::Transfer, Transfer(), 900, Date(), 3, 10, 90);
    const Variant stamp = LastStamp();
    // The receiving leg offers no delete.
    GoAccount(3);
    ASSERT_TRUE(dm.Tb_Hist.Locate(QStringLiteral("Date_Create"), stamp, {}));
    // On the receiving leg DeleteOperation returns false, and both legs stay.
    EXPECT_FALSE(post.DeleteOperation());
    EXPECT_EQ(Count(U("level1=-1")), 2);
    GoAccount(1);
    ASSERT_TRUE(dm.Tb_Hist.Locate(QStringLiteral("Date_Create"), stamp, {}));
    // From the sending leg both legs go, both balances return to their opening sums, and the
    // current account is still account 1.
    EXPECT_TRUE(post.DeleteOperation());
    EXPECT_EQ(Count(U("level1=-1")), 0);
    EXPECT_DOUBLE_EQ(Rest(1), 1000);
    EXPECT_DOUBLE_EQ(Rest(3), 300);
    EXPECT_EQ(dm.Tb_Account.FieldByName(QStringLiteral("Id_Account"))->AsInteger(), 1);
}

TEST_F(PostTest, DeletingAPlannedRowChangesNoRestButRefreshesTotals)
{
    // A planned expense five days ahead: deleting it leaves Rest alone but still calls
    // UpdateBalances once.
    Add(TCardMode::Expense, Bread(), 60, Date() + 5);
    const int updates = host.balanceUpdates;
    ASSERT_TRUE(dm.Tb_Hist.Locate(QStringLiteral("Date_Create"), LastStamp(), {}));
    EXPECT_TRUE(post.DeleteOperation());
    EXPECT_DOUBLE_EQ(Rest(1), 1000);
    EXPECT_EQ(host.balanceUpdates, updates + 1);
    EXPECT_EQ(Count(QStringLiteral("1=1")), 0);
}

TEST_F(PostTest, EditedReceivingLegNotFoundIsReported)
{
    Add(TCardMode::Transfer, Transfer(), 200, Date(), 2);
    const Variant stamp = LastStamp();
    Scalar(U("select 1")); // keep Qtemp usable
    // The receiving leg is removed behind the tables' backs, and the ledger is refreshed so that
    // its cursor matches the file.
    dm.Db.Db().Exec(QStringLiteral("delete from tb_hist where id_account=2"));
    dm.Tb_Hist.Refresh();
    // The edit of the sending leg still posts (1000 - 150 = 850) while account 2 keeps the 5200
    // from the first posting, and one notice names the missing row.
    Edit(stamp, 150);
    EXPECT_EQ(host.notices, QStringList{U("Соответствующая строка не найдена!")});
    EXPECT_DOUBLE_EQ(Rest(1), 850); // the sending leg stays as posted
    EXPECT_DOUBLE_EQ(Rest(2), 5200);
}

// The other leg is found by its account and stamp whatever day it bears (a
// file written elsewhere may date it apart, and give both legs a stamp that
// is no whole millisecond), and among other rows of that account and day.
TEST_F(PostTest, ReceivingLegDatedApartIsStillEditedAndDeletedWithItsSendingLeg)
{
    GoAccount(2);
    // An expense of 10 on account 2 three days ago leaves 4990, and the transfer that follows
    // brings it to 5190.
    Add(TCardMode::Expense, Bread(), 10, Date() - 3);
    GoAccount(1);
    Add(TCardMode::Transfer, Transfer(), 200, Date(), 2);
    Scalar(U("select 1")); // keep Qtemp usable
    // The receiving leg is moved onto the expense's day, and both legs' stamps are shifted by 0.37
    // ms, which makes them no whole millisecond.
    dm.Db.Db().Exec(QStringLiteral("update tb_hist set date_real=date_real-3 where id_account=2 and level1=-1"));
    dm.Db.Db().Exec(QStringLiteral("update tb_hist set date_create=date_create+0.37/86400000.0 where level1=-1"));
    // Reads the legs' stamps straight from the file with 17 significant digits, so that a rounded
    // stamp cannot pass as the original.
    const auto legStamps = [&] {
        QStringList out;
        TSqliteStatement st(dm.Db.Db(), QStringLiteral("select date_create from tb_hist where level1=-1"));
        while (st.Step())
            out << QString::number(st.ColumnDouble(0), 'g', 17);
        return out;
    };
    ASSERT_EQ(legStamps().size(), 2);
    const Variant stamp = Variant::FromDate(legStamps()[0].toDouble());
    // A guard that the shifted stamp really has a fraction of a millisecond.
    ASSERT_NE(stamp.AsDate() * 86400000.0, std::round(stamp.AsDate() * 86400000.0));
    dm.Tb_Hist.Refresh();
    ASSERT_EQ(Count(U("id_account=2 and level1=-1 and dt=200")), 1);
    Edit(stamp, 150);
    EXPECT_TRUE(host.notices.isEmpty()) << host.notices.join(u'|').toStdString();
    // After the edit both legs still carry exactly the original fractional stamp.
    EXPECT_EQ(legStamps(), QStringList(2, QString::number(stamp.AsDate(), 'g', 17)));
    EXPECT_EQ(Count(U("id_account=2 and level1=-1 and dt=150")), 1);
    EXPECT_EQ(Count(U("id_account=2")), 2); // the expense of that day is untouched
    EXPECT_DOUBLE_EQ(Rest(1), 850);
    // Account 2 holds 5000 - 10 + 150 = 5140 after the edit to 150.
    EXPECT_DOUBLE_EQ(Rest(2), 5140);
    // The leg is moved three more days back, six in all from its sending leg, before the delete.
    dm.Db.Db().Exec(QStringLiteral("update tb_hist set date_real=date_real-3 where id_account=2 and level1=-1"));
    dm.Tb_Hist.Refresh();
    ASSERT_TRUE(dm.Tb_Hist.Locate(QStringLiteral("Date_Create"), stamp, {}));
    EXPECT_TRUE(post.DeleteOperation());
    EXPECT_EQ(Count(U("level1=-1")), 0);
    EXPECT_EQ(Count(U("id_account=2")), 1);
    EXPECT_DOUBLE_EQ(Rest(1), 1000);
    EXPECT_DOUBLE_EQ(Rest(2), 4990);
}

// ---- failures between two writes ------------------------------------------------

TEST_F(PostTest, FailureWritingTheReceivingLegLeavesEverythingAsBefore)
{
    Add(TCardMode::Transfer, Transfer(), 100, Date(), 2);
    const QString before = Scalar(U("select group_concat(id_account||':'||coalesce(dt,'')||':'||coalesce(ct,''),',') from tb_hist"));
    // The second Tb_Hist post from now on fails: that is the receiving leg of the next transfer.
    FailNthPost(dm.Tb_Hist, 2); // the sending leg posts, the receiving leg fails
    EXPECT_THROW(Add(TCardMode::Transfer, Transfer(), 250, Date(), 2), EDatabaseError);
    // Every ledger row, with its account and sums, must match the snapshot taken before the failed
    // transfer.
    EXPECT_EQ(Scalar(U("select group_concat(id_account||':'||coalesce(dt,'')||':'||coalesce(ct,''),',') from tb_hist")), before);
    EXPECT_DOUBLE_EQ(Rest(1), 900);
    EXPECT_DOUBLE_EQ(Rest(2), 5100);
    // After the failure the ledger must be back in browse state, not left in insert.
    EXPECT_EQ(dm.Tb_Hist.State(), dsBrowse);
}

TEST_F(PostTest, FailingFileWriteOfATransferLeavesEverythingAsBefore)
{
    Add(TCardMode::Transfer, Transfer(), 100, Date(), 2);
    TFaultEnv env;
    // The first file write inside the scope fails with ENOSPC; outside the scope writes are not
    // failed.
    env.FailCall(TSysOp::Write, 1, ENOSPC); // the data set's file refuses the transfer's pages once
    {
        TSysEnvScope scope(env);
        EXPECT_THROW(Add(TCardMode::Transfer, Transfer(), 250, Date(), 2), Exception);
    }
    // Checks that at least one write was attempted, so the failure really was met.
    EXPECT_GE(env.Calls(TSysOp::Write), 1);
    EXPECT_EQ(Count(U("level1=-1")), 2);
    EXPECT_DOUBLE_EQ(Rest(1), 900);
    EXPECT_DOUBLE_EQ(Rest(2), 5100);
    // The data set goes on working.
    Add(TCardMode::Transfer, Transfer(), 50, Date(), 2);
    EXPECT_DOUBLE_EQ(Rest(1), 850);
    EXPECT_DOUBLE_EQ(Rest(2), 5150);
}

TEST_F(PostTest, FailureOfTheTargetBalanceLeavesEverythingAsBefore)
{
    // Two account posts follow each other in a transfer; failing the second one must undo the
    // first as well as the legs.
    FailNthPost(dm.Tb_Account, 2); // the sender's Rest posts, the target's fails
    EXPECT_THROW(Add(TCardMode::Transfer, Transfer(), 250, Date(), 2), EDatabaseError);
    EXPECT_EQ(Count(QStringLiteral("1=1")), 0);
    EXPECT_DOUBLE_EQ(Rest(1), 1000);
    EXPECT_DOUBLE_EQ(Rest(2), 5000);
}

TEST_F(PostTest, FailureDeletingTheSecondLegLeavesBothLegs)
{
    Add(TCardMode::Transfer, Transfer(), 100, Date(), 2);
    ASSERT_TRUE(dm.Tb_Hist.Locate(QStringLiteral("Date_Create"), LastStamp(), {}));
    // In a delete the partner's Rest posts first, so failing the second account post strikes the
    // own account's Rest.
    FailNthPost(dm.Tb_Account, 2); // the partner's Rest posts, the own Rest fails
    EXPECT_THROW(post.DeleteOperation(), EDatabaseError);
    EXPECT_EQ(Count(U("level1=-1")), 2);
    EXPECT_DOUBLE_EQ(Rest(1), 900);
    EXPECT_DOUBLE_EQ(Rest(2), 5100);
}

TEST_F(PostTest, FailureOfTheTargetBalanceUndoesAMove)
{
    Add(TCardMode::Expense, Bread(), 50, Date());
    ASSERT_TRUE(dm.Tb_Hist.Locate(QStringLiteral("Date_Create"), LastStamp(), {}));
    // The first account post fails, so the move returns false and leaves the row and both balances
    // where they were.
    FailNthPost(dm.Tb_Account, 1);
    EXPECT_FALSE(post.MoveOperation(2, 0));
    EXPECT_EQ(Count(U("id_account=1 and ct=50")), 1);
    EXPECT_DOUBLE_EQ(Rest(1), 950);
    EXPECT_DOUBLE_EQ(Rest(2), 5000);
}

// ---- copy, move, purge ------------------------------------------------------------

TEST_F(PostTest, CopiesArePlannedWithTheirOwnStampsAndNoMark)
{
    Add(TCardMode::Expense, Bread(), 12.5, Date());
    TTable &h = dm.Tb_Hist;
    ASSERT_TRUE(h.Locate(QStringLiteral("Date_Create"), LastStamp(), {}));
    h.Edit();
    // The source row carries a B mark and a comment, so the test can check that copies drop the
    // one and keep the other.
    h.FieldByName(QStringLiteral("B"))->SetAsString(QStringLiteral("+"));
    h.FieldByName(QStringLiteral("Comment"))->SetAsString(U("Батон"));
    h.Post();
    const int today = int(Date());
    // Two copies on days 10 and 40 ahead are planned: each gets its own stamp, and Rest keeps only
    // the source's 12.5.
    EXPECT_EQ(post.CopyToFuture({today + 10, today + 40}), 2);
    EXPECT_EQ(Count(U("kind='2' and ct=12.5 and level3=11 and comment='Батон' and b is null and id_account=1")), 2);
    EXPECT_EQ(Scalar(U("select count(distinct date_create) from tb_hist")).toInt(), 3);
    EXPECT_DOUBLE_EQ(Rest(1), 987.5);
}

TEST(FutureRange, EndsThisOrNextMonthByTheDay)
{
    // In these cases the range starts tomorrow and ends at the end of tomorrow's month when
    // tomorrow is the 14th, and at the end of the next month when it is the 15th or later.
    TDateTime from = 0, to = 0;
    DefaultFutureRange(EncodeDate(2027, 1, 13), from, to); // tomorrow is the 14th
    EXPECT_EQ(from, EncodeDate(2027, 1, 14));
    EXPECT_EQ(to, EncodeDate(2027, 1, 31));
    DefaultFutureRange(EncodeDate(2027, 1, 14), from, to); // the 15th: to the end of February
    EXPECT_EQ(to, EncodeDate(2027, 2, 28));
    DefaultFutureRange(EncodeDate(2027, 12, 31), from, to); // across the year
    EXPECT_EQ(from, EncodeDate(2028, 1, 1));
    EXPECT_EQ(to, EncodeDate(2028, 1, 31));
    // Noon on 30 January gives the same range as the day itself: tomorrow is the 31st, so the
    // range runs to 29 February of leap year 2028.
    DefaultFutureRange(EncodeDate(2028, 1, 30) + 0.5, from, to);
    EXPECT_EQ(to, EncodeDate(2028, 2, 29));
}

TEST_F(PostTest, MovingARealisedExpenseMovesItsAmount)
{
    // The realised 50 moves from account 1 to account 2 with rate 1.5, so Rest 1 returns to 1000
    // and Rest 2 drops to 4950.
    Add(TCardMode::Expense, Bread(), 50, Date());
    Add(TCardMode::Expense, Bread(), 20, Date() + 1);
    TTable &h = dm.Tb_Hist;
    ASSERT_TRUE(h.Locate(QStringLiteral("Ct"), Variant(50.0), {}));
    EXPECT_TRUE(post.MoveOperation(2, 1.5));
    EXPECT_DOUBLE_EQ(Rest(1), 1000);
    EXPECT_DOUBLE_EQ(Rest(2), 4950);
    EXPECT_EQ(Count(U("id_account=2 and ct=50 and rate=1.5")), 1);
    ASSERT_TRUE(h.Locate(QStringLiteral("Ct"), Variant(20.0), {}));
    // The planned 20 moves without touching either balance, which leaves account 1 with no rows.
    EXPECT_TRUE(post.MoveOperation(2, 0)); // planned: no balance moves
    EXPECT_DOUBLE_EQ(Rest(1), 1000);
    EXPECT_DOUBLE_EQ(Rest(2), 4950);
    EXPECT_EQ(Count(U("id_account=1")), 0);
    // The rate is read from the "курс=" part of an account line with a decimal comma; a line
    // without that part gives 0.
    EXPECT_EQ(RateFromAccountLine(U("Банк = 5 000,00 руб,   курс=1,5")), 1.5);
    EXPECT_EQ(RateFromAccountLine(U("Банк = 5 000,00 руб")), 0);
}

TEST_F(PostTest, PurgeFoldsOldHistoryIntoOpeningSumsAndKeepsEveryRest)
{
    const TDateTime today = Date();
    // Before the purge date lie an expense of 100, an income of 700 and a transfer of 300 to
    // account 2; the expense of 40 at today - 1 and the planned 40 lie after it.
    Add(TCardMode::Expense, Bread(), 100, today - 20);
    Add(TCardMode::Income, Salary(), 700, today - 10);
    Add(TCardMode::Transfer, Transfer(), 300, today - 5, 2);
    Add(TCardMode::Expense, Bread(), 40, today - 1);
    Add(TCardMode::Expense, Bread(), 40, today + 30); // planned, after the date
    const double rest1 = Rest(1), rest2 = Rest(2);
    post.EntryDate = today - 2;
    EXPECT_TRUE(post.Purge());
    EXPECT_EQ(Count(QStringLiteral("date_real<%1").arg(int(today - 2))), 0);
    EXPECT_EQ(Count(QStringLiteral("1=1")), 2);
    // The folded opening sums are 1000 - 100 + 700 - 300 = 1300 and 5000 + 300 = 5300, while both
    // Rest values stay as they were.
    EXPECT_DOUBLE_EQ(Beg(1), 1000 - 100 + 700 - 300);
    EXPECT_DOUBLE_EQ(Beg(2), 5300);
    EXPECT_DOUBLE_EQ(Rest(1), rest1);
    EXPECT_DOUBLE_EQ(Rest(2), rest2);
    EXPECT_TRUE(dm.Modified());
}

// A purge that cannot fold every account (a failing post, or an opening sum
// the balance bound refuses) deletes nothing, changes no sum and says why.
TEST_F(PostTest, FailedPurgeChangesNothingAndSaysWhy)
{
    const TDateTime today = Date();
    // Each sum is as large as a money amount can get with two decimals, so a few of them together
    // pass the balance bound.
    const double big = 99999999999.99;
    struct TCase {
        const char *Name;
        std::function<void()> Arrange;
        QString Reason;
    };
    const TCase cases[] = {
        {"a failing post",
         [&] {
             Add(TCardMode::Expense, Bread(), 100, today - 20);
             Add(TCardMode::Transfer, Transfer(), 300, today - 5, 2);
             FailNthPost(dm.Tb_Account, 2); // the second account's fold fails
         },
         QStringLiteral("injected failure")},
        {"an opening sum past the bound",
         [&] {
             // Six incomes before the date, one expense after: Rest stays
             // inside the bound, the folded opening sum would not.
             for (int i = 0; i < 5; ++i)
                 Add(TCardMode::Income, Salary(), big, today - 20);
             // The expense comes before the sixth income so that Rest, 1000 plus five such sums at
             // the end, stays inside the bound at every post, while the folded opening sum, with
             // all six incomes dated before the purge date, goes past it.
             Add(TCardMode::Expense, Bread(), big, today - 1);
             Add(TCardMode::Income, Salary(), big, today - 20);
         },
         BalanceRangeMessage(U("Кошелёк"), false)},
    };
    // The first case wraps BeforePost through FailNthPost, so the saved handler is put back after
    // each case.
    const auto accountCheck = dm.Tb_Account.BeforePost;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Scalar(U("select 1")); // keep Qtemp usable
        // Each case starts from an empty ledger with every Beg equal to its Rest.
        dm.Db.Db().Exec(QStringLiteral("delete from tb_hist"));
        dm.Db.Db().Exec(QStringLiteral("update tb_account set beg=rest"));
        dm.Tb_Hist.Refresh();
        dm.Tb_Account.Refresh();
        host.notices.clear();
        c.Arrange();
        // A snapshot of every account's Beg and Rest plus the ledger's row count; the failed purge
        // must leave it unchanged.
        const QString before = Scalar(U("select group_concat(id_account||':'||beg||':'||rest, ',') from tb_account")) +
                               Scalar(U("select count(*) from tb_hist"));
        post.EntryDate = today - 10;
        EXPECT_FALSE(post.Purge());
        EXPECT_EQ(Scalar(U("select group_concat(id_account||':'||beg||':'||rest, ',') from tb_account")) +
                      Scalar(U("select count(*) from tb_hist")),
                  before);
        ASSERT_EQ(host.notices.size(), 1);
        EXPECT_EQ(host.notices[0], U("История не очищена, ничего не удалено: ") + c.Reason);
        dm.Tb_Account.BeforePost = accountCheck;
    }
}

// ---- the random walk --------------------------------------------------------------

// Runs SQL through the sqlite3 shell on the data set's file: an oracle that
// shares no code with the program.
QStringList Shell(const QString &file, const QString &sql)
{
    // The shell opens the file read-only; on failure its error becomes the only line, so the
    // callers' isEmpty checks fail and print it.
    const test::TChildRun p = test::RunChild(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), file, sql});
    if (!p.Ok())
        return {QStringLiteral("sqlite3 failed: ") + QString::fromUtf8(p.Err)};
    return QString::fromUtf8(p.Out).split(u'\n', Qt::SkipEmptyParts);
}

TEST_F(PostTest, RandomWalkKeepsBalancesAndPairs)
{
    // A fixed seed makes the two thousand steps repeat exactly on each run.
    std::mt19937 rnd(20261208);
    const auto pick = [&](int n) { return int(rnd() % unsigned(n)); };
    const TDateTime today = Date();
    TTable &h = dm.Tb_Hist;
    int done = 0;
    for (int step = 0; step < 2000; ++step) {
        const int account = 1 + pick(4);
        GoAccount(account);
        const double sum = (1 + pick(50000)) / 100.0;
        // Dates run from 29 days back to today; in about a quarter of steps 5 days are added,
        // which puts the date after today when fewer than 5 were taken off.
        const TDateTime day = today - pick(30) + (pick(4) == 0 ? 5 : 0); // a quarter planned
        // Actions 0 to 2 add an income or expense, 3 adds a transfer, and 4 to 9 work on a random
        // row of the current account's ledger.
        const int action = pick(10);
        if (action <= 2) {
            Add(pick(2) ? TCardMode::Expense : TCardMode::Income, pick(2) ? Bread() : Salary(), sum, day);
        } else if (action == 3) {
            // Adds 1 to 3 to the account number modulo four, so the target is never the sender:
            // from account 4 it gives 1, 2 or 3.
            const int target = 1 + (account + pick(3)) % 4; // another account
            // Accounts 1 and 2 are in roubles and 3 and 4 in dollars; a cross transfer receives
            // sum / 90 + 0.01 at cross rate 90.
            const bool cross = (account <= 2) != (target <= 2);
            Add(TCardMode::Transfer, Transfer(), sum, day, target, cross ? sum / 90 + 0.01 : 0, cross ? 90 : 0);
        } else if (!h.IsEmpty()) {
            h.SetRecNo(1 + pick(h.RecordCount()));
            const bool receiving = h.FieldByName(QStringLiteral("Level1"))->AsInteger() == -1 &&
                                   h.FieldByName(QStringLiteral("Ct"))->IsNull();
            const bool planned = h.FieldByName(QStringLiteral("Kind"))->AsString() == u"2";
            const Variant stamp = h.FieldByName(QStringLiteral("Date_Create"))->AsVariant();
            const bool cross = h.FieldByName(QStringLiteral("Level1"))->AsInteger() == -1 && !receiving &&
                               ((account <= 2) != (h.FieldByName(QStringLiteral("Ref_Account"))->AsInteger() <= 2));
            // A receiving leg offers no edit or delete of its own; the step is skipped and not
            // counted in done.
            if (receiving)
                continue;
            // Actions 4 and 5 edit; 6 realises only a planned row; a realised row at 6, and
            // actions 7 and 8, delete; 9 moves to another account with rate 2.5 or 0.
            if (action <= 5)
                Edit(stamp, sum, false, cross ? sum / 90 : 0);
            else if (action == 6 && planned)
                Edit(stamp, sum, true, cross ? sum / 90 : 0);
            else if (action <= 8)
                post.DeleteOperation();
            else
                post.MoveOperation(1 + (account + pick(3)) % 4, pick(2) ? 2.5 : 0);
        }
        ++done;
    }
    // At most 500 steps may have been skipped on receiving legs.
    EXPECT_GT(done, 1500);
    // Every Rest is Beg plus realised income minus expense.
    const QStringList wrong = Shell(dm.Db.FileName(),
        U("select a.id_account, a.rest, a.beg + coalesce((select sum(coalesce(dt,0)) - sum(coalesce(ct,0)) "
          "from tb_hist h not indexed where h.id_account=a.id_account and h.kind collate binary='1'),0) as expected "
          "from tb_account a not indexed where abs(a.rest - expected) > 0.00005;"));
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u'\n').toStdString();
    // Every realised transfer leg has exactly one partner.
    const QStringList unpaired = Shell(dm.Db.FileName(),
        U("select id_account, date_create from tb_hist h not indexed where level1=-1 and kind collate binary='1' and "
          "(select count(*) from tb_hist p not indexed where p.id_account=h.ref_account "
          "and p.date_create=h.date_create and p.kind collate binary='1' and p.level1=-1 "
          "and p.ref_account=h.id_account) <> 1;"));
    EXPECT_TRUE(unpaired.isEmpty()) << unpaired.join(u'\n').toStdString();
    // Total rows, transfer legs and planned rows must each be numerous enough for the walk to have
    // tested them.
    const QStringList counts = Shell(dm.Db.FileName(),
        U("select count(*), sum(level1=-1), sum(kind collate binary='2') from tb_hist not indexed;"));
    ASSERT_EQ(counts.size(), 1);
    const QStringList c = counts[0].split(u'|');
    EXPECT_GT(c[0].toInt(), 200);
    EXPECT_GT(c[1].toInt(), 20);
    EXPECT_GT(c[2].toInt(), 10);
}

} // namespace
} // namespace zorbel
