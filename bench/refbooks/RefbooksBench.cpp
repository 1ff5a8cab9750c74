// The reference books at size: 5,000 people, 10,000 family members, 20,000
// diary entries (and 1,000 firms), written with raw inserts into a new data
// set of the main window. Then:
//   reminders  BuildReminders with the widest day window and a reminder mark
//              (target <= 50 ms);
//   search     the search window's walk over the 20,000 diary rows (target
//              <= 100 ms), the bare walk of the table, and an F3 step that
//              finds nothing and wraps.
//
// With "--shot DIR" it builds a dozen rows of each book instead, shows the
// main window on the current display and saves pictures of the four pages,
// the reminder panel, the person card, the picker and the search window.
//   bench_refbooks [diary entries (the other books in proportion)]
//   bench_refbooks --shot DIR
#include "../common/BenchSize.h"
#include "core/ZorbMain.h"
#include "platform/rtl/StrUtils.h"
#include "core/ZorbRef.h"
#include "core/ZorbRefFind.h"
#include "core/ZorbRemind.h"

#include "../BenchTiming.h"
#include "../common/BenchHome.h"

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <random>
#include <sqlite3.h>

using namespace zorbel;

namespace {

// Any result other than OK, DONE or ROW prints the connection's last error message and ends the
// process with exit code 2, so a failed insert never lets the timings run on a partial data set.
void Check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(2);
    }
}

// Row counts for each book; Fill numbers the firm, person and family ids from 1 up to these
// counts.
struct TBooks {
    int Firms, People, Family, Diary;
};

// Fill picks from these lists with i % 12, i % 10 and i % 8, so those divisors must match the list
// lengths.
const char *const Surnames[] = {"Иванов", "Петрова", "Сидоров", "Ёлкина", "Кузнецов", "Смирнова",
                                "Попов",  "Волкова", "Зайцев",  "Орлова", "Соколов",  "Лебедева"};
const char *const Names[] = {"Маша", "Петя", "Даша", "Ваня", "Оля", "Коля", "Света", "Миша", "Аня", "Гоша"};
const char *const Notes[] = {"Позвонить насчёт дачи", "Оплатить квартиру",     "Забрать заказ в аптеке",
                             "Поздравить с юбилеем",   "Сдать показания счётчиков", "Техосмотр машины",
                             "Записаться к врачу",     "Купить подарок"};
const char *const Firms[] = {"Гастроном «Уют»", "Аптека №5", "Рынок на Садовой", "Сбербанк", "Почта России",
                             "Автосервис", "Библиотека", "Поликлиника"};

