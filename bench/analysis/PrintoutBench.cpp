// The results window's operations printout (История) on a busy account: a
// year of one account holding the given number of operations (10,000 by
// default, the first argument), and beside it, timed in the same rounds, a
// year of 1,000 (the reference; ZORBEL_BENCH_SMALL=n for another size):
//   preview   ButPrhClick until the preview holds every page of the run on
//             the window thread, the window behind it shown;
//   TXT       the plain-text export saved from that preview (the report
//             runs again with the writer attached);
//   WMF       the metafile export saved from it (the recorded pages are
//             written as they stand).
// Target: a year of 10,000 operations previews and exports in seconds.
#include "analysis/AnalysisWindows.h"
#include "analysis/ZorbRst.h"
#include "common/BenchHome.h"
#include "common/BenchSize.h"
#include "common/BenchTiming.h"
#include "core/ZorbMain.h"
#include "core/ZorbSandbox.h"
#include "export/ExportRtf.h"
#include "export/ExportText.h"
#include "ledger/LedgerDataSet.h"
#include "platform/widgets/ModalScript.h"
#include "report/RepPreviewForm.h"
#include "report/RepPrinter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

using namespace zorbel;
using namespace zorbel::bench;

namespace {

TRepStandardPreview *OpenPreview()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = dynamic_cast<TRepStandardPreview *>(w); p && p->isVisible() && p->Printer())
            return p;
    return nullptr;
}

// One data set in a main window of its own, with the results window on
// the list of its last year.
struct TSide {
    TSide(TSandbox &Box, const char *Folder, int Operations) : Out(Box.Path(QString::fromLatin1(Folder) + "-out"))
    {
        QDir().mkpath(Box.Path(Folder));
        QDir().mkpath(Out);
        TModalScript start;
        start.Press(QStringLiteral("Yes"));
        Main = std::make_unique<TFormMain>(QStringList{}, TBenchHome::OwnSession(Box.Path(Folder)));
        Fill(*Main, TSize{1, Operations, 1, 40, 49});
        // Long notes as a household writes them: words, figures, a tab, a
        // line break, a sign from outside the Cyrillic code page.
        Main->Dm->Db.ReleaseStatements();
        sqlite3_exec(Main->Dm->Db.Db().Handle(),
                     "update tb_hist set comment = comment || ' ' || printf('чек %d от продавца R%d', rowid, rowid % 977)"
                     " || char(9) || 'скидка 5% по карте' || char(10) || 'молоко и хлеб на неделю, "
                     "доставка к дому 12 этаж, оплата картой \u2116 4276 **** 1234 \u2713'"
                     " where comment is not null",
                     nullptr, nullptr, nullptr);
        Main->Dm->Tb_Hist.Refresh();
        Window = std::make_unique<TFormRst>(*Main);
        Window->resize(1000, 620);
        Window->Updating = true;
        Window->ChAcc->SetChecked(false);
        Window->CbKind->SetItemIndex(2);
        Window->Updating = false;
        Window->Period.Kind = rpYear;
        Window->Period.FromDate = EncodeDate(YearOfToday() - 1, 1, 1);
        Window->Period.ToDate = EncodeDate(YearOfToday() - 1, 12, 31);
        Window->show();
        Window->TcGrp->SetTabIndex(1);
        Window->RefreshResults();
        QCoreApplication::processEvents();
        Rows = Window->Qhs().RecordCount();
    }

    // One round: the preview, then both exports from it; each timed.
    void Round()
    {
        // Into an empty folder each time, as a first save is.
        QDir(Out).removeRecursively();
        QDir().mkpath(Out);
        QElapsedTimer clock;
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TRepStandardPreview *p = OpenPreview();
            if (!p || !p->Printer()->Loaded())
                return;
            poll.stop();
            Preview.Seconds.push_back(clock.nsecsElapsed() / 1e9);
            Pages = p->Printer()->RecordedPages();
            clock.restart();
            TRepAsciiExportFilter txt(Out + QStringLiteral("/list.txt"));
            p->Printer()->ExportToFilter(txt);
            Txt.Seconds.push_back(clock.nsecsElapsed() / 1e9);
            clock.restart();
            TRepWMFExportFilter wmf(Out + QStringLiteral("/list.wmf"));
            p->Printer()->ExportToFilter(wmf);
            Wmf.Seconds.push_back(clock.nsecsElapsed() / 1e9);
            p->close();
        });
        poll.start();
        clock.start();
        TModalScript notices; // a printout refused says why
        notices.Press(QStringLiteral("OK"));
        Window->ButPrhClick(nullptr);
        for (const TModalScript::TSeen &n : notices.Seen())
            std::fprintf(stderr, "notice: %s\n", qPrintable(n.Text));
    }

    QString Out;
    std::unique_ptr<TFormMain> Main;
    std::unique_ptr<TFormRst> Window;
    int Rows = 0, Pages = 0;
    TContender Preview{"preview", {}, {}}, Txt{"TXT export (runs again)", {}, {}},
        Wmf{"WMF export (stored pages)", {}, {}};
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TSandbox box;
    RegisterAnalysisWindows();
    RegisterReportWindows();
    const int operations = OperationCount(argc, argv, 10000);
    const int reference = ReferenceCount(1000);
    TSide small(box, "reference", reference), large(box, "given", operations);
    for (int round = 0; round < 5; ++round)
        for (TSide *s : {&small, &large}) {
            s->Round();
            QCoreApplication::processEvents();
        }
    for (TSide *s : {&small, &large})
        if (s->Preview.Seconds.empty() || s->Txt.Seconds.empty() || s->Wmf.Seconds.empty()) {
            std::fprintf(stderr, "the printout of %d rows was not made\n", s->Rows);
            return 1;
        }
    std::printf("%-28s %9d rows: min / median %9d rows: min / median   ratio min/med\n", "", small.Rows, large.Rows);
    const std::pair<TContender *, TContender *> lines[] = {
        {&small.Preview, &large.Preview}, {&small.Txt, &large.Txt}, {&small.Wmf, &large.Wmf}};
    for (const auto &[a, b] : lines)
        std::printf("%-28s %9.3f %9.3f s        %9.3f %9.3f s      %6.2f %6.2f\n", a->Name.c_str(), a->Min(),
                    a->Median(), b->Min(), b->Median(), b->Min() / a->Min(), b->Median() / a->Median());
    std::printf("pages: %d and %d\n", small.Pages, large.Pages);
    return 0;
}
