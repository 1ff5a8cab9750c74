/*
 * Lays out a landscape printout of rows with date, items, money, price, quantities, person, place
 * and comment. A page header comes first, then a title band with an account line, an italic period
 * line and a shaded result line. The column header and detail band are placed on one shared table
 * of column positions, and a summary holds money and quantity sums above three shaded label lines.
 * The data set passed in feeds the controller and every detail text. The title labels, the three
 * summary labels and the quantity sum masks start empty and are left for the caller to set.
 */
#include "analysis/ZorbPrh.h"

namespace zorbel {

namespace {

const QString &Money = PrnMoneyMask;
// Background of the balance lines.
constexpr TColor BalanceBack = 0xD7DBDB; // RGB(219,219,215)

// Column positions (left, width) in millimetres across the landscape page.
struct TCol {
    double Left, Width;
};
constexpr TCol ColNo{1, 9}, ColDate{10, 19}, ColItems{30, 50}, ColDt{81, 24}, ColCt{106, 24}, ColPrice{131, 18},
    ColQdt{150, 16}, ColQct{167, 16}, ColPers{185, 26}, ColFirm{212, 26}, ColCom{239, 37};

} // namespace

TQHist::TQHist(TDataSet *dataSet)
{
    SetupPrintoutLayout(*this, true);
    Options = unsigned(TBandReportOption::FirstPageHeader) | unsigned(TBandReportOption::LastPageFooter);
    if (dataSet)
        DataSets.push_back(dataSet);
    MainController.DataSet = dataSet;
    const TPrnFont f10{10}, f10b{10, true}, f8{8}, f8b{8, true};
    const auto right = TAlignment::taRightJustify;
    const auto left = TAlignment::taLeftJustify;

    RepBand1 = &AddPrintoutBand(*this, rbPageHeader, 7, QStringLiteral("RepBand1"));
    RepSysData3 = &PlaceSysData(*RepBand1, QStringLiteral("RepSysData3"), qrsDateTime, QString(), 1, 1, 60, 5, f10);
    RepSysData2 = &PlaceSysData(*RepBand1, QStringLiteral("RepSysData2"), qrsPageNumber, QStringLiteral("стр "), 120,
                                1, 37, 5, f10, TAlignment::taCenter);
    RepSysData4 = &PlaceSysData(*RepBand1, QStringLiteral("RepSysData4"), qrsDetailCount, QStringLiteral("строк: "),
                                215, 1, 61, 5, f10, right);

    RepBand2 = &AddPrintoutBand(*this, rbTitle, 20, QStringLiteral("RepBand2"));
    RepLacc = &PlaceLabel(*RepBand2, QStringLiteral("RepLacc"), QString(), 0, 1, 277, 5, f10b, TAlignment::taCenter);
    RepLPer = &PlaceLabel(*RepBand2, QStringLiteral("RepLPer"), QString(), 0, 7, 277, 5, {10, false, true},
                          TAlignment::taCenter);
    // This label is opaque with the shaded background, while PlaceLabel makes every other placed
    // text transparent.
    RepLRes = &PlaceLabel(*RepBand2, QStringLiteral("RepLRes"), QString(), 1, 13, 275, 5, f10b);
    RepLRes->SetTransparent(false);
    RepLRes->Color = BalanceBack;

    RepBand3 = &AddPrintoutBand(*this, rbColumnHeader, 6, QStringLiteral("RepBand3"));
    TRepBand &h = *RepBand3;
    // Every title is 8 pt bold and 4 mm tall, 1 mm down in the 6 mm band; the name is passed as
    // text, so the number and items titles get empty names.
    auto title = [&](const char *name, const QString &caption, TCol c, TAlignment a) {
        return &PlaceLabel(h, QString::fromLatin1(name), caption, c.Left, 1, c.Width, 4, f8b, a);
    };
    title("", QStringLiteral("№"), ColNo, left);
    RepLabDate = title("RepLabDate", QStringLiteral("Дата"), ColDate, TAlignment::taCenter);
    title("", QStringLiteral("Статьи"), ColItems, left);
    RepLabDt = title("RepLabDt", QStringLiteral("Приход"), ColDt, right);
    RepLabCt = title("RepLabCt", QStringLiteral("Расход"), ColCt, right);
    RepLabPrice = title("RepLabPrice", QStringLiteral("Цена"), ColPrice, right);
    RepLabQdt = title("RepLabQdt", QStringLiteral("Кол.+"), ColQdt, right);
    RepLabQct = title("RepLabQct", QStringLiteral("Кол.-"), ColQct, right);
    RepLabPers = title("RepLabPers", QStringLiteral("Кто"), ColPers, left);
    RepLabFirm = title("RepLabFirm", QStringLiteral("Где"), ColFirm, left);
    RepLabCom = title("RepLabCom", QStringLiteral("Примеч."), ColCom, left);

    RepBand4 = &AddPrintoutBand(*this, rbDetail, 8, QStringLiteral("RepBand4"));
    TRepBand &d = *RepBand4;
    // Detail texts are 3.5 mm tall, 0.5 mm down in the 8 mm band, and all read from the
    // constructor's dataSet.
    auto data = [&](const char *name, const char *field, const QString &mask, TCol c, TAlignment a) {
        return &PlaceDBText(d, QString::fromLatin1(name), dataSet, QString::fromLatin1(field), mask, c.Left, 0.5,
                            c.Width, 3.5, f8, a);
    };
    RepSysData1 = &PlaceSysData(d, QStringLiteral("RepSysData1"), qrsDetailNo, QString(), ColNo.Left, 0.5, ColNo.Width,
                                3.5, f8);
    RepDBDate = data("RepDBDate", "date_real", QString(), ColDate, TAlignment::taCenter);
    RepDBText1 = data("RepDBText1", "Itms", QString(), ColItems, left);
    RepDBText1->WordWrap = true;
    // The height is written directly in 0.1 mm: 70 is 7 mm, twice the 3.5 mm placed, and 0.5 + 7
    // still fits in the 8 mm band.
    RepDBText1->Size.Values[TRepPrintableSize::iHeight] = 70; // two lines
    RepDBText6 = data("RepDBText6", "Dt", Money, ColDt, right);
    RepDBText5 = data("RepDBText5", "Ct", Money, ColCt, right);
    RepDBText7 = data("RepDBText7", "price", Money, ColPrice, right);
    RepDBQ1 = data("RepDBQ1", "qdt", QString(), ColQdt, right);
    RepDBQ2 = data("RepDBQ2", "qct", QString(), ColQct, right);
    RepDBText10 = data("RepDBText10", "Pers", QString(), ColPers, left);
    RepDBText11 = data("RepDBText11", "Firm", QString(), ColFirm, left);
    RepDBText12 = data("RepDBText12", "comment", QString(), ColCom, left);
    RepDBText12->WordWrap = true;
    RepDBText12->Size.Values[TRepPrintableSize::iHeight] = 70;

    // The summary holds the sums on two rows: dt and ct at 1 mm with their difference under the Ct
    // column at 6 mm, and the quantities likewise under Qdt and Qct.
    RepBand5 = &AddPrintoutBand(*this, rbSummary, 31, QStringLiteral("RepBand5"));
    TRepBand &s = *RepBand5;
    auto sum = [&](const char *name, const char *expr, TCol c, double top) {
        return &PlaceExpr(s, QString::fromLatin1(name), QString::fromLatin1(expr), Money, c.Left, top, c.Width, 5,
                          f10b);
    };
    RepEDt = sum("RepEDt", "Sum(dt)", ColDt, 1);
    RepExpr1 = sum("RepExpr1", "Sum(ct)", ColCt, 1);
    RepExpr4 = sum("RepExpr4", "Sum(dt-ct)", ColCt, 6);
    RepEQ1 = sum("RepEQ1", "Sum(qdt)", ColQdt, 1);
    RepEQ2 = sum("RepEQ2", "Sum(qct)", ColQct, 1);
    RepEQ = sum("RepEQ", "Sum(qdt-qct)", ColQct, 6);
    for (TRepExpr *q : {RepEQ1, RepEQ2, RepEQ})
        q->Mask.clear(); // set by the print command
    // Three full-width lines at 12, 18 and 24 mm; the last ends at 29 mm, inside the 31 mm band,
    // and all start with empty captions.
    RepL = &PlaceLabel(s, QStringLiteral("RepL"), QString(), 1, 12, 275, 5, f10b);
    RepLq = &PlaceLabel(s, QStringLiteral("RepLq"), QString(), 1, 18, 275, 5, f10);
    RepLy = &PlaceLabel(s, QStringLiteral("RepLy"), QString(), 1, 24, 275, 5, f10);
    for (TRepLabel *l : {RepL, RepLq, RepLy}) {
        l->SetTransparent(false);
        l->Color = BalanceBack;
    }
}

} // namespace zorbel
