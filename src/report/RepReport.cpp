/*
 * Lays out a banded report onto pages and columns, sending each band to a printer canvas, an
 * export filter or both. CreateReport drives a run: it readies the printer, the expressions and
 * the printables, then hands control to MainController, which calls PrintBand for each band in
 * turn. Each band's Print makes room through MakeSpace, NewColumn and NewPage, paints its
 * background and prints its printables, breaking across columns when they overflow. The report
 * keeps the run's cursor (CurrentX, CurrentY, CurrentPage, CurrentColumn, ColumnTop) in fields
 * that these methods read and move. Available is true between runs; a run claims it at the start
 * and sets it back on every exit.
 */
#include "report/RepReport.h"
#include "report/RepCtrls.h"
#include "report/RepReportUnit.h"

#include "platform/dataset/DataSet.h"

#include <QFontMetricsF>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <optional>

namespace zorbel {

namespace {
// Rounds half away from zero, so both 2.5 and -2.5 move one whole unit away from 0.
int Round(double v) { return int(std::lround(v)); }

// Indexed by TRepBandType, so the order must match the enum; each table has eleven entries.
const char *const kBandNames[] = {"Title", "Page Header", "Detail", "Page Footer", "Summary", "Group Header",
                                  "Group Footer", "Sub Detail", "Column Header", "Overlay", "Child"};
const char *const kBandBases[] = {"TitleBand", "PageHeaderBand", "DetailBand", "PageFooterBand", "SummaryBand",
                                  "GroupHeaderBand", "GroupFooterBand", "SubDetailBand", "ColumnHeaderBand",
                                  "OverlayBand", "ChildBand"};
} // namespace

// The type must be a valid index into the eleven-entry table; no bounds check is made.
QString RepBandTypeName(TRepBandType type) { return QString::fromLatin1(kBandNames[type]); }
QString RepBandNameBase(TRepBandType type) { return QString::fromLatin1(kBandBases[type]); }

// ---- printable ----

TRepPrintable::TRepPrintable() { Size.SetUnits(TRepUnit::Native); }

void TRepPrintable::AlignInBand()
{
    // Alignment is applied only to printables that follow their band.
    if (!AlignToBand)
        return;
    // Raised while the left edge is being rewritten.
    Realigning = true;
    double &left = Size.Values[TRepPrintableSize::iLeft];
    const double width = Size.Values[TRepPrintableSize::iWidth];
    // Left-justified needs no band; right and centre need the band's width and leave left as it
    // was when there is no band.
    if (Alignment == TAlignment::taLeftJustify)
        left = 0;
    else if (Band) {
        const double bandWidth = Band->Size.Width;
        // Centring truncates: a band 1000 wide and a printable 301 wide give left = trunc(349.5) =
        // 349.
        left = Alignment == TAlignment::taRightJustify ? bandWidth - width : std::trunc((bandWidth - width) / 2);
    }
    Realigning = false;
}

void TRepPrintable::SetAlignment(TAlignment a)
{
    Alignment = a;
    AlignInBand();
    Repaint();
}

// Called once per run through PrepareAllPrintables, so Printer follows whichever printer the
// report holds at that moment.
void TRepPrintable::Prepare()
{
    PrintingNow = true;
    Printer = Report ? Report->RepPrinter : nullptr;
}

void TRepPrintable::Print(double x, double y)
{
    // Only the frame is drawn here, and only when drawing to the printer; an unprepared printable
    // (no Printer) prints nothing.
    if (!Report || !Report->DrawToPrinter || !Frame.HasLines() || !Printer)
        return;
    const double l = Size.Values[TRepPrintableSize::iLeft], t = Size.Values[TRepPrintableSize::iTop];
    // The far corner is one device pixel inside Left+Width and Top+Height, so adjacent frames do
    // not overlap.
    const QRect r(QPoint(Printer->XToDevice(x + l), Printer->YToDevice(y + t)),
                  QPoint(Printer->XToDevice(l + x + Size.Values[TRepPrintableSize::iWidth]) - 1,
                         Printer->YToDevice(t + y + Size.Values[TRepPrintableSize::iHeight]) - 1));
    Frame.Draw(Printer->GetCanvas(), r, Printer->YScale(), Printer->XScale(), Report, this);
}

void TRepPrintable::Notify(TRepCustomController &, int code)
{
    // Code 2 realigns; every other code is ignored.
    if (code == 2)
        AlignInBand();
}

// ---- band ----

TRepCustomBand::TRepCustomBand(TRepBandType type) : BandType(type)
{
    Size.SetUnits(TRepUnit::Native);
}

TRepCustomBand::~TRepCustomBand() = default;

bool TRepCustomBand::SetLinkBand(TRepCustomBand *band)
{
    // Walks the chain the new link would start; finding this band in it would close a loop, so the
    // link is refused and left unchanged.
    for (TRepCustomBand *b = band; b; b = b->linkBand_)
        if (b == this)
            return RefuseCircularLink(Report);
    linkBand_ = band;
    return true;
}

bool TRepChildBand::SetParentBand(TRepCustomBand *band)
{
    // The walk follows parent links only while they lead through child bands, as only child bands
    // have a parent.
    for (TRepCustomBand *b = band; b; b = dynamic_cast<TRepChildBand *>(b) ? static_cast<TRepChildBand *>(b)->parent_ : nullptr)
        if (b == this)
            return RefuseCircularLink(Report);
    parent_ = band;
    return true;
}

TRepCustomBand *TRepCustomBand::ChildBand() const
{
    if (!Report)
        return nullptr;
    // Returns the first child band in the report's list whose parent is this band.
    for (const auto &b : Report->Bands())
        if (auto *child = dynamic_cast<TRepChildBand *>(b.get()); child && child->ParentBand() == this)
            return child;
    return nullptr;
}

void TRepCustomBand::SetHasChild(bool has)
{
    // Nothing happens without a report, or when the band already is in the requested state.
    if (!Report || has == HasChild())
        return;
    if (has) {
        // A new child takes the parent's width and goes to the end of the report's band list.
        auto child = std::make_unique<TRepChildBand>();
        child->Size.Width = Size.Width;
        child->SetParentBand(this);
        Report->AddBand(std::move(child));
    } else {
        TRepCustomBand *child = ChildBand();
        // Removing a middle child passes its own child up to this band, so the rest of the chain
        // stays attached.
        if (auto *grandchild = static_cast<TRepChildBand *>(child->ChildBand()))
            grandchild->SetParentBand(this);
        Report->RemoveBand(child);
    }
    // Re-arranged after either change, so the band order reflects the new chain.
    Report->ArrangeBands();
}

double TRepCustomBand::HeightWithLinks(bool includeLinks) const
{
    // Example: a band of 100 linked to one of 40 that is linked to one of 30 gives 170 when links
    // are included.
    double h = Size.Length;
    // A linked chain must fit with this band: its heights add up.
    if (includeLinks && linkBand_)
        h += linkBand_->HeightWithLinks(true);
    return h;
}

// Moves the cursor past the band's design height plus whatever it grew by while printing.
void TRepCustomBand::AdvancePosition() { Report->CurrentY += Round(Size.Length + Expanded); }

bool TRepCustomBand::CanExpand(double extra) const
{
    // The band's design height, its growth so far and the extra must together fit in what is left
    // of the column.
    return Round(extra + Size.Length + Expanded) <= Report->SpaceLeft();
}

// Returns false and changes nothing when the growth cannot fit.
bool TRepCustomBand::ExpandBy(double extra, bool &requested, double &total)
{
    if (!CanExpand(extra))
        return false;
    bool result = false;
    // A first request smaller than the current growth is not added: with Expanded 10, requested
    // false and extra 5, Expanded stays 10, total becomes 10 and true is returned. Later requests
    // always add.
    if (requested || extra >= Expanded)
        Expanded += extra;
    else
        result = true;
    total = Expanded;
    requested = true;
    return result;
}

double TRepCustomBand::StretchHeight()
{
    // Converts tenths to screen pixels and back, so a printable's top and its expanded height in
    // pixels can be added.
    constexpr double kPixelsPerTenth = 0.37795; // at 96 pixels per inch
    double h = Size.Length, gap = 0;
    // The band's height becomes the largest bottom edge of any enabled printable that reports an
    // expanded height.
    for (const auto &p : printables_) {
        double e = 0;
        if (!p->Enabled || !p->GetExpandedHeight(e))
            continue;
        const double top = p->Size.Values[TRepPrintableSize::iTop] * kPixelsPerTenth;
        const double c = (top + e) / kPixelsPerTenth;
        if (c > h) {
            h = c;
            // The space under the tallest printable in the design, plus one pixel, is kept below
            // it: length 100, top 50, height 30 leaves about 22.6 tenths below.
            gap = (Size.Length * kPixelsPerTenth - top - p->Size.Values[TRepPrintableSize::iHeight] * kPixelsPerTenth + 1) /
                  kPixelsPerTenth;
        }
    }
    // A negative gap, from a printable reaching past the band's design bottom, adds nothing.
    return h + std::max(gap, 0.0);
}

void TRepCustomBand::MakeSpace()
{
    TCustomBandReport &r = *Report;
    // Room is needed for the whole linked chain, not just this band.
    const int h = Round(HeightWithLinks(true));
    // A page footer always fits, as its space is reserved through PageFooterSize.
    bool fits = BandType == rbPageFooter || r.SpaceLeft() >= h;
    // Before the first page nothing fits, so the first band starts the first page: CreateReport
    // sets CurrentColumn to the last column, and NewColumn then opens a new page.
    if (r.CurrentPage == 0)
        fits = false;
    // At the top of a column a break gains nothing: the band prints here,
    // clipped by the page, rather than breaking page after page. A band
    // taller than any page so starts a column of its own instead of
    // running below the bottom of a page that already holds others.
    else if (!fits && r.AtColumnStart())
        fits = true;
    if (!fits) {
        // A detail band that breaks here keeps a following ForceNewPage from breaking again at the
        // top of the new column.
        r.SuppressForceNewPage = BandType == rbDetail;
        r.NewColumn();
    } else if (BandType == rbDetail)
        r.SuppressForceNewPage = false;
}

// Prints every enabled printable, then reprints in new columns the ones not yet finished until all
// are done.
void TRepCustomBand::PrintPrintables()
{
    TCustomBandReport &r = *Report;
    Expanded = 0;
    const double height = Size.Length;
    bool firstPass = true, allDone = false;
    while (!allDone) {
        allDone = true;
        // Only a pass that begins at the top of a fresh column can be judged stuck.
        const bool continuation = !firstPass && r.AtColumnStart();
        bool progressed = false;
        for (const auto &p : printables_) {
            if (!p->Enabled)
                continue;
            // The first pass prints every enabled printable; later passes only those left
            // unfinished, each given the new column's cursor.
            if (firstPass || !p->FinishedPrinting) {
                const int64_t before = p->Progress;
                p->Print(r.CurrentX, r.CurrentY);
                // Progress is measured by the printable's own counter changing across a Print
                // call.
                progressed = progressed || p->Progress != before;
            }
            allDone = allDone && p->FinishedPrinting;
        }
        if (r.RepPrinter && (r.DrawToPrinter || r.Exporting)) {
            TRepPrinter &pr = *r.RepPrinter;
            // The band's frame is drawn each pass, sized by the growth reached so far.
            BandRect = QRect(QPoint(pr.XToDevice(r.CurrentX), pr.YToDevice(r.CurrentY)),
                             QPoint(pr.XToDevice(r.CurrentX + Size.Width) - 1,
                                    pr.YToDevice(r.CurrentY + Size.Length + Expanded + 1) - 1));
            if (Frame.HasLines())
                Frame.Draw(pr.GetCanvas(), BandRect, pr.YScale(), pr.XScale(), &r);
        }
        // A continuation at the top of a fresh column that printed nothing
        // would repeat forever: what is left is given up, clipped.
        if (!allDone && continuation && !progressed) {
            for (const auto &p : printables_)
                p->FinishedPrinting = true;
            allDone = true;
        }
        if (!allDone) {
            // Raised around the break so a band with ForceNewPage is not sent to yet another page.
            r.SuppressForceNewPage = true;
            r.NewColumn();
            r.SuppressForceNewPage = false;
            // The design height is restored for the next pass, as printables may have stretched
            // it.
            Size.Length = height;
            Expanded = 0;
        }
        firstPass = false;
    }
    AdvancePosition();
    // Restored after AdvancePosition, so the growth still moved the cursor but the band keeps its
    // design height for the next record.
    Size.Length = height;
}

void TRepCustomBand::Print()
{
    TCustomBandReport &r = *Report;
    // Starts at the cursor but is reset after any page or column break, before the export filter
    // is given it.
    int startX = r.CurrentX, startY = r.CurrentY;
    bool doPrint = Enabled;
    // The handler may clear doPrint to skip this band; a disabled band never calls it.
    if (Enabled && BeforePrint)
        BeforePrint(*this, doPrint);
    // These bands print at fixed places on a page and never force a page or column break.
    const bool decoration = BandType == rbTitle || BandType == rbPageHeader || BandType == rbPageFooter ||
                            BandType == rbOverlay;
    if (doPrint) {
        // Nothing is forced before the first page, when there is no page to leave.
        if (ForceNewPage && !r.SuppressForceNewPage && !decoration && r.CurrentPage > 0) {
            r.ForceNewPageNow();
            r.SuppressForceNewPage = false;
        } else if (ForceNewColumn && !decoration && r.CurrentPage > 0)
            r.ForceNewColumnNow();
        else
            MakeSpace();
        // The writer is told where the band actually went, after any break.
        startX = r.CurrentX;
        startY = r.CurrentY;
        // Code 0 is sent whether the band prints or is skipped while disabled.
        if (PrintingController)
            PrintingController->NotifyClients(0);
        // A band kept on one page moves on when its stretched height does not fit what is left.
        if (KeepOnOnePage && StretchHeight() > r.SpaceLeft())
            r.NewColumn();
        TRepPrinter *pr = r.RepPrinter;
        if (!TransparentBand && Enabled && pr) {
            // Either the stretched or the design height decides how far down the background goes.
            const double height = PreCaluculateBandHeight ? StretchHeight() : Size.Length;
            BandRect = QRect(QPoint(pr->XToDevice(r.CurrentX), pr->YToDevice(r.CurrentY)),
                             QPoint(pr->XToDevice(r.CurrentX + Size.Width) - 1, pr->YToDevice(r.CurrentY + height) - 1));
            // The export receives the band's background as a borderless filled shape in device
            // coordinates.
            if (r.Exporting && r.ExportFilter) {
                TRepShape shape;
                shape.Brush.Color = Color;
                shape.Pen.Style = TPenStyle::psClear;
                shape.Size.Values[TRepPrintableSize::iLeft] = BandRect.left();
                shape.Size.Values[TRepPrintableSize::iTop] = BandRect.top();
                shape.Size.Values[TRepPrintableSize::iWidth] = BandRect.width();
                shape.Size.Values[TRepPrintableSize::iHeight] = BandRect.height();
                r.ExportFilter->PutGraphic(shape, BandRect.left(), BandRect.top());
            }
            if (r.DrawToPrinter) {
                TCanvas &c = pr->GetCanvas();
                c.Brush.Style = TBrushStyle::bsSolid;
                c.Brush.Color = Color;
                c.FillRect(BandRect);
            }
        }
        // A band of zero length prints no printables, and the cursor does not move for it.
        if (Size.Length > 0 && Enabled)
            PrintPrintables();
        if (r.Exporting && r.ExportFilter)
            r.ExportFilter->PutBand(*this, Expanded, startX, startY);
    } else if (PrintingController && !Enabled)
        PrintingController->NotifyClients(0);
    if (AfterPrint)
        AfterPrint(*this, doPrint);
    // A child band prints right after its parent, whether or not the parent was skipped.
    if (TRepCustomBand *child = ChildBand()) {
        const bool footer = BandType == rbPageFooter;
        // The child of a page footer is printed as a page footer, so MakeSpace does not break the
        // page for it; its own type is restored afterwards.
        if (footer)
            child->BandType = rbPageFooter;
        r.PrintBand(child);
        if (footer)
            child->BandType = rbChild;
    }
    // Cleared at the end of every band so it only affects the band right after a break.
    r.SuppressForceNewPage = false;
}

// ---- groups ----

TRepEvValue TRepGroup::EvaluateNow() { return Evaluator.IsCompiled() ? Evaluator.Evaluate() : TRepEvValue(); }

static bool SameValue(const TRepEvValue &a, const TRepEvValue &b)
{
    // Values of different kinds never match, so a group expression that changes kind counts as a
    // change.
    if (a.Kind != b.Kind)
        return false;
    switch (a.Kind) {
    case TRepEvKind::Integer: return a.IntValue == b.IntValue;
    case TRepEvKind::Float: return a.FloatValue == b.FloatValue;
    case TRepEvKind::Boolean: return a.BoolValue == b.BoolValue;
    // Every kind not listed is compared by its text.
    default: return a.Text == b.Text;
    }
}

void TRepGroup::CheckChange()
{
    Changed = false;
    const TRepEvValue v = EvaluateNow();
    // The first check of a run always counts as a change, as nothing has been stored yet.
    if (!Evaluated || !SameValue(v, LastValue)) {
        LastValue = v;
        Changed = true;
        Evaluated = true;
    }
}

void TRepGroup::StoreNow()
{
    // Stores the current value and marks a change without comparing.
    LastValue = EvaluateNow();
    Changed = true;
    Evaluated = true;
}

void TRepGroup::CheckReprint()
{
    // A group's header is reprinted once per page: the page is recorded, so a second check on the
    // same page reports no change.
    if (ReprintOnNewPage && InGroup && HeaderPage != Report->CurrentPage) {
        Changed = true;
        HeaderPage = Report->CurrentPage;
    } else
        Changed = false;
}

void TRepGroup::PrintHeader()
{
    Report->PrintBand(this);
    InGroup = true;
    // Records the header's page so CheckReprint can tell a new page.
    HeaderPage = Report->CurrentPage;
}

void TRepGroup::PrintFooter()
{
    // The group is left even when it has no footer band.
    if (FooterBand)
        Report->PrintBand(FooterBand);
    InGroup = false;
}

// ---- report ----

QFont DefaultReportFont(QLocale::Language systemLanguage)
{
    // A Japanese system keeps Qt's default font.
    if (systemLanguage == QLocale::Japanese)
        return QFont();
    // Arial by name: the system's font matching gives the metric-compatible
    // Liberation Sans (fonts-liberation2's aliases), and the writers name
    // the font as the layout does.
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    return font;
}

TCustomBandReport::TCustomBandReport()
{
    // The default depends on the system's language when the report is made, not when it runs.
    Font = DefaultReportFont(QLocale::system().language());
    Functions.DefineVariable(QStringLiteral("PAGENUMBER"), QStringLiteral("0"));
    Functions.DefineVariable(QStringLiteral("COLUMNNUMBER"), QStringLiteral("0"));
    Functions.DefineVariable(QStringLiteral("REPORTTITLE"), QStringLiteral("''"));
}

// A background run still going is cancelled and waited for first.
TCustomBandReport::~TCustomBandReport()
{
    // Waits first, so no run is still using bands or printers while they are freed.
    WaitForRun();
    // A preview still open keeps its pages: its printer outlives the report.
    for (auto &printer : printers_)
        if (printer->Client())
            AdoptRepPrinter(std::move(printer));
}

TRepCustomBand &TCustomBandReport::CreateBand(TRepBandType type)
{
    auto band = std::make_unique<TRepBand>(type);
    // Named as the form designer names it: the type's base and the first free number.
    for (int i = 1;; ++i) {
        const QString name = RepBandNameBase(type) + QString::number(i);
        if (std::none_of(bands_.begin(), bands_.end(), [&](const auto &b) { return b->Name == name; })) {
            band->Name = name;
            break;
        }
    }
    // A new band is as wide as the page between its margins.
    band->Size.Width = Page.Values[TRepPage::iWidth] - Page.Values[TRepPage::iLeftMargin] - Page.Values[TRepPage::iRightMargin];
    return AddBand(std::move(band));
}

void TCustomBandReport::RemoveBand(TRepCustomBand *band)
{
    // A band not in the report is ignored.
    const auto it = std::find_if(bands_.begin(), bands_.end(), [&](const auto &b) { return b.get() == band; });
    if (it == bands_.end())
        return;
    // Every link, parent, group and controller reference to the band is cleared before the band is
    // freed, so none is left pointing at it.
    for (const auto &b : bands_) {
        if (b->LinkBand() == band)
            b->SetLinkBand(nullptr);
        if (auto *c = dynamic_cast<TRepChildBand *>(b.get()); c && c->ParentBand() == band)
            c->SetParentBand(nullptr);
        if (auto *g = dynamic_cast<TRepGroup *>(b.get())) {
            if (g->FooterBand == band)
                g->FooterBand = nullptr;
            if (g->Master == band)
                g->Master = nullptr;
        }
        if (auto *c = dynamic_cast<TRepControllerBand *>(b.get())) {
            if (c->Controller.HeaderBand == band)
                c->Controller.HeaderBand = nullptr;
            if (c->Controller.FooterBand == band)
                c->Controller.FooterBand = nullptr;
            if (c->Master() == band)
                c->SetMaster(nullptr);
        }
    }
    bands_.erase(it);
}

TRepCustomBand *TCustomBandReport::BandOfType(TRepBandType type) const
{
    // Returns the first band of the type in list order, or null when there is none.
    for (const auto &b : bands_)
        if (b->BandType == type)
            return b.get();
    return nullptr;
}

void TCustomBandReport::SetUnits(TRepUnit unit)
{
    // The page, every band, each band's printables and the report's own printables all move to the
    // same unit.
    Page.SetUnits(unit);
    for (const auto &b : bands_) {
        b->Size.SetUnits(unit);
        for (const auto &p : b->Printables())
            p->Size.SetUnits(unit);
    }
    for (const auto &p : printables_)
        p->Size.SetUnits(unit);
}

void TCustomBandReport::SetEntry(const char *name, int value)
{
    // The variable must already be defined, as the constructor does for the page number, column
    // number and title.
    TRepEvEnvironment::SetIntegerConstant(Functions.GetVariableElement(QString::fromLatin1(name)), value);
}

void TCustomBandReport::PrepareEvaluator(TRepEvaluator &evaluator, const QString &expression)
{
    // Expressions see the current run's datasets and the report's own variables.
    evaluator.SetDataSetList(DataSetList);
    evaluator.LocalEnvironment = &Functions;
    evaluator.Compile(expression);
}

namespace {
// The font at its pixel height on the screen, whatever the display's own
// resolution: measures then match the recorded pages.
// Labels measure every line of every record: the metrics of the last font
// asked for, and the widths of the texts measured in it (bounded), are kept
// per thread, as a background run measures too.
struct TScreenMeasures {
    // The caller's font, before its size is made a pixel size; any other font replaces the whole
    // entry.
    QFont Key;
    std::optional<QFontMetricsF> Metrics;
    QHash<QString, double> Widths;
};

TScreenMeasures &ScreenMeasures(const QFont &font)
{
    thread_local TScreenMeasures m;
    // Asking for a different font than last time rebuilds the metrics and empties the width table.
    if (!m.Metrics || !(m.Key == font)) {
        QFont f = font;
        f.setPixelSize(FontPixelHeight(font));
        m.Metrics.emplace(f);
        m.Key = font;
        m.Widths.clear();
    }
    return m;
}
// Tenths per screen pixel: 254 tenths to the inch over the screen's pixels per inch.
constexpr double kTenthsPerPixel = 254.0 / ScreenPixelsPerInch;
} // namespace

double TCustomBandReport::FontTextWidth(const QFont &font, const QString &text)
{
    TScreenMeasures &m = ScreenMeasures(font);
    if (auto it = m.Widths.constFind(text); it != m.Widths.constEnd())
        return *it;
    // When the table reaches 4096 texts it is emptied whole rather than trimmed.
    if (m.Widths.size() >= 4096)
        m.Widths.clear();
    const double w = m.Metrics->horizontalAdvance(text) * kTenthsPerPixel;
    m.Widths.insert(text, w);
    return w;
}

double TCustomBandReport::TextWidth(const QFont &font, const QString &text) const
{
    // One pixel, in tenths, is added to the measured width.
    return FontTextWidth(font, text) + kTenthsPerPixel;
}

double TCustomBandReport::FontTextHeight(const QFont &font) { return ScreenMeasures(font).Metrics->height() * kTenthsPerPixel; }

void TCustomBandReport::PrintBand(TRepCustomBand *band)
{
    if (!band)
        return;
    // A bottom-aligned band jumps down to sit above the bottom margin and the page footer, if it
    // fits there.
    if (band->AlignToBottom) {
        // Without the last-page footer the summary can go all the way to the bottom margin.
        if (band->BandType == rbSummary && !HasOption(TBandReportOption::LastPageFooter))
            PageFooterSize = 0;
        // The printer's length is already that of the page as it is turned.
        const int l = RepPrinter->PaperLengthValue();
        const double h = band->Size.Length, bottom = Page.Values[TRepPage::iBottomMargin];
        // Example: length 2970, cursor 1000, band 200, margin 100, footer 150: 1970 fits 450, so
        // the cursor moves to 2970 - 200 - 250 = 2520. A band that does not fit stays where it is.
        if (l - CurrentY >= Round(h + bottom + PageFooterSize))
            CurrentY = l - Round(h) - Round(bottom + PageFooterSize);
    }
    band->Print();
}

int TCustomBandReport::SpaceLeft() const
{
    // No room is reported between runs, before the first page (cursor at -1) or without a printer.
    if (Available || CurrentY == -1 || !RepPrinter)
        return 0;
    // An export on one long page gets a whole page length each time, so it never breaks.
    if (Exporting && ExportFilter && ExportFilter->WantsOnePage())
        return RepPrinter->PaperLengthValue();
    // The printer's length is that of the page as it is turned: taking its
    // width for a landscape page let rows run past the bottom margin.
    const int l = RepPrinter->PaperLengthValue();
    return Round(l - Page.Values[TRepPage::iBottomMargin] - PageFooterSize - CurrentY);
}

void TCustomBandReport::NewColumn()
{
    // From the last column the run goes to a new page; otherwise it moves right one column.
    const int columns = Page.Columns();
    if (CurrentColumn == columns) {
        CurrentColumn = 1;
        CurrentX = Round(Page.Values[TRepPage::iLeftMargin]);
        NewPage();
    } else {
        const TRepCustomBand *detail = BandOfType(rbDetail);
        const int space = Round(Page.Values[TRepPage::iColumnSpace]);
        // A column is as wide as the detail band, or else the page's inner width shared out: inner
        // width 1900, two columns and a gap of 50 give (1900 - 50) / 2 = 925.
        const int w = detail ? Round(detail->Size.Width)
                             : (Round(Page.Values[TRepPage::iWidth] - (Page.Values[TRepPage::iLeftMargin] +
                                                                         Page.Values[TRepPage::iRightMargin])) -
                                (columns - 1) * space) / columns;
        CurrentX += w + space;
        // A new column starts under the page header and, on the first page, the title.
        CurrentY = ColumnTop;
        ++CurrentColumn;
    }
    SetEntry("COLUMNNUMBER", CurrentColumn);
    // Set before and again after the headers, so what they print counts as part of the fresh
    // column.
    freshY_ = CurrentY;
    // The first column of the first page already has its headers; every later column gets the
    // column header and the open groups' headers.
    if (!(CurrentColumn == 1 && CurrentPage == 1)) {
        PrintBand(BandOfType(rbColumnHeader));
        MainController.ReprintGroupHeaders();
    }
    freshY_ = CurrentY;
}

void TCustomBandReport::NewPage()
{
    // The page being left is finished, footer included, before the page number moves on.
    EndPage();
    if (Exporting && ExportFilter)
        ExportFilter->BeginNextPage();
    ++CurrentPage;
    SetEntry("PAGENUMBER", CurrentPage);
    // Without drawing, the printer still gets its first page.
    if (DrawToPrinter || CurrentPage == 1)
        RepPrinter->NewPage();
    // The cursor starts each page at the top margin.
    CurrentY = Round(Page.Values[TRepPage::iTopMargin]);
    freshY_ = CurrentY;
    if (OnStartPage)
        OnStartPage(*this);
    // The background image is put down before the page header, so bands print over it.
    if (BackImage) {
        const QRect r = BackImageRect(BackImage->Size);
        if (DrawToPrinter)
            BackImage->StretchPicture(RepPrinter->GetCanvas(), r);
        if (Exporting && ExportFilter)
            ExportFilter->PutGraphic(*BackImage, r.left(), r.top());
    }
    // The first page gets the page header only with the FirstPageHeader option.
    if (CurrentPage > 1 || HasOption(TBandReportOption::FirstPageHeader))
        PrintBand(BandOfType(rbPageHeader));
    freshY_ = CurrentY;
    ColumnTop = CurrentY;
    // The title is printed by the main controller as its header band; its length is reserved here
    // so later columns on page one start below it.
    if (CurrentPage == 1)
        if (const TRepCustomBand *title = BandOfType(rbTitle))
            ColumnTop += Round(title->Size.Length);
}

// The picture fills the image's own rectangle: its far corner is Left+Width,
// Top+Height. Taking Width and Height themselves as the corner's coordinates
// would squash or mirror the picture of any image not placed at the page's
// top-left corner, and a layout's background image lies where it was put.
QRect TCustomBandReport::BackImageRect(const TRepPrintableSize &size) const
{
    // The image's size is already in the report's native unit, converted by XToDevice and
    // YToDevice like any printable.
    const double l = size.Values[TRepPrintableSize::iLeft], t = size.Values[TRepPrintableSize::iTop];
    return QRect(QPoint(RepPrinter->XToDevice(l), RepPrinter->YToDevice(t)),
                 QPoint(RepPrinter->XToDevice(l + size.Values[TRepPrintableSize::iWidth]) - 1,
                        RepPrinter->YToDevice(t + size.Values[TRepPrintableSize::iHeight]) - 1));
}

void TCustomBandReport::EndPage()
{
    // Before the first page there is nothing to finish, but the export filter is still told the
    // page is done.
    if (CurrentPage > 0) {
        // The footer goes at the page's bottom margin less the reserved footer space, whatever the
        // cursor was.
        CurrentY = Round(Page.Values[TRepPage::iLength] - Page.Values[TRepPage::iBottomMargin] - PageFooterSize);
        CurrentX = Round(Page.Values[TRepPage::iLeftMargin]);
        // On the final page the footer prints only with the LastPageFooter option.
        if (!(FinalPage && !HasOption(TBandReportOption::LastPageFooter)))
            PrintBand(BandOfType(rbPageFooter));
        PrintPageDecorations();
        if (OnEndPage)
            OnEndPage(*this);
    }
    if (Exporting && ExportFilter)
        ExportFilter->FinishPage();
}

void TCustomBandReport::PrintPageDecorations()
{
    // The report's own printables print on every page at page coordinates, except the background
    // image, which NewPage draws.
    for (const auto &p : printables_)
        if (p.get() != BackImage)
            p->Print(0, 0);
    // The page frame is drawn around the area inside the margins.
    if ((DrawToPrinter || Exporting) && Frame.HasLines()) {
        const QRect r(QPoint(RepPrinter->XToDevice(Page.Values[TRepPage::iLeftMargin]),
                             RepPrinter->YToDevice(Page.Values[TRepPage::iTopMargin])),
                      QPoint(RepPrinter->XToDevice(Page.Values[TRepPage::iWidth] - Page.Values[TRepPage::iRightMargin]) - 1,
                             RepPrinter->YToDevice(Page.Values[TRepPage::iLength] - Page.Values[TRepPage::iBottomMargin]) - 1));
        Frame.Draw(RepPrinter->GetCanvas(), r, RepPrinter->YScale(), RepPrinter->XScale(), this);
    }
}

void TCustomBandReport::ForceNewPageNow()
{
    if (Available)
        return;
    // One forced page can be skipped ahead of time; the flag then clears.
    if (SkipNextForcedPage) {
        SkipNextForcedPage = false;
        return;
    }
    // Goes through the remaining columns until the first column of a new page.
    do
        NewColumn();
    while (CurrentColumn != 1);
}

void TCustomBandReport::ForceNewColumnNow()
{
    if (Available)
        return;
    // The first forced column met in the first column is swallowed once; later ones, and any in a
    // later column, break.
    if (ForcedColumnSeen || CurrentColumn > 1)
        NewColumn();
    else
        ForcedColumnSeen = true;
}

void TCustomBandReport::MeasurePageFooter()
{
    // Every enabled page footer counts, with its whole chain of child bands.
    PageFooterSize = 0;
    for (const auto &b : bands_)
        if (b->BandType == rbPageFooter && b->Enabled)
            for (const TRepCustomBand *c = b.get(); c; c = c->ChildBand())
                PageFooterSize += c->Size.Length;
}

void TCustomBandReport::PrepareAllPrintables()
{
    for (const auto &p : printables_)
        p->Prepare();
    for (const auto &b : bands_)
        for (const auto &p : b->Printables())
            p->Prepare();
}

void TCustomBandReport::UnprepareAllPrintables()
{
    for (const auto &p : printables_)
        p->Unprepare();
    for (const auto &b : bands_)
        for (const auto &p : b->Printables())
            p->Unprepare();
}

void TCustomBandReport::Cancel()
{
    // Cancelling is a no-op between runs.
    if (!Available) {
        RunCancelled = true;
        if (RepPrinter)
            RepPrinter->Cancel();
    }
}

void TCustomBandReport::CreateReport(bool composite)
{
    bool expected = true;
    // The exchange both checks and claims Available, so a second call while a run is going returns
    // at once.
    if (!RepPrinter || !Available.compare_exchange_strong(expected, false))
        return;
    double *v = Page.Values;
    // Margins wider or longer than the page are reset to zero on that axis.
    if (v[TRepPage::iWidth] - v[TRepPage::iLeftMargin] - v[TRepPage::iRightMargin] < 0)
        v[TRepPage::iLeftMargin] = v[TRepPage::iRightMargin] = 0;
    if (v[TRepPage::iLength] - v[TRepPage::iTopMargin] - v[TRepPage::iBottomMargin] < 0)
        v[TRepPage::iTopMargin] = v[TRepPage::iBottomMargin] = 0;
    RunCancelled = false;
    FinalPage = SkipNextForcedPage = ForcedColumnSeen = SuppressForceNewPage = false;
    std::vector<TDataSet *> dataSetList;
    DataSetList = &dataSetList;
    BackImage = nullptr;
    // The background image must be a report-level image whose name matches BackImageControl; an
    // empty name matches none.
    for (const auto &p : printables_)
        if (!BackImageControl.isEmpty() && p->Name == BackImageControl && dynamic_cast<TRepImage *>(p.get()))
            BackImage = p.get();
    bool doIt = true;
    try {
        if (BeforePrint)
            BeforePrint(*this, doIt);
    } catch (...) {
        // A failing handler leaves the report ready for another run.
        DataSetList = nullptr;
        Available = true;
        throw;
    }
    if (!doIt) {
        DataSetList = nullptr;
        Available = true;
        return;
    }
    // The run works in native units; the layout's own units are put back on every exit.
    const TRepUnit units = Units();
    SetUnits(TRepUnit::Native);
    bool docBegun = false, expressions = false;
    try {
        for (TDataSet *d : DataSets)
            if (d && d->Active())
                dataSetList.push_back(d);
        if (!composite) {
            RepPrinter->SetPaperSize(Page.PaperSize());
            RepPrinter->SetOrientation(Page.Orientation() == poLandscape);
            // A custom or default paper passes the page's own width and length to the printer.
            if (Page.PaperSize() == rpCustom || Page.PaperSize() == rpDefault) {
                RepPrinter->SetPaperWidth(Round(v[TRepPage::iWidth]));
                RepPrinter->SetPaperLength(Round(v[TRepPage::iLength]));
            }
            RepPrinter->Title = ReportTitle;
            RepPrinter->SetCompression(HasOption(TBandReportOption::Compression));
            RepPrinter->BeginDoc();
            docBegun = true;
            // The cursor at -1 and page 0 mean no page yet; the first band opens page one through
            // MakeSpace.
            CurrentY = -1;
            CurrentPage = 0;
            CurrentColumn = Page.Columns();
        } else {
            // A part of a composite document lays out on the document's paper.
            Page.SetOrientation(RepPrinter->Settings().Orientation ? poLandscape : poPortrait);
            Page.SetPaperSize(RepPrinter->Settings().PaperSize);
            CurrentColumn = 1;
        }
        // No fresh position until a page is started.
        freshY_ = -1;
        if (Exporting && ExportFilter && !ExportFilter->Started)
            ExportFilter->BeginDocument(Round(v[TRepPage::iWidth]), Round(v[TRepPage::iLength]), Font);
        MeasurePageFooter();
        CurrentX = Round(v[TRepPage::iLeftMargin]);
        MainController.Report = this;
        MainController.Prepare();
        Functions.SetDataSetList(DataSetList);
        // Expressions are compiled after the datasets are collected, as they read them.
        Functions.CompileAll();
        expressions = true;
        TRepEvEnvironment::SetStringConstant(Functions.GetVariableElement(QStringLiteral("REPORTTITLE")), ReportTitle);
        // In a composite run CurrentPage still holds the count from the report before.
        if (composite) // a report that goes on on the page of the one before numbers on from it
            SetEntry("PAGENUMBER", CurrentPage);
        MainController.PrepareRun();
        PrepareAllPrintables();
        InCompositeRun = composite;
        MainController.HeaderBand = BandOfType(rbTitle);
        MainController.DetailBand = BandOfType(rbDetail);
        MainController.FooterBand = BandOfType(rbSummary);
        if (OnNeedData)
            MainController.OnNeedData = OnNeedData;
        MainController.Execute();
        // A part of a composite run ends its page and document only when Tag is 999.
        if (!composite || Tag == 999) {
            CurrentX = Round(v[TRepPage::iLeftMargin]);
            FinalPage = true;
            // A cancelled run skips the final page unless it is part of a composite run.
            if (!RunCancelled || composite)
                EndPage();
            // A cancelled export ends without its document: the writer
            // commits nothing, and its file, never completed, is not left
            // under the name the user gave.
            if (Exporting && ExportFilter && !RunCancelled && !RepPrinter->Cancelled())
                ExportFilter->EndDocument();
        }
    } catch (...) {
        // Leave nothing half open: the document, the printables, the
        // expressions and the report's own state are all put back.
        if (docBegun)
            RepPrinter->AbortDoc();
        // Undone in the same order as the normal ending below, then the failure is passed on.
        SetUnits(units);
        UnprepareAllPrintables();
        MainController.UnprepareRun();
        if (expressions)
            Functions.DiscardAll();
        MainController.DiscardGroups();
        DataSetList = nullptr;
        Available = true;
        throw;
    }
    SetUnits(units);
    UnprepareAllPrintables();
    MainController.UnprepareRun();
    Functions.DiscardAll();
    MainController.DiscardGroups();
    // A cancelled run always aborts the printer's document; otherwise a part of a composite run
    // leaves the document open.
    if (RunCancelled)
        RepPrinter->AbortDoc();
    else if (!composite)
        DrawToPrinter ? RepPrinter->EndDoc() : RepPrinter->AbortDoc();
    DataSetList = nullptr;
    Available = true;
}

void TCustomBandReport::ExportToFilter(TRepExportFilter &filter)
{
    WaitForRun(); // never two runs over the same datasets at once
    // The report's printer is set aside and a fresh one serves the export, so the held printer's
    // pages are untouched.
    SetExportFilter(&filter);
    filter.Report = this;
    filter.SourcePrinter = RepPrinter;
    DrawToPrinter = false;
    TRepPrinter *kept = RepPrinter;
    TRepPrinter fresh;
    RepPrinter = &fresh;
    // Its destructor puts the report back on both a normal return and an exception: the printer's
    // window is cleared before it is destroyed, then the filter, drawing and printer are restored.
    struct Restore {
        TCustomBandReport &r;
        TRepPrinter *kept;
        std::unique_ptr<TRepMessageTarget> window;
        ~Restore()
        {
            r.RepPrinter->StatusWindow = nullptr;
            window.reset();
            r.SetExportFilter(nullptr);
            r.DrawToPrinter = true;
            r.RepPrinter = kept;
        }
    } restore{*this, kept, nullptr};
    if (ShowProgress && RepProgressWindowFactory())
        restore.window = RepProgressWindowFactory()(fresh);
    fresh.StatusWindow = restore.window.get();
    TQuietDataSets quiet(DataSets);
    CreateReport();
    // A cancelled export surfaces as an error, after the report has been restored.
    if (RunCancelled || fresh.Cancelled())
        throw ERepError(RepExportCancelledText());
}

QString RepExportCancelledText() { return QStringLiteral("The export was cancelled: no file was written."); }

int TBandReport::RecordTotal() const
{
    TDataSet *d = MainController.DataSet;
    // Without an active main dataset the total is 1.
    if (!d || !d->Active())
        return 1;
    try {
        // An open dataset without records has none to count ("строк: 0" on
        // an empty list); the run's progress skips a total of 0.
        return std::max(0, d->RecordCount());
    } catch (const Exception &) {
        return 1; // a dataset that cannot count: the progress shows no total, the run reports its own failures
    }
}

} // namespace zorbel
