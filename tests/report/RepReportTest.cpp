// Report runs over memory tables into recorded pages: page and column
// breaks, headers and footers, groups with running sums, page numbers
// through the report's variables, what an export writer is handed, runs
// that must end however the layout is drawn, and the layout's measures.
#include "RepExprSupport.h"
#include "RepReportSupport.h"
#include "report/RepCtrls.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace zorbel::test {
namespace {

TEST(RepReportRun, ListBreaksPagesWithHeadersFootersAndPageNumbers)
{
    // Each report run starts on a fresh A4 portrait page, 2970 by 2100 tenths of a millimetre with
    // 100 margins. The page footer therefore begins at 2970-100-60 = 2810, and every Y checked
    // below is measured against that.
    ListReport r;
    r.Rows(100);
    r.Add(rbTitle, 200).Add(Text(QStringLiteral("Отчёт"), 0, 0));
    r.Add(rbPageHeader, 100).Add(Text(QStringLiteral("Шапка"), 0, 0));
    r.Add(rbColumnHeader, 50).Add(Text(QStringLiteral("Колонки"), 0, 0));
    // The row text sits 100 to the right of the band. With the left margin of 100 that puts it at
    // X 200, as the check on row 1 shows.
    r.Add(rbDetail, 50).Add(Expr(QStringLiteral("nm"), 100, 0));
    r.Add(rbPageFooter, 60).Add(Expr(QStringLiteral("'Страница '+PAGENUMBER"), 0, 0));
    r.Add(rbSummary, 80).Add(Text(QStringLiteral("Итого"), 0, 0));
    r.Run();

    // Page 1: header at 100, title 200, column header 50 -> details from 450
    // to the footer at 2970-100-60 = 2810: 47 rows. Later pages: 350 down: 49.
    ASSERT_EQ(r.printer().RecordedPages(), 3);
    const auto p1 = r.Page(1);
    EXPECT_EQ(p1[0].Text, QStringLiteral("Шапка"));
    EXPECT_NEAR(p1[0].Y, 100, 3);
    EXPECT_NEAR(Find(p1, QStringLiteral("Отчёт"))->Y, 200, 3);
    EXPECT_NEAR(Find(p1, QStringLiteral("Колонки"))->Y, 400, 3);
    const PageText *first = Find(p1, QStringLiteral("Строка 1"));
    EXPECT_NEAR(first->Y, 450, 3);
    EXPECT_NEAR(first->X, 200, 3);
    EXPECT_EQ(Find(p1, QStringLiteral("Строка 47"))->Text, QStringLiteral("Строка 47"));
    // The checks expect row 48 not to be on page 1, because a fiftieth-height row starting at 2800
    // would run past the footer at 2810.
    EXPECT_TRUE(Find(p1, QStringLiteral("Строка 48"))->Text.isEmpty());
    EXPECT_NEAR(Find(p1, QStringLiteral("Страница 1"))->Y, 2810, 3);

    const auto p2 = r.Page(2);
    // Without the title, the column header sits right under the page header at 200, so the first
    // row of page 2 starts at 250.
    EXPECT_EQ(r.Texts(2).mid(0, 3), (QStringList{QStringLiteral("Шапка"), QStringLiteral("Колонки"),
                                                  QStringLiteral("Строка 48")}));
    EXPECT_NEAR(Find(p2, QStringLiteral("Строка 48"))->Y, 250, 3);
    EXPECT_NEAR(Find(p2, QStringLiteral("Страница 2"))->Y, 2810, 3);
    EXPECT_TRUE(Find(p2, QStringLiteral("Отчёт"))->Text.isEmpty());

    // Last page: the summary follows the last row; no page footer without
    // LastPageFooter.
    const QStringList p3 = r.Texts(3);
    EXPECT_EQ(p3.last(), QStringLiteral("Итого"));
    EXPECT_TRUE(p3.contains(QStringLiteral("Строка 100")));
    EXPECT_FALSE(p3.contains(QStringLiteral("Страница 3")));
    EXPECT_TRUE(r.report.Available);
    EXPECT_EQ(r.printer().Status(), TRepStatus::Ready);

    // With LastPageFooter and without FirstPageHeader.
    r.report.Options = unsigned(TBandReportOption::LastPageFooter);
    r.Run();
    EXPECT_EQ(r.Texts(1).first(), QStringLiteral("Отчёт"));
    EXPECT_TRUE(r.Texts(3).contains(QStringLiteral("Страница 3")));
    EXPECT_TRUE(r.Texts(2).contains(QStringLiteral("Шапка")));
}

// Sums the amount of every record it is told about; prints and resets it.
struct RunningSum : TTestText {
    double Sum = 0;
    void Notify(TRepCustomController &c, int code) override
    {
        // The base handling runs first, so the printable keeps whatever state the controller
        // expects before the sum is added.
        TRepPrintable::Notify(c, code);
        if (code == 0)
            Sum += Report->MainController.DataSet->FieldByName(QStringLiteral("amt"))->AsFloat();
    }
    void Print(double x, double y) override
    {
        Text = QStringLiteral("Сумма %1").arg(Sum);
        // The sum is reset after each print, so the next group footer starts again from zero.
        Sum = 0;
        TTestText::Print(x, y);
    }
};

TEST(RepReportRun, LandscapePagesBreakAtTheirOwnHeight)
{
    // A4 across: 2100 high, 10 mm margins, a 60 footer -> details from 100 to
    // 1940: 36 rows of 50 a page, none below the footer.
    ListReport r;
    r.Rows(80);
    r.report.Page.SetOrientation(poLandscape);
    r.Add(rbDetail, 50).Add(Expr(QStringLiteral("nm"), 0, 0));
    r.Add(rbPageFooter, 60).Add(Expr(QStringLiteral("'Страница '+PAGENUMBER"), 0, 0));
    r.Run();
    ASSERT_EQ(r.printer().RecordedPages(), 3);
    EXPECT_EQ(r.printer().PaperLengthValue(), 2100);
    int rows = 0;
    for (int n = 1; n <= 3; ++n)
        for (const PageText &t : r.Page(n))
            if (t.Text.startsWith(QStringLiteral("Строка"))) {
                ++rows;
                // Each row's bottom edge must lie at or above the footer's top, 2100-100-60 =
                // 1940, with a 3 unit tolerance. Rows are 50 high, so the last row on a page
                // starts no lower than 1890.
                EXPECT_LE(t.Y + 50, 2100 - 100 - 60 + 3) << t.Text.toStdString();
            }
    // The 80 rows split as 36, 36 and 8 over the three pages, and every one of them is printed
    // exactly once.
    EXPECT_EQ(rows, 80);
    EXPECT_EQ(Find(r.Page(1), QStringLiteral("Строка 36"))->Text, QStringLiteral("Строка 36"));
    EXPECT_TRUE(Find(r.Page(1), QStringLiteral("Строка 37"))->Text.isEmpty());
}

TEST(RepReportRun, GroupsPrintHeadersFootersWithSumsAndBreakPagesOnChange)
{
    ListReport r;
    // The rows' amounts equal their numbers, so the expected sums trace as 1+2+3 = 6, 4+5+6 = 15
    // and 7.
    r.Rows(7, 3); // groups 0,0,0 | 1,1,1 | 2
    auto &group = r.report.AddBand(std::make_unique<TRepGroup>());
    group.Size.Length = 50;
    group.Expression = QStringLiteral("qty");
    group.Add(Expr(QStringLiteral("'Группа '+qty"), 0, 0));
    auto &footer = r.Add(rbGroupFooter, 50);
    // The footer band is linked to the group explicitly, so it prints when the group value changes
    // and again after the last row.
    group.FooterBand = &footer;
    auto &sum = footer.Add(std::make_unique<RunningSum>());
    auto &detail = r.Add(rbDetail, 50);
    detail.Add(Expr(QStringLiteral("nm"), 0, 0));
    // This registration alone is not enough, as the comment below explains, so the detail band
    // registers the sum again on its first print.
    r.report.BeforePrint = [&](TCustomBandReport &rep, bool &) { rep.MainController.RegisterClient(&sum); };
    // Clients are registered after PrepareRun clears the list.
    detail.BeforePrint = [&](TRepCustomBand &, bool &) {
        // The check on an empty list keeps the sum from being registered twice. A second
        // registration would count each record twice.
        if (r.report.MainController.Clients.empty())
            r.report.MainController.RegisterClient(&sum);
    };
    r.Run();
    ASSERT_EQ(r.printer().RecordedPages(), 1);
    EXPECT_EQ(r.Texts(1),
              (QStringList{"Группа 0", "Строка 1", "Строка 2", "Строка 3", "Сумма 6", "Группа 1", "Строка 4",
                           "Строка 5", "Строка 6", "Сумма 15", "Группа 2", "Строка 7", "Сумма 7"}));

    // A group header that forces a new page: the first group stays on page 1.
    group.ForceNewPage = true;
    r.Run();
    // Each of the three groups now starts a page. The first one does not push a blank page ahead
    // of it.
    ASSERT_EQ(r.printer().RecordedPages(), 3);
    EXPECT_EQ(r.Texts(2).first(), QStringLiteral("Группа 1"));
    EXPECT_EQ(r.Texts(3).last(), QStringLiteral("Сумма 7"));
}

TEST(RepReportRun, GroupHeaderIsRepeatedOnANewPageWhenAsked)
{
    ListReport r;
    // With a qty of 100 for every row, all 60 rows form a single group. Page 1 holds about 55 rows
    // of 50, so the group runs onto page 2.
    r.Rows(60, 100); // one group over two pages
    auto &group = r.report.AddBand(std::make_unique<TRepGroup>());
    group.Size.Length = 50;
    group.Expression = QStringLiteral("qty");
    group.ReprintOnNewPage = true;
    group.Add(Text(QStringLiteral("Группа"), 0, 0));
    r.Add(rbDetail, 50).Add(Expr(QStringLiteral("nm"), 0, 0));
    r.Run();
    ASSERT_EQ(r.printer().RecordedPages(), 2);
    EXPECT_EQ(r.Texts(1).count(QStringLiteral("Группа")), 1);
    EXPECT_EQ(r.Texts(2).first(), QStringLiteral("Группа"));
    // The reprint is not a break: no second header for the same group later.
    EXPECT_EQ(r.Texts(2).count(QStringLiteral("Группа")), 1);
}

TEST(RepReportRun, ColumnsFillSideBySideThenBreakThePage)
{
    ListReport r;
    r.Rows(120);
    // Three columns with a space of 50 and a band width of 600 place column 2 at 100+600+50 = 750
    // and column 3 at 750+650 = 1400.
    r.report.Page.SetColumns(3);
    r.report.Page.Values[TRepPage::iColumnSpace] = 50;
    r.Add(rbDetail, 50, 600).Add(Expr(QStringLiteral("nm"), 0, 0));
    r.Run();
    // 2770 / 50 = 55 rows per column: 165 per page.
    ASSERT_EQ(r.printer().RecordedPages(), 1);
    const auto p = r.Page(1);
    EXPECT_NEAR(Find(p, QStringLiteral("Строка 1"))->X, 100, 3);
    // Row 56 is the first row that no longer fits column 1 (55 rows of 50 fill 2770). It starts
    // column 2 back at the top margin.
    EXPECT_NEAR(Find(p, QStringLiteral("Строка 56"))->X, 750, 3);
    EXPECT_NEAR(Find(p, QStringLiteral("Строка 56"))->Y, 100, 3);
    EXPECT_NEAR(Find(p, QStringLiteral("Строка 111"))->X, 1400, 3);
    r.Rows(60); // named 1..60 again: the 166th row is the 46th of these
    r.Run();
    // Rows now total 180, more than the 165 that one page holds, so the remaining 15 rows flow
    // onto page 2 starting in column 1.
    ASSERT_EQ(r.printer().RecordedPages(), 2);
    EXPECT_EQ(r.Texts(2).first(), QStringLiteral("Строка 46"));
    EXPECT_NEAR(r.Page(2).front().X, 100, 3);
}

TEST(RepReportRun, BeforePrintCanSuppressABandButItsChildAndAfterPrintStillRun)
{
    ListReport r;
    r.Rows(1);
    auto &detail = r.Add(rbDetail, 50);
    detail.Add(Text(QStringLiteral("Деталь"), 0, 0));
    auto &child = r.report.AddBand(std::make_unique<TRepChildBand>());
    child.Size.Length = 50;
    // SetParentBand returns true here because the detail is a valid parent. The child then prints
    // right after the detail, or in its place when the detail is suppressed.
    ASSERT_TRUE(child.SetParentBand(&detail));
    child.Add(Text(QStringLiteral("Дочерняя"), 0, 0));
    auto &summary = r.Add(rbSummary, 50);
    summary.Add(Text(QStringLiteral("Итог"), 0, 0));
    bool printed = true;
    // Setting print to false skips the detail band itself. AfterPrint still runs and is handed
    // false, which the printed flag records.
    detail.BeforePrint = [](TRepCustomBand &, bool &print) { print = false; };
    detail.AfterPrint = [&](TRepCustomBand &, bool p) { printed = p; };
    r.Run();
    EXPECT_FALSE(printed);
    // The child takes the place the suppressed band would have used.
    const auto p = r.Page(1);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].Text, QStringLiteral("Дочерняя"));
    EXPECT_NEAR(p[0].Y, 100, 3);
    // The summary follows the child directly at 100+50 = 150, so the suppressed detail takes no
    // space.
    EXPECT_NEAR(p[1].Y, 150, 3);
}

