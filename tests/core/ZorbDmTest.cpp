// The data module on a fresh data set from the template, on the Cyrillic
// fixture and on a data set in the oldest structure: identifiers, reference
// checks, derived and looked-up fields, category paths, limits, packet sums,
// first-run rows, the upgrade and every fixed query.
#include "ZorbDmFixture.h"

#include "core/ZorbDialogHost.h"
#include "core/ZorbText.h"
#include "platform/sqltable/SqlSchema.h"
#include "platform/sqltable/Sqlite.h"
#include "platform/widgets/ModalScript.h"
#include "platform/widgets/StdCtrls.h"
#include "support/FaultEnv.h"
#include "platform/rtl/Money.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <set>
#include <gtest/gtest.h>

namespace zorbel::test {
namespace {

// A host with fixed answers and recorded calls: the tests steer the data module through expense,
// peoplePage and view, and read back what it reported through state, restText, restColor,
// datePanel and the counters. Each override either returns one of these fields or stores into
// them, so a test can change an answer between two calls and see the effect at once.
class TTestHost : public TDialogHost {
public:
    // New operations take this day as their date: fifty rows posted on account 4 are all expected
    // to read 2024-03-15 in Date_Real.
    TDateTime EntryDate() const override { return D(2024, 3, 15); }
    // The data module reads this when a category is posted: true gives the new row the mark "-",
    // and after the test sets it false the next category gets "+".
    bool NewCategoryIsExpense() const override { return expense; }
    // When true, the family table is narrowed to the current person. When false, its filter is
    // expected to be the empty string.
    bool PeoplePageActive() const override { return peoplePage; }
    TMenuView MenuView() const override { return view; }
    // Keeps only the last menu state and counts the calls, so a test checks the state left by the
    // latest cursor move and can tell whether any update happened at all.
    void ApplyMenuState(const TMenuState &s) override { state = s; ++menuUpdates; }
    // The colour is checked against two values: navy (0,0,128) for the fixture's positive rest and
    // red (221,0,0) once the rest is set to -12.6.
    void ShowAccountRest(const QString &t, const QColor &c) override { restText = t; restColor = c; }
    // Counted so a test can tell that posting a packet row reached the host: one edit of the
    // packet query is expected to bring it to exactly 1.
    void PacketPosted() override { ++packetPosts; }
    // The data module turns this off while a ledger row is being edited and on again after Cancel
    // or in browse mode.
    void SetDatePanelEnabled(bool enabled) override { datePanel = enabled; }
    // Counted: a data set that fails to open is expected to clear the work folder exactly once.
    void ClearWorkFolder() override { ++folderClears; }

    bool expense = true;
    bool peoplePage = false;
    TMenuView view;
    TMenuState state;
    int menuUpdates = 0;
    QString restText;
    QColor restColor;
    int packetPosts = 0;
    bool datePanel = false;
    int folderClears = 0;
};

// Each test gets its own temporary folder and data module. Members are built in declaration order,
// so the folder exists before the constructor points the database at it, and dm is destroyed
// before host and dir, which it refers to.
class ZorbDmTest : public ::testing::Test {
protected:
    // The data set's file is looked up under this PATH, so every later FileName and Open in the
    // test refers to the temporary folder. A test can point it elsewhere before the next Open, as
    // the counter test does.
    ZorbDmTest() { dm.Db.SetParams({QStringLiteral("PATH=") + dir.path()}); }

    // Options are passed through unchanged. As the tests use them, the first member is an account
    // name to make current, and the second keeps the default account when that name is not found.
    TOpenResult Open(const TOpenOptions &options = {}) { return dm.OpenDataSet(options); }
    // The ASSERT inside returns only from this helper when it fails; the calling test goes on, so
    // later checks then report against a data set that did not open.
    void OpenFixture()
    {
        MakeFixture(dir.path());
        ASSERT_TRUE(Open().Opened);
    }
    // Rows come back as strings with columns joined by "|" and NULL written "~", as the expected
    // values throughout show.
    QStringList Select(const QString &text) { return SelectRows(dm.Qtemp, text); }
    // Inserts a row with the given field values into a table and posts it.
    void Add(TTable &t, std::initializer_list<std::pair<const char *, Variant>> values)
    {
        // Insert runs first so that defaults the data module sets on insert are in place; any
        // value named here then overwrites them before Post.
        t.Insert();
        for (const auto &[name, value] : values)
            t.FieldByName(U(name))->SetAsVariant(value);
        t.Post();
    }
    // Tries to delete the current row; returns the notice shown ("" when deleted).
    QString TryDelete(TTable &t)
    {
        // The script answers any notice box with OK, so a refused delete does not wait on a modal
        // window. It lives only for this one attempt.
        TModalScript script;
        script.Press(QStringLiteral("OK"));
        // A refused delete surfaces as EAbort. The first notice text is returned, or "<silent>"
        // when it aborted without a box, and an empty string means the row was deleted.
        try {
            t.Delete();
        } catch (const EAbort &) {
            return script.Seen().empty() ? QStringLiteral("<silent>") : script.Seen()[0].Text;
        }
        return QString();
    }

    // Columns of the balance-sum index, "" when the data set lacks it.
    QString CoverColumns()
    {
        const QStringList cols = Select(QStringLiteral("select name from pragma_index_info('Tb_Hist_Cover') order by seqno"));
        return cols.join(u',');
    }
    // How SQLite reads an account's sums before a date.
    QString SumPlan()
    {
        dm.Db.ReleaseStatements();
        // EXPLAIN QUERY PLAN rows carry the readable detail in their fourth column (index 3). The
        // condition matches what the balance sums ask: one account, before a date, realised kind.
        TSqliteStatement st(dm.Db.Db(), QStringLiteral("explain query plan select sum(dt),sum(ct) from tb_hist "
                                                       "where id_account=1 and date_real<2 and kind=1"));
        QStringList details;
        while (st.Step())
            details << st.ColumnText(3);
        return details.join(u';');
    }

    // How SQLite reads the rows of the year by category and of the month
    // against limits (their columns, over all accounts of a currency).
    // How SQLite reads the results window's totals and opening sums of one
    // account (the amounts over the rate among them).
    QStringList ResultsPlans()
    {
        // Statements the data module holds open are released before the plan is prepared here, as
        // in each plan helper.
        dm.Db.ReleaseStatements();
        QStringList plans;
        // The first query groups a year's amounts by top category and divides by Rate. The second
        // sums one account's rows before a date. Both can only be answered from Tb_Hist_Cover if
        // Rate is one of its columns.
        for (const char *query :
             {"select level1 id,sum(dt) sdt,sum(ct) sct,sum(dt/rate) sdr,sum(ct/rate) scr,sum(qdt) sdq,"
              "sum(qct) scq from tb_hist where (date_real between 43831 and 44196) and id_account=1 "
              "and kind='1' group by level1",
              "select sum(dt),sum(ct),sum(dt/rate),sum(ct/rate),sum(qdt),sum(qct) from tb_hist "
              "where date_real between 0 and 43830 and id_account=1"}) {
            TSqliteStatement st(dm.Db.Db(), QStringLiteral("explain query plan ") + QLatin1String(query));
            QStringList details;
            while (st.Step())
                details << st.ColumnText(3);
            // Only the lines that say how tb_hist is read are kept, so lines about temporary
            // sorting or grouping do not enter the comparison; each query gives one string.
            plans << details.filter(QRegularExpression(QStringLiteral("^(SEARCH|SCAN) tb_hist"))).join(u';');
        }
        return plans;
    }
    QStringList AnalysisPlans()
    {
        dm.Db.ReleaseStatements();
        QStringList plans;
        // CROSS JOIN in SQLite keeps the written order, so tb_account is the outer loop and each
        // of its accounts drives an indexed search of h by Id_Account and the date range.
        for (const char *query :
             {"select mn,level1,level2,level3,dt,ct from tb_account a cross join tb_hist h "
              "where a.id_account=h.id_account and kind='1' and yr=2020 and a.currency='$' "
              "and h.date_real between 43831 and 44196",
              "select level1,level2,level3,kind,sum(ct),sum(dt),sum(qdt),sum(qct) from tb_account a "
              "cross join tb_hist h where a.id_account=h.id_account and a.currency='$' and yr=2020 and mn=3 "
              "and h.date_real between 43891 and 43921 group by level1,level2,level3,kind"}) {
            TSqliteStatement st(dm.Db.Db(), QStringLiteral("explain query plan ") + QLatin1String(query));
            QStringList details;
            while (st.Step())
                details << st.ColumnText(3);
            // The filter matches the alias h followed by a space, so only the lines about reading
            // the operations table count.
            plans << details.filter(QRegularExpression(QStringLiteral("^(SEARCH|SCAN) h "))).join(u';');
        }
        return plans;
    }

    // How SQLite finds the card's history of a category of each level: by the
    // category index in date order, never by the account's rows.
    QString ItemPlans()
    {
        dm.Db.ReleaseStatements();
        QStringList plans;
        // The three forms a card asks for: a level-3 category, a level-2 one with no level 3, and
        // a level-1 one with neither lower level. Each is expected to give a single SEARCH line,
        // with no separate sort for the date order.
        for (const char *category : {"level3=5", "level3 is null and level2=5",
                                     "level3 is null and level2 is null and level1=5"}) {
            TSqliteStatement st(dm.Db.Db(), QStringLiteral("explain query plan select * from tb_hist where "
                                                           "id_account=1 and %1 order by date_real desc")
                                                .arg(QLatin1String(category)));
            // Every detail line is appended, unfiltered, so any extra step such as a temporary
            // sort would show up as an extra part of the result.
            while (st.Step())
                plans << st.ColumnText(3);
        }
        return plans.join(u';');
    }

