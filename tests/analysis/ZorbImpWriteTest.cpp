// Steps 2 and 3 of the import without the window: the preview rows with
// their marks and counts, then the written operations, the created people,
// firms and categories, the balance, and the all-or-nothing transaction.
#include "ImportFixture.h"

#include "analysis/ZorbImpPreview.h"
#include "analysis/ZorbImpWrite.h"
#include "memtable/VemtMemTable.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Money.h"

namespace zorbel::test {
namespace {

// A marked cell of the preview: its row, field, colour and hover text.
struct TMarkRow {
    int Row;
    const char *Field;
    TImportMark Mark;
    QString Hint;
};

class ImportWriteTest : public ::testing::Test {
protected:
    ImportWriteTest()
    {
        OpenImportTable(tab);
        settings.Columns = QStringList{U("Дата"), U("Статья1"), U("Расход"), U("Приход"), U("Кто"), U("Где"),
                                       U("Примеч."), U("Цена"), U("Курс")};
        fallback = EncodeDate(2024, 6, 30);
    }
    TImportSummary Preview(const QStringList &lines)
    {
        return BuildImportPreview(tab, lines, settings, TImportCatalog::FromDataModule(data.Dm), fallback);
    }
    // The preview row n (from 1) as "field=value" for the named fields.
    QString Row(int n, const QStringList &fields)
    {
        tab.SetRecNo(n);
        QStringList out;
        for (const QString &f : fields) {
            const TField *field = tab.FieldByName(f);
            out.append(f + QLatin1Char('=') + (field->IsNull() ? QStringLiteral("~") : field->AsString()));
        }
        return out.join(QLatin1Char(' '));
    }
    int HistCount() { return data.Select(QStringLiteral("SELECT COUNT(*) FROM Tb_Hist")).value(0).toInt(); }

