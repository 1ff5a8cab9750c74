// The report printer: recording pages into the page store or drawing them on
// the printer, printing stored pages, report files, status messages, links;
// and the device settings over QPrinter.
#include "report/RepPrinter.h"

#include "report/RepFilter.h"

#include "platform/system/ShellOpen.h"

#include <QCoreApplication>
#include <QPageSize>
#include <QPrinterInfo>
#include <QThread>
#include <cmath>
#include <utility>

namespace zorbel {

namespace {

// Lets the window thread handle pending events (status posts, repaint);
// a no-op on the report thread.
void ProcessMessages()
{
    // Events are processed only on the application's main thread. Without an application object,
    // or on another thread, nothing happens.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        QCoreApplication::processEvents();
}

std::vector<std::pair<QString, TRepLinkHandler>> &LinkHandlers()
{
    // One list serves the whole process. FollowLink uses the first entry whose prefix matches, so
    // the registration order decides.
    static std::vector<std::pair<QString, TRepLinkHandler>> handlers;
    return handlers;
}

// The Qt page size for a paper code of the table.
QPageSize PageSizeOf(int code)
{
    const TRepPaper &p = kRepPapers[code];
    // The table's millimetre size is used, and FuzzyMatch lets Qt pick a standard size close to
    // it.
    return QPageSize(QSizeF(p.Width, p.Height), QPageSize::Millimeter, QString::fromLatin1(p.Name),
                     QPageSize::FuzzyMatch);
}

// The device's physical page in 0.1 mm, portrait.
QSizeF DevicePaper(QPrinter &device)
{
    // Qt reports millimetres, so the value is multiplied by 10 to give native tenths.
    return device.pageLayout().pageSize().size(QPageSize::Millimeter) * 10.0;
}

} // namespace

std::unique_ptr<TRepPreviewInterface> &RepPreviewInterface()
{
    // ShowPreview and ShowPreviewModal fall back to this when the printer has no OnPreview
    // handler.
    static std::unique_ptr<TRepPreviewInterface> preview;
    return preview;
}

TRepProgressFactory &RepProgressWindowFactory()
{
    // When set, Print uses it to create a progress window for the length of a print.
    static TRepProgressFactory factory;
    return factory;
}

void RegisterRepLinkHandler(const QString &prefix, TRepLinkHandler handler)
{
    // Handlers are appended and duplicates are kept, so an earlier handler for the same prefix
    // stays first.
    LinkHandlers().emplace_back(prefix, std::move(handler));
}

void ClearRepLinkHandlers() { LinkHandlers().clear(); }

// ---- device settings ----

void TPrinterSettings::SetPrinter(TPrinter *printer)
{
    printer_ = printer;
    // Settings are read only from a device that reports itself available.
    if (printer_ && printer_->Available())
        ReadDeviceSettings();
}

void TPrinterSettings::ReadDeviceSettings()
{
    if (!printer_)
        return;
    QPrinter &device = printer_->Device();
    // The name is the selected printer's, or the output file when no printer index is selected.
    Device = printer_->PrinterIndex() >= 0 ? printer_->Printers()[printer_->PrinterIndex()] : printer_->OutputFile();
    Driver = device.outputFormat() == QPrinter::PdfFormat ? QStringLiteral("pdf") : QStringLiteral("cups");
    Port = device.outputFileName();
    bool skip = false;
    // A handler that sets skip keeps the remaining fields as they were. Device, Driver and Port
    // are already filled in by then.
    if (OnGetDeviceSettings)
        OnGetDeviceSettings(*this, skip, device);
    if (skip)
        return;
    PixelsX = printer_->DpiX();
    PixelsY = printer_->DpiY();
    Copies = std::max(1, device.copyCount());
    OutputBin = 0;
    // This mirrors ApplyDeviceSettings, which sets the source to bin - 1 for bins 1..12 and to
    // Cassette for bin 14. The first table code that matches wins, and no match leaves OutputBin
    // at 0.
    const int source = int(device.paperSource()) + 1;
    for (int code = 0; code < 14; ++code)
        if (kRepBinValues[code] == source || (source == 12 && kRepBinValues[code] == 14)) {
            OutputBin = TRepBin(code);
            break;
        }
    const QPrinter::DuplexMode duplex = device.duplex();
    // ExtendedDuplex is 1 for none, 2 for long side and 3 for short side. Duplex is true for
    // either of the two sided modes.
    ExtendedDuplex = duplex == QPrinter::DuplexLongSide ? 2 : duplex == QPrinter::DuplexShortSide ? 3 : 1;
    Duplex = ExtendedDuplex != 1;
    // Device pixel offsets are turned into native units: 60 pixels at 600 dpi gives 60/600*254 =
    // 25.4, stored as 25.
    LeftOffset = int(std::lround(double(printer_->OffsetX()) / PixelsX * 254));
    TopOffset = int(std::lround(double(printer_->OffsetY()) / PixelsY * 254));
    const QSizeF paper = DevicePaper(device);
    PaperSize = 0;
    // A code matches when both portrait sides are within 1 mm (10 native) of the device paper. The
    // first match among 1..26 wins, and no match leaves 0.
    for (int code = 1; code <= 26; ++code)
        if (std::abs(kRepPapers[code].Width * 10 - paper.width()) < 10 &&
            std::abs(kRepPapers[code].Height * 10 - paper.height()) < 10) {
            PaperSize = TRepPaperSize(code);
            break;
        }
    // The exact device size is kept, and PortraitPaper uses it for Default and Custom papers.
    PaperWidth = int(std::lround(paper.width()));
    PaperLength = int(std::lround(paper.height()));
    // A file device takes every paper; a printer the ones it lists.
    const QList<QPageSize> sizes = device.outputFormat() == QPrinter::PdfFormat
                                       ? QList<QPageSize>()
                                       : QPrinterInfo(device).supportedPageSizes();
    for (int code = 0; code < 28; ++code) {
        // An empty list, as for a PDF device, marks every code supported. Otherwise only codes
        // 1..26 that are equivalent to a listed size are supported, and codes 0 and 27 are not.
        bool supported = sizes.isEmpty();
        for (const QPageSize &s : sizes)
            if (code >= 1 && code <= 26 && s.isEquivalentTo(PageSizeOf(code)))
                supported = true;
        PaperSizeSupported[code] = supported;
    }
    // From now on, SetPaperSize refuses unsupported codes.
    PaperSizesRead = true;
    // Collate is 1 on and 0 off, and ColorOption is 2 colour and 1 greyscale. In
    // ApplyDeviceSettings a 0 in either means leave the device as it is.
    Collate = device.collateCopies() ? 1 : 0;
    ColorOption = device.colorMode() == QPrinter::Color ? 2 : 1;
}

void TPrinterSettings::ApplyDeviceSettings()
{
    if (!printer_)
        return;
    QPrinter &device = printer_->Device();
    bool skip = false;
    if (OnApplyDeviceSettings)
        OnApplyDeviceSettings(*this, skip, device);
    if (skip)
        return;
    // A table code sets the named size. Otherwise a positive PaperWidth and PaperLength in 0.1 mm
    // set an exact custom size. With neither, the device's paper is left unchanged.
    if (PaperSize >= 1 && PaperSize <= 26)
        device.setPageSize(PageSizeOf(PaperSize));
    else if (PaperWidth > 0 && PaperLength > 0)
        device.setPageSize(QPageSize(QSizeF(PaperWidth / 10.0, PaperLength / 10.0), QPageSize::Millimeter,
                                     QString(), QPageSize::ExactMatch));
    device.setPageOrientation(Orientation ? QPageLayout::Landscape : QPageLayout::Portrait);
    device.setCopyCount(std::max(1, Copies));
    // A nonzero ExtendedDuplex wins. Otherwise Duplex true means 3, short side, and false means 1,
    // none.
    const int duplex = ExtendedDuplex ? ExtendedDuplex : Duplex ? 3 : 1;
    device.setDuplex(duplex == 2 ? QPrinter::DuplexLongSide : duplex == 3 ? QPrinter::DuplexShortSide
                                                                          : QPrinter::DuplexNone);
    // UseCustomBinCode skips the table entirely. A table index above 13 is clamped to 13. Bin
    // values other than 1..12 and 14 leave the device's source unchanged.
    const int bin = UseCustomBinCode ? CustomBinCode : kRepBinValues[std::min<int>(OutputBin, 13)];
    if (bin >= 1 && bin <= 12)
        device.setPaperSource(QPrinter::PaperSource(bin - 1));
    else if (bin == 14)
        device.setPaperSource(QPrinter::Cassette);
    if (Collate)
        device.setCollateCopies(Collate == 1);
    if (ColorOption)
        device.setColorMode(ColorOption == 2 ? QPrinter::Color : QPrinter::GrayScale);
}

// ---- printer ----

TRepPrinter::TRepPrinter(bool useStandardPrinter, int64_t spillLimit)
{
    settings_.UseStandardprinter = useStandardPrinter;
    settings_.SpillLimit = int(spillLimit);
    if (useStandardPrinter) {
        // In standard mode the global printer is driven directly, with no private copy.
        printer_ = &Printer();
    } else {
        ownPrinter_ = std::make_unique<TPrinter>();
        // The private printer prints on the printer the global one selected.
        // A file is never taken over: it was named for another print, and a
        // report prints into the file its own set-up named (TakeSettings).
        if (Printer().PrinterIndex() >= 0)
            ownPrinter_->SetPrinterIndex(Printer().PrinterIndex());
        printer_ = ownPrinter_.get();
    }
    // Every machine can print: without an installed printer into a PDF file,
    // which the print dialog offers.
    printersAvailable_ = true;
    // Reading the device settings fills LeftOffset and TopOffset, which become the first origins.
    settings_.SetPrinter(printer_);
    leftOrigin_ = settings_.LeftOffset;
    topOrigin_ = settings_.TopOffset;
}

TRepPrinter::~TRepPrinter()
{
    // A run still Busy or Ready is cleared first, and the canvas is then detached from any
    // recorder.
    if (status_ != TRepStatus::Idle)
        Clear();
    canvas_.BeginRecording(nullptr);
}

// device = (native - origin) * scale. At 600 dpi the scale is 600/254, so x = 254 with origin 0
// maps to 600.
int TRepPrinter::XToDevice(double x) const { return int(std::lround((x - leftOrigin_) * xScale_)); }
int TRepPrinter::YToDevice(double y) const { return int(std::lround((y - topOrigin_) * yScale_)); }
int TRepPrinter::WidthToDevice(double w) const { return int(std::lround(w * xScale_)); }
int TRepPrinter::HeightToDevice(double h) const { return int(std::lround(h * yScale_)); }

// The paper's width and length in 0.1 mm, portrait, from the table or (for
// Default and Custom) from the settings.
QSize TRepPrinter::PortraitPaper() const
{
    const TRepPaperSize code = settings_.PaperSize;
    // Default and every code from Custom onward take the size read from the device or set by hand.
    if (code == rpDefault || code >= rpCustom)
        return {settings_.PaperWidth, settings_.PaperLength};
    return {int(std::lround(kRepPapers[code].Width * 10)), int(std::lround(kRepPapers[code].Height * 10))};
}

int TRepPrinter::PaperWidthValue() const
{
    const QSize paper = PortraitPaper();
    // Orientation true means landscape, so the portrait sides are swapped.
    return settings_.Orientation ? paper.height() : paper.width();
}

int TRepPrinter::PaperLengthValue() const
{
    const QSize paper = PortraitPaper();
    return settings_.Orientation ? paper.width() : paper.height();
}

bool TRepPrinter::InRange(int n) const
{
    // Zero or a negative value leaves that side open. FirstPage 0 and LastPage 0 take every page,
    // and FirstPage 3 takes page 3 onward.
    return (FirstPage <= 0 || n >= FirstPage) && (LastPage <= 0 || n <= LastPage);
}

void TRepPrinter::BeginDoc()
{
    pageMetafile_.reset();
    availablePages_ = 0;
    cancelled_ = false;
    if (destination_ == TRepDestination::Printer)
        settings_.ApplyDeviceSettings();
    // Only pages drawn straight on the device are shifted by its offsets. Preview pages start at
    // origin 0.
    leftOrigin_ = destination_ == TRepDestination::Printer ? settings_.LeftOffset : 0;
    topOrigin_ = destination_ == TRepDestination::Printer ? settings_.TopOffset : 0;
    if (status_ != TRepStatus::Idle)
        throw ERepError(QStringLiteral("RepPrinter not ready"));
    pageNumber_ = 0;
    recordedPages_ = 0;
    deviceTried_ = false;
    status_ = TRepStatus::Busy;
    if (destination_ == TRepDestination::Preview) {
        // Each preview run gets a fresh in-memory page store created with SpillLimit.
        pageList_.SetStore(TRepStream::CreateInMemory(settings_.SpillLimit));
        xScale_ = ScreenPixelsPerInch / 254.0;
        yScale_ = ScreenPixelsPerInch / 254.0;
    } else {
        xScale_ = printer_->DpiX() / 254.0;
        yScale_ = printer_->DpiY() / 254.0;
    }
}

void TRepPrinter::NewMetafilePage()
{
    // Recorded pages always use the screen scale, so the metafile is the paper size in screen
    // pixels.
    xScale_ = ScreenPixelsPerInch / 254.0;
    yScale_ = ScreenPixelsPerInch / 254.0;
    pageMetafile_ = std::make_unique<TMetafileRecorder>(WidthToDevice(PaperWidthValue()),
                                                        HeightToDevice(PaperLengthValue()));
    // A fresh canvas keeps pen, brush and font from carrying over from the previous page.
    canvas_ = TCanvas();
    canvas_.BeginRecording(pageMetafile_.get());
    pageObjects_.clear();
}

// Closes the open page: into the store (Preview), or ends the device page.
void TRepPrinter::ClosePage()
{
    if (pageMetafile_) {
        canvas_.BeginRecording(nullptr);
        // Only preview pages are kept. A recorded page of a printer run, which is a page outside
        // the range, is discarded.
        const bool keep = destination_ == TRepDestination::Preview;
        std::unique_ptr<TMetafileRecorder> recorder = std::move(pageMetafile_);
        pageObjects_.clear();
        if (keep)
            pageList_.AddPage(recorder->Finish());
    }
}

void TRepPrinter::NewPage()
{
    if (status_ != TRepStatus::Busy)
        throw ERepError(QStringLiteral("Illegal call to NewPage"));
    // The first call only opens page 1, with nothing to close.
    if (pageNumber_ > 0) {
        // An in-range printer page stays open on the device. Its page break is deferred through
        // pendingDevicePage_ and issued when the next device page starts, except after LastPage.
        if (destination_ == TRepDestination::Printer && InRange(pageNumber_)) {
            if (pageNumber_ != LastPage)
                pendingDevicePage_ = true;
        } else {
            ClosePage();
        }
        // Each finished page raises the available count by one and posts it to the status window.
        SetAvailablePages(availablePages_ + 1);
    }
    ++recordedPages_;
    ++pageNumber_;
    // Preview pages, and printer pages outside the range, are recorded to a metafile, so the
    // report still lays them out.
    if (destination_ == TRepDestination::Preview || !InRange(pageNumber_)) {
        NewMetafilePage();
        return;
    }
    if (printer_->Printing()) {
        if (pendingDevicePage_)
            printer_->NewPage();
    } else if (!deviceTried_) {
        // Once per run: a device that refused (no printer, a file the user
        // keeps) is not asked again at every page.
        deviceTried_ = true;
        printer_->Title = Title;
        printer_->BeginDoc();
    }
    pendingDevicePage_ = false;
    // Device pages are drawn on the printer's own canvas at its resolution.
    canvas_ = printer_->Canvas();
    xScale_ = printer_->DpiX() / 254.0;
    yScale_ = printer_->DpiY() / 254.0;
}

void TRepPrinter::EndDoc()
{
    // Only a Busy run ends, so a second call does nothing.
    if (status_ != TRepStatus::Busy)
        return;
    if (destination_ == TRepDestination::Printer) {
        ClosePage();
        canvas_.Begin(nullptr);
        if (printer_->Printing())
            printer_->EndDoc();
    } else if (recordedPages_ > 0) {
        ClosePage();
    }
    // The last page is counted here, because NewPage counts a page only when it opens the next
    // one. Three pages give 2 from NewPage and 3 after this line.
    SetAvailablePages(availablePages_ + 1);
    status_ = TRepStatus::Ready;
    // Posted page counts get a chance to be handled before the header is written or OnAfterPrint
    // runs.
    ProcessMessages();
    if (destination_ == TRepDestination::Preview)
        pageList_.WriteHeader();
    else if (OnAfterPrint)
        OnAfterPrint(*this);
}

void TRepPrinter::AbortDoc()
{
    if (destination_ == TRepDestination::Printer) {
        ClosePage();
        canvas_.Begin(nullptr);
        printer_->Abort();
    } else {
        ClosePage();
        // The header's page count follows the pages kept, so a saved
        // aborted report shows all of them.
        if (pageList_.Store())
            pageList_.WriteHeader();
    }
    // Ready after an abort lets the pages kept so far be shown or saved.
    status_ = TRepStatus::Ready;
}

std::unique_ptr<TMetafile> TRepPrinter::GetPageMetafile(int n)
{
    // Pages are available only while Busy or Ready and within 1..recordedPages_. Anything else
    // returns nullptr, which the preview shows as an empty sheet.
    if ((status_ != TRepStatus::Busy && status_ != TRepStatus::Ready) || n < 1 || n > recordedPages_)
        return nullptr;
    return pageList_.GetPage(n);
}

void TRepPrinter::Print()
{
    // A report run live, not loaded from a file and without PrintMetaFile, prints by asking its
    // report to run again through RP_PRINTAGAIN instead of replaying the stored pages.
    if (OwnerReport && !loaded_ && !settings_.PrintMetaFile && status_ == TRepStatus::Ready) {
        OwnerReport->PostMessage(RP_PRINTAGAIN, 0, 0);
        return;
    }
    if (status_ != TRepStatus::Ready || !printersAvailable_)
        return;
    // The range is clipped to the recorded pages. With 10 recorded, FirstPage 3 and LastPage 20
    // give 3..10. An empty range prints nothing.
    int first = 1, last = recordedPages_;
    if (FirstPage > 0)
        first = std::max(first, FirstPage);
    if (LastPage > 0)
        last = std::min(last, LastPage);
    if (first > last)
        return;
    printer_->Title = Title;
    // Any open device job is aborted before the device is asked whether a document may begin.
    printer_->Abort();
    if (!printer_->MayBeginDoc())
        return; // nothing printed, so nothing after it
    // Settings are applied only once the device has accepted the document.
    settings_.ApplyDeviceSettings();
    std::unique_ptr<TRepMessageTarget> progress;
    if (RepProgressWindowFactory())
        progress = RepProgressWindowFactory()(*this);
    // The progress window becomes the status window for the length of the print, so SetProgress
    // reaches it. The previous window is restored afterwards.
    TRepMessageTarget *previousStatus = StatusWindow;
    if (progress)
        StatusWindow = progress.get();
    cancelled_ = false;
    printer_->BeginDoc();
    // The loop also ends as soon as the device stops printing, for example after an abort.
    for (int i = first; i <= last && printer_->Printing(); ++i) {
        ProcessMessages();
        // Pages 3..10 at page 5 give 3/8*100 = 37.5, which rounds to 38 %.
        SetProgress(int(std::lround(double(i - first + 1) / (last - first + 1) * 100)));
        pageNumber_ = i;
        if (std::unique_ptr<TMetafile> page = pageList_.GetPage(i)) {
            QPainter *painter = printer_->Canvas().Painter();
            // Each stored page is stretched over the device's physical page.
            PlayMetafile(*painter, page->Data(), QRectF(0, 0, printer_->PhysicalWidth(), printer_->PhysicalHeight()));
        }
        // No page break follows the last page.
        if (i != last)
            printer_->NewPage();
        // A cancel noted while events were processed aborts the job, which ends the loop.
        if (cancelled_)
            printer_->Abort();
    }
    if (progress)
        StatusWindow = previousStatus;
    progress.reset();
    // EndDoc runs only when the job was not aborted.
    if (printer_->Printing())
        printer_->EndDoc();
    if (OnAfterPrint)
        OnAfterPrint(*this);
}

void TRepPrinter::Clear()
{
    // A running report is flagged cancelled before its open page, device job and stored pages are
    // dropped.
    if (status_ == TRepStatus::Busy)
        cancelled_ = true;
    ClosePage();
    if (printer_->Printing())
        printer_->Abort();
    pageList_.Clear();
    recordedPages_ = 0;
    status_ = TRepStatus::Idle;
}

void TRepPrinter::Load(const QString &fileName)
{
    // Clearing first empties the store. A failed load clears again, so the printer stays Idle, and
    // then the error is rethrown.
    Clear();
    loaded_ = false;
    try {
        pageList_.LoadFromFile(fileName);
    } catch (...) {
        Clear();
        throw;
    }
    recordedPages_ = pageList_.StoredPages();
    // Loaded pages were recorded at the screen scale, so DerivePaperFromPage converts with it.
    xScale_ = ScreenPixelsPerInch / 254.0;
    yScale_ = ScreenPixelsPerInch / 254.0;
    DerivePaperFromPage();
    status_ = TRepStatus::Ready;
    // A loaded report has no run behind it, so the handlers for set-up and export are dropped.
    OnPrintSetup = nullptr;
    OnExportToFilter = nullptr;
    // loaded_ makes Print replay the stored pages instead of asking a report to run again.
    loaded_ = true;
}

// The paper of a loaded report, from page 1's size in whole units of 4 mm.
void TRepPrinter::DerivePaperFromPage()
{
    if (recordedPages_ < 1)
        return;
    const std::unique_ptr<TMetafile> page = pageList_.GetPage(1);
    if (!page)
        return;
    // Both sides are divided by xScale_, which equals yScale_ here. A page 794 pixels wide at 96
    // dpi gives 794/(96/254) ≈ 2100 native, and 2100/40 = 52, which matches A4's 210/4 = 52.
    const int w = int(page->Width() / xScale_ / 40);
    const int h = int(page->Height() / xScale_ / 40);
    // The first code of that size wins, so A4 is not taken for A4Small nor
    // Letter for LetterSmall.
    for (int code = 1; code <= 26; ++code) {
        const int tw = int(kRepPapers[code].Width / 4), th = int(kRepPapers[code].Height / 4);
        // Both orientations are accepted. A swapped match sets landscape, and a square size
        // matches as portrait first.
        const bool portrait = tw == w && th == h, landscape = tw == h && th == w;
        if (portrait || landscape) {
            settings_.PaperSize = TRepPaperSize(code);
            settings_.Orientation = landscape;
            break;
        }
    }
}

void TRepPrinter::Save(const QString &fileName)
{
    // Only a finished run (Ready) is saved; in any other state the call does nothing.
    if (status_ == TRepStatus::Ready)
        pageList_.SaveToFile(fileName);
}

void TRepPrinter::ExportToFilter(TRepExportFilter &filter)
{
    // A writer of the pages as they are recorded (the metafiles) writes the
    // finished pages at once: running the report again would only make the
    // same pages, in the time the report took.
    if (status_ == TRepStatus::Ready && filter.ExportStoredPages(*this))
        return;
    // Otherwise the report runs again into the filter through OnExportToFilter. A loaded report
    // has none, so the call throws with RepStoredExportText.
    if (OnExportToFilter)
        OnExportToFilter(*this, filter);
    else
        throw ERepError(RepStoredExportText());
}

QString RepStoredExportText()
{
    return QStringLiteral("A report loaded from a file cannot be exported in this format. "
                          "Run the report again to export it.");
}

void TRepPrinter::SetAvailablePages(int n)
{
    // The count is always stored, but it is posted only when a status window is attached.
    availablePages_ = n;
    if (TRepMessageTarget *window = StatusWindow)
        window->PostMessage(RP_AVAILABLEPAGES, n, 0);
}

void TRepPrinter::SetProgress(int percent)
{
    progress_ = percent;
    if (TRepMessageTarget *window = StatusWindow)
        window->PostMessage(WM_USER, percent, 0);
}

namespace {
std::vector<std::unique_ptr<TRepPrinter>> &OrphanPrinters()
{
    // Printers with no report stay alive here until their preview closes them.
    static std::vector<std::unique_ptr<TRepPrinter>> printers;
    return printers;
}
} // namespace

void AdoptRepPrinter(std::unique_ptr<TRepPrinter> printer)
{
    // Every callback into the former owner is cleared, so the printer never calls the report
    // again.
    printer->OwnerReport = nullptr;
    printer->OnPrintSetup = nullptr;
    printer->OnExportToFilter = nullptr;
    printer->OnAfterPrint = nullptr;
    printer->OnClientClosed = nullptr;
    printer->OnPreview = nullptr;
    printer->SetLoaded(true); // no report left to run again: print the pages
    OrphanPrinters().push_back(std::move(printer));
}

void TRepPrinter::ClosePreview()
{
    if (OwnerReport) {
        // With an owner, the report handles the close and receives this printer in lParam.
        OwnerReport->SendMessage(RP_PREVIEWCLOSED, 0, reinterpret_cast<intptr_t>(this));
        return;
    }
    // A printer whose report is gone dies with its preview (this is the
    // last thing done with it).
    auto &orphans = OrphanPrinters();
    for (auto it = orphans.begin(); it != orphans.end(); ++it)
        if (it->get() == this) {
            // The printer is moved into a local before erasing, so it is destroyed on return and
            // nothing touches this afterwards.
            std::unique_ptr<TRepPrinter> self = std::move(*it);
            orphans.erase(it);
            return;
        }
}

void TRepPrinter::SetOutlineView(TRepOutlineNodes *nodes)
{
    outlineView_ = nodes;
    pageList_.OutlineData().SetTreeNodes(nodes);
}

void TRepPrinter::SetClient(bool on)
{
    const bool was = client_;
    client_ = on;
    // Only the change from client to non-client acts: a busy run is cancelled and OnClientClosed
    // is called. Setting false twice does nothing.
    if (was && !on) {
        if (status_ == TRepStatus::Busy)
            Cancel();
        if (OnClientClosed)
            OnClientClosed(*this);
    }
}

void TRepPrinter::ShowPreview()
{
    // OnPreview takes precedence over the global interface. With neither set, no preview is shown.
    if (OnPreview)
        OnPreview(*this);
    else if (RepPreviewInterface())
        RepPreviewInterface()->ShowPreview(*this);
}

void TRepPrinter::ShowPreviewModal()
{
    if (OnPreview)
        OnPreview(*this);
    else if (RepPreviewInterface())
        RepPreviewInterface()->ShowPreviewModal(*this);
}

void TRepPrinter::FollowLink(const QString &link)
{
    // The first four characters are compared case-insensitively. "EXT:" goes to the shell without
    // the prefix, and "INT:" goes only to the handlers. Other links go to the handlers, whose
    // prefixes match case-sensitively, and else to the shell. Example: "ext:a.pdf" opens "a.pdf".
    const QString head = link.left(4).toUpper();
    auto offer = [this](const QString &target) {
        for (auto &[prefix, handler] : LinkHandlers())
            if (target.startsWith(prefix)) {
                handler(*this, target.mid(prefix.size()));
                return true;
            }
        return false;
    };
    if (head == QLatin1String("EXT:"))
        ShellOpen(link.mid(4));
    else if (head == QLatin1String("INT:"))
        offer(link.mid(4));
    else if (!offer(link))
        ShellOpen(link);
}

void TRepPrinter::SetPrinterIndex(int i)
{
    // Without an installed printer there is none to select (the PDF file
    // comes from the report's set-up).
    if (printer_->Printers().isEmpty() || settings_.UseStandardprinter || printer_->Printing())
        return;
    // After switching the device, its settings are read again.
    printer_->SetPrinterIndex(i);
    settings_.ReadDeviceSettings();
}

bool TRepPrinter::SetCopies(int copies)
{
    // Fewer than 1 copy is refused and leaves the count unchanged.
    if (copies < 1)
        return false;
    settings_.Copies = copies;
    return true;
}

bool TRepPrinter::SetDuplex(bool on)
{
    QPrinter &device = printer_->Device();
    // Duplex is refused for a PDF device and for a printer listing fewer than two duplex modes.
    if (device.outputFormat() == QPrinter::PdfFormat || QPrinterInfo(device).supportedDuplexModes().size() < 2)
        return false;
    settings_.Duplex = on;
    return true;
}

bool TRepPrinter::SetOrientation(bool landscape)
{
    settings_.Orientation = landscape;
    // Orientation is always accepted.
    return true;
}

bool TRepPrinter::SetOutputBin(TRepBin bin)
{
    // Qt does not list a printer's bins; a printer takes any, a file none.
    if (bin > 13 || printer_->Device().outputFormat() == QPrinter::PdfFormat)
        return false;
    settings_.OutputBin = bin;
    return true;
}

bool TRepPrinter::SetPaperSize(TRepPaperSize code)
{
    // Codes past rpCustom are refused. Once sizes have been read, unsupported codes other than
    // Default are refused too.
    if (code > rpCustom)
        return false;
    if (code != rpDefault && settings_.PaperSizesRead && !settings_.PaperSizeSupported[code])
        return false;
    settings_.PaperSize = code;
    return true;
}

void TRepPrinter::TakeSettings(const TRepPrinterSettings &s)
{
    // The device first: reading its settings must not undo the ones below.
    if (!printer_->Printing() && s.OutputFile != printer_->OutputFile()) {
        // The file changes only when not printing and when it differs. Re-reading the device then
        // resets fields that the copies below override.
        printer_->SetOutputFile(s.OutputFile);
        if (printer_->Available())
            settings_.ReadDeviceSettings();
    }
    // Fewer than 1 copy is ignored, so the current count stays.
    SetCopies(s.Copies);
    settings_.OutputBin = s.OutputBin;
    settings_.Duplex = s.Duplex;
    FirstPage = s.FirstPage;
    LastPage = s.LastPage;
    settings_.UseCustomBinCode = s.UseCustomBinCode;
    settings_.CustomBinCode = s.CustomBinCode;
    settings_.ExtendedDuplex = s.ExtendedDuplex;
    settings_.UseCustomPaperCode = s.UseCustomPaperCode;
    settings_.CustomPaperCode = s.CustomPaperCode;
    settings_.PrintMetaFile = s.PrintMetaFile;
    settings_.PrintQuality = s.PrintQuality;
    settings_.Collate = s.Collate;
    settings_.ColorOption = s.ColorOption;
    settings_.SpillLimit = s.MemoryLimit;
    // An empty title keeps the printer's current title.
    if (!s.Title.isEmpty())
        Title = s.Title;
}

} // namespace zorbel