// Fills the open data set of f with the books, in one transaction.
void Fill(TFormMain &f, const TBooks &size)
{
    sqlite3 *db = f.Dm->Db.Db().Handle();
    f.Dm->Db.ReleaseStatements();
    // All inserts run in one transaction, which the COMMIT after the diary loop closes.
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    std::mt19937 rnd(11);
    const TDateTime today = Date();
    const auto prepare = [&](const char *sql) {
        sqlite3_stmt *st = nullptr;
        Check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db);
        return st;
    };
    // SQLITE_TRANSIENT makes sqlite copy the text, because the UTF-8 buffer is a local that dies
    // when the lambda returns.
    const auto text = [](sqlite3_stmt *st, int i, const QString &s) {
        const QByteArray b = s.toUtf8();
        sqlite3_bind_text(st, i, b.constData(), -1, SQLITE_TRANSIENT);
    };
    // Each statement is reset after its step so the same prepared insert can be bound again for
    // the next row.
    const auto step = [&](sqlite3_stmt *st) {
        Check(sqlite3_step(st), db);
        sqlite3_reset(st);
    };
    sqlite3_stmt *firm = prepare("insert into tb_firm(id_firm,firm,phone,address) values(?,?,?,?)");
    for (int i = 1; i <= size.Firms; ++i) {
        sqlite3_bind_int(firm, 1, i);
        // Firms 1 to 8 take the eight plain names, with i = 8 taking the first. From 9 on, the id
        // is appended to keep names distinct: i = 9 gives the second name plus " 9".
        text(firm, 2, U(Firms[i % 8]) + (i > 8 ? QStringLiteral(" %1").arg(i) : QString()));
        text(firm, 3, QStringLiteral("8-800-%1").arg(1000 + i));
        text(firm, 4, U("ул. Ленина, %1").arg(i));
        step(firm);
    }
    sqlite3_finalize(firm);
    // Birthdays spread over the year; every 50th person carries the mark "!".
    const auto birthday = [&](sqlite3_stmt *st, int first) {
        // The date goes back 5 to 74 whole years plus 0 to 364 days. With both draws 0 it is today
        // - 1826.25. The date is bound as whole days, followed by its day and month.
        const TDateTime b = today - 365.25 * (5 + rnd() % 70) - double(rnd() % 365);
        int y, m, d;
        DecodeDate(b, y, m, d);
        sqlite3_bind_int64(st, first, qint64(b));
        sqlite3_bind_int(st, first + 1, d);
        sqlite3_bind_int(st, first + 2, m);
    };
    sqlite3_stmt *person = prepare(
        "insert into tb_person(id_person,name,phone,address,id_firm,comment,birthday,dy,mn,c) values(?,?,?,?,?,?,?,?,?,?)");
    for (int i = 1; i <= size.People; ++i) {
        sqlite3_bind_int(person, 1, i);
        text(person, 2, U(Surnames[i % 12]) + QStringLiteral(" %1").arg(i));
        text(person, 3, QStringLiteral("+7 9%1").arg(100000 + i));
        text(person, 4, U("г. Тверь, д. %1").arg(i % 300));
        // The firm reference cycles through 1..Firms, so it always names an inserted firm; Firms
        // must not be zero.
        sqlite3_bind_int(person, 5, 1 + i % size.Firms);
        text(person, 6, i % 3 ? U("сосед по даче") : U("коллега"));
        birthday(person, 7);
        // Every 50th person gets the mark "!" in column c and the rest get NULL. Measure sets the
        // same "!" as the reminder mark.
        if (i % 50 == 0)
            sqlite3_bind_text(person, 10, "!", -1, SQLITE_STATIC);
        else
            sqlite3_bind_null(person, 10);
        step(person);
    }
    sqlite3_finalize(person);
    sqlite3_stmt *member = prepare(
        "insert into tb_family(id_family,id_person,name,comment,birthday,dy,mn) values(?,?,?,?,?,?,?)");
    for (int i = 1; i <= size.Family; ++i) {
        sqlite3_bind_int(member, 1, i);
        sqlite3_bind_int(member, 2, 1 + i % size.People);
        text(member, 3, U(Names[i % 10]));
        text(member, 4, i % 2 ? U("дочь") : U("сын"));
        birthday(member, 5);
        step(member);
    }
    sqlite3_finalize(member);
    sqlite3_stmt *entry = prepare(
        "insert into tb_log(date_create,date_remind,note,id_person,id_firm,c,dy) values(?,?,?,?,?,?,?)");
    for (int i = 0; i < size.Diary; ++i) {
        // Reminder dates fall from 400 days before today to 399 days after.
        const TDateTime remind = today - 400 + double(rnd() % 800);
        int y, m, d;
        DecodeDate(remind, y, m, d);
        // Creation times rise by a thousandth of a day per row, so 20,000 entries span 20 days
        // ending 480 days ago.
        sqlite3_bind_double(entry, 1, today - 500 + double(i) / 1000);
        sqlite3_bind_int64(entry, 2, qint64(remind));
        text(entry, 3, U(Notes[i % 8]) + QStringLiteral(" #%1").arg(i));
        sqlite3_bind_int(entry, 4, 1 + i % size.People);
        sqlite3_bind_int(entry, 5, 1 + i % size.Firms);
        // Column c cycles through the texts "0", "1" and "2" by i % 3.
        sqlite3_bind_text(entry, 6, i % 3 == 0 ? "0" : i % 3 == 1 ? "1" : "2", -1, SQLITE_STATIC);
        sqlite3_bind_int(entry, 7, d);
        step(entry);
    }
    sqlite3_finalize(entry);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    // The data-set tables are refreshed so they see the rows written past them through the raw
    // handle.
    for (TTable *t : {&f.Dm->Tb_Firm, &f.Dm->Tb_Person, &f.Dm->Tb_Family, &f.Dm->Tb_Log})
        t->Refresh();
}

