// The extra printables on a real report: what the preview draws, what the
// PDF writer draws, and which writers each of them is handed to.
#include "export/RepImgCtrl.h"

#include "export/ExportHtml.h"
#include "report/RepRichText.h"

#include "export/RepPDFFilt.h"
#include "PdfReportSupport.h"
#include "support/RepParts.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorbel;
using namespace zorbel::test;

namespace {

// Notes what it is handed; its dialog name decides which writer it poses as.
class NotingFilter : public TRepExportFilter {
public:
    // The base filter gets an empty string; the name given here is only what GetDialogName
    // returns, and the tests read nothing but what the overrides below collect.
    NotingFilter(const QString &dialogName) : TRepExportFilter(QString()), name_(dialogName) {}
    QString GetDialogName() const override { return name_; }
    // Filled in call order: Graphics gets one class name per PutGraphic call and Texts one string
    // per PutText call, so tests can check both membership and counts.
    QStringList Graphics, Texts;
    void PutGraphic(TRepPrintable &control, double, double) override
    {
        // Tries the three classes the tests look for and notes the first that matches; any other
        // control is noted as "other", so an unexpected graphic still shows up in the list.
        Graphics << (dynamic_cast<TRepHRule *>(&control)      ? QStringLiteral("TRepHRule")
                     : dynamic_cast<TRepPDFShape *>(&control) ? QStringLiteral("TRepPDFShape")
                     : dynamic_cast<TRepGrImage *>(&control)  ? QStringLiteral("TRepGrImage")
                                                              : QStringLiteral("other"));
    }
    void PutText(double, double, const QFont &, TColor, unsigned, TAlignment, const QString &text) override
    {
        // Position, font, colour and alignment are dropped; only the string is kept.
        Texts << text;
    }

private:
    QString name_;
};

// Device pixels of the preview (96 per inch) of a position in 0.1 mm.
int Px(double tenths) { return int(std::lround(tenths * ScreenPixelsPerInch / 254.0)); }

// Wraps an image in the picture type that SetPicture takes, with nothing set but the bitmap.
TRepPicture Picture(const QImage &image)
{
    TRepPicture p;
    p.Bitmap = image;
    return p;
}

// Builds a w x h image whose left w / 2 columns are red and the rest blue. For example, 8 x 4
// gives red columns 0 to 3 and blue 4 to 7; with an odd w the blue side is one column wider.
QImage HalfRedHalfBlue(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            image.setPixelColor(x, y, Qt::red);
    return image;
}

// Writes the PDF into dir, so the file goes with the directory, and hands the same name to
// KeepForLooking; returns the path for the checkers.
QString ExportPdf(ListReport &r, const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    TRepPDFDocumentFilter filter(path);
    r.report.ExportToFilter(filter);
    KeepForLooking(path, name);
    return path;
}

// The report written by the HTML writer: the document's text.
QString ExportHtml(ListReport &r, const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    TRepGHTMLDocumentFilter filter(path);
    r.report.ExportToFilter(filter);
    // The file is read back whole and decoded as UTF-8, which the Cyrillic checks further down
    // depend on; the tests look up picture sources relative to the same directory.
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

} // namespace

TEST(ExtraPrintables, RulesAndPdfShapesDrawAndReachOnlyTheirWriters)
{
    QTemporaryDir dir;
    ListReport r;
    r.Rows(1);
    // A detail band 400 tenths high; Place puts each control at left, top, width, height inside
    // it, in tenths of a millimetre.
    TRepBand &band = r.Add(rbDetail, 400);
    auto &rule = Place<TRepHRule>(band, 100, 50, 500, 40);
    rule.Pen.Color = clRed;
    rule.Pen.Width = 3;
    auto &circle = Place<TRepPDFShape>(band, 800, 0, 300, 200);
    circle.ShapeType = TRepShape::qrsCircle;
    circle.Pen.Color = clBlue;
    circle.Pen.Width = 2;
    circle.Brush.Style = TBrushStyle::bsClear;
    auto &round = Place<TRepPDFShape>(band, 1200, 0, 400, 200);
    round.ShapeType = TRepShape::qrsRoundRect;
    round.Brush.Color = clLime;
    round.Pen.Color = clGreen;
    r.Run();

    // The preview: the rule at half its height, the circle, no rounded rectangle.
    const QImage preview = PreviewPage(r.printer(), 1);
    KeepForLooking(preview, QStringLiteral("shapes-preview.png"));
    const int top = 100; // the band starts at the top margin
    // Worked: the rule's middle is 100 margin + 100 left + 250 = 450 tenths across, which Px turns
    // into 170 pixels; down, 100 + 50 + 20 = 170 tenths, half the rule's 40 high, gives 64.
    EXPECT_TRUE(PixelAround(preview, Px(100 + 100 + 250), Px(top + 50 + 20), Qt::red));
    // Five tenths below the rule's top is still white: the line is drawn at half the height, not
    // along the top edge.
    EXPECT_TRUE(PixelNear(preview, Px(100 + 100 + 250), Px(top + 50 + 5), Qt::white));
    // The circle spans 800 to 1100 in the band, so its centre column is 950 plus the margin; at
    // the band's top its blue outline touches.
    EXPECT_TRUE(PixelAround(preview, Px(100 + 800 + 150), Px(top), Qt::blue));
    // The middle of the rounded rectangle stays white on the preview, which does not draw it.
    EXPECT_TRUE(PixelNear(preview, Px(100 + 1200 + 200), Px(top + 100), Qt::white));

    // The PDF has all three, the rounded one filled with rounded corners.
    const QString path = ExportPdf(r, dir, QStringLiteral("shapes-report.pdf"));
    ASSERT_TRUE(QpdfClean(path));
    // At 96 dpi the PDF page has the preview's pixel size, so the same Px positions apply to both.
    const QImage pdf = RenderPdfPage(path, 1, 96); // one pixel per preview pixel
    KeepForLooking(pdf, QStringLiteral("shapes-report.png"));
    EXPECT_TRUE(PixelAround(pdf, Px(100 + 100 + 250), Px(top + 50 + 20), Qt::red));
    EXPECT_TRUE(PixelAround(pdf, Px(100 + 800 + 150), Px(top), Qt::blue));
    // The clear brush leaves the circle's inside unfilled.
    EXPECT_TRUE(PixelNear(pdf, Px(100 + 800 + 150), Px(top + 100), Qt::white));
    // The rounded rectangle's middle shows its fill.
    EXPECT_TRUE(PixelNear(pdf, Px(100 + 1200 + 200), Px(top + 100), Qt::green));
    // One pixel in from the box's top-left corner lies outside the rounded corner, so it stays
    // white.
    EXPECT_TRUE(PixelNear(pdf, Px(100 + 1200) + 1, Px(top) + 1, Qt::white));

    // Writers: the HTML writer gets the rule (its only rule), no other gets either.
    const QString html = ExportHtml(r, dir, QStringLiteral("rules.htm"));
    // Exactly one horizontal rule: the circle and the rounded rectangle add none.
    EXPECT_EQ(html.count(QStringLiteral("<hr ")), 1) << html.toStdString();
    // The pen's width 3 and red colour become the rule's size and colour attributes.
    EXPECT_TRUE(html.contains(QStringLiteral("size=\"3\" color=\"#FF0000\"")));
    // A filter named like the CSV writer, to see which controls a non-HTML writer is handed.
    NotingFilter csv(QStringLiteral("Comma separated"));
    r.report.ExportToFilter(csv);
    EXPECT_FALSE(csv.Graphics.contains(QStringLiteral("TRepHRule")));
    EXPECT_FALSE(csv.Graphics.contains(QStringLiteral("TRepPDFShape")));
}

TEST(ExtraPrintables, PicturesStretchOrClipOnThePreviewAndInThePdf)
{
    QTemporaryDir dir;
    ListReport r;
    r.Rows(1);
    TRepBand &band = r.Add(rbDetail, 600);
    auto &stretched = Place<TRepGrImage>(band, 0, 0, 400, 200);
    // An 8 x 4 picture stretched over 400 x 200 tenths: the red half covers the left 200 tenths.
    stretched.SetPicture(Picture(HalfRedHalfBlue(8, 4)));
    stretched.Stretch = true;
    auto &clipped = Place<TRepGrImage>(band, 800, 0, 400, 200);
    clipped.SetPicture(Picture(HalfRedHalfBlue(20, 10))); // smaller than the control
    clipped.ClipImage = true;
    EXPECT_TRUE(clipped.Transparent());
    r.Run();

    const QImage preview = PreviewPage(r.printer(), 1);
    const int top = 100, left = 100;
    // Stretched: 100 tenths in lies in the red half, 300 in the blue half.
    EXPECT_TRUE(PixelNear(preview, Px(left + 100), Px(top + 100), Qt::red));
    EXPECT_TRUE(PixelNear(preview, Px(left + 300), Px(top + 100), Qt::blue));
    // Natural size: 20 x 10 screen pixels from the top-left corner.
    EXPECT_TRUE(PixelNear(preview, Px(left + 800) + 5, Px(top) + 5, Qt::red));
    EXPECT_TRUE(PixelNear(preview, Px(left + 800) + 15, Px(top) + 5, Qt::blue));
    // Thirty pixels in is past the picture's 20 columns but still inside the 400-tenth box, and
    // that rest of the box stays white.
    EXPECT_TRUE(PixelNear(preview, Px(left + 800) + 30, Px(top) + 5, Qt::white));

    const QString path = ExportPdf(r, dir, QStringLiteral("pictures.pdf"));
    QString report;
    // The checker's report is printed if the file fails it.
    ASSERT_TRUE(QpdfClean(path, &report)) << report.toStdString();
    const QImage pdf = RenderPdfPage(path, 1, 96);
    EXPECT_TRUE(PixelNear(pdf, Px(left + 100), Px(top + 100), Qt::red));
    EXPECT_TRUE(PixelNear(pdf, Px(left + 300), Px(top + 100), Qt::blue));
    // Three pixels above the box's top is white: the stretched picture does not reach beyond its
    // box.
    EXPECT_TRUE(PixelNear(pdf, Px(left + 200), Px(top) - 3, Qt::white));
    EXPECT_TRUE(PixelNear(pdf, Px(left + 800) + 5, Px(top) + 5, Qt::red));
    EXPECT_TRUE(PixelNear(pdf, Px(left + 800) + 15, Px(top) + 5, Qt::blue));

    // Pictures go to every writer: the HTML writer saves them as JPEG files.
    const QString html = ExportHtml(r, dir, QStringLiteral("pictures.htm"));
    // One img tag per picture control.
    EXPECT_EQ(html.count(QStringLiteral("<img src=")), 2) << html.toStdString();
    const QRegularExpression src(QStringLiteral("<img src=\"([^\"]+)\""));
    for (auto it = src.globalMatch(html); it.hasNext();) {
        // Each src is a file name relative to the export directory; it must load as an image.
        const QImage jpeg(dir.filePath(it.next().captured(1)));
        EXPECT_FALSE(jpeg.isNull());
        // Two pixels in at mid-height is red, with a wider tolerance of 70 for JPEG's lossy
        // colours.
        EXPECT_TRUE(PixelNear(jpeg, 2, jpeg.height() / 2, Qt::red, 70));
    }
    NotingFilter csv(QStringLiteral("Comma separated"));
    r.report.ExportToFilter(csv);
    // Unlike rules and shapes, both pictures reach the CSV-named writer too.
    EXPECT_EQ(csv.Graphics.count(QStringLiteral("TRepGrImage")), 2);
}

namespace {

// A table "Pics" whose first record holds a 200 x 100 picture, red left, blue right.
void OpenPictureTable(TVemtMemTable &table)
{
    table.SetName(QStringLiteral("Pics"));
    // The field is a blob; the picture goes in as PNG bytes.
    table.FieldDefs().Add(QStringLiteral("pic"), ftBlob);
    // The table is opened after its fields are defined and before the first Append.
    table.Open();
    table.Append();
    // fromLatin1 maps each PNG byte one for one to the character with the same code, 0 to 255.
    table.FieldByName(QStringLiteral("pic"))->SetAsString(QString::fromLatin1(Encoded(HalfRedHalfBlue(200, 100), "PNG")));
    table.Post();
}

} // namespace

TEST(ExtraPrintables, FieldPicturesKeepTheirRatioAndEmptyFieldsWriteNothing)
{
    QTemporaryDir dir;
    TVemtMemTable table;
    OpenPictureTable(table);
    // A second record with the picture field left empty.
    table.Append();
    table.Post(); // no picture

    ListReport r;
    r.report.DataSets = {&table};
    r.report.MainController.DataSet = &table;
    TRepBand &band = r.Add(rbDetail, 1500); // one record a page
    auto &image = Place<TRepGrDBImage>(band, 0, 0, 600, 1000);
    image.DataSet = &table;
    image.DataField = QStringLiteral("pic");
    image.FitMode = TFitMode::fmKeepWidth;
    r.Run();
    // Two records, one page each.
    ASSERT_EQ(r.printer().RecordedPages(), 2);

    // Width 600 tenths, height 600 / 2 = 300 whatever the control's 1000.
    const QImage preview = PreviewPage(r.printer(), 1);
    const int top = 100, left = 100;
    // 250 tenths down is inside the picture's 300; 100 across is in the red half, 500 in the blue.
    EXPECT_TRUE(PixelNear(preview, Px(left + 100), Px(top + 250), Qt::red));
    EXPECT_TRUE(PixelNear(preview, Px(left + 500), Px(top + 250), Qt::blue));
    // 400 down is below the fitted picture, though still inside the control's 1000.
    EXPECT_TRUE(PixelNear(preview, Px(left + 300), Px(top + 400), Qt::white));

    const QString path = ExportPdf(r, dir, QStringLiteral("field-pictures.pdf"));
    ASSERT_TRUE(QpdfClean(path));
    const QImage pdf = RenderPdfPage(path, 1, 96);
    EXPECT_TRUE(PixelNear(pdf, Px(left + 100), Px(top + 250), Qt::red));
    EXPECT_TRUE(PixelNear(pdf, Px(left + 500), Px(top + 250), Qt::blue));
    EXPECT_TRUE(PixelNear(pdf, Px(left + 300), Px(top + 400), Qt::white));

    // The second record's empty field: nothing on its page.
    TRepPDFDocumentFilter filter{QString()};
    filter.OutputName = dir.filePath(QStringLiteral("again.pdf"));
    r.report.ExportToFilter(filter);
    ASSERT_EQ(filter.Writer().PageCount(), 2);
    // BI is the PDF operator that begins an inline image: the first page has the picture, the
    // second none.
    EXPECT_TRUE(filter.Writer().PageGraphicsLines(0).contains(QStringLiteral("BI")));
    EXPECT_FALSE(filter.Writer().PageGraphicsLines(1).contains(QStringLiteral("BI")));

    // Without a field of that name the picture is not drawn at all.
    image.DataField = QStringLiteral("missing");
    r.Run();
    // Where the picture's red half was is now white.
    EXPECT_TRUE(PixelNear(PreviewPage(r.printer(), 1), Px(left + 100), Px(top + 250), Qt::white));
}

// A layout whose picture table was freed before it runs prints without it:
// the printables and the sub-detail's controller that held the table let go
// of it instead of reading freed memory.
TEST(ExtraPrintables, ALayoutRunsAfterTheTableItPrintsWasFreed)
{
    ListReport r;
    r.Rows(2);
    TRepBand &band = r.Add(rbDetail, 300);
    // A sub-detail band whose controller's dataset is pointed at the same table below.
    auto &sub = r.report.AddBand(std::make_unique<TRepSubDetail>());
    auto &grImage = Place<TRepGrDBImage>(band, 0, 0, 100, 100);
    auto &dbImage = Place<TRepDBImage>(band, 100, 0, 100, 100);
    auto &text = Place<TRepDBText>(band, 200, 0, 300, 60);
    auto &rich = Place<TRepDBRichText>(band, 500, 0, 300, 60);
    auto pictures = std::make_unique<TVemtMemTable>();
    OpenPictureTable(*pictures);
    // Five holders of one raw pointer to the table: four data controls and the sub-detail's
    // controller.
    grImage.DataSet = dbImage.DataSet = text.DataSet = rich.DataSet = sub.Controller.DataSet = pictures.get();
    grImage.DataField = dbImage.DataField = rich.DataField = QStringLiteral("pic");
    text.SetDataField(QStringLiteral("pic"));
    // Frees the table while all five still point at it.
    pictures.reset();
    // Each holder must have been reset to null when the table was destroyed.
    for (TDataSet *held : {grImage.DataSet, dbImage.DataSet, text.DataSet, rich.DataSet, sub.Controller.DataSet})
        EXPECT_EQ(held, nullptr);
    // The run completes and records a single page.
    r.Run();
    EXPECT_EQ(r.printer().RecordedPages(), 1);
}

TEST(ExtraPrintables, AFieldPictureThatDoesNotStretchFitsItsBoxInProportionCentred)
{
    QTemporaryDir dir;
    TVemtMemTable table;
    OpenPictureTable(table);

    ListReport r;
    r.report.DataSets = {&table};
    r.report.MainController.DataSet = &table;
    TRepBand &band = r.Add(rbDetail, 1500);
    auto &image = Place<TRepDBImage>(band, 0, 0, 600, 1000);
    image.DataSet = &table;
    image.DataField = QStringLiteral("pic");
    // Stretch off: the picture is scaled to fit the box in proportion instead of filling it.
    image.Stretch = false;

    // PDF: 600 wide, 300 high, 350 down from the box's top.
    const QString path = ExportPdf(r, dir, QStringLiteral("db-picture.pdf"));
    ASSERT_TRUE(QpdfClean(path));
    const QImage pdf = RenderPdfPage(path, 1, 96);
    const int top = 100, left = 100;
    // 350 + 300 / 2 = 500 is the middle row of the fitted picture, which spans 350 to 650 tenths
    // down.
    EXPECT_TRUE(PixelNear(pdf, Px(left + 100), Px(top + 500), Qt::red));
    EXPECT_TRUE(PixelNear(pdf, Px(left + 500), Px(top + 500), Qt::blue));
    EXPECT_TRUE(PixelNear(pdf, Px(left + 585), Px(top + 500), Qt::blue)); // its own 200 pixels end before
    // 200 and 800 lie above and below that span, where the box stays white.
    EXPECT_TRUE(PixelNear(pdf, Px(left + 300), Px(top + 200), Qt::white));
    EXPECT_TRUE(PixelNear(pdf, Px(left + 300), Px(top + 800), Qt::white));

    // HTML: the picture file holds the fitted picture, twice as wide as high.
    const QString html = ExportHtml(r, dir, QStringLiteral("db-picture.htm"));
    // Captures the picture file, then the width and height written in the tag.
    const QRegularExpression img(QStringLiteral("<img src=\"([^\"]+)\" width=(\\d+) height=(\\d+)>"));
    const QRegularExpressionMatch m = img.match(html);
    ASSERT_TRUE(m.hasMatch()) << html.toStdString();
    const int w = m.captured(2).toInt(), h = m.captured(3).toInt();
    // The width is the box's 600 tenths in pixels, Px(600) = 227, within one.
    EXPECT_NEAR(w, Px(600), 1);
    // The height is half the width, the picture's own 2:1 ratio, about 113.
    EXPECT_NEAR(h, w / 2, 1);
    QImage jpeg(dir.filePath(m.captured(1)));
    ASSERT_FALSE(jpeg.isNull());
    // The saved file is already scaled to the tag's size, not the table's 200 x 100.
    EXPECT_EQ(jpeg.size(), QSize(w, h));
    // A quarter of the width lies in the red half, three quarters in the blue.
    EXPECT_TRUE(PixelNear(jpeg, w / 4, h / 2, Qt::red));
    EXPECT_TRUE(PixelNear(jpeg, 3 * w / 4, h / 2, Qt::blue));
}

TEST(ExtraPrintables, HtmlLabelsFollowTheirNameAndPrintTheirCaption)
{
    ListReport r;
    r.Rows(1);
    TRepBand &band = r.Add(rbDetail, 300);
    auto &label = Place<TRepHTMLLabel>(band, 100, 50, 800, 60);
    label.SetName(QStringLiteral("Label1"));
    // A fresh caption follows the control's name.
    EXPECT_EQ(label.Caption(), QStringLiteral("Label1"));
    label.SetName(QStringLiteral("Label2"));
    EXPECT_EQ(label.Caption(), QStringLiteral("Label2"));
    // CR LF splits the caption into two lines and is kept in neither.
    label.SetCaption(QStringLiteral("a\r\nb"));
    EXPECT_EQ(label.Lines(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    label.SetCaption(QStringLiteral("Сайт семьи"));
    // Once the caption is set to text other than the name, renaming leaves it alone.
    label.SetName(QStringLiteral("Link"));
    EXPECT_EQ(label.Caption(), QStringLiteral("Сайт семьи"));
    label.LinkText = QStringLiteral("https://example.org/");
    r.Run();

    bool found = false;
    for (const PageText &t : TextsOf(r.printer(), 1))
        found = found || (t.Text == QStringLiteral("Сайт семьи") && std::abs(t.X - 200) < 5);
    EXPECT_TRUE(found);

    // The HTML writer shows the caption as the link; no other writer gets it.
    QTemporaryDir dir;
    const QString html = ExportHtml(r, dir, QStringLiteral("label.htm"));
    // The blank between the words becomes &nbsp; in the link text.
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"https://example.org/\">Сайт&nbsp;семьи</a>")))
        << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("%!")));
    // Targets are URLs: blanks and Cyrillic percent-encoded, not entities;
    // an anchor's own name stays text.
    label.LinkText = QStringLiteral("https://example.org/мои файлы/a b.html?x=1&y=2");
    r.Run();
    // The target's UTF-8 bytes and blanks are percent-encoded, while & stays a character and is
    // written as &amp; inside the attribute.
    EXPECT_TRUE(ExportHtml(r, dir, QStringLiteral("url.htm"))
                    .contains(QStringLiteral("<a href=\"https://example.org/%D0%BC%D0%BE%D0%B8%20%D1%84%D0%B0%D0%B9%D0%BB%D1%8B/"
                                             "a%20b.html?x=1&amp;y=2\">")));
    label.LinkText = QStringLiteral("глава \"1\"");
    // A name jump puts # before the encoded name; the quotes become %22.
    label.LinkType = TLinkDef::ldNameJump;
    r.Run();
    EXPECT_TRUE(ExportHtml(r, dir, QStringLiteral("jump.htm"))
                    .contains(QStringLiteral("<a href=\"#%D0%B3%D0%BB%D0%B0%D0%B2%D0%B0%20%221%22\">")));
    // A name label writes the name as an anchor name, with the quotes as &quot; entities instead
    // of percent codes.
    label.LinkType = TLinkDef::ldNameLabel;
    r.Run();
    EXPECT_TRUE(ExportHtml(r, dir, QStringLiteral("name.htm")).contains(QStringLiteral("<a name=\"глава &quot;1&quot;\">")));
    label.LinkType = TLinkDef::ldHTTPJump;
    label.LinkText = QStringLiteral("https://example.org/");
    NotingFilter csv(QStringLiteral("Comma separated"));
    r.report.ExportToFilter(csv);
    // The CSV-named writer gets no text from the label at all.
    EXPECT_TRUE(csv.Texts.isEmpty());
}