TEST(RepReportRun, EmptyDataPrintsTheBandsOnceAndStillEndsTheDocument)
{
    ListReport r;
    r.Add(rbTitle, 50).Add(Text(QStringLiteral("Заголовок"), 0, 0));
    r.Add(rbDetail, 50).Add(Text(QStringLiteral("Деталь"), 0, 0));
    // With no data set and PrintIfEmpty left at its default, the title and the detail each print
    // once.
    r.Run();
    EXPECT_EQ(r.Texts(1), (QStringList{"Заголовок", "Деталь"}));
    r.report.MainController.PrintIfEmpty = false;
    r.Run();
    // With PrintIfEmpty off no page is recorded, yet the status returns to Ready, so the document
    // was still begun and ended.
    EXPECT_EQ(r.printer().RecordedPages(), 0);
    EXPECT_EQ(r.printer().Status(), TRepStatus::Ready);
}

// ---- runs that must end ----

TEST(RepReportRun, BandsThatCannotFitOrNeverFinishDoNotLoopForever)
{
    {
        ListReport r; // a detail taller than the page prints where it is
        r.Rows(3);
        // A 5000 high detail can never fit the 2770 high printable area. Each row is placed on a
        // page of its own instead of the report advancing pages without end.
        r.Add(rbDetail, 5000).Add(Expr(QStringLiteral("nm"), 0, 0));
        r.Run();
        EXPECT_EQ(r.printer().RecordedPages(), 3);
    }
    {
        ListReport r; // a page header that leaves no room above the footer
        r.Rows(3);
        r.Add(rbPageHeader, 2000).Add(Text(QStringLiteral("Шапка"), 0, 0));
        // The header ends at 2100 and the footer starts at 2970-100-600 = 2270. That leaves 170,
        // less than one 300 high detail, yet each page still takes one row.
        r.Add(rbPageFooter, 600);
        r.Add(rbDetail, 300).Add(Expr(QStringLiteral("nm"), 0, 0));
        r.Run();
        EXPECT_EQ(r.printer().RecordedPages(), 3);
        EXPECT_EQ(r.Texts(3), (QStringList{"Шапка", "Строка 3"}));
    }
    {
        ListReport r; // a text that asks for another column without printing more
        r.Rows(1);
        struct Stuck : TTestText {
            void Print(double x, double y) override
            {
                TTestText::Print(x, y);
                // Clearing FinishedPrinting after every print asks the band for more output on
                // each pass. The run still stops after one extra page.
                FinishedPrinting = false;
            }
        };
        auto &d = r.Add(rbDetail, 50);
        d.Add(std::make_unique<Stuck>()).Text = QStringLiteral("Без конца");
        r.Run();
        EXPECT_EQ(r.printer().RecordedPages(), 2);
        EXPECT_TRUE(r.report.Available);
    }
    {
        ListReport r; // a text that continues for three passes
        r.Rows(1);
        auto &d = r.Add(rbDetail, 50);
        auto t = Text(QStringLiteral("Часть"), 0, 0);
        // Parts = 3 makes the text print in three passes. With two columns, pass 2 moves to the
        // next column and pass 3 to a new page.
        t->Parts = 3;
        d.Add(std::move(t));
        r.report.Page.SetColumns(2);
        r.Run();
        ASSERT_EQ(r.printer().RecordedPages(), 2);
        const auto p1 = r.Page(1);
        EXPECT_NEAR(Find(p1, QStringLiteral("Часть #2"))->X, 2000, 3); // next column: 100 + 1900
        EXPECT_EQ(r.Texts(2), QStringList{QStringLiteral("Часть #3")});
    }
}

