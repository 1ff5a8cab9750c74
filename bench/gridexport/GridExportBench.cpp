// Saving the ledger grid and searching the ledger at size: 100,000 operations
// in one account (raw inserts into a new data set of the main window), the
// ledger shown for the whole period. Then:
//   csv      the ledger grid to a comma file (target <= 0.5 s);
//   xls      the ledger grid to spreadsheet files, two of them as a file
//            holds at most 65,000 rows (target <= 1 s);
//   notes    the history search by a note substring: QFind prepared and
//            opened over the 100,000 operations (target <= 100 ms);
//   walk     for comparison, First to Eof over the grid's table alone;
//   scan     for comparison, the F3 scan of the ledger's visible columns for
//            a text that no row shows (a whole walk of the grid's table).
// Each figure is the median of several runs; the best run is shown as well.
//
// With "--shot DIR" it builds a small ledger instead, shows the search
// dialog, the notes list, the category find and move dialogs, the bookmarks
// window and the statistics window on the current display and saves a
// picture of each (with its window frame when a window manager runs).
//   bench_gridexport [operations]
//   bench_gridexport --shot DIR
#include "core/ZorbComm.h"
#include "core/ZorbDlg.h"
#include "core/ZorbGridExport.h"
#include "core/ZorbMain.h"
#include "core/ZorbMarks.h"
#include "core/ZorbRefFind.h"
#include "core/ZorbSearch.h"

#include "common/BenchHome.h"
#include "common/BenchSize.h"
#include "ledger/LedgerDataSet.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <vector>

using namespace zorbel;
using namespace zorbel::bench;

namespace {

// ZORBEL_BENCH_ONLY=name measures that figure alone (for a profiler).
void Report(const char *name, int runs, double targetMs, const std::function<void()> &step)
{
    const QByteArray only = qgetenv("ZORBEL_BENCH_ONLY");
    if (!only.isEmpty() && only != name)
        return;
    // Wall time, and the thread's processor time, which a loaded machine
    // disturbs less.
    const auto cpuMs = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
    };
    std::vector<double> ms, cpu;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const double c0 = cpuMs();
        step();
        cpu.push_back(cpuMs() - c0);
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    const double median = ms[ms.size() / 2];
    std::printf("%-8s median %8.1f ms  best %8.1f ms  worst %8.1f ms  cpu median %8.1f ms  (target <= %.0f ms) %s\n",
                name, median, ms.front(), ms.back(), cpu[cpu.size() / 2], targetMs,
                median <= targetMs ? "met" : "MISSED");
}

void Save(QWidget &w, const QString &dir, const char *name)
{
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
    const QString out = QDir(dir).filePath(QString::fromLatin1(name));
    const QRect frame = w.frameGeometry();
    QPixmap picture = QGuiApplication::platformName() == "xcb"
                          ? QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(),
                                                                         frame.height())
                          : w.grab();
    std::printf("%s %s\n", picture.save(out) ? "saved" : "not saved", qPrintable(out));
}