TEST(ExtraPrintables, HtmlLabelsTooLowPrintOnlyWhenTheBandMayGrow)
{
    ListReport r;
    r.Rows(1);
    TRepBand &band = r.Add(rbDetail, 300);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(20); // a line of about 80 tenths
    // 20 tenths high, a quarter of the line the font needs.
    auto &label = Place<TRepHTMLLabel>(band, 0, 0, 800, 20);
    label.AutoSize = false; // AutoSize would make the label a line high
    label.SetFont(font);
    label.SetName(QStringLiteral("Tall"));
    r.Run();
    // The line does not fit and the band may not grow, so nothing is printed.
    EXPECT_TRUE(r.Texts(1).isEmpty());
    // Letting the band stretch prints the name, which is also the caption.
    label.AutoStretch = true;
    r.Run();
    EXPECT_EQ(r.Texts(1), QStringList({QStringLiteral("Tall")}));
}

TEST(ExtraPrintables, HtmlLabelsWrapWithoutAutoSize)
{
    ListReport r;
    TRepBand &band = r.Add(rbDetail, 300);
    // Width 0 for now; it is set from a measured text below.
    auto &label = Place<TRepHTMLLabel>(band, 0, 0, 0, 60);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    label.SetFont(font);
    label.AutoSize = false;
    TCanvas measure;
    measure.Font = font;
    // Room for "one two " but not for "three".
    label.Size.Values[TRepPrintableSize::iWidth] = (measure.TextWidth(QStringLiteral("one two t")) + 1) * 254.0 / 96;
    label.SetCaption(QStringLiteral("one two three"));
    EXPECT_EQ(label.Lines(), QStringList({QStringLiteral("one two "), QStringLiteral("three")}));
    // Without word wrap, text past the first line that fits is dropped, not moved to a new line.
    label.WordWrap = false;
    label.SetCaption(QStringLiteral("one two three"));
    EXPECT_EQ(label.Lines(), QStringList({QStringLiteral("one two ")}));
}