// Throws from a chosen record.
struct Failing : TTestText {
    int FailAt = 2;
    int Seen = 0;
    void Print(double x, double y) override
    {
        // The counter grows on every print, so with FailAt at 2 the first record prints and the
        // second throws.
        if (++Seen == FailAt)
            throw Exception(QStringLiteral("сбой"));
        TTestText::Print(x, y);
    }
};

TEST(RepReportRun, AFailureEndsTheDocumentAndLeavesTheReportUsable)
{
    ListReport r;
    r.Rows(3);
    // Setting a measure in millimetres leaves the report's unit at MM. The check below shows the
    // failed run leaves that unit as it was.
    r.report.Page.SetMeasure(TRepPage::iLeftMargin, 10);
    auto &d = r.Add(rbDetail, 50);
    auto &f = d.Add(std::make_unique<Failing>());
    EXPECT_THROW(r.Run(), Exception);
    // After the throw, the printer is not left Busy and the report stays Available. No printable
    // is marked as printing and the functions are no longer compiled, so a new run can start.
    EXPECT_NE(r.printer().Status(), TRepStatus::Busy);
    EXPECT_TRUE(r.report.Available);
    EXPECT_EQ(r.report.Units(), TRepUnit::MM);
    EXPECT_FALSE(f.PrintingNow);
    EXPECT_FALSE(r.report.Functions.IsCompiled());
    f.FailAt = 100;
    f.Seen = 0;
    // Resetting FailAt and Seen lets all three rows print. They fit one page, and the run ends in
    // the Ready state.
    r.Run();
    EXPECT_EQ(r.printer().RecordedPages(), 1);
    EXPECT_EQ(r.printer().Status(), TRepStatus::Ready);
}

