// The accounts book's and the rates' rules on the Cyrillic fixture, without
// a window: totals, the account dialog's effect, deletion, marks, currency
// sums and renaming, rates by hand and from a text file.
#include "ZorbFixtureSet.h"
#include "platform/rtl/StrUtils.h"

#include "core/ZorbAccounts.h"
#include "core/ZorbDm.h"
#include "core/ZorbRates.h"
#include "platform/sqltable/Sqlite.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zorbel::test {
namespace {

class TNoticeLog : public TDmHost {
public:
    void Notice(const QString &Text) override { notices << Text; }
    QStringList notices;
};

class ZorbAccountsTest : public TFixtureSet<TNoticeLog> {
protected:
    void Exec(const QString &text)
    {
        dm.Db.ReleaseStatements();
        dm.Db.Db().Exec(text);
        dm.Tb_Account.Refresh();
    }
    void Go(int id) { ASSERT_TRUE(dm.Tb_Account.Locate(QStringLiteral("Id_Account"), Variant(id), {})); }
    TField *F(const char *name) { return dm.Tb_Account.FieldByName(U(name)); }
    // Id, rest, rate and marks of every account.
    QStringList Accounts() { return Select(QStringLiteral("select id_account,rest,rate,c,a from tb_account order by 1")); }
};

TEST(AccountEntry, MessagesPointAtTheField)
{
    TAccountField f = TAccountField::None;
    EXPECT_EQ(CheckAccountEntry(U(" "), U("руб"), U("1"), f), U("Не указано наименование счёта!"));
    EXPECT_EQ(f, TAccountField::Name);
    EXPECT_EQ(CheckAccountEntry(U("Кошелёк"), U(""), U("1"), f), U("Не указана валюта!"));
    EXPECT_EQ(f, TAccountField::Currency);
    for (const char *bad : {"0", "-3", "abc", "0,0"}) {
        EXPECT_EQ(CheckAccountEntry(U("Кошелёк"), U("руб"), U(bad), f), U("Надо указать положительное число!")) << bad;
        EXPECT_EQ(f, TAccountField::Rate);
    }
    // A rate whose quotients no у.е. total can hold is refused for its size.
    EXPECT_EQ(CheckAccountEntry(U("Кошелёк"), U("руб"), U("0,0001"), f), RateRangeMessage());
    for (const char *good : {"", "90,5", "90.5", "0,001"}) {
        EXPECT_EQ(CheckAccountEntry(U("Кошелёк"), U("руб"), U(good), f), QString()) << good;
        EXPECT_EQ(f, TAccountField::None);
    }
}

TEST(Rates, ReadRateTakesEitherSeparatorAndRefusesNonPositive)
{
    double r = 0;
    ASSERT_TRUE(ReadRate(U(" 95.50 "), r));
    EXPECT_DOUBLE_EQ(r, 95.5);
    ASSERT_TRUE(ReadRate(U("95,50"), r));
    EXPECT_DOUBLE_EQ(r, 95.5);
    for (const char *bad : {"", "0", "-1", "0.0", "1e999", "9,5,1", "x", "0,0001", "1e-16"}) {
        bool small = false;
        EXPECT_FALSE(ReadRate(U(bad), r, &small)) << bad;
        EXPECT_EQ(small, QByteArray(bad).contains("1e-16") || QByteArray(bad) == "0,0001") << bad;
    }
    EXPECT_EQ(AccountCountText(1), U("1 счёт "));
    EXPECT_EQ(AccountCountText(3), U("3 счёта "));
    EXPECT_EQ(AccountCountText(5), U("5 счетов "));
    EXPECT_EQ(AccountCountText(0), U("0 счетов "));
    EXPECT_EQ(AccountCountText(11), U("11 счетов "));
    EXPECT_EQ(AccountCountText(21), U("21 счёт "));
    EXPECT_EQ(AccountCountText(22), U("22 счёта "));
}

// Every line of a rates file reads as its rate or gives the reason it is
// skipped; no sign is lost and no figure guessed at.
TEST(Rates, RateLines)
{
    // Read: the other separator whole (not cut to "50"), words between the
    // date and the rate ignored, blanks of any kind part thousands, a
    // nominal of 1 before the rate, quotes and a trailing separator.
    const std::pair<const char *, double> read[] = {
        {"  15.01.2024;95,50 ", 95.5},     {"15.01.2024;95.50", 95.5},         {"16.01.2024 USD: 96", 96},
        {"16.01.2024;1 000,50", 1000.5},   {"16.01.2024;1\u00a0234,5", 1234.5}, {"16.01.2024;12\u202f345.6", 12345.6},
        {"16.01.2024;1;92,50", 92.5},      {"16.01.2024 USD за 1: 96", 96},    {"25.03.2026 ; 91,5 ;", 91.5},
        {"16.01.2024;\"93,10\"", 93.1},    {"\"16.01.2024\";\"93,10\"", 93.1}};
    for (const auto &[line, rate] : read) {
        TDayRate d;
        EXPECT_EQ(ParseRateLine(U(line), d), TRateSkip::None) << line;
        EXPECT_GE(d.Date, D(2024, 1, 15)) << line;
        EXPECT_DOUBLE_EQ(d.Rate, rate) << line;
    }
    using S = TRateSkip;
    const std::pair<S, std::vector<const char *>> skipped[] = {
        {S::Blank, {"", "   "}},
        {S::NoDate, {"Дата;Курс", "Date;Rate", ";96"}},
        {S::NoRate, {"15.01.2024", "15.01.2024;", "15.01.2024;abc"}},
        {S::BadDate, {"99.99.2024;96", "31.02.2026;96", "2026-03-09;100"}},
        {S::Word, {"15.01.2024;96 руб", "15.01.2024;97,5 руб", "15.01.2024;92,50;USD"}},
        {S::Zero, {"15.01.2024;0", "15.01.2024;0,00"}},
        {S::OutOfRange, {"15.01.2024;0,0001"}},
        {S::Negative, {"15.01.2024;-96", "15.01.2024;\u221290", "15.01.2024;\u201390", "15.01.2024;(90)", "15.01.2024;90-",
                       "15.01.2024;- 90", "15.01.2024 -90"}},
        {S::NotAFigure, {"15.01.2024;1e3", "15.01.2024;1.000,50", "15.01.2024;1 0000", "15.01.2024;92 50"}},
        {S::Several, {"15.01.2024;92,50;+0,25", "15.01.2024;92,50;1", "15.01.2024;100;92,50"}}};
    for (const auto &[skip, lines] : skipped)
        for (const char *line : lines) {
            TDayRate d;
            EXPECT_EQ(ParseRateLine(U(line), d), skip) << line;
        }
}

TEST_F(ZorbAccountsTest, TotalsByCurrencyAndWithoutARate)
{
    // руб 1500 + 20000 + 0, $ 300 at 90, EUR 0 at 100: several currencies.
    Go(1);
    TAccountTotals t = RefreshAccountTotals(dm, false);
    EXPECT_EQ(t.Count, 5);
    EXPECT_EQ(t.GroupCount, 1); // account 2
    EXPECT_TRUE(t.SeveralCurrencies);
    EXPECT_TRUE(t.AllRatesKnown);
    EXPECT_EQ(t.RestSum, TFigure(21800 * 10000LL));
    EXPECT_EQ(t.YeSum, TFigure(21503'3333LL));
    EXPECT_EQ(t.Caption, U("21\u00A0503,33 у.е.  "));
    EXPECT_EQ(F("Id_Account")->AsInteger(), 1); // the current row stays

    // An empty account needs no rate; one with a balance and no rate makes
    // the sum not computable, and the panel names it.
    Exec(QStringLiteral("update tb_account set rate=null where id_account=4"));
    Go(1);
    EXPECT_EQ(RefreshAccountTotals(dm, false).Caption, U("21\u00A0503,33 у.е.  "));
    Exec(QStringLiteral("update tb_account set rate=0 where id_account=3"));
    Go(1);
    t = RefreshAccountTotals(dm, false);
    EXPECT_FALSE(t.YeSum.Known());
    EXPECT_EQ(t.Caption, U("не вычисляется у.е.  (нет курса: Доллары)  "));

    // One currency: the sum with the currency's first three letters.
    Exec(U("update tb_account set currency='рубли', a='+' where id_account in (1,2)"));
    Exec(QStringLiteral("delete from tb_account where id_account in (3,4,5)"));
    Go(2);
    t = RefreshAccountTotals(dm, false);
    EXPECT_FALSE(t.SeveralCurrencies);
    EXPECT_EQ(t.GroupCount, 2);
    EXPECT_EQ(t.Caption, U("21\u00A0500,00 руб   / 21\u00A0500,00 у.е.  "));
}

TEST_F(ZorbAccountsTest, FirstAccountBecomesDefault)
{
    Exec(QStringLiteral("delete from tb_hist"));
    Exec(QStringLiteral("delete from tb_account"));
    TAccountEdit e = BeginAccountEdit(dm, true);
    EXPECT_TRUE(e.FirstAccount);
    EXPECT_TRUE(e.Default); // ticked, and the window keeps it so
    F("Account")->SetAsString(U("Наличные"));
    F("Currency")->SetAsString(U("руб"));
    F("Beg")->SetAsFloat(250.5);
    FinishAccountEdit(dm, e, false, true);
    EXPECT_EQ(Select(QStringLiteral("select account,rest,c,a from tb_account")), QStringList{U("Наличные|250.5|!|+")});

    // A second account is not the default unless asked; the first stays.
    e = BeginAccountEdit(dm, true);
    EXPECT_FALSE(e.Default);
    F("Account")->SetAsString(U("Карта"));
    F("Currency")->SetAsString(U("руб"));
    FinishAccountEdit(dm, e, false, false);
    EXPECT_EQ(Select(QStringLiteral("select account,c from tb_account order by 1")),
              (QStringList{U("Карта|~"), U("Наличные|!")}));
    // Editing the default account cannot take its mark away.
    ASSERT_TRUE(dm.Tb_Account.Locate(QStringLiteral("Account"), Variant(U("Наличные")), {}));
    e = BeginAccountEdit(dm, false);
    FinishAccountEdit(dm, e, false, false);
    EXPECT_EQ(Select(QStringLiteral("select c from tb_account where account='Наличные'")), QStringList{U("!")});
}

TEST_F(ZorbAccountsTest, OpeningAmountMovesTheStoredBalance)
{
    Go(1); // rest 1500, beg 1000
    TAccountEdit e = BeginAccountEdit(dm, false);
    EXPECT_EQ(e.KeptRest, 1500 * 10000LL);
    F("Beg")->SetAsFloat(1100);
    FinishAccountEdit(dm, e, true, false);
    EXPECT_EQ(Select(QStringLiteral("select rest from tb_account where id_account=1")), QStringList{U("1600")});
    Go(1);
    e = BeginAccountEdit(dm, false);
    F("Beg")->Clear();
    FinishAccountEdit(dm, e, true, false);
    EXPECT_EQ(Select(QStringLiteral("select rest from tb_account where id_account=1")), QStringList{U("500")});
    // The operations are not touched.
    EXPECT_EQ(Select(QStringLiteral("select count(*),sum(ct) from tb_hist where id_account=1")),
              QStringList{U("7|2380")});
}

TEST_F(ZorbAccountsTest, EditedAccountSharesItsRateAndDefaultMark)
{
    Exec(QStringLiteral("update tb_account set rate=3 where id_account=5"));
    Go(2);
    TAccountEdit e = BeginAccountEdit(dm, false);
    F("Rate")->SetAsFloat(2);
    FinishAccountEdit(dm, e, true, false);
    // Every руб account takes 2; $ and EUR keep theirs; the default moved to 2.
    EXPECT_EQ(Accounts(), (QStringList{U("1|1500|2|~|~"), U("2|20000|2|!|~"), U("3|300|90|~|~"),
                                       U("4|0|100|~|~"), U("5|0|2|~|~")}));
    // A cancelled dialog still gives the account's rate to its currency.
    Exec(QStringLiteral("update tb_account set rate=7 where id_account=1"));
    Go(5);
    BeginAccountEdit(dm, false);
    F("Rate")->SetAsFloat(55); // typed, then cancelled
    CancelAccountEdit(dm);
    EXPECT_EQ(Select(QStringLiteral("select rate from tb_account where currency='руб' order by id_account")),
              (QStringList{U("2"), U("2"), U("2")}));
}

TEST_F(ZorbAccountsTest, DeletionRules)
{
    std::vector<QString> asked;
    bool answer = false;
    const auto confirm = [&](const QString &text) {
        asked.push_back(text);
        return answer;
    };
    Go(1);
    EXPECT_FALSE(DeleteAccount(dm, confirm));
    EXPECT_EQ(host.notices.value(0), U("Нельзя удалить счёт по умолчанию!"));
    Go(3); // one transfer
    EXPECT_FALSE(DeleteAccount(dm, confirm));
    EXPECT_EQ(host.notices.value(1), U("Надо сначала удалить 1  запись со статьёй  \"ПЕРЕВОД\" !"));
    EXPECT_TRUE(asked.empty());

    Go(2); // one ordinary operation: asked, and refused
    EXPECT_FALSE(DeleteAccount(dm, confirm));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], U("1 запись по данному счёту будет удалена! Вы уверены ?"));
    EXPECT_EQ(Select(QStringLiteral("select count(*) from tb_hist where id_account=2")), QStringList{U("1")});
    answer = true;
    Go(2);
    EXPECT_TRUE(DeleteAccount(dm, confirm));
    EXPECT_EQ(Select(QStringLiteral("select count(*) from tb_hist where id_account=2")), QStringList{U("0")});
    Go(4); // no operations: deleted without a question
    EXPECT_TRUE(DeleteAccount(dm, confirm));
    EXPECT_EQ(asked.size(), 2u);
    // A planned transfer of another account names account 5: refused before
    // the question about 5's own row, naming what blocks it.
    Exec(QStringLiteral("insert into tb_hist (id_account, date_real, date_create, kind, ct, level1, yr, mn) "
                        "values (5, 45000, 45000.5, '2', 1, 0, 2023, 3)"));
    Go(5);
    EXPECT_FALSE(DeleteAccount(dm, confirm));
    EXPECT_TRUE(host.notices.value(2).startsWith(
        U("Надо сначала удалить переводы на этот счёт: 1  запись со статьёй  \"ПЕРЕВОД\" (счета: ")))
        << host.notices.value(2).toStdString();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(Select(QStringLiteral("select id_account from tb_account order by 1")),
              (QStringList{U("1"), U("3"), U("5")}));
    EXPECT_EQ(Select(QStringLiteral("select count(*) from tb_hist")), QStringList{U("9")});
}

TEST_F(ZorbAccountsTest, DefaultAndGroupMarks)
{
    Go(4);
    MakeDefaultAccount(dm);
    EXPECT_EQ(F("Id_Account")->AsInteger(), 4);
    EXPECT_EQ(Select(QStringLiteral("select id_account from tb_account where c='!'")), QStringList{U("4")});
    ToggleGroupAccount(dm);
    Go(3);
    ToggleGroupAccount(dm);
    EXPECT_EQ(Select(QStringLiteral("select id_account from tb_account where a='+' order by 1")),
              (QStringList{U("2"), U("3"), U("4")}));
    ToggleGroupAccount(dm);
    EXPECT_EQ(Select(QStringLiteral("select id_account from tb_account where a='+' order by 1")),
              (QStringList{U("2"), U("4")}));
    // A stray mark is cleared by the totals walk.
    Exec(QStringLiteral("update tb_account set c='x' where id_account=2"));
    Go(1);
    RefreshAccountTotals(dm, false);
    EXPECT_EQ(Select(QStringLiteral("select count(*) from tb_account where c is not null")), QStringList{U("1")});
}

TEST_F(ZorbAccountsTest, CurrencySumsAndRename)
{
    // ye: руб 21500 / avg rate 1, $ 300/90, EUR 0.
    EXPECT_EQ(OpenCurrencySums(dm, false).Sum, TFigure(21503'3333LL));
    EXPECT_EQ(dm.Qacn.RecordCount(), 3);
    Exec(QStringLiteral("update tb_account set a='+' where id_account in (2,3)"));
    EXPECT_EQ(OpenCurrencySums(dm, true).Sum, TFigure(20003'3333LL));
    EXPECT_EQ(dm.Qacn.RecordCount(), 2);
    // A balance without a rate: the sum is not computable and names the
    // account, as Счета does; the group without that account still adds up.
    Exec(QStringLiteral("update tb_account set rate=null, rest=5 where currency='EUR'"));
    const QStringList eur = Select(QStringLiteral("select account from tb_account where currency='EUR'"));
    const TCommonUnitSum all = OpenCurrencySums(dm, false);
    EXPECT_EQ(all.NoRate, eur);
    EXPECT_EQ(all.Caption, NotComputableText() + U(" у.е.  (нет курса: ") + eur.value(0) + U(")  "));
    EXPECT_EQ(OpenCurrencySums(dm, true).Caption, FigureText(U("#,##0.00"), TFigure(20003'3333LL)) + U(" у.е.  "));
    Exec(QStringLiteral("update tb_account set rate=100, rest=0 where currency='EUR'"));

    // Onto an existing currency: refused, nothing changes.
    EXPECT_FALSE(RenameCurrency(dm, U("руб"), U("$")));
    EXPECT_EQ(host.notices, QStringList{U("Уже есть такая валюта!")});
    // A name with a quote renames every account of the currency.
    EXPECT_TRUE(RenameCurrency(dm, U("руб"), U("руб'лi")));
    EXPECT_EQ(Select(QStringLiteral("select id_account from tb_account where currency='руб''лi' order by 1")),
              (QStringList{U("1"), U("2"), U("5")}));
    EXPECT_TRUE(RenameCurrency(dm, U("руб'лi"), U("RUB")));
    EXPECT_EQ(CurrencyAccounts(dm, U("RUB")), (std::vector<int>{1, 2, 5}));
    EXPECT_FALSE(RenameCurrency(dm, U("RUB"), U("RUB")));
    EXPECT_FALSE(RenameCurrency(dm, U("RUB"), QString()));
}

TEST_F(ZorbAccountsTest, CorrectedBalance)
{
    Go(2);
    EXPECT_FALSE(CorrectAccountRest(dm, U("много")));
    EXPECT_TRUE(CorrectAccountRest(dm, U("123,45")));
    EXPECT_EQ(Select(QStringLiteral("select rest from tb_account where id_account=2")), QStringList{U("123.45")});
    // A balance that with its planned operations passes the bound is refused
    // with the reason, not dropped without a word.
    Exec(QStringLiteral("insert into tb_hist (id_account, date_real, date_create, kind, ct) "
                        "select 2, 50000, 50000 + column1 / 1000.0, '2', 99999999999 "
                        "from (values (1), (2), (3), (4), (5))"));
    EXPECT_THROW(CorrectAccountRest(dm, U("-99999999999")), EConvertError);
    EXPECT_EQ(Select(QStringLiteral("select rest from tb_account where id_account=2")), QStringList{U("123.45")});
}

TEST_F(ZorbAccountsTest, RatesByHandAndFromText)
{
    const std::vector<int> rub = CurrencyAccounts(dm, U("руб"));
    ASSERT_EQ(rub, (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(SetDayRate(dm, rub, D(2024, 2, 3), 4.5), 1);
    EXPECT_EQ(SetDayRate(dm, rub, D(2024, 3, 3), 4.5), 0);

    const QString file = dir.filePath(QStringLiteral("rates.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(U("Дата;Курс\r\n"
              "10.01.2024;2,5\r\n"       // rows 1 and 9
              "15.01.2024;3.25\r\n"      // row 2, the other separator
              "16.01.2024;7\r\n"         // no operations: not counted
              "20.02.2024;-4\r\n"        // refused
              "05.02.2024;0\r\n"         // refused
              "03.02.2024;0,0009\r\n"    // refused for its size, counted
              "31.12.2023 руб 1,75\r\n"  // row 7 of account 2
              "03.02.2024;4 руб\r\n"     // ends in a word: skipped
              "10.01.2024;2,5;1\r\n"     // two figures: skipped and counted
              "15.01.2024;3,25\r\n"     // the day again: line 3 is told
              "\r\n")
                .toUtf8());
    f.close();
    TRatesImport r = ImportRatesText(dm, rub, file);
    EXPECT_EQ(r.Changed, 3);
    EXPECT_TRUE(r.Error.isEmpty());
    // Every line that changed nothing, under its reason.
    const std::pair<TRateSkip, std::vector<int>> skipped[] = {
        {TRateSkip::NoDate, {1}},   {TRateSkip::NoOperations, {4}}, {TRateSkip::Negative, {5}},
        {TRateSkip::Zero, {6}},     {TRateSkip::OutOfRange, {7}},   {TRateSkip::Word, {9}},
        {TRateSkip::Several, {10}}, {TRateSkip::Repeated, {3}}};
    for (const auto &[skip, at] : skipped)
        EXPECT_EQ(r.Skipped[int(skip)], at) << int(skip);
    EXPECT_EQ(r.SkippedCount(), 8);
    const QString report = r.Report(false);
    EXPECT_TRUE(report.startsWith(U("Изменены курсы для 3 дней\rПропущено строк: 8\r"))) << report.toStdString();
    EXPECT_TRUE(report.contains(U("\r– курс отрицательный: 1 (строки 5)"))) << report.toStdString();
    EXPECT_EQ(Select(QStringLiteral("select id_account,date_real,rate from tb_hist order by date_create")),
              (QStringList{U("1|2024-01-10|2.5"), U("1|2024-01-15|3.25"), U("1|2024-02-03|4.5"),
                           U("1|2024-02-20|1"), U("1|2024-02-05|1"), U("3|2024-02-05|90"),
                           U("2|2023-12-31|1.75"), U("1|2030-01-01|1"), U("1|2024-01-10|2.5")}));

    // The same file in Windows-1251 reads the same; a missing file says so.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\xc4\xe0\xf2\xe0;\xca\xf3\xf0\xf1\r\n10.01.2024;6\r\n"));
    f.close();
    EXPECT_EQ(ImportRatesText(dm, rub, file).Changed, 1);
    EXPECT_EQ(Select(QStringLiteral("select distinct rate from tb_hist where date_real=") +
                     QString::number(int(D(2024, 1, 10)))),
              QStringList{U("6")});
    r = ImportRatesText(dm, rub, dir.filePath(QStringLiteral("none.txt")));
    EXPECT_EQ(r.Changed, 0);
    EXPECT_FALSE(r.Error.isEmpty());
}

TEST_F(ZorbAccountsTest, RatesFromADbaseTable)
{
    // Written by LibreOffice Calc: 10.01.2024 95.5, 15.01.2024 96.25, a blank
    // date, 03.02.2024 0 (refused), 31.12.2023 1.75.
    const std::vector<int> rub = CurrencyAccounts(dm, U("руб"));
    const QString table = QStringLiteral(ZORBEL_TEST_DATA "/dbase/rates.dbf");
    const TRatesImport r = ImportRatesDbf(dm, rub, table);
    EXPECT_EQ(r.Changed, 3);
    EXPECT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_EQ(r.Skipped[int(TRateSkip::NoDate)], std::vector<int>{3});
    EXPECT_EQ(r.Skipped[int(TRateSkip::Zero)], std::vector<int>{4});
    EXPECT_EQ(r.SkippedCount(), 2);
    QString error;
    EXPECT_EQ(Select(QStringLiteral("select date_real,rate from tb_hist where id_account in (1,2) and rate<>1 "
                                    "order by date_create")),
              (QStringList{U("2024-01-10|95.5"), U("2024-01-15|96.25"), U("2023-12-31|1.75"), U("2024-01-10|95.5")}));

    // A damaged copy imports nothing and says why.
    QFile in(table);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const QString damaged = dir.filePath(QStringLiteral("damaged.dbf"));
    QFile out(damaged);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.left(bytes.size() - 12));
    out.close();
    Exec(QStringLiteral("update tb_hist set rate=1 where id_account<>3"));
    error = ImportRatesDbf(dm, rub, damaged).Error;
    EXPECT_TRUE(error.startsWith(U("Файл повреждён"))) << error.toStdString();
    EXPECT_EQ(Select(QStringLiteral("select count(*) from tb_hist where rate<>1 and id_account<>3")),
              QStringList{U("0")});

    // A table whose first field is not a date is not a rates table.
    QByteArray swapped = bytes;
    swapped[32 + 11] = 'C';
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(swapped);
    out.close();
    EXPECT_EQ(ImportRatesDbf(dm, rub, damaged).Changed, 0);
    EXPECT_FALSE(ImportRatesDbf(dm, rub, damaged).Error.isEmpty());
}

} // namespace
} // namespace zorbel::test