    TImportDataSet data;
    TVemtMemTable tab;
    TImportSettings settings;
    TDateTime fallback = 0;
};

TEST_F(ImportWriteTest, PreviewMarksWhatItCannotReadAndCountsTheRest)
{
    const QString longFirm = U("Товарищество собственников жилья «Заря»");
    const TImportSummary s = Preview({
        U("Дата;Статья;Расход;Приход;Кто;Где;Примечание"), // header: no amount
        U("01.02.2024;Хлеб;1 234,50;;Иванов И.И.;Магазин;батон"),
        U("01.02.;Хлеб;10,00"),                            // a date with a missing part
        U("02.02.2024;Хлеб;1e308"),                        // a letter inside the figure
        U("03.02.2024;Хлеб;5,00;7,00;Петров"),             // both amounts
        U("   "),                                          // blank: skipped
        U("04.02.2024;ПЕРЕВОД;3,00"),                      // transfer: not importable
        U("05.02.2024;Зарплата;;100,00;;Новая фирма"),
        U("06.02.2024;Хлеб;1;;;;;12.5"),                   // unreadable price
        U("07.02.2024;Хлеб;1;;;;;;0,0001"),                // a rate below the bound
        U("08.02.2024;ПЕРЕВОД;;3,00"),                     // a transfer under the income too
        U("09.02.2024;Хлеб;0,004"),                        // finer than a kopeck
        U("10.02.2024;Хлеб;1;;;;;;-0,5"),                  // a negative rate
        U("11.02.2024;Статья дохода;2,00"),                // an income category: widened
        U("12.02.2024;Хлеб;1;;;") + longFirm,              // a name past its field's width
    });
    EXPECT_EQ(tab.RecordCount(), 14);
    EXPECT_EQ(s.Importable, 5);
    EXPECT_EQ(s.ExpenseUnits, 12475000); // 1234.50 + 10 + 2 + 1
    EXPECT_EQ(s.IncomeUnits, 1000000);
    EXPECT_EQ(Row(1, {"rCt", "Ct", "Dt", "Level1"}), QStringLiteral("rCt=True Ct=~ Dt=~ Level1=~"));
    EXPECT_EQ(Row(2, {"Date_Real", "rdate", "Ct", "Itm1", "Itm2", "Itm3", "ID_Person", "Comment"}),
              U("Date_Real=01.02.2024 rdate=~ Ct=1234,5 Itm1=Статья расхода Itm2=Еда Itm3=Хлеб ID_Person=1 "
                "Comment=батон"));
    EXPECT_EQ(Row(3, {"Date_Real", "rdate"}), QStringLiteral("Date_Real=30.06.2024 rdate=False"));
    EXPECT_EQ(Row(4, {"Ct", "rCt"}), QStringLiteral("Ct=~ rCt=True"));
    EXPECT_EQ(Row(5, {"Ct", "Dt", "rCt", "Pers"}), U("Ct=5 Dt=7 rCt=True Pers=Петров"));
    EXPECT_EQ(Row(6, {"Level1"}), QStringLiteral("Level1=-100"));
    EXPECT_EQ(Row(7, {"Dt", "Level1", "Level2", "ID_Firm"}),
              QStringLiteral("Dt=100 Level1=1 Level2=%1 ID_Firm=-50").arg(data.Id("Зарплата", 1)));
    EXPECT_EQ(Row(8, {"rCt", "Price"}), QStringLiteral("rCt=True Price=~"));
    EXPECT_EQ(Row(10, {"Level1", "rCt"}), QStringLiteral("Level1=-100 rCt=~"));
    EXPECT_EQ(Row(13, {"Level1", "Widen", "rCt"}), QStringLiteral("Level1=1 Widen=w   rCt=~"));
    // Each marked cell says why on hover; the line's refusal is in Why.
    const TMarkRow marks[] = {
        {1, "Ct", TImportMark::Pink, U("Расход «Расход»: не читается как число. В ячейке нет цифр 0–9.")},
        {4, "Ct", TImportMark::Pink, U("Расход «1e308»: не читается как число. Между цифрами стоят буквы.")},
        {5, "Dt", TImportMark::Pink, U("В строке и приход, и расход")},
        {8, "Price", TImportMark::Pink, U("Цена «12.5»: не читается как число.")},
        {8, "Ct", TImportMark::Pink, U("Цена «12.5»")},
        {9, "Rate", TImportMark::Pink, U("Курс «0,0001»: ") + RateRangeMessage()},
        {10, "Itm1", TImportMark::Pink, U("«ПЕРЕВОД» — статья переводов")},
        {11, "Ct", TImportMark::Pink, U("Расход «0,004»: сумма точнее копейки")},
        {12, "Rate", TImportMark::Pink, U("Курс «-0,5»: Неверное число.")},
        {13, "Itm1", TImportMark::Note, U("«Статья дохода» — статья только доходов: строка расхода запишется в неё")},
        {14, "Firm", TImportMark::Note, U("«") + longFirm + U("» длиннее 30 знаков и будет записано как «") +
                                            longFirm.left(30) + U("» — новое название.")},
        {7, "Itm2", TImportMark::None, QString()},
    };
    for (const auto &m : marks) {
        tab.SetRecNo(m.Row);
        QString hint;
        EXPECT_EQ(ImportCellMark(tab, U(m.Field), &hint), m.Mark) << m.Row << m.Field;
        EXPECT_TRUE(hint.startsWith(m.Hint)) << m.Row << m.Field << hint.toStdString();
    }
    EXPECT_EQ(ImportSummaryLine(14, s), U("Всего / К импорту = 14 / 5 строк ... Приход = 100,00  Расход = 1\u00a0247,50"));

    // A row holds its texts as long as they are, not at the width of their
    // fields: a statement's preview of a million lines fits in memory.
    EXPECT_LT(tab.Store().RecordSize(), 512);

    // Running step 2 again appends: the rows double.
    Preview({U("01.02.2024;Хлеб;1,00")});
    EXPECT_EQ(tab.RecordCount(), 15);
    EXPECT_EQ(CountImportable(tab).Importable, 6);
}

// A quoted cell holding line breaks (a spreadsheet's Alt+Enter, a long bank
// description, an empty line within) keeps its record one row, read and
// written as the file says on the day its date names, time of day or not; a
// quote never closed is marked and nothing after it is read. A line on the
// fallback date says why on its date cell.
TEST_F(ImportWriteTest, QuotedLineBreaksAndTimesOfDayKeepEachRecordWhole)
{
    const TImportSummary s = Preview({
        U("\"07.03.2026 14:35\";\"Хлеб\";\"3 456,78\";\"\";\"\";\"\";\"Оплата ЖКХ"),
        U("лицевой счёт 123456\""),
        U("\"08.03.2026 00:00:00\";\"Зарплата\";;\"5 000,00\";;;\"S04"),
        QString(),
        U("перенос\";\"2\""),
        U("2026-03-09;Хлеб;1,00"),
        U(";Хлеб;2,00"),
        U("10.03.2026;\"Хлеб;3,00"),
        U("11.03.2026;Хлеб;4,00"),
    });
    EXPECT_EQ(tab.RecordCount(), 5);
    EXPECT_EQ(s.Importable, 4);
    EXPECT_EQ(s.ExpenseUnits, 34597800);
    EXPECT_EQ(s.IncomeUnits, 50000000);
    const TMarkRow marks[] = {
        {1, "Date_Real", TImportMark::None, QString()},
        {3, "Date_Real", TImportMark::Green, U("«2026-03-09» не читается как дата (день, месяц, год через «.»): строка "
                                               "будет записана на 30.06.2024.")},
        {4, "Date_Real", TImportMark::Green, U("Дата не указана: строка будет записана на 30.06.2024.")},
        {5, "Date_Real", TImportMark::Green, U("Кавычка, открытая в строке 8, не закрыта до конца текста: строки 8–9")},
        {5, "Ct", TImportMark::Pink, U("Кавычка, открытая в строке 8")},
    };
    for (const auto &m : marks) {
        tab.SetRecNo(m.Row);
        QString hint;
        EXPECT_EQ(ImportCellMark(tab, U(m.Field), &hint), m.Mark) << m.Row << m.Field;
        EXPECT_TRUE(hint.startsWith(m.Hint) && hint.isEmpty() == m.Hint.isEmpty()) << m.Row << m.Field << hint.toStdString();
    }
    EXPECT_EQ(WriteImport(data.Dm, tab).Written, 4);
    EXPECT_EQ(data.Select(QStringLiteral("SELECT Date_Real, Dt, Ct, Price, Comment FROM Tb_Hist ORDER BY Date_Create")),
              (QStringList{QStringLiteral("%1|~|3456.78|~|").arg(int(EncodeDate(2026, 3, 7))) + U("Оплата ЖКХ лицевой счёт 123456"),
                           QStringLiteral("%1|5000.0|~|2.0|").arg(int(EncodeDate(2026, 3, 8))) + U("S04  перенос"),
                           QStringLiteral("%1|~|1.0|~|~").arg(int(fallback)),
                           QStringLiteral("%1|~|2.0|~|~").arg(int(fallback))}));
}

TEST_F(ImportWriteTest, WritingPostsOperationsAndMovesTheBalanceByWhatWasWritten)
{
    const double rest = data.Rest();
    Preview({U("01.03.2024;Хлеб;10,00"), U("02.03.2024;Хлеб;10,00;;Сидоров"), U("03.03.2024;Хлеб;10,00;;Сидоров"),
             U("04.03.2024;Зарплата;;5,00"), U("05.03.2024;;;"), U("06.03.2024;ПЕРЕВОД;1,00")});
    QString hint; // a line without an amount says so
    tab.SetRecNo(5);
    EXPECT_EQ(ImportCellMark(tab, U("Ct"), &hint), TImportMark::Pink);
    EXPECT_EQ(hint, U("В строке нет суммы: ни прихода, ни расхода. Строка не будет записана."));
    const TImportWriteResult r = WriteImport(data.Dm, tab);
    EXPECT_EQ(r.Written, 4);
    EXPECT_EQ(r.Failed, 0);
    EXPECT_EQ(r.BalanceChange(), -250000);
    EXPECT_DOUBLE_EQ(data.Rest(), rest - 25.0);
    const QStringList persons = data.Select(QStringLiteral("SELECT Id_Person FROM TB_Person WHERE Name = '")
                                            + U("Сидоров") + QStringLiteral("'"));
    ASSERT_EQ(persons.size(), 1); // two rows named him: one person
    const int food = data.Id("Еда", 0), bread = data.Id("Хлеб", food);
    const QStringList rows = data.Select(QStringLiteral(
        "SELECT Date_Real, Yr, Mn, Kind, Dt, Ct, Level1, Level2, Level3, ID_Person FROM Tb_Hist ORDER BY Date_Real"));
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], QStringLiteral("%1|2024|3|1|~|10.0|0|%2|%3|~")
                           .arg(int(EncodeDate(2024, 3, 1))).arg(food).arg(bread));
    EXPECT_TRUE(rows[1].endsWith(QLatin1Char('|') + persons[0]));
    EXPECT_TRUE(rows[3].startsWith(QStringLiteral("%1|2024|3|1|5.0|~|1|").arg(int(EncodeDate(2024, 3, 4)))));
    EXPECT_FALSE(r.CategoriesCreated);
}