TEST(RepReportRun, CancelStopsAtTheNextRecordAndAbortsTheDocument)
{
    ListReport r;
    r.Rows(50);
    auto &d = r.Add(rbDetail, 50);
    d.Add(Expr(QStringLiteral("nm"), 0, 0));
    int printed = 0;
    d.AfterPrint = [&](TRepCustomBand &, bool) {
        // Cancel is called from the fifth AfterPrint. Because printed ends at exactly 5, no later
        // record reaches the detail band.
        if (++printed == 5)
            r.report.Cancel();
    };
    r.Run();
    EXPECT_EQ(printed, 5);
    EXPECT_TRUE(r.report.RunCancelled);
    EXPECT_TRUE(r.report.Available);
}

// ---- export ----

struct RecordingFilter : TRepExportFilter {
    using TRepExportFilter::TRepExportFilter;
    QStringList Calls;
    bool OnePage = false;
    // WantsOnePage lets a test ask the report to lay the whole run out as one long page.
    bool WantsOnePage() const override { return OnePage; }
    void BeginDocument(int w, int h, const QFont &f) override
    {
        // The base BeginDocument runs first, so the filter's own state is set before the call is
        // recorded. The Started check further down relies on that state.
        TRepExportFilter::BeginDocument(w, h, f);
        Calls << QStringLiteral("begin %1x%2").arg(w).arg(h);
    }
    void FinishPage() override { Calls << QStringLiteral("finish"); }
    void EndDocument() override
    {
        TRepExportFilter::EndDocument();
        Calls << QStringLiteral("end");
    }
    void BeginNextPage() override { Calls << QStringLiteral("page"); }
    void PutGraphic(TRepPrintable &c, double x, double y) override
    {
        const auto *s = dynamic_cast<TRepShape *>(&c);
        // A printable that is not a shape is recorded with -1 in place of a shape number.
        Calls << QStringLiteral("graphic %1 %2,%3").arg(s ? int(s->Shape) : -1).arg(x).arg(y);
    }
    void PutBand(TRepCustomBand &b, double, double, double y) override
    {
        Calls << QStringLiteral("band %1 %2").arg(RepBandTypeName(b.BandType)).arg(y);
    }
    void PutText(double x, double y, const QFont &, TColor, unsigned, TAlignment, const QString &t) override
    {
        Calls << QStringLiteral("text %1 %2,%3").arg(t).arg(x).arg(y);
    }
};