    // Declared before host and dm so the folder outlives both; the order of these three members
    // matters for construction and destruction.
    QTemporaryDir dir;
    TTestHost host;
    TDm dm{&host};
};

// ---- template and first run --------------------------------------------------

TEST_F(ZorbDmTest, TemplateOpensWithFirstAccountAndRootCategories)
{
    // The template is unpacked into the empty temporary folder; the call is expected to return 1
    // before anything is opened.
    ASSERT_EQ(UnpackTemplate(dir.path()), 1);
    const TOpenResult r = Open();
    EXPECT_TRUE(r.Opened);
    EXPECT_FALSE(r.PackOnClose); // the template is in the current structure
    EXPECT_FALSE(dm.Modified());
    // The last column is the computed account text, account name, amount and currency, which the
    // calculated fields build from Rest.
    EXPECT_EQ(Rows(dm.Tb_Account), QStringList{U("1|Мой первый счёт|$|0|!|~|~|~|Мой первый счёт = 0,00 $")});
    EXPECT_EQ(dm.Tb_Account.FieldByName(QStringLiteral("C"))->AsString(), u"!"); // the current account
    // The three root rows a first run writes: the transfer category and the expense and income
    // roots, with their marks "-", "-" and "+".
    EXPECT_EQ(Select(QStringLiteral("select id_itm,itm,id_ref,lev,c from tb_items order by 1")),
              (QStringList{U("-1|ПЕРЕВОД|~|0|-"), U("0|Статья расхода|~|0|-"), U("1|Статья дохода|~|0|+")}));
    for (const char *t : {"TB_Person", "Tb_Firm", "Tb_Hist"})
        EXPECT_EQ(Select(QStringLiteral("select count(*) from ") + U(t)), QStringList{QStringLiteral("0")}) << t;
    const TTableDef person = ReadTableDef(dm.Db.Db(), QStringLiteral("TB_Person"));
    // The template already has the widened 200-character comment, which is why opening it does not
    // ask for a pack on close.
    EXPECT_EQ(person.Columns[size_t(person.ColumnIndex(QStringLiteral("Comment")))].Size, 200);
    // The balance sums read the index alone.
    EXPECT_EQ(CoverColumns(), U("Id_Account,Date_Real,Kind,Dt,Ct,Yr,Mn,Level1,Level2,Level3,Qdt,Qct,Rate"));
    EXPECT_TRUE(SumPlan().contains(U("COVERING INDEX Tb_Hist_Cover"))) << SumPlan().toStdString();
    // So do the results window's totals and opening sums of one account.
    for (const QString &plan : ResultsPlans())
        EXPECT_TRUE(plan.startsWith(U("SEARCH tb_hist USING COVERING INDEX Tb_Hist_Cover (Id_Account=?"))) << plan.toStdString();
    // QStringList(3, s) repeats the one expected line three times, joined by ";" as ItemPlans
    // joins them, one line for each category level.
    EXPECT_EQ(ItemPlans(), QStringList(3, U("SEARCH tb_hist USING INDEX Tb_Hist_Item (Id_Account=? AND Level3=?)"))
                               .join(u';'));
    // The year and month analyses read the index alone, never the rows.
    EXPECT_EQ(AnalysisPlans(),
              QStringList(2, U("SEARCH h USING COVERING INDEX Tb_Hist_Cover (Id_Account=? AND Date_Real>? AND "
                               "Date_Real<?)")));

    // Reopening finds the rows there and writes none again.
    dm.CloseDataSet();
    // A second opening of the same file finds the first-run rows already there: one account and
    // three categories, not two and six.
    ASSERT_TRUE(Open().Opened);
    EXPECT_EQ(dm.Tb_Account.RecordCount(), 1);
    EXPECT_EQ(dm.Tb_Items.RecordCount(), 3);
}

TEST_F(ZorbDmTest, WorkFolderWithoutDataSetIsNotOpened)
{
    // An empty work folder is reported through Opened false, not by an exception.
    EXPECT_FALSE(Open().Opened);
    EXPECT_FALSE(QFileInfo::exists(dm.Db.FileName())); // no empty database left behind
}

// A file of 4096 'x' bytes in place of the database cannot be read as SQLite; no data set is
// unpacked before it.
TEST_F(ZorbDmTest, DamagedDataSetReportsAndPassesTheFailureOn)
{
    QFile file(dm.Db.FileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    TModalScript script;
    script.Press(QStringLiteral("OK"));
    // The open shows one notice, clears the work folder and then rethrows EDatabaseError, so the
    // caller still sees the failure.
    EXPECT_THROW(Open({QString(), false, false}), EDatabaseError);
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].Text, U("Ошибка открытия базы данных!\nОшибка BDE.")); // the box breaks at \r
    EXPECT_EQ(host.folderClears, 1);
}

// The default mark is cleared through a separate connection inside a block, so that connection is
// closed before the data module opens the same file.
TEST_F(ZorbDmTest, DefaultAccountAndAccountArgument)
{
    MakeFixture(dir.path());
    {
        TDatabase db;
        db.SetParams({QStringLiteral("PATH=") + dir.path()});
        db.Open();
        db.Db().Exec(QStringLiteral("update tb_account set c=null"));
    }
    ASSERT_TRUE(Open({}).Opened);
    // No default account: the first by name (Russian order) becomes it.
    EXPECT_EQ(dm.Tb_Account.FieldByName(QStringLiteral("Account"))->AsString(), U("Банк Ёлка"));
    EXPECT_EQ(dm.Tb_Account.FieldByName(QStringLiteral("C"))->AsString(), u"!");
    // Marking the first account as the default on opening does not count as a change the user must
    // save.
    EXPECT_FALSE(dm.Modified());

    dm.CloseDataSet();
    // The name is given in a different letter case from the stored account name and still selects
    // account 3.
    ASSERT_TRUE(Open({U("доллары"), false}).Opened);
    EXPECT_EQ(dm.Tb_Account.FieldByName(QStringLiteral("Id_Account"))->AsInteger(), 3);
    dm.CloseDataSet();
    ASSERT_TRUE(Open({U("нет такого"), true}).Opened); // Acc_Def: the default account stays current
    EXPECT_EQ(dm.Tb_Account.FieldByName(QStringLiteral("Id_Account"))->AsInteger(), 2);
    dm.CloseDataSet();
    ASSERT_TRUE(Open({U("нет такого"), false}).Opened);
    EXPECT_EQ(dm.Tb_Account.FieldByName(QStringLiteral("Id_Account"))->AsInteger(), 2); // first by name
}

// Dates another program wrote with a time of day become their day when the
// file opens, said once: each row is then found by the key the ledger holds,
// a transfer's legs keep one day, and the contents reopen without a word.
TEST_F(ZorbDmTest, TimesOfDayBecomeTheirDayOnceAndSaid)
{
    // As before, a separate connection inside a block writes the changes and is closed before the
    // data module opens the file.
    MakeFixture(dir.path());
    {
        TDatabase db;
        db.SetParams({QStringLiteral("PATH=") + dir.path()});
        db.Open();
        // Rows 5 and 6 are the two legs of one transfer.
        db.Db().Exec(QStringLiteral("update tb_hist set date_real = date_real + rowid / 10.0 where rowid in (1, 5, 6);"
                                    "update tb_log set date_remind = date_remind + 0.25 where rowid = 1"));
    }
    TModalScript told;
    told.Press(QStringLiteral("OK"));
    ASSERT_TRUE(Open().Opened);
    ASSERT_EQ(told.Seen().size(), 1u);
    EXPECT_EQ(told.Seen()[0].Text, U("В файле данных 4 записи с временем суток в дате: в них оставлен только день, "
                                     "чтобы их можно было найти и изменить, как остальные."));
    // Cutting the dates back to whole days rewrites rows, so the data set is marked modified and
    // will be saved.
    EXPECT_TRUE(dm.Modified());
    // Both legs of the transfer, shifted by 0.5 and 0.6 of a day, end up on a single day again.
    EXPECT_EQ(Select(QStringLiteral("select count(distinct date_real) from tb_hist where rowid in (5, 6)")),
              QStringList{U("1")});
    TTable &h = dm.Tb_Hist;
    // All keys are collected in one pass before any lookup, because FindKey moves the cursor the
    // loop walks on.
    std::vector<std::vector<Variant>> keys;
    for (h.First(); !h.Eof(); h.Next())
        keys.push_back({h.FieldByName(U("Id_Account"))->AsVariant(), h.FieldByName(U("Date_Real"))->AsVariant(),
                        h.FieldByName(U("Date_Create"))->AsVariant(), h.FieldByName(U("Kind"))->AsVariant()});
    for (const auto &key : keys)
        EXPECT_TRUE(h.FindKey(key)) << key[1].AsDouble();
    dm.CloseDataSet();
    TModalScript quiet;
    // The dates are now whole days, so the second opening has nothing to cut and shows no notice.
    ASSERT_TRUE(Open().Opened);
    EXPECT_TRUE(quiet.Seen().empty());
}

// ---- identifiers -------------------------------------------------------------

TEST_F(ZorbDmTest, IdentifiersOfNewRowsInEveryTable)
{
    ASSERT_EQ(UnpackTemplate(dir.path()), 1);
    ASSERT_TRUE(Open().Opened);
    Add(dm.Tb_Person, {{"Name", U("Сидоров")}});
    Add(dm.Tb_Firm, {{"Firm", U("Ромашка")}});
    Add(dm.Tb_Account, {{"Account", U("Банк")}, {"Currency", U("руб")}});
    Add(dm.Tb_Family, {{"Name", U("Аня")}});
    Add(dm.Tb_Items, {{"ITM", U("Еда")}, {"ID_REF", 0}, {"LEV", 1}});
    EXPECT_EQ(dm.Tb_Person.FieldByName(QStringLiteral("Id_Person"))->AsInteger(), 1);
    EXPECT_EQ(dm.Tb_Firm.FieldByName(QStringLiteral("Id_Firm"))->AsInteger(), 1);
    // The template already holds account 1, so the next identifier is 2. People, firms and family
    // start from 1 in the empty tables.
    EXPECT_EQ(dm.Tb_Account.FieldByName(QStringLiteral("Id_Account"))->AsInteger(), 2);
    EXPECT_EQ(dm.Tb_Account.FieldByName(QStringLiteral("Rest"))->AsFloat(), 0); // default expression
    EXPECT_EQ(dm.Tb_Family.FieldByName(QStringLiteral("Id_Family"))->AsInteger(), 1);
    // A new family member takes the current person, which is Сидоров, just posted with identifier
    // 1.
    EXPECT_EQ(dm.Tb_Family.FieldByName(QStringLiteral("Id_Person"))->AsInteger(), 1); // the current person
    // The template's categories are -1, 0 and 1, so the maximum plus one gives 2.
    EXPECT_EQ(dm.Tb_Items.FieldByName(QStringLiteral("ID_ITM"))->AsInteger(), 2);
    // The host answers expense by default, so the category is marked "-".
    EXPECT_EQ(dm.Tb_Items.FieldByName(QStringLiteral("C"))->AsString(), u"-");
    EXPECT_TRUE(dm.Modified());

    // Counting goes on in memory: a deleted top row is not handed out again.
    Add(dm.Tb_Person, {{"Name", U("Яковлев")}});
    ASSERT_EQ(dm.Tb_Person.FieldByName(QStringLiteral("Id_Person"))->AsInteger(), 2);
    ASSERT_EQ(TryDelete(dm.Tb_Person), QString());
    // Person 2 was deleted, but the counter in memory already stands at 2, so the next person gets
    // 3.
    Add(dm.Tb_Person, {{"Name", U("Юрьев")}});
    EXPECT_EQ(dm.Tb_Person.FieldByName(QStringLiteral("Id_Person"))->AsInteger(), 3);
    host.expense = false;
    Add(dm.Tb_Items, {{"ITM", U("Премия")}, {"ID_REF", 1}, {"LEV", 1}});
    EXPECT_EQ(dm.Tb_Items.FieldByName(QStringLiteral("C"))->AsString(), u"+");

    // After reopening the maximum is read again.
    dm.CloseDataSet();
    ASSERT_TRUE(Open().Opened);
    Add(dm.Tb_Person, {{"Name", U("Новый")}});
    // On reopening the counter is read from the file. People 1 and 3 remain, so 3 plus one gives
    // 4. The categories -1 to 3 give 4 in the same way.
    EXPECT_EQ(dm.Tb_Person.FieldByName(QStringLiteral("Id_Person"))->AsInteger(), 4);
    Add(dm.Tb_Items, {{"ITM", U("Ещё")}, {"ID_REF", 0}, {"LEV", 1}});
    EXPECT_EQ(dm.Tb_Items.FieldByName(QStringLiteral("ID_ITM"))->AsInteger(), 4);
}

TEST_F(ZorbDmTest, CountersAreReadAgainForAnotherDataSet)
{
    OpenFixture();
    Add(dm.Tb_Firm, {{"Firm", U("Пятая")}});
    // The fixture holds firms 1 to 4, so the new firm gets 5, and IdCounter(2) is expected to
    // report that same 5.
    EXPECT_EQ(dm.Tb_Firm.FieldByName(QStringLiteral("Id_Firm"))->AsInteger(), 5);
    EXPECT_EQ(dm.IdCounter(2), 5);
    dm.CloseDataSet();

    QTemporaryDir other;
    ASSERT_EQ(UnpackTemplate(other.path()), 1);
    // The next opening points at another folder holding a fresh template, whose firm table is
    // empty.
    dm.Db.SetParams({QStringLiteral("PATH=") + other.path()});
    ASSERT_TRUE(Open().Opened);
    Add(dm.Tb_Firm, {{"Firm", U("Первая")}});
    // 1, not 6: the counters were read again from the new data set, not carried over from the one
    // closed before.
    EXPECT_EQ(dm.Tb_Firm.FieldByName(QStringLiteral("Id_Firm"))->AsInteger(), 1);
}

TEST_F(ZorbDmTest, IdentifierOverflowRefusesThePost)
{
    OpenFixture();
    // The table is closed before the direct update and opened after it, so its rows and the
    // identifier counter are read again with the new maximum.
    dm.Tb_Firm.Close();
    // Raising firm 4 to 32767, the largest 16-bit signed value, leaves the next identifier at
    // 32768, which the SMALLINT key cannot hold.
    dm.Db.Db().Exec(QStringLiteral("update tb_firm set id_firm=32767 where id_firm=4"));
    dm.Tb_Firm.Open();
    dm.Tb_Firm.Insert();
    dm.Tb_Firm.FieldByName(QStringLiteral("Firm"))->SetAsString(U("Лишняя"));
    try {
        dm.Tb_Firm.Post();
        ADD_FAILURE() << "posted past the last identifier";
    } catch (const EIntOverflow &e) {
        // The user reads it in the notice of the window that posted.
        EXPECT_TRUE(e.Message().startsWith(U("Переполнение"))) << e.Message().toStdString();
    }
    // The failed post leaves the row in insert state, so the window can show the notice and the
    // user can still cancel.
    EXPECT_EQ(dm.Tb_Firm.State(), dsInsert);
    dm.Tb_Firm.Cancel();
    EXPECT_EQ(Select(QStringLiteral("select count(*) from tb_firm")), QStringList{QStringLiteral("4")});
}

// ---- table rules -------------------------------------------------------------

TEST_F(ZorbDmTest, ReferencedRowsAreNotDeleted)
{
    OpenFixture();
    // Positions the table on the given key and returns it, so each delete below runs on the
    // intended row.
    const auto at = [](TTable &t, const char *key, int id) {
        EXPECT_TRUE(t.Locate(U(key), Variant(id), {}));
        return &t;
    };
    // Each refused row is referenced in one place the delete checks, and each notice names that
    // place: family members, the diary, the history, the personal directory.
    EXPECT_EQ(TryDelete(*at(dm.Tb_Person, "Id_Person", 3)), U("Есть члены семьи!"));
    EXPECT_EQ(TryDelete(*at(dm.Tb_Person, "Id_Person", 2)), U("Есть ссылки в дневнике!"));
    EXPECT_EQ(TryDelete(*at(dm.Tb_Person, "Id_Person", 1)), U("Есть связи в истории!"));
    EXPECT_EQ(TryDelete(*at(dm.Tb_Firm, "Id_Firm", 2)), U("Есть ссылки в персональном справочнике!"));
    EXPECT_EQ(TryDelete(*at(dm.Tb_Firm, "Id_Firm", 3)), U("Есть ссылки в дневнике!"));
    EXPECT_EQ(TryDelete(*at(dm.Tb_Account, "Id_Account", 2)), U("Есть связи в истории!"));
    // Only a planned transfer names this account, in Ref_Account.
    EXPECT_EQ(TryDelete(*at(dm.Tb_Account, "Id_Account", 5)), U("Есть связи в истории!"));
    // A refused delete leaves the table in browse mode with no pending change.
    EXPECT_EQ(dm.Tb_Account.State(), dsBrowse);
    EXPECT_FALSE(dm.Modified());

    // Person 4, firm 4 and account 4 have no references, so they are deleted and the account count
    // drops from 5 to 4.
    EXPECT_EQ(TryDelete(*at(dm.Tb_Person, "Id_Person", 4)), QString());
    EXPECT_EQ(TryDelete(*at(dm.Tb_Firm, "Id_Firm", 4)), QString());
    EXPECT_EQ(TryDelete(*at(dm.Tb_Account, "Id_Account", 4)), QString());
    EXPECT_TRUE(dm.Modified());
    EXPECT_EQ(Select(QStringLiteral("select count(*) from tb_account")), QStringList{QStringLiteral("4")});
}

TEST_F(ZorbDmTest, BeforePostRulesOfPeopleFamilyAndDiary)
{
    OpenFixture();
    // Dy and Mn are filled from the birthday on post: 23 November gives Dy 23 and Mn 11.
    Add(dm.Tb_Person, {{"Name", U("Дятлов")}, {"Birthday", Variant::FromDate(D(1990, 11, 23))}, {"C", U("")}});
    EXPECT_EQ(dm.Tb_Person.FieldByName(QStringLiteral("Dy"))->AsInteger(), 23);
    EXPECT_EQ(dm.Tb_Person.FieldByName(QStringLiteral("Mn"))->AsInteger(), 11);
    dm.Tb_Person.Edit();
    // Clearing the birthday and posting clears Dy and Mn as well, rather than leaving the old day
    // and month behind.
    dm.Tb_Person.FieldByName(QStringLiteral("Birthday"))->Clear();
    dm.Tb_Person.Post();
    EXPECT_TRUE(dm.Tb_Person.FieldByName(QStringLiteral("Dy"))->IsNull());
    EXPECT_TRUE(dm.Tb_Person.FieldByName(QStringLiteral("Mn"))->IsNull());

    ASSERT_TRUE(dm.Tb_Person.Locate(QStringLiteral("Id_Person"), Variant(3), {}));
    // Only the birthday is given. The row gets a default name, the current person 3, and Dy 9 and
    // Mn 2 from 9 February.
    Add(dm.Tb_Family, {{"Birthday", Variant::FromDate(D(2015, 2, 9))}});
    EXPECT_EQ(Rows(dm.Tb_Family).filter(U("Потом")),
              QStringList{U("2|3|Потом запишу...|2015-02-09|~|~|9|2")});

    // Dy comes from Date_Remind (17), and the mark "2" is shown in Knd as its label.
    Add(dm.Tb_Log, {{"Note", U("Позвонить")}, {"Date_Remind", Variant::FromDate(D(2024, 7, 17))}, {"C", U("2")}});
    EXPECT_EQ(dm.Tb_Log.FieldByName(QStringLiteral("Dy"))->AsInteger(), 17);
    EXPECT_EQ(dm.Tb_Log.FieldByName(QStringLiteral("Knd"))->AsString(), U("Ежемесячно"));
    // On a plain insert the reminder starts with the mark "0" and today's date before anything is
    // typed.
    dm.Tb_Log.Insert();
    EXPECT_EQ(dm.Tb_Log.FieldByName(QStringLiteral("C"))->AsString(), u"0");
    EXPECT_EQ(dm.Tb_Log.FieldByName(QStringLiteral("Date_Remind"))->AsDateTime(), Date());
    dm.Tb_Log.Cancel();
}

TEST_F(ZorbDmTest, FamilyPostNeedsAPerson)
{
    // The template has no people, so there is no current person for a family row to belong to.
    ASSERT_EQ(UnpackTemplate(dir.path()), 1);
    ASSERT_TRUE(Open().Opened);
    dm.Tb_Family.Insert();
    dm.Tb_Family.FieldByName(QStringLiteral("Name"))->SetAsString(U("Никто"));
    // The post is aborted and the row never reaches the table, which stays empty after Cancel.
    EXPECT_THROW(dm.Tb_Family.Post(), EAbort);
    dm.Tb_Family.Cancel();
    EXPECT_TRUE(dm.Tb_Family.IsEmpty());
}

TEST_F(ZorbDmTest, FamilyFollowsThePersonOnThePeoplePage)
{
    OpenFixture();
    host.peoplePage = true;
    // On the people page, moving to person 3 shows its one family member, and moving to person 1
    // shows none.
    ASSERT_TRUE(dm.Tb_Person.Locate(QStringLiteral("Id_Person"), Variant(3), {}));
    EXPECT_EQ(Rows(dm.Tb_Family).size(), 1);
    ASSERT_TRUE(dm.Tb_Person.Locate(QStringLiteral("Id_Person"), Variant(1), {}));
    EXPECT_TRUE(dm.Tb_Family.IsEmpty());
    host.peoplePage = false;
    // Off the people page a move leaves the family unfiltered, so its filter is the empty string.
    dm.Tb_Person.First();
    EXPECT_EQ(dm.Tb_Family.Filter(), QString());

    // A new person gets its identifier on posting; the family shown is then
    // that person's, so a member added next stays in view.
    host.peoplePage = true;
    Add(dm.Tb_Person, {{"Name", U("Новиков Н.")}});
    // The fixture holds people 1 to 4, so the new person gets 5.
    ASSERT_EQ(dm.Tb_Person.FieldByName(QStringLiteral("Id_Person"))->AsInteger(), 5);
    Add(dm.Tb_Family, {{"Name", U("Коля")}});
    // The member takes person 5 as its owner and is in view, since the family filter already
    // followed the new person.
    EXPECT_EQ(Rows(dm.Tb_Family), QStringList{U("2|5|Коля|~|~|~|~|~")});
}

TEST_F(ZorbDmTest, CalculatedAndLookupFields)
{
    OpenFixture();
    // Account 1 has a rest of 1500 rubles. The text is built with a non-breaking space between
    // thousands and a comma before kopecks.
    ASSERT_TRUE(dm.Tb_Account.Locate(QStringLiteral("Id_Account"), Variant(1), {}));
    EXPECT_EQ(dm.Tb_Account.FieldByName(QStringLiteral("AcRest"))->AsString(),
              U("Кошелёк = 1\u00a0500,00 руб"));
    EXPECT_EQ(host.restText, U("Кошелёк = 1\u00a0500,00 руб"));
    EXPECT_EQ(host.restColor, QColor(0, 0, 128));
    dm.Tb_Account.Edit();
    // A negative rest turns the colour red and is shown with two decimals and a comma: -12.6
    // becomes "-12,60".
    dm.Tb_Account.FieldByName(QStringLiteral("Rest"))->SetAsFloat(-12.6);
    dm.Tb_Account.Post();
    EXPECT_EQ(host.restColor, QColor(221, 0, 0));
    EXPECT_EQ(dm.Tb_Account.FieldByName(QStringLiteral("Rest"))->DisplayText(), U("-12,60"));

    const auto hist = [this](const char *name) { return dm.Tb_Hist.FieldByName(U(name))->AsString(); };
    // Stamp(n) is the creation time of the fixture's n-th operation; Date_Create identifies each
    // operation here.
    ASSERT_TRUE(dm.Tb_Hist.Locate(QStringLiteral("Date_Create"), Variant::FromDate(Stamp(1)), {}));
    // Category, Item and Article are looked up from the three category levels of the operation,
    // and Person and Firm from their identifiers.
    EXPECT_EQ(hist("Category"), U("Статья расхода"));
    EXPECT_EQ(hist("Item"), U("Еда"));
    EXPECT_EQ(hist("Article"), U("Хлеб"));
    EXPECT_EQ(hist("Person"), U("Иванов И.И."));
    EXPECT_EQ(hist("Firm"), U("Магазин"));
    EXPECT_EQ(hist("Quant"), u"2"); // Qdt when Qct is null
    // Date_Real is shown as day.month.two-digit year.
    EXPECT_EQ(dm.Tb_Hist.FieldByName(QStringLiteral("Date_Real"))->DisplayText(), u"10.01.24");
    ASSERT_TRUE(dm.Tb_Hist.Locate(QStringLiteral("Date_Create"), Variant::FromDate(Stamp(9)), {}));
    EXPECT_EQ(hist("Quant"), u"3");
    // Operation 5 is a transfer. The corresponding account is looked up from Ref_Account, the
    // category is the transfer row, and there is no quantity.
    ASSERT_TRUE(dm.Tb_Hist.Locate(QStringLiteral("Date_Create"), Variant::FromDate(Stamp(5)), {}));
    EXPECT_EQ(hist("Ref_Acc"), U("Доллары"));
    EXPECT_EQ(hist("Category"), U("ПЕРЕВОД"));
    EXPECT_TRUE(dm.Tb_Hist.FieldByName(QStringLiteral("Quant"))->IsNull());

    // The ledger's columns are titled, and listed in the settings, by these labels.
    QStringList labels;
    // The order of this list is the order the labels are expected in below.
    for (const char *name : {"DATE_REAL", "Category", "Item", "Article", "Dt", "Ct", "Price", "Quant", "Comment",
                             "Person", "Firm", "Ref_Acc", "Rate", "DATE_CREATE"})
        labels << dm.Tb_Hist.FieldByName(U(name))->DisplayLabel();
    EXPECT_EQ(labels.join(u'|').toStdString(), "Дата|Категория|Группа|Предмет|Приход|Расход|Цена|Кол-во|Примечание|"
                                               "Кто?|Где?|Кор.счёт|Курс|Дата записи");

    ASSERT_TRUE(dm.Tb_Person.Locate(QStringLiteral("Id_Person"), Variant(3), {}));
    EXPECT_EQ(dm.Tb_Person.FieldByName(QStringLiteral("Firm"))->AsString(), U("Аптека"));
    // Two diary rows carry the kind label counted here.
    EXPECT_EQ(Rows(dm.Tb_Log).join(u'\n').count(U("Ежедневно")), 2);
    ASSERT_TRUE(dm.Tb_Log.Locate(QStringLiteral("Note"), Variant(U("Оплатить")), {}));
    EXPECT_EQ(dm.Tb_Log.FieldByName(QStringLiteral("Person"))->AsString(), U("Ёлкин П."));
    ASSERT_TRUE(dm.Tb_Log.Locate(QStringLiteral("Note"), Variant(U("Взнос")), {}));
    EXPECT_EQ(dm.Tb_Log.FieldByName(QStringLiteral("Firm"))->AsString(), U("Рынок"));
}

TEST_F(ZorbDmTest, NewOperationsTakeTheAccountDateAndUniqueStamps)
{
    OpenFixture();
    // New operations go to account 4, the current account; the range of the ledger follows it.
    ASSERT_TRUE(dm.Tb_Account.Locate(QStringLiteral("Id_Account"), Variant(4), {}));
    std::set<double> stamps;
    for (int i = 0; i < 50; ++i) {
        dm.Tb_Hist.Insert();
        // This default for Level1 is already in place right after Insert.
        EXPECT_EQ(dm.Tb_Hist.FieldByName(QStringLiteral("Level1"))->AsInteger(), -10);
        dm.Tb_Hist.FieldByName(QStringLiteral("Kind"))->SetAsString(QStringLiteral("1"));
        // The amount is typed as display text with a non-breaking space and a decimal comma:
        // 1234.5 times 50 rows gives the 61725 checked below.
        dm.Tb_Hist.FieldByName(QStringLiteral("Ct"))->SetText(QStringLiteral("1\u00a0234,5"));
        dm.Tb_Hist.Post();
        stamps.insert(dm.Tb_Hist.FieldByName(QStringLiteral("Date_Create"))->AsDateTime());
    }
    // Fifty posts in quick succession still get fifty different Date_Create values, so each
    // operation has its own key.
    EXPECT_EQ(stamps.size(), 50u);
    EXPECT_EQ(Select(QStringLiteral("select count(*),min(date_real),max(date_real),sum(ct) from tb_hist "
                                    "where id_account=4")),
              QStringList{U("50|2024-03-15|2024-03-15|61725")});

    double last = 0;
    for (int i = 0; i < 2000; ++i) {
        // Stamps must rise strictly even when asked for faster than the clock moves. The fifty
        // stamps above already count toward the allowed lead.
        const double stamp = dm.NextStamp();
        ASSERT_GT(stamp, last);
        // Ahead of the clock by at most one millisecond per stamp issued.
        ASSERT_LT((stamp - Now()) * MSecsPerDay, 50 + i + 2);
        last = stamp;
    }
}

TEST_F(ZorbDmTest, StampsFollowTheClockAndStayUniqueWhenItStandsOrGoesBack)
{
    // The fault environment takes the place of the system clock for this scope, so the test sets
    // the time it reports.
    TFaultEnv env;
    TSysEnvScope scope(env);
    const QDate day(2024, 3, 15);
    const TDateTime t0 = EncodeDate(2024, 3, 15) + EncodeTime(10, 0, 0, 0);
    // Rounds the gap from 10:00 to whole milliseconds so that floating-point day fractions compare
    // exactly.
    const auto msAfterT0 = [&](TDateTime stamp) { return std::llround((stamp - t0) * MSecsPerDay); };
    env.SetNow(QDateTime(day, QTime(10, 0)));
    EXPECT_EQ(msAfterT0(dm.NextStamp()), 0);
    EXPECT_EQ(msAfterT0(dm.NextStamp()), 1); // the clock stood: the next millisecond
    EXPECT_EQ(msAfterT0(dm.NextStamp()), 2);
    env.SetNow(QDateTime(day, QTime(10, 0, 1)));
    // When the clock moves forward past the last stamp, the stamp follows the clock again: 1000 ms
    // after 10:00, not 3.
    EXPECT_EQ(msAfterT0(dm.NextStamp()), 1000);
    env.SetNow(QDateTime(day, QTime(9, 0))); // the clock was set back
    // Setting the clock back an hour does not move stamps back; the last stamp plus one
    // millisecond is given.
    EXPECT_EQ(msAfterT0(dm.NextStamp()), 1001);
}

// ---- services ----------------------------------------------------------------

TEST_F(ZorbDmTest, CategoryLevels)
{
    OpenFixture();
    int l1 = 0, l2 = 0, l3 = 0;
    // The levels are filled from the root down: category 11 sits under 10, which sits under the
    // expense root 0.
    EXPECT_TRUE(dm.GetCategoryLevels(11, l1, l2, l3));
    EXPECT_EQ(std::tuple(l1, l2, l3), std::tuple(0, 10, 11));
    EXPECT_TRUE(dm.GetCategoryLevels(20, l1, l2, l3));
    // Levels a category does not reach are filled with -100: 20 is a second-level income category.
    EXPECT_EQ(std::tuple(l1, l2, l3), std::tuple(1, 20, -100));
    EXPECT_TRUE(dm.GetCategoryLevels(1, l1, l2, l3));
    EXPECT_EQ(std::tuple(l1, l2, l3), std::tuple(1, -100, -100));
    EXPECT_FALSE(dm.GetCategoryLevels(-1, l1, l2, l3)); // the transfer category
    EXPECT_EQ(std::tuple(l1, l2, l3), std::tuple(-1, -100, -100));
    // An unknown identifier returns false with all three levels at -100.
    EXPECT_FALSE(dm.GetCategoryLevels(77, l1, l2, l3));
    EXPECT_EQ(std::tuple(l1, l2, l3), std::tuple(-100, -100, -100));
    // The path is filled as far as it goes (40 under 99) before the missing parent makes it fail;
    // level 1 stays at -100.
    EXPECT_FALSE(dm.GetCategoryLevels(40, l1, l2, l3)); // parent 99 is missing
    EXPECT_EQ(std::tuple(l1, l2, l3), std::tuple(-100, 99, 40));
}

TEST_F(ZorbDmTest, EditCategoryLimit)
{
    OpenFixture();
    TQuery source;
    source.SetDatabase(&dm.Db);
    // The limit editor works on a query of the caller's, which must be open and positioned on the
    // category to edit.
    source.SQL() = QStringList{QStringLiteral("select id_itm,c,lim,qlim from tb_items order by id_itm")};
    source.Open();
    const auto limitOf = [this](int id, const char *field) {
        return Select(QStringLiteral("select ") + U(field) + QStringLiteral(" from tb_items where id_itm=") +
                      QString::number(id))
            .value(0);
    };
    QString prompt;
    // Positions the source, answers the input box with the given text and button, and keeps the
    // box's caption so the prompt can be checked.
    const auto edit = [&](int id, bool quantity, const QString &text, const char *button = "OK") {
        EXPECT_TRUE(source.Locate(QStringLiteral("id_itm"), Variant(id), {}));
        TModalScript script;
        script.Enter(QStringLiteral("Edit"), text, U(button));
        // A null owner is passed. The result tells whether a limit was stored.
        const bool result = dm.EditCategoryLimit(nullptr, &source, quantity);
        EXPECT_TRUE(script.Finished());
        prompt = script.Seen().empty() ? QString() : script.Seen()[0].Caption;
        return result;
    };

    EXPECT_TRUE(edit(10, false, QStringLiteral("-50")));
    EXPECT_EQ(prompt, U("Лимит денег"));
    EXPECT_EQ(limitOf(10, "lim"), u"50"); // an expense category keeps positive limits
    // After storing, the source is reopened and put back on the same category, so it shows the new
    // limit.
    EXPECT_EQ(source.FieldByName(QStringLiteral("id_itm"))->AsInteger(), 10); // reopened and found again
    EXPECT_EQ(source.FieldByName(QStringLiteral("lim"))->AsFloat(), 50);
    // Category 30 stores the negative limit as typed, while category 10 above stored -50 as 50.
    EXPECT_TRUE(edit(30, false, QStringLiteral("-50")));
    EXPECT_EQ(limitOf(30, "lim"), u"-50");
    // The quantity limit accepts a decimal comma: "2,5" is stored as 2.5 in qlim.
    EXPECT_TRUE(edit(11, true, QStringLiteral("2,5")));
    EXPECT_EQ(prompt, U("Лимит количества"));
    EXPECT_EQ(limitOf(11, "qlim"), u"2.5");
    EXPECT_TRUE(edit(10, false, QString()));
    EXPECT_EQ(limitOf(10, "lim"), u"~"); // an empty entry clears the limit
    // Entering the limit that is already stored returns false, as nothing was written.
    EXPECT_FALSE(edit(30, false, QStringLiteral("-50"))); // unchanged
    // A text that is no number, or a number beyond the money range, is
    // refused with a notice and stays in the box.
    for (const char *typed : {"много", "1e20", "-1e15"}) {
        EXPECT_TRUE(source.Locate(QStringLiteral("id_itm"), Variant(30), {}));
        TModalScript script;
        // The script drives the edit window itself. Pressing OK there raises a notice, which the
        // queued Press answers. The window must then still be open with the text kept, and Cancel
        // closes it.
        script.Then([&](TForm &f) {
            auto *text = FindControl<TEdit>(f, QStringLiteral("Edit"));
            text->SetText(U(typed));
            PressButton(f, QStringLiteral("OK"));
            EXPECT_EQ(f.ModalResult(), mrNone);
            EXPECT_EQ(text->Text(), U(typed));
            PressButton(f, QStringLiteral("Cancel"));
        });
        script.Press(QStringLiteral("OK"));
        // After a refused entry and Cancel, nothing is stored and the call returns false.
        EXPECT_FALSE(dm.EditCategoryLimit(nullptr, &source, false)) << typed;
        EXPECT_TRUE(script.Finished()) << script.Errors().join(u';').toStdString();
        // Two boxes are seen: the input window and the notice about the entry.
        ASSERT_EQ(script.Seen().size(), 2u) << typed;
        EXPECT_EQ(script.Seen()[1].Text,
                  typed[0] == '1' || typed[0] == '-' ? MoneyRangeMessage() : U("Надо указать число!"));
    }
    EXPECT_FALSE(edit(30, false, QStringLiteral("5"), "Cancel"));
    EXPECT_EQ(limitOf(30, "lim"), u"-50");
    // With the source closed there is no current category, and the call returns false without
    // showing anything.
    source.Close();
    EXPECT_FALSE(dm.EditCategoryLimit(nullptr, &source, false));
}

TEST_F(ZorbDmTest, EditCategoryLimitPrompts)
{
    OpenFixture();
    TQuery source;
    source.SetDatabase(&dm.Db);
    source.SQL() = QStringList{QStringLiteral("select id_itm,c,lim,qlim from tb_items order by id_itm")};
    source.Open();
    // Reads the prompt label of the edit window and cancels it, so no limit changes while prompts
    // are checked.
    const auto promptFor = [&](int id) {
        source.Locate(QStringLiteral("id_itm"), Variant(id), {});
        TModalScript script;
        QString text;
        script.Then([&](TForm &f) {
            text = FindControl<QLabel>(f, QStringLiteral("Prompt"))->text();
            f.SetModalResult(mrCancel);
        });
        dm.EditCategoryLimit(nullptr, &source, false);
        return text;
    };
    // Of these four categories, only 30 gets the prompt that allows a signed amount or clearing;
    // the others ask for a positive number.
    EXPECT_EQ(promptFor(30), U("Ввод числа (+ приход, - расход) или Очистка"));
    EXPECT_EQ(promptFor(20), U("Введите положительное число"));
    EXPECT_EQ(promptFor(1), U("Введите положительное число"));
    EXPECT_EQ(promptFor(12), U("Введите положительное число"));
}

TEST_F(ZorbDmTest, SumPacketKeepsTheCurrentRow)
{
    OpenFixture();
    int count = -1;
    // With the packet query not yet open, the sum is 0 and the count is 0.
    EXPECT_EQ(dm.SumPacket(count), 0);
    EXPECT_EQ(count, 0);
    dm.Qgrp.Open();
    ASSERT_TRUE(dm.Qgrp.Locate(QStringLiteral("id_itm"), Variant(12), {}));
    EXPECT_DOUBLE_EQ(dm.SumPacket(count), 210); // Еда 100 + Молоко 80 + Разное 30; Хлеб is left out
    EXPECT_EQ(count, 3);
    // Summing walks the packet rows but puts the cursor back on category 12 afterwards.
    EXPECT_EQ(dm.Qgrp.FieldByName(QStringLiteral("id_itm"))->AsInteger(), 12);

    // The packet query edits rows but never adds or removes them.
    dm.Qgrp.Edit();
    // Category 12 carried 80 of the 210, so setting its Sm to 0.1 gives 210 - 80 + 0.1 = 130.1.
    dm.Qgrp.FieldByName(QStringLiteral("Sm"))->SetAsFloat(0.1);
    dm.Qgrp.Post();
    EXPECT_EQ(host.packetPosts, 1);
    EXPECT_TRUE(dm.Modified());
    EXPECT_DOUBLE_EQ(dm.SumPacket(count), 130.1);
    // Insert and Delete are refused with EAbort, as rows of the packet are categories and only
    // their sums may change.
    EXPECT_THROW(dm.Qgrp.Insert(), EAbort);
    EXPECT_THROW(dm.Qgrp.Delete(), EAbort);
    // The edited sum is written through to tb_items.
    EXPECT_EQ(Select(QStringLiteral("select sm from tb_items where id_itm=12")), QStringList{U("0.1")});
}

TEST_F(ZorbDmTest, MenuStatesFollowTheLedger)
{
    OpenFixture();
    // The host reports an expense tree with nodes, which the menu state reads along with the
    // ledger.
    host.view.ExpenseTreeHasNodes = true;
    ASSERT_TRUE(dm.Tb_Account.Locate(QStringLiteral("Id_Account"), Variant(3), {}));
    // SetRange narrows the ledger to account 3, so operation 5 is found there as the receiving
    // leg.
    dm.Tb_Hist.SetRange({3}, {3});
    ASSERT_TRUE(dm.Tb_Hist.Locate(QStringLiteral("Date_Create"), Variant::FromDate(Stamp(5)), {}));
    // Moving the ledger cursor updates the menus, and in browse mode the date panel is enabled.
    EXPECT_GT(host.menuUpdates, 0);
    EXPECT_TRUE(host.datePanel);
    // The receiving leg of a transfer.
    EXPECT_FALSE(host.state.mMoneyDelete);
    EXPECT_FALSE(host.state.mMoneyEdit);
    EXPECT_TRUE(host.state.mpSetMark);
    EXPECT_FALSE(host.state.mpMoneyCopy);
    EXPECT_TRUE(host.state.mMoneyNew);
    EXPECT_TRUE(host.state.mFind && host.state.mSave && host.state.ButResultVisible && host.state.ButAcc);

    // Back on account 1, operation 4 can be edited, deleted and copied.
    dm.Tb_Hist.SetRange({1}, {1});
    ASSERT_TRUE(dm.Tb_Hist.Locate(QStringLiteral("Date_Create"), Variant::FromDate(Stamp(4)), {}));
    EXPECT_TRUE(host.state.mMoneyDelete && host.state.mMoneyEdit && host.state.mpMoneyCopy);
    EXPECT_TRUE(host.state.mUpdate); // planned and due
    // Editing a ledger row turns the date panel off; Cancel turns it on again.
    dm.Tb_Hist.Edit();
    EXPECT_FALSE(host.datePanel);
    dm.Tb_Hist.Cancel();
    EXPECT_TRUE(host.datePanel);
    // Operation 8 is planned for 2030 and is a transfer, so it cannot be updated or copied.
    ASSERT_TRUE(dm.Tb_Hist.Locate(QStringLiteral("Date_Create"), Variant::FromDate(Stamp(8)), {}));
    EXPECT_FALSE(host.state.mUpdate); // planned for 2030
    EXPECT_FALSE(host.state.mpMoneyCopy); // a transfer
    // With the ledger hidden, the same operation 4 loses update and edit.
    host.view.LedgerVisible = false;
    ASSERT_TRUE(dm.Tb_Hist.Locate(QStringLiteral("Date_Create"), Variant::FromDate(Stamp(4)), {}));
    EXPECT_FALSE(host.state.mUpdate);
    EXPECT_FALSE(host.state.mMoneyEdit);

    dm.CloseDataSet();
    // With no data set open, an explicit update turns off the money, save, category and history
    // menus.
    dm.UpdateMenus();
    EXPECT_FALSE(host.state.mMoney || host.state.mSave || host.state.mCategory || host.state.PmHist);
}

// ---- upgrade -----------------------------------------------------------------

TEST_F(ZorbDmTest, OldStructureIsUpgraded)
{
    // The old data set comes from the fixture in the oldest structure. Opening it runs every
    // upgrade step.
    MakeOldDataSet(dir.path());
    const TOpenResult r = Open();
    ASSERT_TRUE(r.Opened);
    EXPECT_TRUE(r.PackOnClose); // comments were widened
    EXPECT_TRUE(dm.Modified());

    // Returns -1 when the column is missing, otherwise its declared size, which is 0 for a column
    // declared without one.
    const auto width = [this](const char *table, const char *field) {
        const TTableDef def = ReadTableDef(dm.Db.Db(), U(table));
        const int i = def.ColumnIndex(U(field));
        return i < 0 ? -1 : def.Columns[size_t(i)].Size;
    };
    EXPECT_EQ(width("TB_Person", "Comment"), 200);
    EXPECT_EQ(width("Tb_Firm", "Comment"), 200);
    EXPECT_EQ(width("Tb_Hist", "Comment"), 200);
    EXPECT_EQ(width("Tb_Items", "Comm"), 200);
    EXPECT_EQ(width("TB_Person", "Note"), 200);
    EXPECT_EQ(width("Tb_Items", "Grp"), 10);
    EXPECT_EQ(width("Tb_Hist", "B"), 1);
    // These columns were added by the upgrade and are expected present with no declared size.
    for (const auto &[table, field] : {std::pair{"Tb_Account", "Beg"}, {"Tb_Hist", "Mn"},
                                       {"Tb_Items", "Dte"}, {"Tb_Items", "Lim"}, {"Tb_Items", "QLim"}})
        EXPECT_EQ(width(table, field), 0) << table << '.' << field;

    // Rows survive; Yr and Mn are filled; the default mark was reset and set again.
    EXPECT_EQ(Select(QStringLiteral("select yr,mn,ct,comment from tb_hist")), QStringList{U("2019|5|10|~")});
    EXPECT_EQ(Select(QStringLiteral("select comment from tb_person")), QStringList{U("Старый комментарий")});
    EXPECT_EQ(Select(QStringLiteral("select comment from tb_firm")), QStringList{U("Комментарий фирмы")});
    EXPECT_EQ(dm.Tb_Account.FieldByName(QStringLiteral("C"))->AsString(), u"!");
    // Four categories means the first-run roots were not added to a data set that already had
    // categories.
    EXPECT_EQ(dm.Tb_Items.RecordCount(), 4); // no first-run categories in a used data set
    // The old file gained the balance-sum index, and rebuilding Tb_Hist for the
    // wider comment kept it.
    EXPECT_EQ(CoverColumns(), U("Id_Account,Date_Real,Kind,Dt,Ct,Yr,Mn,Level1,Level2,Level3,Qdt,Qct,Rate"));
    EXPECT_TRUE(SumPlan().contains(U("COVERING INDEX Tb_Hist_Cover"))) << SumPlan().toStdString();
    EXPECT_EQ(ItemPlans(), QStringList(3, U("SEARCH tb_hist USING INDEX Tb_Hist_Item (Id_Account=? AND Level3=?)"))
                               .join(u';'));

    // The upgraded data set opens as a current one.
    dm.CloseDataSet();
    // The second opening finds the current structure, so it neither packs on close nor marks the
    // data set modified.
    const TOpenResult again = Open();
    EXPECT_TRUE(again.Opened);
    EXPECT_FALSE(again.PackOnClose);
    EXPECT_FALSE(dm.Modified());
}

TEST_F(ZorbDmTest, TheSumsIndexOfEarlierVersionsIsReplacedKeepingTheRows)
{
    OpenFixture();
    // Every row in rowid order, kept to check that replacing the index changes no stored value.
    const QStringList rows = Select(QStringLiteral("select * from tb_hist order by rowid"));
    ASSERT_FALSE(rows.isEmpty());
    // The index as earlier versions made it: over the first five columns,
    // then without the rate.
    for (const char *older : {"Id_Account,Date_Real,Kind,Dt,Ct",
                              "Id_Account,Date_Real,Kind,Dt,Ct,Yr,Mn,Level1,Level2,Level3,Qdt,Qct"}) {
        SCOPED_TRACE(older);
        // The data module is closed before the separate connection changes the index, and reopened
        // after it.
        dm.CloseDataSet();
        {
            TDatabase db;
            db.SetParams({QStringLiteral("PATH=") + dir.path()});
            db.Open();
            // The old index keeps its name, so it has to be recognised by its columns and
            // replaced, not just detected as missing.
            db.Db().Exec(QStringLiteral("drop index Tb_Hist_Cover; create index Tb_Hist_Cover on Tb_Hist (") +
                         QLatin1String(older) + u')');
        }
        ASSERT_TRUE(Open().Opened);
        // The main window saves a data set whose indexes were made: a file
        // only read would build them again at every opening.
        EXPECT_TRUE(dm.IndexesMade());
        // The index is rebuilt with Rate as its last column, so the results queries that divide by
        // rate read it alone.
        EXPECT_EQ(CoverColumns(), U("Id_Account,Date_Real,Kind,Dt,Ct,Yr,Mn,Level1,Level2,Level3,Qdt,Qct,Rate"));
        EXPECT_EQ(AnalysisPlans(),
                  QStringList(2, U("SEARCH h USING COVERING INDEX Tb_Hist_Cover (Id_Account=? AND Date_Real>? AND "
                                   "Date_Real<?)")));
        EXPECT_EQ(ResultsPlans(),
                  (QStringList{U("SEARCH tb_hist USING COVERING INDEX Tb_Hist_Cover (Id_Account=? AND Date_Real>? "
                                 "AND Date_Real<?)"),
                               U("SEARCH tb_hist USING COVERING INDEX Tb_Hist_Cover (Id_Account=? AND Date_Real>? "
                                 "AND Date_Real<?)")}));
        EXPECT_EQ(Select(QStringLiteral("select * from tb_hist order by rowid")), rows);
        // The integrity check confirms that dropping and building the index left the file
        // consistent.
        EXPECT_EQ(Select(QStringLiteral("pragma integrity_check")), QStringList{QStringLiteral("ok")});
    }

    // With every index in place, opening changes nothing.
    dm.CloseDataSet();
    const TOpenResult current = Open();
    ASSERT_TRUE(current.Opened);
    // With all indexes already present nothing is built, so IndexesMade and Modified both stay
    // false.
    EXPECT_FALSE(dm.IndexesMade());
    EXPECT_FALSE(dm.Modified());

    // A file that lacks one of the other indexes gains it the same way.
    dm.CloseDataSet();
    {
        TDatabase db;
        db.SetParams({QStringLiteral("PATH=") + dir.path()});
        db.Open();
        // Dropping a different index checks that the rebuild on opening covers Tb_Hist_Date and
        // not only the sums index.
        db.Db().Exec(QStringLiteral("drop index Tb_Hist_Date"));
    }
    const TOpenResult dated = Open();
    ASSERT_TRUE(dated.Opened);
    EXPECT_TRUE(dm.IndexesMade());
    EXPECT_EQ(Select(QStringLiteral("select count(*) from sqlite_master where name = 'Tb_Hist_Date'")),
              QStringList{QStringLiteral("1")});
}

TEST_F(ZorbDmTest, WidenTextFieldKeepsRowsAndReportsNoChange)
{
    OpenFixture();
    // Returns the message of a refused widening, or an empty string when no EDatabaseError was
    // thrown.
    const auto message = [](const std::function<void()> &f) {
        try {
            f();
        } catch (const EDatabaseError &e) {
            return e.Message();
        }
        return QString();
    };
    // Widening Comment to its present width 50 is refused as having nothing to do.
    EXPECT_EQ(message([this] { WidenTextField(dm.Tb_Family, QStringLiteral("Comment"), 50); }), U("Ничего не сделано"));
    // Dy is not a text column, so widening it gets the not-found message.
    EXPECT_EQ(message([this] { WidenTextField(dm.Tb_Family, QStringLiteral("Dy"), 80); }), U("Поле не найдено"));
    // The column is found whatever the case of its name, and the table is left open with its one
    // row kept.
    EXPECT_TRUE(WidenTextField(dm.Tb_Family, QStringLiteral("comment"), 80));
    EXPECT_TRUE(dm.Tb_Family.Active());
    EXPECT_EQ(Rows(dm.Tb_Family), QStringList{U("1|3|Петя|2010-06-01|~|~|1|6")});
    // Column 4 of TB_Family is Comment; its declared size is now 80.
    EXPECT_EQ(ReadTableDef(dm.Db.Db(), QStringLiteral("TB_Family")).Columns[4].Size, 80);
}

// ---- fixed queries -------------------------------------------------------------

TEST_F(ZorbDmTest, TotalsQueries)
{
    OpenFixture();
    // Parameters are set with the query closed and take effect when it is opened again.
    const auto period = [](TQuery &q, int acc, TDateTime d1, TDateTime d2) {
        q.Close();
        q.ParamByName(QStringLiteral("id_account"))->SetAsInteger(acc);
        q.ParamByName(QStringLiteral("d1"))->SetAsDate(d1);
        q.ParamByName(QStringLiteral("d2"))->SetAsDate(d2);
        q.Open();
        return Rows(q);
    };
    // Account 1 in January and February 2024 has 5000 in and 1280 out.
    EXPECT_EQ(period(dm.Qsum, 1, D(2024, 1, 1), D(2024, 2, 29)), QStringList{U("5000|1280")});
    EXPECT_EQ(period(dm.Qplan, 1, D(2024, 1, 1), D(2030, 12, 31)), QStringList{U("~|1100")});

    dm.Qcalc.ParamByName(QStringLiteral("acc"))->SetAsInteger(1);
    dm.Qcalc.ParamByName(QStringLiteral("d1"))->SetAsDate(D(2024, 1, 1));
    dm.Qcalc.ParamByName(QStringLiteral("d2"))->SetAsDate(D(2024, 12, 31));
    dm.Qcalc.Open();
    EXPECT_EQ(Rows(dm.Qcalc), QStringList{U("~|250")});

    dm.QAccSum.Open();
    // The realised rows by account, which the purge adds up in units.
    const auto sorted = [](QStringList rows) { rows.sort(); return rows; };
    EXPECT_EQ(sorted(Rows(dm.QAccSum)), (QStringList{U("1|5000|~"), U("1|~|100"), U("1|~|250"), U("1|~|30"),
                                                     U("1|~|900"), U("2|20000|~"), U("3|10|~")}));
    dm.QAccBeg.ParamByName(QStringLiteral("dt"))->SetAsDate(D(2024, 1, 12));
    dm.QAccBeg.Open();
    // Only rows up to 12 January 2024 count for the opening sums: three of the seven.
    EXPECT_EQ(sorted(Rows(dm.QAccBeg)), (QStringList{U("1|~|100"), U("1|~|30"), U("2|20000|~")}));

    dm.QDayRate.ParamByName(QStringLiteral("a"))->SetAsInteger(1);
    // The day's start and end bound the stamps of 10 January, on which account 1 holds one rate,
    // 2.
    dm.QDayRate.ParamByName(QStringLiteral("d1"))->SetAsDayStart(D(2024, 1, 10));
    dm.QDayRate.ParamByName(QStringLiteral("d2"))->SetAsDayEnd(D(2024, 1, 10));
    dm.QDayRate.Open();
    EXPECT_EQ(Rows(dm.QDayRate), QStringList{U("2")});

    dm.QItmOne.Open();
    EXPECT_EQ(Rows(dm.QItmOne), QStringList{U("~|~|~|~")});
    dm.QItmOne.Close();
    // The query's third line is replaced to filter by year 2024. The query is closed before its
    // text changes, and opened after.
    dm.QItmOne.SQL()[2] = QStringLiteral("and yr=2024");
    dm.QItmOne.Open();
    EXPECT_EQ(Rows(dm.QItmOne), QStringList{U("5010|1280|2|3")});

    dm.Qacn.Open();
    // Columns are currency, account count, average rate, sum of Beg, sum of rest, and that sum
    // over the rate: 300 / 90 gives 3.33333333333, 21500 / 1 gives 21500.
    EXPECT_EQ(Rows(dm.Qacn), (QStringList{U("$|1|90|~|300|3.33333333333"), U("EUR|1|100|~|0|0"),
                                          U("руб|3|1|1000|21500|21500")}));
}

TEST_F(ZorbDmTest, TransferPeopleAndReminderQueries)
{
    OpenFixture();
    dm.Qtrans.ParamByName(QStringLiteral("ref_account"))->SetAsInteger(3);
    // Finds the other leg of transfer 5 by the corresponding account 3 and the shared stamp; its
    // Dt is 10.
    dm.Qtrans.ParamByName(QStringLiteral("date_create"))->SetAsDateTime(Stamp(5));
    dm.Qtrans.Open();
    EXPECT_EQ(Rows(dm.Qtrans), QStringList{U("10")});
    // The query's result is live, so editing its row writes Dt 11 to tb_hist.
    dm.Qtrans.Edit(); // a live result writes back
    dm.Qtrans.FieldByName(QStringLiteral("Dt"))->SetAsFloat(11);
    dm.Qtrans.Post();
    EXPECT_EQ(Select(QStringLiteral("select dt from tb_hist where id_account=3")), QStringList{U("11")});

    ASSERT_TRUE(dm.Tb_Firm.Locate(QStringLiteral("Id_Firm"), Variant(1), {}));
    dm.QPers_Firm.Open();
    // The query follows the current firm: moving to firm 2 changes its rows without reopening.
    EXPECT_EQ(Rows(dm.QPers_Firm), (QStringList{U("1|Иванов И.И.|111|~|1980-03-05|~|~"), U("2|Ёлкин П.|~|~|~|~|~")}));
    ASSERT_TRUE(dm.Tb_Firm.Locate(QStringLiteral("Id_Firm"), Variant(2), {}));
    EXPECT_EQ(Rows(dm.QPers_Firm), QStringList{U("3|Андреев А.|~|ул. Ленина|1975-03-05|~|~")});

    dm.Qrem_pers.Open();
    EXPECT_EQ(Rows(dm.Qrem_pers), (QStringList{U("1975-03-05|Андреев А.|~|ул. Ленина|~|~|3|2"),
                                               U("1980-03-05|Иванов И.И.|111|~|~|~|1|1")}));
    dm.Qrem_fam.Open();
    EXPECT_EQ(Rows(dm.Qrem_fam), QStringList{U("2010-06-01|Петя|~|1|3")});
    dm.Qrem_log.ParamByName(QStringLiteral("date_now"))->SetAsDate(D(2024, 2, 1));
    dm.Qrem_log.ParamByName(QStringLiteral("d"))->SetAsInteger(10);
    dm.Qrem_log.Open();
    QStringList due = Rows(dm.Qrem_log);
    // The numeric column between two bars is replaced by "s", so the comparison does not depend on
    // its value.
    due.replaceInStrings(QRegularExpression(QStringLiteral("\\|[0-9.]+\\|")), QStringLiteral("|s|"));
    EXPECT_EQ(due,
              (QStringList{U("2024-01-05|Оплатить|s|2|~"), U("2024-02-10|Взнос|s|~|3")}));
}

TEST_F(ZorbDmTest, CategoryAndSearchQueries)
{
    OpenFixture();
    dm.Qtv.Open();
    QStringList tree;
    // Only the first six columns of each tree row are compared.
    for (const QString &row : Rows(dm.Qtv))
        tree << row.section(u'|', 0, 5);
    EXPECT_EQ(tree, (QStringList{U("ПЕРЕВОД|~|~|-1|~|~"), U("Статья дохода|Зарплата|~|1|20|~"),
                                 U("Статья расхода|Еда|Молоко|0|10|12"), U("Статья расхода|Еда|Хлеб|0|10|11"),
                                 U("Статья расхода|Разное|~|0|30|~")}));

    dm.Qgrp.Open();
    QStringList packet;
    // The packet's categories are read one by one and sorted, so only which categories are in it
    // matters.
    for (dm.Qgrp.First(); !dm.Qgrp.Eof(); dm.Qgrp.Next())
        packet << dm.Qgrp.FieldByName(QStringLiteral("ITM"))->AsString();
    packet.sort();
    EXPECT_EQ(packet, (QStringList{U("Еда"), U("Молоко"), U("Разное"), U("Хлеб")}));

    // For category 10, eight rows come back, and the category's own name is not among them.
    dm.Qdup.ParamByName(QStringLiteral("id"))->SetAsInteger(10);
    dm.Qdup.Open();
    EXPECT_EQ(Rows(dm.Qdup).size(), 8);
    EXPECT_FALSE(Rows(dm.Qdup).contains(U("Еда")));

    // Each search runs on account 1 over 2024 with one text parameter. Results are compared by the
    // stamp in the third column, printed with six decimals.
    const auto find = [](TQuery &q, const char *param, const QString &value) {
        q.Close();
        q.ParamByName(QStringLiteral("id"))->SetAsInteger(1);
        q.ParamByName(QStringLiteral("d1"))->SetAsDate(D(2024, 1, 1));
        q.ParamByName(QStringLiteral("d2"))->SetAsDate(D(2024, 12, 31));
        q.ParamByName(U(param))->SetAsString(value);
        q.Open();
        QStringList stamps;
        for (q.First(); !q.Eof(); q.Next())
            stamps << QString::number(q.Fields()[2]->AsDateTime(), 'f', 6);
        return stamps;
    };
    // Prints fixture stamps the same way, so both lists compare as equal strings.
    const auto stamps = [](std::initializer_list<int> ns) {
        QStringList s;
        for (int n : ns)
            s << QString::number(Stamp(n), 'f', 6);
        return s;
    };
    EXPECT_EQ(find(dm.QFind, "p", U("%леб%")), stamps({1}));          // LIKE keeps case
    EXPECT_EQ(find(dm.QFind, "p", U("%Молоко%")), stamps({3}));
    EXPECT_EQ(find(dm.QcomFind, "com", U("хлеб")), stamps({9}));      // lower() folds Cyrillic
}

TEST_F(ZorbDmTest, UpdateQueries)
{
    OpenFixture();
    // Tb_Account is closed before the direct update, so it will read the changed rates when
    // opened.
    dm.Tb_Account.Close();
    dm.QRate.ParamByName(QStringLiteral("Rate"))->SetAsFloat(2.5);
    dm.QRate.ParamByName(QStringLiteral("Currency"))->SetAsString(U("руб"));
    dm.QRate.ExecSQL();
    // The three ruble accounts 1, 2 and 5 take the new rate.
    EXPECT_EQ(dm.QRate.RowsAffected(), 3);
    EXPECT_EQ(Select(QStringLiteral("select id_account from tb_account where rate=2.5 order by 1")),
              (QStringList{U("1"), U("2"), U("5")}));

    dm.Tb_Hist.Close();
    dm.QdelHist.ParamByName(QStringLiteral("dt"))->SetAsDate(D(2024, 1, 1));
    dm.QdelHist.ExecSQL();
    // One operation dated before 2024 is deleted, leaving 8 of 9.
    EXPECT_EQ(dm.QdelHist.RowsAffected(), 1);
    EXPECT_EQ(Select(QStringLiteral("select count(*) from tb_hist")), QStringList{U("8")});

    // Yr and Mn are cleared so the refill can be seen: Qmn sets them from each row's date.
    dm.Db.Db().Exec(QStringLiteral("update tb_hist set yr=null, mn=null"));
    dm.Qmn.ExecSQL();
    EXPECT_EQ(Select(QStringLiteral("select distinct yr*100+mn from tb_hist order by 1")),
              (QStringList{U("202401"), U("202402"), U("203001")}));
}

TEST_F(ZorbDmTest, UpgradeStatementsAreWrittenInTheOldDialect)
{
    // The statement is kept in the text it was written in, with quoted table names and a
    // comma-separated ADD list.
    EXPECT_EQ(dm.Qitm3.SQL().join(u'\n'),
              U("ALTER TABLE \"Tb_Items.db\" \n"
                "ADD \"Tb_Items.db\".\"Id_Prs\" Smallint,\n"
                "ADD \"Tb_Items.db\".\"Id_Frm\" Smallint,\n"
                "ADD \"Tb_Items.db\".\"Comm\" VARCHAR(50),\n"
                "ADD \"Tb_Items.db\".\"Grp\" VARCHAR(10),\n"
                "ADD \"Tb_Items.db\".\"Lim\" NUMERIC"));
    // Qitm3 does not scan its text for parameters; Qhist21 does.
    EXPECT_FALSE(dm.Qitm3.ParamCheck());
    EXPECT_TRUE(dm.Qhist21.ParamCheck());
    EXPECT_EQ(dm.Qacn.SQL().value(0), U("Select Currency,count(*) as Cnt,avg(rate) as Rte, sum(Beg) Bg,sum(rest)  Rst,"));
}

} // namespace
} // namespace zorbel::test