int Shot(const QString &dir, const QString &program)
{
    TFormMain f(QStringList{}, program);
    Fill(f, TSize{1, 300, 1, 4, 5});
    f.CbPer->SetItemIndex(0);
    f.CbPerClick(f.CbPer);
    f.resize(980, 620);
    f.Show();
    TTable &hist = f.Dm->Tb_Hist;
    hist.First();

    TFormDlg dlg(f);
    dlg.SetHistorySearch();
    dlg.EdFnd->SetText("100");
    dlg.ButEq->SetCaption(">");
    dlg.CbFnd->SetItemIndex(hfCt);
    dlg.FindDate = hist.FieldByName("Date_Real")->AsDateTime();
    dlg.Show();
    dlg.RunHistSearch();
    Save(dlg, dir, "search-dialog.png");
    dlg.CbFnd->SetItemIndex(hfDate);
    dlg.CbFndChange(dlg.CbFnd);
    Save(dlg, dir, "search-dialog-date.png");
    dlg.Hide();

    TFormComm notes(*f.Dm, f);
    notes.NotesPeriodBegin = f.PeriodBegin;
    notes.NotesPeriodEnd = f.PeriodEnd;
    notes.RbAll->SetChecked(true);
    notes.HideScope();
    notes.OnlyCurrentAccount = true;
    notes.Show();
    Save(notes, dir, "notes-search.png");
    notes.Hide();
    TFormComm pick(*f.Dm, f);
    pick.NotesPeriodBegin = f.AllBegin;
    pick.NotesPeriodEnd = f.AllEnd;
    pick.Show();
    pick.Ed->SetText(U("мол"));
    Save(pick, dir, "notes-picker.png");
    pick.Hide();

    TFormDlg find(f);
    find.SetCaption(U("Поиск статьи"));
    find.SearchTree = f.TvCt;
    find.Show();
    find.Ed->SetText(U("Статья 2"));
    Save(find, dir, "category-find.png");
    find.Hide();
    TFormDlg move(f);
    move.SetCaption(U("Перемещение ") + U("Статья 1.1"));
    move.LabMove->SetVisible(true);
    move.SearchTree = f.TvCt;
    move.Show();
    Save(move, dir, "category-move.png");
    move.Hide();

    for (int i = 0; i < 5; ++i) {
        hist.Edit();
        hist.FieldByName("B")->SetAsString("+");
        hist.Post();
        hist.Next();
    }
    TFormMrk marks(f);
    marks.ChTotal->SetChecked(true);
    marks.MarksPeriodBegin = f.PeriodBegin;
    marks.MarksPeriodEnd = f.PeriodEnd;
    marks.resize(900, 400);
    marks.Show();
    Save(marks, dir, "bookmarks.png");
    TFormSum sum;
    sum.M->SetLines(marks.StatisticsLines());
    sum.Show();
    Save(sum, dir, "statistics.png");
    sum.Hide();
    marks.Hide();
    f.Dm->SetModified(false);
    f.mCloseNotSaveClick(&f);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const bool shot = argc > 2 && QByteArray(argv[1]) == "--shot";
    TBenchHome home(!shot);
    const QString program = home.Program();
    const QString shotDir = shot ? QDir(QString::fromLocal8Bit(argv[2])).absolutePath() : QString();
    QApplication app(argc, argv);
    if (shot)
        return Shot(shotDir, program);

    TFormMain f(QStringList{}, program);
    Fill(f, TSize{1, OperationCount(argc, argv, 100000), 5, 20, 20});
    f.CbPer->SetItemIndex(0); // the whole period
    f.CbPerClick(f.CbPer);
    TTable &hist = f.Dm->Tb_Hist;
    std::printf("ledger rows: %d\n", hist.RecordCount());

    // What every pass over the grid's table costs before anything is written.
    Report("walk", 3, 1e9, [&] {
        TControlsOff off(hist);
        for (hist.First(); !hist.Eof(); hist.Next()) {
        }
    });
    const TGridExportLayout layout = GridExportLayout(f.DBG);
    const QString csv = home.Path() + "/ledger.csv", xls = home.Path() + "/ledger.xls";
    QString error;
    bool failed = false;
    Report("csv", 5, 500, [&] {
        if (!SaveGridDelimited(&hist, layout, u';', csv, &error)) {
            std::fprintf(stderr, "csv failed: %s\n", qPrintable(error));
            failed = true;
        }
    });
    std::printf("         %lld bytes\n", QFileInfo(csv).size());
    Report("xls", 5, 1000, [&] {
        if (!ExportGridToXls(&hist, layout, xls, &error)) {
            std::fprintf(stderr, "xls failed: %s\n", qPrintable(error));
            failed = true;
        }
    });
    std::printf("         %lld + %lld bytes\n", QFileInfo(xls).size(), QFileInfo(XlsPartFileName(xls, 2)).size());

    TQuery &find = f.Dm->QFind;
    find.ParamByName("d1")->SetAsDate(f.PeriodBegin);
    find.ParamByName("d2")->SetAsDate(f.PeriodEnd);
    find.ParamByName("id")->SetAsInteger(1);
    THistFindValues values;
    values.Text = U("ЛЕБ бел");
    int hits = 0;
    Report("notes", 11, 100, [&] {
        PrepareHistFind(find, hfNote, values);
        find.Open();
        hits = find.RecordCount();
    });
    std::printf("         %d hits\n", hits);
    hist.First();
    Report("scan", 3, 1e9, [&] {
        bool same = false;
        if (FindNextLedgerRow(hist, U("нет такого текста"), &same) >= 0) {
            std::fprintf(stderr, "scan found a row\n");
            failed = true;
        }
    });
    f.Dm->SetModified(false);
    f.mCloseNotSaveClick(&f);
    return failed ? 1 : 0;
}