TEST(RepReportExport, AWriterIsHandedEveryPageBandTextAndFrameInOrder)
{
    ListReport r;
    r.Rows(2);
    r.Add(rbTitle, 100).Add(Text(QStringLiteral("T"), 0, 0));
    // A 2000 high detail under the 100 high title ends at 2200. A second one would pass the page
    // footer at 2820, so each row takes a page.
    auto &d = r.Add(rbDetail, 2000);
    d.Add(Expr(QStringLiteral("nm"), 50, 10));
    d.Frame.DrawTop = true;
    r.Add(rbPageFooter, 50);
    // This run records the preview pages. ExportToFilter below replays the report into the filter
    // and leaves those pages unchanged.
    r.Run(); // the preview's pages
    ASSERT_EQ(r.printer().RecordedPages(), 2);

    RecordingFilter filter(QStringLiteral("out.txt"));
    // On page 1 the title text is at 100,100 and row 1 is at 100+50, 200+10 = 150,210. On page 2,
    // with no title, the detail starts at 100. The last page gets no page footer band.
    r.report.ExportToFilter(filter);
    // The top line is 1 pt = 3.5 tenths = 1 pixel at the screen's 96 dpi;
    // the detail starts at 200 tenths = 76 pixels (rounded).
    EXPECT_EQ(filter.Calls,
              (QStringList{"begin 2100x2970", "finish", "page", "text T 100,100", "band Title 100",
                           "text Строка 1 150,210", "graphic 3 38,76", "band Detail 200", "band Page Footer 2820",
                           "finish", "page", "text Строка 2 150,110", "graphic 3 38,38", "band Detail 100",
                           "finish", "end"}));
    // Started reads false once the document has ended, and Report points back at the report that
    // exported.
    EXPECT_FALSE(filter.Started);
    EXPECT_EQ(filter.Report, &r.report);
    // The preview's pages are untouched and the report's printer is back.
    EXPECT_EQ(r.report.RepPrinter, &r.printer());
    EXPECT_EQ(r.printer().RecordedPages(), 2);
    EXPECT_TRUE(r.report.DrawToPrinter);
    EXPECT_FALSE(r.report.Exporting);

    // A writer that wants one page gets one long page.
    RecordingFilter one{QString()};
    one.OnePage = true;
    r.report.ExportToFilter(one);
    // The writer told that it wants one page sees a single BeginNextPage for the whole run.
    EXPECT_EQ(one.Calls.count(QStringLiteral("page")), 1);

    // A writer already started is not begun again by a second report.
    RecordingFilter cont{QString()};
    cont.Started = true;
    r.report.ExportToFilter(cont);
    // A writer already marked as Started is not begun again, so one writer can take output from
    // several reports.
    EXPECT_FALSE(cont.Calls.first().startsWith(QStringLiteral("begin")));
}