TEST_F(ImportWriteTest, ALongNoteReachesTheLedgerWhole)
{
    const QString note = QString(150, u'ж') + QStringLiteral("end");
    Preview({U("01.03.2024;Хлеб;10,00;;;;") + note});
    EXPECT_EQ(WriteImport(data.Dm, tab).Written, 1);
    EXPECT_EQ(data.Select(QStringLiteral("SELECT Comment FROM Tb_Hist")), QStringList{note});
}

TEST_F(ImportWriteTest, NewCategoriesHangAtTheirPlaceWithTheRowsKind)
{
    Preview({U("01.03.2024;Еда:Новинка;1,00"), U("01.03.2024;Зарплата:Премия;;2,00"),
             U("01.03.2024;Еда:Прочее2;1,00"), U("01.03.2024;Зарплата:Прочее2;;1,00"),
             U("01.03.2024;Новая ветка:Новая группа;3,00"), U("01.03.2024;Новая ветка:Новая группа;4,00"),
             U("01.03.2024;Статья дохода;1,00"), U("01.03.2024;Отпуск;;5,00"), U("01.03.2024;отпуск;6,00")});
    // The second "Отпуск" is the category the row above creates, of the
    // other kind: the preview says that this row widens it.
    EXPECT_EQ(Row(9, {"Level1", "Widen"}), QStringLiteral("Level1=-50 Widen=p  "));
    const TImportWriteResult r = WriteImport(data.Dm, tab);
    EXPECT_EQ(r.Written, 9);
    EXPECT_TRUE(r.CategoriesCreated);
    const int food = data.Id("Еда", 0), salary = data.Id("Зарплата", 1);
    EXPECT_EQ(data.Select(QStringLiteral("SELECT LEV, C FROM Tb_Items WHERE ID_ITM = %1").arg(data.Id("Новинка", food))),
              QStringList{QStringLiteral("2|-")});
    EXPECT_EQ(data.Select(QStringLiteral("SELECT LEV, C FROM Tb_Items WHERE ID_ITM = %1").arg(data.Id("Премия", salary))),
              QStringList{QStringLiteral("2|+")});
    // One name under two parents stays two categories.
    EXPECT_GE(data.Id("Прочее2", food), 0);
    EXPECT_GE(data.Id("Прочее2", salary), 0);
    EXPECT_NE(data.Id("Прочее2", food), data.Id("Прочее2", salary));
    // A new branch is created once, and its rows carry the whole path.
    const int branch = data.Id("Новая ветка");
    const int group = data.Id("Новая группа", branch);
    ASSERT_GE(group, 0);
    EXPECT_EQ(data.Select(QStringLiteral("SELECT COUNT(*) FROM Tb_Items WHERE ITM = '") + U("Новая группа") +
                          QStringLiteral("'")),
              QStringList{QStringLiteral("1")});
    EXPECT_EQ(data.Select(QStringLiteral("SELECT COUNT(*) FROM Tb_Hist WHERE Level1 = %1 AND Level2 = %2")
                              .arg(branch).arg(group)),
              QStringList{QStringLiteral("2")});
    EXPECT_EQ(data.Select(QStringLiteral("SELECT COUNT(*) FROM Tb_Hist WHERE Level1 IS NULL")),
              QStringList{QStringLiteral("0")});
    // The income root named by an expense row is widened, not duplicated.
    EXPECT_EQ(data.Select(QStringLiteral("SELECT ID_ITM, C FROM Tb_Items WHERE ITM = '") + U("Статья дохода") +
                          QStringLiteral("'")),
              QStringList{QStringLiteral("1|0")});
    EXPECT_EQ(data.Select(U("SELECT C FROM Tb_Items WHERE ITM LIKE '%тпуск'")), QStringList{QStringLiteral("0")});
}

