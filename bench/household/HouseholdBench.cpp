// The program at a household's size after ten years (HouseholdDataSet.h:
// about 50,000 operations in three accounts, 300 categories, 100 people and
// firms), built through the program and saved as a data file, then opened
// again by a main window on its own, as at a start:
//   dynamics   the results window over the whole period of the wallet
//              (about 22,000 operations, 3,700 days), its dynamics tab
//              chosen: a line chart of the daily expense filled and
//              painted; the same by months;
// Target: each <= 1 s, what a user waits for a tab without seeing a freeze.
// By days the tab took 4.6 s while the line series took their points one by
// one (each laying the line out again), 0.65 s with each run filled whole.
//
//   bench_household [YEARS]              the figures (YEARS of data, 10
//                                        by default)
//   bench_household --make FILE [YEARS]  only builds the data set and saves
//                                        it as the data file FILE.
#include "analysis/AnalysisWindows.h"
#include "analysis/ZorbRst.h"
#include "core/ZorbMain.h"

#include "common/BenchHome.h"
#include "common/BenchTiming.h"
#include "household/HouseholdDataSet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>
#include <memory>

using namespace zorbel;
using namespace zorbel::bench;

namespace {

int Make(const QString &file, const QString &program, int years)
{
    QElapsedTimer t;
    t.start();
    TFormMain f(QStringList{}, program);
    const THouseholdStats st = FillHousehold(f, years);
    const double filled = t.nsecsElapsed() / 1e6;
    f.ExecuteSaveDialog = [&](QString &name) {
        name = file;
        return true;
    };
    t.restart();
    f.mSaveClick(&f);
    const double saved = t.nsecsElapsed() / 1e6;
    std::printf("%d operations (%d planned, %d transfers), %d categories, %d people, %d firms\n", st.Operations,
                st.Planned, st.Transfers, st.Categories, st.People, st.Firms);
    std::printf("filled in %.0f ms, saved in %.0f ms, %s: %lld bytes\n", filled, saved, qPrintable(file),
                QFileInfo(file).size());
    f.Dm->SetModified(false);
    f.mCloseNotSaveClick(&f);
    return QFileInfo::exists(file) ? 0 : 1;
}

// The results window as "Итоги" opens it for the whole period.
std::unique_ptr<TFormRst> Results(TFormMain &Main)
{
    auto f = std::make_unique<TFormRst>(Main);
    f->Period.Kind = 1;
    f->Period.FromDate = f->Period.ToDate = Date();
    f->LoadDateRange();
    f->resize(750, 560);
    f->show();
    QApplication::processEvents();
    return f;
}

// Tab 2 chosen with the unit box at Unit (0 days, 2 months), until painted.
// False when the tab shows no rows.
bool Dynamics(TFormMain &Main, int Unit)
{
    auto f = Results(Main);
    f->CbDay->SetItemIndex(Unit);
    f->TcGrp->SetTabIndex(2);
    f->TcGrpChange(f->TcGrp);
    f->repaint();
    QApplication::processEvents();
    if (f->TabDyn.RecordCount() > 0)
        return true;
    std::fprintf(stderr, "the dynamics are empty\n");
    return false;
}

int Figures(const QString &folder, const QString &program, int years)
{
    const QString file = folder + "/house.den";
    if (const int rc = Make(file, program, years))
        return rc;
    RegisterAnalysisWindows();
    TFormMain main(QStringList{file}, program);
    main.resize(1000, 650);
    main.Show();
    QApplication::processEvents();
    bool shown = true;
    std::vector<TContender> c{
        {"dynamics by days (line chart)", [&] { shown = Dynamics(main, 0) && shown; }, {}},
        {"dynamics by months (line chart)", [&] { shown = Dynamics(main, 2) && shown; }, {}},
    };
    RunInterleaved(c, 3, [] { QApplication::processEvents(); });
    for (const TContender &k : c)
        std::printf("%-36s min %8.1f ms  median %8.1f ms  (target <= 1000 ms) %s\n", k.Name.c_str(), k.Min() * 1000,
                    k.Median() * 1000, k.Median() <= 1.0 ? "met" : "MISSED");
    main.Dm->SetModified(false);
    main.mCloseNotSaveClick(&main);
    return shown ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    TBenchHome home;
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments().mid(1);
    const bool make = args.value(0) == "--make" && (args.size() == 2 || args.size() == 3);
    const QString yearsArgument = make ? args.value(2) : args.value(0);
    const int years = yearsArgument.isEmpty() ? 10 : yearsArgument.toInt();
    if (years > 0 && make)
        return Make(QFileInfo(args.value(1)).absoluteFilePath(), home.Program(), years);
    if (years > 0 && args.size() <= 1)
        return Figures(home.Path(), home.Program(), years);
    std::fprintf(stderr, "usage: bench_household [YEARS] | --make FILE [YEARS]\n");
    return 2;
}