struct WriterA : TRepExportFilter {
    using TRepExportFilter::TRepExportFilter;
    // Both writers share the behaviour of the base filter. Only their captions and extensions
    // differ, and the library builds its save filter from these.
    QString GetDialogName() const override { return QStringLiteral("Text file"); }
    QString GetFileExtension() const override { return QStringLiteral("TXT"); }
};
struct WriterB : TRepExportFilter {
    using TRepExportFilter::TRepExportFilter;
    QString GetDialogName() const override { return QStringLiteral("Comma Separated"); }
    QString GetFileExtension() const override { return QStringLiteral("CSV"); }
};

TEST(RepReportExport, TheLibraryListsEachLiveComponentsWriter)
{
    // The library is shared by the whole program. Writers join it while their components exist and
    // leave it when the components are destroyed.
    TRepExportFilterLibrary &lib = ExportFilterLibrary();
    EXPECT_EQ(lib.GetSaveFilter(), QStringLiteral("Report file(*.REP)|*.REP"));
    {
        TRepFilterComponent<WriterA> a1;
        TRepFilterComponent<WriterB> b;
        {
            TRepFilterComponent<WriterA> a2;
            // Two components of the same writer type count as two entries, next to the one of the
            // other type.
            EXPECT_EQ(lib.Registered().size(), 3u);
        }
        // The first entry of a caption goes, so the survivor is listed last.
        EXPECT_EQ(lib.GetSaveFilter(),
                  QStringLiteral("Report file(*.REP)|*.REP|Comma Separated (*.CSV)|*.CSV|Text file (*.TXT)|*.TXT"));
        // The indices follow the save filter's order: 1 is the report's own format, 2 is CSV and 3
        // is TXT. The report format has no writer and 4 is out of range, so both give null.
        const auto w = lib.CreateForIndex(3, QStringLiteral("x.txt"));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->GetDialogName(), QStringLiteral("Text file"));
        EXPECT_EQ(w->OutputName, QStringLiteral("x.txt"));
        EXPECT_EQ(lib.CreateForIndex(1, QString()), nullptr);
        EXPECT_EQ(lib.CreateForIndex(4, QString()), nullptr);
    }
    // Once every component has been destroyed, the shared library is empty again and later tests
    // start clean.
    EXPECT_TRUE(lib.Registered().empty());
}

// ---- layout measures ----