// An empty data set gets the root "Прочее" and "Подарки:Прочее" from a first
// file; a second file names "Подарки:Прочее" again. The first "Прочее" by id
// is the root: looked up alone it would leave level 2 empty while the
// preview still showed the name.
TEST_F(ImportWriteTest, AReimportedPathBooksToTheChildNotToARootNamesake)
{
    data.Select(QStringLiteral("DELETE FROM Tb_Items WHERE ID_ITM > 1")); // only the two roots
    data.Dm.Tb_Items.Close();
    data.Dm.Tb_Items.Open();
    settings.Columns = QStringList{U("Дата"), U("Статья1"), U("Примеч."), U("Приход"), U("Расход")};
    Preview({U("10.01.2026;Прочее;первый;;3,00"), U("11.01.2026;Подарки:Прочее;второй;;4,00")});
    ASSERT_EQ(WriteImport(data.Dm, tab).Written, 2);
    const int root = data.Id("Прочее"), gifts = data.Id("Подарки"), giftsOther = data.Id("Прочее", gifts);
    ASSERT_GE(root, 0);
    ASSERT_GE(giftsOther, 0);
    ASSERT_LT(root, giftsOther);
    const QString booked = QStringLiteral("SELECT Level1, Level2, Level3 FROM Tb_Hist WHERE Comment = '%1'");
    EXPECT_EQ(data.Select(booked.arg(U("второй"))), QStringList{QStringLiteral("%1|%2|~").arg(gifts).arg(giftsOther)});

    tab.EmptyTable();
    const TImportSummary summary = Preview({U("20.01.2026;Подарки:Прочее;дубль-тест;;5,00")});
    EXPECT_EQ(summary.Importable, 1);
    EXPECT_EQ(Row(1, {U("Itm1"), U("Itm2"), U("Level1"), U("Level2"), U("Level3")}),
              QStringLiteral("Itm1=%1 Itm2=%2 Level1=%3 Level2=%4 Level3=~")
                  .arg(U("Подарки"), U("Прочее")).arg(gifts).arg(giftsOther));
    ASSERT_EQ(WriteImport(data.Dm, tab).Written, 1);
    EXPECT_EQ(data.Select(booked.arg(U("дубль-тест"))),
              QStringList{QStringLiteral("%1|%2|~").arg(gifts).arg(giftsOther)});
    EXPECT_FALSE(WriteImport(data.Dm, tab).CategoriesCreated); // found, not made again
}