int Measure(const QString &program, int diaryRows)
{
    TFormMain f(QStringList{}, program);
    // The other books scale with the diary. For 20,000 entries that gives 1,000 firms, 5,000
    // people and 10,000 family members. The floor of 8 firms keeps every firm name in use, and the
    // floors of 1 keep the modulo divisors non-zero.
    Fill(f, {std::max(8, diaryRows / 20), std::max(1, diaryRows / 4), std::max(1, diaryRows / 2), diaryRows});
    // The window's day window and mark are set to the same values as the settings passed to
    // BuildReminders below.
    f.Day1 = 2;
    f.Day2 = 2;
    f.Rem_Flag = QStringLiteral("!");
    TReminderSettings s;
    s.Days = f.ReminderDays;
    s.Day1 = 2;
    s.Day2 = 2;
    s.RemFlag = QStringLiteral("!");
    s.Today = Date();
    TReminderCounts counts;
    // The best of 10 runs is reported. counts holds the result of the last run.
    const double remind = bench::BestSeconds(10, [&] { counts = BuildReminders(*f.Dm, s); });
    std::printf("BuildReminders: %.1f ms (persons %d, family %d, diary %d; target <= 50 ms)\n", remind * 1e3,
                counts.Persons, counts.Family, counts.Diary);

    std::vector<TFindItem> items;
    const TFindSource diary{&f.Dm->Tb_Log, QString(), QStringLiteral("NOTE"), nullptr};
    // The search text appears only in notes of the "Поздравить с юбилеем" kind whose number begins
    // with 1.
    const double search = bench::BestSeconds(5, [&] { items = SearchTable(diary, U("юбилеем #1")); });
    std::printf("text search over %d diary rows: %.1f ms (%zu found; target <= 100 ms)\n",
                f.Dm->Tb_Log.RecordCount(), search * 1e3, items.size());
    // The walk alone: every row fetched computes the diary's two lookup
    // fields (person, firm), which is where the time goes.
    TTable &log = f.Dm->Tb_Log;
    log.DisableControls();
    const double walk = bench::BestSeconds(3, [&] {
        // The loop body is empty: only moving through the rows is timed.
        for (log.First(); !log.Eof(); log.Next()) {
        }
    });
    log.EnableControls();
    std::printf("  of which the table walk alone: %.1f ms\n", walk * 1e3);
    // The table is put on its first row before the F3 timing.
    f.Dm->Tb_Log.First();
    int found = 0;
    // No note contains this text, so each call goes over every row and wraps around.
    const double f3 = bench::BestSeconds(5, [&] { found = FindNextRow(f.Dm->Tb_Log, -1, U("нет нигде")); });
    std::printf("F3 without a match over %d rows (wraps): %.1f ms (found %d)\n", f.Dm->Tb_Log.RecordCount(),
                f3 * 1e3, found);
    f.Dm->SetModified(false);
    f.mCloseNotSaveClick(&f);
    return 0;
}

// Pending events are processed first so the grab shows the widget's latest state. The line printed
// says whether the picture was written and where.
void Save(QWidget &w, const QString &dir, const char *name)
{
    QApplication::processEvents();
    const QString out = QDir(dir).filePath(QString::fromLatin1(name));
    std::printf("%s %s\n", w.grab().save(out) ? "saved" : "not saved", qPrintable(out));
}

int Shot(const QString &dir, const QString &program)
{
    TFormMain f(QStringList{}, program);
    // A dozen rows of each book except the firms, which stay at the eight plain names.
    Fill(f, {8, 12, 12, 12});
    f.Day1 = 2;
    f.Day2 = 2;
    f.resize(980, 620);
    f.Show();
    f.ButRemCloseClick(&f);
    f.mRemindClick(f.mRemind);
    // Pages 1, 2 and 3 are saved as the people, firms and diary pictures.
    for (int page = 1; page <= 3; ++page) {
        f.ShowPage(page);
        Save(f, dir, page == 1 ? "people.png" : page == 2 ? "firms.png" : "diary.png");
    }
    f.ShowPage(2);
    f.mpFirmPersonClick(f.mpFirmPerson);
    Save(f, dir, "firms-people.png");
    f.ShowPage(0);
    Save(f, dir, "money-reminders.png");
    f.ShowPage(1);
    TFormPers card(f);
    card.Show();
    Save(card, dir, "card.png");
    card.Hide();
    TFormRef picker(f, &f.Dm->DataPerson);
    picker.Show();
    // "Ёлк" starts a surname used by persons where i % 12 == 3. With 12 people that is only person
    // 3.
    picker.Ed->SetText(U("Ёлк"));
    Save(picker, dir, "picker.png");
    picker.Hide();
    TFormFind find(f);
    find.Show();
    // A one-letter search so the picture shows a full list of hits.
    find.EdFind->SetText(U("а"));
    find.RunSearch();
    Save(find, dir, "find.png");
    find.Hide();
    f.Dm->SetModified(false);
    f.mCloseNotSaveClick(&f);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Pictures are taken only when "--shot" comes with a directory. Otherwise Measure runs with
    // the diary size from the arguments, 20,000 by default.
    const bool shot = argc > 2 && QByteArray(argv[1]) == "--shot";
    bench::TBenchHome home(!shot);
    const QString program = home.Program();
    const QString shotDir = shot ? QDir(QString::fromLocal8Bit(argv[2])).absolutePath() : QString();
    QApplication app(argc, argv);
    return shot ? Shot(shotDir, program) : Measure(program, bench::OperationCount(argc, argv, 20000));
}