TEST(RepLayout, MeasuresConvertAndThePageFollowsItsPaper)
{
    TRepPage page;
    page.SetUnits(TRepUnit::MM);
    page.SetMeasure(TRepPage::iLeftMargin, 10);
    // Values hold tenths of a millimetre whatever the unit is, so 10 mm is stored as 100.
    EXPECT_DOUBLE_EQ(page.Values[TRepPage::iLeftMargin], 100);
    EXPECT_DOUBLE_EQ(page.LeftMargin(), 10);
    page.SetUnits(TRepUnit::Native);
    EXPECT_DOUBLE_EQ(page.LeftMargin(), 100);
    page.SetUnits(TRepUnit::Inches);
    // In inches 100 tenths read as 100/254 ≈ 0.3937. In pixels they read as 100 × 96/254 ≈ 37.8.
    EXPECT_NEAR(page.LeftMargin(), 0.3937, 1e-4);
    page.SetUnits(TRepUnit::Pixels);
    EXPECT_NEAR(page.LeftMargin(), 100 / (254.0 / 96), 1e-9);

    page.SetUnits(TRepUnit::MM);
    page.SetPaperSize(rpA4);
    // For a named paper the width cannot be set and stays 210 mm. Landscape swaps width and
    // length, and only rpCustom accepts a width of 100.
    page.SetMeasure(TRepPage::iWidth, 100);
    EXPECT_DOUBLE_EQ(page.Width(), 210);
    page.SetOrientation(poLandscape);
    EXPECT_DOUBLE_EQ(page.Width(), 297);
    EXPECT_DOUBLE_EQ(page.Length(), 210);
    page.SetOrientation(poPortrait);
    EXPECT_DOUBLE_EQ(page.Width(), 210);
    page.SetPaperSize(rpCustom);
    page.SetMeasure(TRepPage::iWidth, 100);
    EXPECT_DOUBLE_EQ(page.Width(), 100);
    page.SetColumns(0);
    page.SetColumns(-2);
    // Zero or negative column counts leave the page with a single column.
    EXPECT_EQ(page.Columns(), 1);

    TRepFrame frame;
    // The argument is pixels per tenth of a millimetre. At 600 dpi the default 3.5 tenths line
    // gives 3.5 × 600/254 ≈ 8.3, which becomes 8. At 96 dpi it gives ≈ 1.3, which becomes 1.
    EXPECT_EQ(frame.VerticalLineWidth(600 / 254.0), 8);
    EXPECT_EQ(frame.VerticalLineWidth(96 / 254.0), 1);
    frame.Width = 0;
    EXPECT_EQ(frame.HorizontalLineHeight(600 / 254.0), 0);
    frame.Width = -1;
    // A width of 0 draws nothing, while a width of -1 still yields one pixel.
    EXPECT_EQ(frame.HorizontalLineHeight(600 / 254.0), 1);

    TRepBand band(rbDetail);
    band.Size.Width = 700;
    TTestText t;
    t.Band = &band;
    t.Size.Values[TRepPrintableSize::iWidth] = 101;
    t.AlignToBand = true;
    t.SetAlignment(TAlignment::taCenter);
    // Centering a 101 wide text in a 700 wide band gives (700-101)/2 = 299.5, read back as 299.
    // Right justifying gives 700-101 = 599.
    EXPECT_DOUBLE_EQ(t.Size.Left(), 299);
    t.SetAlignment(TAlignment::taRightJustify);
    EXPECT_DOUBLE_EQ(t.Size.Left(), 599);
    t.Enabled = false;
    EXPECT_FALSE(t.CanPrint());
    t.Visible = false;
    EXPECT_TRUE(t.CanPrint());

    TRepBand a(rbDetail), b(rbDetail);
    EXPECT_TRUE(b.SetLinkBand(&a));
    // Linking a to b would close a loop through b's link to a. The call is refused, and a keeps no
    // link.
    EXPECT_FALSE(a.SetLinkBand(&b));
    EXPECT_EQ(a.LinkBand(), nullptr);
}

// A printable put on a band reads and writes its measures in the band's
// unit, one put on the report in the report's; its place in 0.1 mm is kept.
TEST(RepLayout, APrintableMeasuresInTheUnitOfWhatItLiesOn)
{
    for (TRepUnit unit : {TRepUnit::MM, TRepUnit::Inches, TRepUnit::Pixels, TRepUnit::Native}) {
        SCOPED_TRACE(int(unit));
        TBandReport report;
        // The band is added before the unit changes, so the band takes the report's unit through
        // SetUnits rather than at creation.
        TRepBand &band = report.AddBand(Band(rbDetail, 100));
        report.SetUnits(unit);
        TTestText &onBand = band.Add(Text(QString(), 254, 127));
        TTestText &onReport = report.AddPrintable(Text(QString(), 254, 127));
        for (TTestText *t : {&onBand, &onReport}) {
            EXPECT_EQ(t->Size.GetUnits(), unit);
            EXPECT_DOUBLE_EQ(t->Size.Values[TRepPrintableSize::iLeft], 254);
            // Left() converts the stored 254 tenths into the current unit. SetMeasure converts a
            // value in that unit back, so the stored top returns to 508.
            EXPECT_DOUBLE_EQ(t->Size.Left(), report.Page.FromNative(unit, true, 254));
            t->Size.SetMeasure(TRepPrintableSize::iTop, report.Page.FromNative(unit, false, 508));
            EXPECT_NEAR(t->Size.Values[TRepPrintableSize::iTop], 508, 1e-9);
        }
    }
}