TEST_F(ImportWriteTest, AFailedOperationIsLeftOutOfTheBalanceAndCounted)
{
    const double rest = data.Rest();
    Preview({U("01.03.2024;Хлеб;10,00;;;;ok"), U("02.03.2024;Хлеб;99,00;;;;refused"),
             U("03.03.2024;Хлеб;1,00;;;;ok")});
    // The database itself refuses one row (a trigger of the connection's
    // own: a data file's triggers never run).
    data.Dm.Db.Db().Exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON Tb_Hist WHEN NEW.Comment = "
                                        "'refused' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const TImportWriteResult r = WriteImport(data.Dm, tab);
    EXPECT_EQ(r.Written, 2);
    EXPECT_EQ(r.Failed, 1);
    EXPECT_DOUBLE_EQ(data.Rest(), rest - 11.0);
    EXPECT_EQ(HistCount(), 2);
}

TEST_F(ImportWriteTest, AnErrorThatEndsThePassLeavesNothingBehind)
{
    const double rest = data.Rest();
    const QStringList items = data.Select(QStringLiteral("SELECT * FROM Tb_Items ORDER BY ID_ITM"));
    Preview({U("01.03.2024;Новая:Ветка;10,00;;Новый человек;Новая фирма"), U("02.03.2024;Хлеб;1,00")});
    auto saved = data.Dm.Tb_Account.BeforePost;
    data.Dm.Tb_Account.BeforePost = [](TDataSet *) { throw Exception(QStringLiteral("disk full")); };
    EXPECT_THROW(WriteImport(data.Dm, tab), Exception);
    data.Dm.Tb_Account.BeforePost = saved;
    EXPECT_EQ(HistCount(), 0);
    EXPECT_EQ(data.Select(QStringLiteral("SELECT * FROM Tb_Items ORDER BY ID_ITM")), items);
    EXPECT_EQ(data.Select(QStringLiteral("SELECT COUNT(*) FROM TB_Person")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(data.Select(QStringLiteral("SELECT COUNT(*) FROM Tb_Firm")), QStringList{QStringLiteral("1")});
    EXPECT_DOUBLE_EQ(data.Rest(), rest);
    EXPECT_EQ(data.Dm.Tb_Account.State(), dsBrowse);
    // The same preview writes whole once the cause is gone.
    EXPECT_EQ(WriteImport(data.Dm, tab).Written, 2);
    EXPECT_DOUBLE_EQ(data.Rest(), rest - 11.0);
}

// The import writes its rows by statement, past Tb_Hist's post, and keeps the
// same bounds: a row whose amount was made larger than the money bound after
// it was read is not written; rows that would take the balance past the
// balance bound make the whole import fail with the Russian reason.
TEST_F(ImportWriteTest, TheBoundsHoldForImportedRowsToo)
{
    const double rest = data.Rest();
    Preview({U("01.03.2024;Хлеб;10,00"), U("02.03.2024;Хлеб;1,00")});
    tab.SetRecNo(1);
    tab.Edit();
    tab.FieldByName(QStringLiteral("Price"))->SetAsFloat(2e11);
    tab.Post();
    const TImportWriteResult r = WriteImport(data.Dm, tab);
    EXPECT_EQ(r.Written, 1);
    EXPECT_EQ(r.Failed, 1);
    EXPECT_EQ(data.Select(QStringLiteral("SELECT COUNT(*) FROM Tb_Hist WHERE Price > 1e11")),
              QStringList{QStringLiteral("0")});
    EXPECT_DOUBLE_EQ(data.Rest(), rest - 1.0);

    tab.EmptyTable();
    QStringList lines;
    for (int i = 0; i < 6; ++i)
        lines << U("03.03.2024;Зарплата;;99999999999,00");
    Preview(lines);
    const int before = HistCount();
    try {
        WriteImport(data.Dm, tab);
        ADD_FAILURE() << "imported";
    } catch (const EConvertError &e) {
        EXPECT_TRUE(e.Message().contains(U("остаток счёта"))) << e.Message().toStdString();
    }
    EXPECT_EQ(HistCount(), before);
    EXPECT_DOUBLE_EQ(data.Rest(), rest - 1.0);
}

} // namespace
} // namespace zorbel::test