TEST(RepLayout, ANewReportSnapsToTheGridInArialAndMeasuresOnePixelMore)
{
    TBandReport report;
    // A new report snaps to the grid and uses the 10 point default family, and the checks below
    // rely on those defaults.
    EXPECT_TRUE(report.SnapToGrid);
    EXPECT_EQ(report.Font.family(), QStringLiteral("Arial"));
    EXPECT_EQ(report.Font.pointSize(), 10);
    // The system stands Liberation Sans, of Arial's metrics, for Arial.
    EXPECT_EQ(QFontInfo(report.Font).family(), QStringLiteral("Liberation Sans"));
    QFont liberation(QStringLiteral("Liberation Sans"));
    liberation.setPointSize(10);
    const QString text = QStringLiteral("Итого за март 1 234,50");
    // The requested family and the system's substitute for it measure the same text to the same
    // width.
    EXPECT_DOUBLE_EQ(TCustomBandReport::FontTextWidth(report.Font, text),
                     TCustomBandReport::FontTextWidth(liberation, text));
    // A text measured for a layout takes one pixel more than its advance.
    EXPECT_DOUBLE_EQ(report.TextWidth(report.Font, text),
                     TCustomBandReport::FontTextWidth(report.Font, text) + 254.0 / 96);
}

TEST(RepLayout, OnlyAJapaneseSystemStartsAReportInItsOwnFont)
{
    const QFont kept = QGuiApplication::font();
    QFont system(QStringLiteral("DejaVu Serif"));
    system.setPointSize(13);
    QGuiApplication::setFont(system);
    const QFont japanese = DefaultReportFont(QLocale::Japanese);
    const QFont russian = DefaultReportFont(QLocale::Russian);
    const QFont english = DefaultReportFont(QLocale::English);
    // The application font is restored before any assertion, so a failed check cannot leave the
    // changed font for later tests.
    QGuiApplication::setFont(kept);
    // For Japanese the application font is taken as it is, family and size. The Russian and
    // English locales both get the 10 point default.
    EXPECT_EQ(japanese.family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(japanese.pointSize(), 13);
    for (const QFont &f : {russian, english}) {
        EXPECT_EQ(f.family(), QStringLiteral("Arial"));
        EXPECT_EQ(f.pointSize(), 10);
    }
}

TEST(RepLayout, TheFirstPageMessageKeepsThePrintersFirstPage)
{
    ListReport r;
    r.Rows(80);
    r.Add(rbDetail, 50).Add(Expr(QStringLiteral("nm"), 100, 0));
    r.Run();
    ASSERT_EQ(r.printer().RecordedPages(), 2);
    int repaints = 0;
    r.report.OnRepaint = [&] { ++repaints; };
    // With 0 as the first argument the message leaves the picture empty and triggers no repaint.
    r.report.SendMessage(0x401, 0, 0); // not the first page: nothing
    EXPECT_TRUE(r.report.FirstPagePicture.Empty());
    EXPECT_EQ(repaints, 0);
    r.report.SendMessage(0x401, 1, 0);
    ASSERT_FALSE(r.report.FirstPagePicture.Empty());
    // The stored picture has the same data as recorded page 1 and not page 2, and one repaint
    // follows.
    EXPECT_EQ(r.report.FirstPagePicture.Data(), r.printer().GetPageMetafile(1)->Data());
    EXPECT_NE(r.report.FirstPagePicture.Data(), r.printer().GetPageMetafile(2)->Data());
    EXPECT_EQ(repaints, 1);
}

TEST(RepLayout, TheBackgroundPictureCoversItsOwnRectangle)
{
    TRepPrinter printer;
    TBandReport report;
    report.RepPrinter = &printer;
    // BackImageRect is used here with a document begun on the printer. The document is aborted
    // after the check so no page is kept.
    printer.BeginDoc();
    TRepPrintableSize size;
    size.Values[TRepPrintableSize::iLeft] = 254;
    size.Values[TRepPrintableSize::iTop] = 508;
    size.Values[TRepPrintableSize::iWidth] = 254;
    size.Values[TRepPrintableSize::iHeight] = 127;
    const QRect rect = report.BackImageRect(size);
    // Tenths convert at 96 per inch: 254 gives 96, 508 gives 192 and 127 gives 48.
    EXPECT_EQ(rect, QRect(96, 192, 96, 48));
    printer.AbortDoc();

    // The background is the last image of that name; a label named so is not.
    ListReport r;
    r.Rows(1);
    r.Add(rbDetail, 50);
    TRepImage &image = r.report.AddPrintable(std::make_unique<TRepImage>());
    // The label, added after the image, carries the same name. Only an image can become the
    // background, so the label is passed over.
    r.report.AddPrintable(std::make_unique<TRepLabel>()).Name = image.Name = QStringLiteral("Back");
    r.report.BackImageControl = QStringLiteral("Back");
    r.Run();
    EXPECT_EQ(r.report.BackImage, &image);
}

} // namespace
} // namespace zorbel::test
