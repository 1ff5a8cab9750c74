// The operation card: layout, showing for a row and the check on OK. Its
// keys and buttons are in ZorbCardKeys.cpp, its month totals and the
// category's history in ZorbCardTotals.cpp.
//
//   +--+---------------------------------------------------------------+
//   |L | [Сумма] [DBESum      ] [=] [%]        LabQlim                 |
//   |a |  Цена   [DBEPrice    ] [=]                                    |
//   |b |  Кол-во [DBEQuant    ] [=]                                    |
//   |A | PanTrans: Счёт [DBLTrans              ]                       |
//   |c |   GrRate: [DBETrans_Ref] [=]  [x] [DBERate] [=]               |
//   |c | [От кого (Кому)] [DBLWho           ] [+] [-]                  |
//   |o | [Откуда (Куда) ] [DBLWhere         ] [+] [-]                  |
//   |u | [Примеч.]        [DBEComm                       ] [-]         |
//   |n |  Курс  [DBE_Rate]   [ ] Дата  [ ] За что?                      |
//   |t | PanDate [<] dd.mm.yy ddd [>]                     LabSum       |
//   |  | Lab1  Lab2                               [ OK ] [ Cancel ]    |
//   +--+---------------------------------------------------------------+
#include "core/ZorbCard.h"

#include "core/TulnDlg.h"
#include "core/ZorbBound.h"
#include "core/ZorbText.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Money.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <tuple>

namespace zorbel {
namespace {

// Cells of this colour mark the one field that ToggleDerivedField shows the card will compute from
// the other two.
constexpr TColor DerivedColor = 14606308; // light grey: the field the card computes

// Counts a missing or null field as zero; any other value becomes integer money units through
// MoneyToUnits. FormShow uses it to read the receiving leg's Dt into TransferAmount.
int64_t Units(const TField *f) { return !f || f->IsNull() ? 0 : MoneyToUnits(f->AsFloat()); }

} // namespace

// Builds every control, places them once with LayOut(false), sets up the card's own account list
// and history query, binds all handlers, and only then calls DoCreate, so FormCreate runs with the
// whole form in place.
TFormCard::TFormCard(TDm &Dm, TPosting &Post, TMainOptions &Options)
    : DataAcc(&Tb_Acc), DataItmHist(&QitmHist), dm_(Dm), post_(Post), options_(Options)
{
    SetName(U("FormCard"));
    SetKeyPreview(true);
    QFont font(QStringLiteral("Arial"), 8);
    setFont(font);

    LabAccount = new TLabel(this, U("LabAccount"));
    LabAccount->SetAutoSize(false);
    LabAccount->SetAlignment(TAlignment::taCenter);

    // Controls are made here and placed by LayOut, for the fonts they have.
    const auto editOn = [](QWidget *parent, TDataSource *source, const char *name, int tag) {
        auto *e = new TDBEdit(parent, U(name));
        e->SetTag(tag);
        e->SetDataSource(source);
        e->SetWidestText(WidestMoneyText()); // its field's widest figure once bound
        return e;
    };
    const auto edit = [&](const char *name, int tag) { return editOn(this, &dm_.DataHist, name, tag); };
    const auto buttonOn = [](QWidget *parent, const char *name, const char *caption, int tag) {
        auto *b = new TButton(parent, U(name));
        b->SetCaption(U(caption));
        b->SetTag(tag);
        return b;
    };
    const auto button = [&](const char *name, const char *caption, int tag) {
        return buttonOn(this, name, caption, tag);
    };
    const auto label = [this](const char *name, const char *caption) {
        auto *l = new TLabel(this, U(name));
        l->SetCaption(U(caption));
        return l;
    };

    // ButSum keeps tag 0, so only DBESum and ButSumEv carry the sum's tag 1.
    ButSum = button("ButSum", "Сумма", 0);
    ButSum->SetHint(U("Калькулятор 2*2... (F6)"));
    DBESum = edit("DBESum", 1);
    ButSumEv = button("ButSumEv", "=", 1);
    ButPerc = button("ButPerc", "%", 0);
    ButPerc->SetHint(U("Клавиши '%' и пробел пересчитывают сумму на этот процент"));
    LabQlim = new TLabel(this, U("LabQlim"));
    LabQlim->SetHint(U("Количество в месяц"));
    // No caption label is built for the sum row, so this pointer stays null.
    LabSumCaption = nullptr;
    LabPrice = label("LabPrice", "Цена");
    DBEPrice = edit("DBEPrice", 2);
    DBEPrice->SetDataField(QStringLiteral("PRICE"));
    ButPriceEv = button("ButPriceEv", "=", 2);
    LabQuant = label("LabQuant", "Кол-во");
    DBEQuant = edit("DBEQuant", 3);
    ButQuantEv = button("ButQuantEv", "=", 3);

    // The transfer panel starts hidden. FormShow shows it only in transfer mode, and LayOut puts
    // it over the price and quantity rows.
    PanTrans = new TPanel(this, U("PanTrans"));
    PanTrans->SetBevelOuter(TBevelCut::bvNone);
    PanTrans->setAutoFillBackground(true);
    LabTrans = new TLabel(PanTrans, U("LabTrans"));
    LabTrans->SetCaption(U("Счёт"));
    DBLTrans = new TDBLookupComboBox(PanTrans, U("DBLTrans"));
    DBLTrans->SetDataSource(&dm_.DataHist);
    DBLTrans->SetDataField(QStringLiteral("REF_ACCOUNT"));
    DBLTrans->SetListSource(&DataAcc);
    DBLTrans->SetKeyField(QStringLiteral("ID_ACCOUNT"));
    DBLTrans->SetListField(QStringLiteral("Acc"));
    DBLTrans->SetDropDownRows(15);
    GrRate = new TGroupBox(PanTrans, U("GrRate"));
    GrRate->SetCaption(U("Сумма перевода и кросс-курс (цена)"));
    // This edit is bound to dm_.DataTrans, not to the history row: it shows and writes the
    // receiving leg's Dt.
    DBETrans_Ref = editOn(GrRate, &dm_.DataTrans, "DBETrans_Ref", 4);
    DBETrans_Ref->SetDataField(QStringLiteral("Dt"));
    ButTransEv = buttonOn(GrRate, "ButTransEv", "=", 4);
    // The button starts down with the caption "x". AllowAllUp lets it be released again although
    // it is alone in group 7.
    ButDiv = new TSpeedButton(GrRate, U("ButDiv"));
    ButDiv->SetGroupIndex(7);
    ButDiv->SetAllowAllUp(true);
    ButDiv->SetDown(true);
    ButDiv->SetCaption(U("x"));
    ButDiv->SetHint(U("умножить"));
    DBERate = editOn(GrRate, &dm_.DataHist, "DBERate", 5);
    DBERate->SetHint(U("Цена (кросс-курс) перевода"));
    DBERate->SetDataField(QStringLiteral("PRICE"));
    ButRateEv = buttonOn(GrRate, "ButRateEv", "=", 5);
    GrRate->SetVisible(false);
    PanTrans->SetVisible(false);

    // Each toggle has a group of its own, and AllowAllUp lets it go up and down on its own,
    // independent of every other button.
    const auto toggle = [this](const char *name, const char *caption, int group) {
        auto *b = new TSpeedButton(this, U(name));
        b->SetCaption(U(caption));
        b->SetHint(U("Подставлять последнее"));
        b->SetAllowAllUp(true);
        b->SetGroupIndex(group); // each alone in its group
        return b;
    };
    // Binds a history field to a list source through key and display fields; the drop-down shows
    // 20 rows.
    const auto lookup = [this](const char *name, int tag, const char *field, TDataSource *list, const char *key,
                               const char *listField) {
        auto *l = new TDBLookupComboBox(this, U(name));
        l->SetTag(tag);
        l->SetDataSource(&dm_.DataHist);
        l->SetDataField(U(field));
        l->SetListSource(list);
        l->SetKeyField(U(key));
        l->SetListField(U(listField));
        l->SetDropDownRows(20);
        return l;
    };
    ButWho = toggle("ButWho", "От кого (Кому)", 134);
    DBLWho = lookup("DBLWho", 1, "ID_Person", &dm_.DataPerson, "ID_PERSON", "NAME");
    ButFindWho = button("ButFindWho", "+", 1);
    ButDelWho = button("ButDelWho", "-", 1);
    ButWhere = toggle("ButWhere", "Откуда (Куда)", 162);
    DBLWhere = lookup("DBLWhere", 2, "ID_Firm", &dm_.DataFirm, "ID_FIRM", "FIRM");
    ButFindWhere = button("ButFindWhere", "+", 2);
    ButDelWhere = button("ButDelWhere", "-", 2);
    for (TButton *b : {ButFindWho, ButFindWhere})
        b->SetHint(U("Добавить в список..."));
    for (TButton *b : {ButDelWho, ButDelWhere})
        b->SetHint(U("Очистить поле"));
    ButComm = button("ButComm", "Примеч.", 0);
    ButComm->SetHint(U("Список примечаний... (F7)"));
    DBEComm = new TDBMemo(this, U("DBEComm"));
    DBEComm->SetScrollBars(TScrollStyle::ssVertical);
    DBEComm->SetWantReturns(false);
    DBEComm->SetDataSource(&dm_.DataHist);
    DBEComm->SetDataField(QStringLiteral("Comment"));
    ButDelComm = button("ButDelComm", "-", 3);
    ButDelComm->SetHint(U("Очистить поле"));

    LabRate = label("LabRate", "Курс");
    DBE_Rate = edit("DBE_Rate", 6);
    DBE_Rate->SetDataField(QStringLiteral("Rate"));
    ChDate = new TCheckBox(this, U("ChDate"));
    ChDate->SetCaption(U("Дата"));
    ChDate->SetHint(U("Заменить на новую дату"));
    ChDate->SetVisible(false);
    ChCategory = new TCheckBox(this, U("ChCategory"));
    ChCategory->SetCaption(U("За что?"));
    ChCategory->SetHint(U("Заменить на новую статью расхода-прихода"));
    ChCategory->SetVisible(false);

    PanDate = new TPanel(this, U("PanDate"));
    PanDate->SetHint(U("Дата использования"));
    PanDate->SetBevelOuter(TBevelCut::bvLowered);
    // PanDate is exactly 170 by 22 pixels: ButPrior sits at x 0 and ButNext at x 150, each 20
    // wide, so the two buttons fill its two ends.
    PanDate->SetBounds(0, 0, 170, 22);
    ButPrior = new TButton(PanDate, U("ButPrior"));
    ButPrior->SetCaption(U("<"));
    ButPrior->SetTag(1);
    ButPrior->SetBounds(0, 0, 20, 22);
    ButNext = new TButton(PanDate, U("ButNext"));
    ButNext->SetCaption(U(">"));
    ButNext->SetTag(2);
    ButNext->SetBounds(150, 0, 20, 22);
    LabSum = new TLabel(this, U("LabSum"));
    LabSum->SetHint(U("(F8)"));
    Lab2 = new TLabel(this, U("Lab2"));
    Lab1 = new TLabel(this, U("Lab1"));
    Lab1->SetVisible(false);
    Lab2->SetVisible(false);
    ButOk = button("ButOk", "OK", 0);
    ButOk->SetDefault(true);
    ButCancel = button("ButCancel", "Cancel", 0);
    ButCancel->SetCancel(true);
    ButCancel->SetModalResult(mrCancel);
    // LayOut runs here, before any font change, so the sizes it records as designed_ are those of
    // the window's own 8-pt font.
    LayOut(false);

    // Own datasets: the other accounts and the category's history.
    Tb_Acc.SetName(U("Tb_Acc"));
    Tb_Acc.SetDatabase(&dm_.Db);
    Tb_Acc.SetTableName(QStringLiteral("Tb_Account"));
    Tb_Acc.SetIndexFieldNames(QStringLiteral("ACCOUNT"));
    Tb_Acc.AddField<TSmallintField>(QStringLiteral("ID_ACCOUNT"));
    Tb_Acc.AddField<TStringField>(QStringLiteral("ACCOUNT"), fkData, 30);
    Tb_Acc.AddField<TStringField>(QStringLiteral("CURRENCY"), fkData, 15);
    Tb_Acc.AddField<TFloatField>(QStringLiteral("REST"))->SetDisplayFormat(QStringLiteral("#,##0.00"));
    Tb_Acc.AddField<TFloatField>(QStringLiteral("Rate"));
    Tb_Acc.AddField<TStringField>(QStringLiteral("Acc"), fkCalculated, 30);
    // The account list is filtered. FormShow sets the filter so the list leaves out the current
    // account before it opens it.
    Tb_Acc.SetFiltered(true);
    // Fills the calculated Acc field that DBLTrans shows for each account in its list.
    Tb_Acc.OnCalcFields = [this](TDataSet *d) { Tb_AccCalcFields(d); };
    DataAcc.OnDataChange = [this](TDataSource *s, TField *f) { DataAccDataChange(s, f); };
    QitmHist.SetName(U("QitmHist"));
    QitmHist.SetDatabase(&dm_.Db);
    // PrepareHistory replaces entries 1 and 2 of this SQL before each open. The descending
    // date_real order puts the newest row first, and FormShow depends on that when it copies the
    // first row's comment.
    QitmHist.SQL() = QStringList{QStringLiteral("select * from tb_hist"), QStringLiteral("where id_account=1"),
                                 QStringLiteral("and level3=33"), QStringLiteral("order by date_real desc")};

    // Bindings of the form layout.
    OnCreate = [this](TObject *s) { FormCreate(s); };
    OnShow = [this](TObject *s) { FormShow(s); };
    OnClose = [this](TObject *s, TCloseAction &a) { FormClose(s, a); };
    OnKeyDown = [this](TObject *s, WORD &k, TShiftState sh) { FormKeyDown(s, k, sh); };
    ButOk->OnClick = [this](TObject *s) { ButOkClick(s); };
    // The five "=" buttons share one handler; their tags tell which field to evaluate.
    for (TButton *b : {ButSumEv, ButPriceEv, ButQuantEv, ButTransEv, ButRateEv})
        b->OnClick = [this](TObject *s) { ButSumEvClick(s); };
    // DBETrans_Ref gets the key-press handler along with the others, but it is left out of the
    // key-down handler below.
    for (TDBEdit *e : {DBESum, DBEPrice, DBEQuant, DBERate, DBE_Rate, DBETrans_Ref})
        e->OnKeyPress = [this](TObject *s, QChar &k) { DBESumKeyPress(s, k); };
    for (TDBEdit *e : {DBESum, DBEPrice, DBEQuant, DBERate, DBE_Rate})
        e->OnKeyDown = [this](TObject *s, WORD &k, TShiftState sh) { DBESumKeyDown(s, k, sh); };
    DBLTrans->OnKeyPress = [this](TObject *s, QChar &k) { DBLTransKeyPress(s, k); };
    // Moves the account list to the chosen target account. DataAcc's change handler then decides
    // again whether the cross-rate group is shown. Nothing moves while the list is closed or the
    // key is empty.
    DBLTrans->OnChange = [this](TObject *) {
        const Variant key = DBLTrans->KeyValue();
        if (Tb_Acc.Active() && !VarIsClear(key))
            Tb_Acc.Locate(QStringLiteral("ID_ACCOUNT"), key, {});
    };
    for (TButton *b : {ButFindWho, ButFindWhere})
        b->OnClick = [this](TObject *s) { ButFindWhoClick(s); };
    for (TDBLookupComboBox *l : {DBLWho, DBLWhere}) {
        l->OnKeyPress = [this](TObject *s, QChar &k) { DBLWhoKeyPress(s, k); };
        l->OnKeyDown = [this](TObject *s, WORD &k, TShiftState sh) { DBLWhoKeyDown(s, k, sh); };
    }
    for (TButton *b : {ButDelWho, ButDelWhere, ButDelComm})
        b->OnClick = [this](TObject *s) { ButDelWhoClick(s); };
    ButComm->OnClick = [this](TObject *s) { ButCommClick(s); };
    DBEComm->OnKeyPress = [this](TObject *s, QChar &k) { DBECommKeyPress(s, k); };
    DBEComm->OnEnter = [this](TObject *s) { DBECommEnter(s); };
    ButSum->OnClick = [this](TObject *s) { ButSumClick(s); };
    ButDiv->OnClick = [this](TObject *s) { ButDivClick(s); };
    ButPerc->OnClick = [this](TObject *s) { ButPercClick(s); };
    LabSum->OnClick = [this](TObject *s) { LabSumClick(s); };
    LabAccount->OnClick = [this](TObject *s) { LabAccountClick(s); };
    for (TButton *b : {ButPrior, ButNext})
        b->OnClick = [this](TObject *s) { ButPriorClick(s); };
    // Comes after every binding, so the create handler above is already set when DoCreate runs.
    DoCreate();
}

TFormCard::~TFormCard()
{
    // DoDestroy runs first; the card's own datasets are closed after it.
    DoDestroy();
    Tb_Acc.Close();
    QitmHist.Close();
}

void TFormCard::LayOut(bool KeepLarger)
{
    // A row is as tall as its data controls need in their font (22 pixels at
    // the designed 8 pt); the text controls grow with their font, each money
    // edit is as wide as its widest figure (TEdit::SetWidestText), and what
    // stands beside a control starts where it ends. Sizes are the designed
    // ones at 8 pt.
    constexpr int gap = 6; // between rows
    // A row is never lower than 22 pixels, and it grows to whichever of the sum edit or the lookup
    // list asks for more height.
    const int row = std::max({22, DBESum->sizeHint().height(), DBLWho->sizeHint().height()});
    // Ratio of the data controls' font height to the window's font height, never below 1. For
    // example, a 16-pixel grid font against a 13-pixel window font gives about 1.23.
    const double scale = std::max(1.0, double(QFontMetrics(DBLWho->font()).height()) / QFontMetrics(font()).height());
    // A text control grows with its font while the window stays within its
    // screen (its names are cut at the edge as at 8 pt; figures never are).
    const QScreen *shown = screen() ? screen() : QGuiApplication::primaryScreen();
    // The screen width left after 240 pixels. With no screen the room is 0, and grown then gives
    // back the designed width unchanged.
    const int room = shown ? shown->availableGeometry().width() - 240 : 0;
    // Scales a width, but never past the room and never below the designed width. A 300-pixel list
    // at scale 1.5 becomes 450; with only 400 pixels of room it stops at 400.
    const auto grown = [scale, room](int width) {
        return std::max(width, std::min(int(std::ceil(width * scale)), room));
    };
    // Centres a 16-pixel label in its row: for a 22-pixel row the label sits 3 pixels lower.
    const auto labelTop = [row](int top) { return top + (row - 16) / 2; };
    int right = 0; // the rightmost edge of the rows
    // Places a control and gives its right edge (a money edit may widen itself).
    const auto place = [&right](TControl *c, int left, int top, int width, int height) {
        c->SetBounds(left, top, width, height);
        right = std::max(right, c->Left() + c->Width());
        return c->Left() + c->Width();
    };

    int top = 8;
    place(ButSum, 24, top, 60, row);
    int x = place(DBESum, 90, top, 140, row);
    x = place(ButSumEv, x + 2, top, 22, row);
    // LabQlim starts at x 320 or 12 pixels past the "%" button, whichever is further right, so it
    // never overlaps the sum row's controls.
    const int percRight = place(ButPerc, x + 4, top, 50, row);
    top += row + gap;
    const int priceTop = top;
    place(LabPrice, 24, labelTop(top), 60, 16);
    place(ButPriceEv, place(DBEPrice, 90, top, 140, row) + 2, top, 22, row);
    top += row + gap;
    place(LabQuant, 24, labelTop(top), 60, 16);
    place(ButQuantEv, place(DBEQuant, 90, top, 140, row) + 2, top, 22, row);
    place(LabQlim, std::max(320, percRight + 12), labelTop(top), 200, 16);
    top += row + gap;

    // Over price and quantity, which a transfer does not use.
    LabTrans->SetBounds(0, labelTop(0), 40, 16);
    // Positions inside PanTrans are relative to the panel: the list sits at its top, 66 pixels in.
    const int transRight = place(DBLTrans, 66, 0, grown(300), row);
    const int box = row + gap; // the group box's top within the panel
    // Controls in GrRate start at y 22, below the group box's caption.
    x = place(DBETrans_Ref, 8, 22, 120, row);
    x = place(ButTransEv, x + 2, 22, 22, row);
    x = place(ButDiv, x + 18, 22, 24, row);
    x = place(ButRateEv, place(DBERate, x + 4, 22, 120, row) + 2, 22, 22, row);
    // The group box is at least 400 wide and is sized to hold one row under its caption.
    GrRate->SetBounds(0, box, std::max(400, x + 8), 22 + row + 12);
    // The panel starts at the price row and is as wide as its widest part, but at least 495. Its
    // own width goes into right by hand because place is not used for it.
    PanTrans->SetBounds(24, priceTop, std::max({495, transRight, GrRate->Width()}), box + GrRate->Height() + 6);
    right = std::max(right, PanTrans->Left() + PanTrans->Width());
    // The rows after it start below the quantity row or below the panel, whichever ends lower, so
    // a tall panel never covers them.
    top = std::max(top, PanTrans->Top() + PanTrans->Height() + 8);

    // The person and firm rows share one layout: toggle, list, "+" button, then "-" button, each
    // starting where the control before it ends.
    for (const auto &[toggle, list, find, del] : {std::tuple(ButWho, DBLWho, ButFindWho, ButDelWho),
                                                  std::tuple(ButWhere, DBLWhere, ButFindWhere, ButDelWhere)}) {
        place(toggle, 24, top, 110, row);
        place(del, place(find, place(list, 140, top, grown(300), row) + 4, top, 22, row) + 2, top, 22, row);
        top += row + gap;
    }
    place(ButComm, 24, top, 110, row);
    // The comment memo is 56 pixels high at 8 pt and grows with the scale. The next row starts at
    // its actual height.
    place(ButDelComm, place(DBEComm, 140, top, grown(326), int(std::ceil(56 * scale))) + 2, top, 22, row);
    top += DBEComm->Height() + 8;
    place(LabRate, 24, labelTop(top), 60, 16);
    // The 20-pixel check boxes are centred in the row, 20 pixels right of the rate edit.
    x = place(ChDate, place(DBE_Rate, 90, top, 100, row) + 20, top + (row - 20) / 2, 70, 20);
    place(ChCategory, x + 10, top + (row - 20) / 2, 90, 20);
    top += row + 8;
    place(PanDate, 24, top, 170, 22);
    place(LabSum, 210, top + 4, 300, 16);
    top += 28;
    place(Lab2, 24, top, 320, 16);
    place(Lab1, 24, top + 18, 320, 16);
    top += 38;

    // The window holds every row: never smaller, whatever size it is given
    // (the stored one, the user's, the one asked for before it was framed).
    const int width = std::max(527, right + 8), height = std::max(380, top + 22 + 8);
    // OK and Cancel are 75 pixels wide, right-aligned with 8-pixel gaps: Cancel starts 83 pixels
    // from the right edge and OK 165.
    ButOk->SetBounds(width - 165, top, 75, 22);
    ButCancel->SetBounds(width - 83, top, 75, 22);
    // The user's own size: the present bounds less what the previous layout added. It is taken
    // before setMinimumSize can enlarge the window.
    const QSize user = BoundsSize() - grownByLayout_; // with the frame; before the minimum may enlarge it
    setMinimumSize(width, height);
    // What the fonts and formats add to the designed layout (the first one,
    // made with the window's own 8-pt font) is the layout's, not the user's:
    // the window keeps the user's size plus what the present fonts add, and
    // stores the user's size alone (FormClose), so that back at a small font
    // it is no larger than the user made it there.
    if (designed_.isEmpty())
        designed_ = QSize(width, height);
    // How much this layout exceeds the designed one, never below zero on either axis. With
    // designed 527×380 and a layout of 600×400, added is 73×20; a user size of 700×500 then
    // becomes 773×520.
    const QSize added = QSize(width - designed_.width(), height - designed_.height()).expandedTo(QSize(0, 0));
    // Only FormShow passes true; the constructor sizes the client area to the layout exactly.
    if (KeepLarger) {
        // As bounds with the frame: a window not framed yet would otherwise
        // take the bounds asked for before (the stored size) once it is.
        const QMargins frame = FrameMargins();
        SetBounds(Left(), Top(), std::max(width + frame.left() + frame.right(), user.width() + added.width()),
                  std::max(height + frame.top() + frame.bottom(), user.height() + added.height()));
    } else {
        ResizeClient(width, height);
    }
    // Kept so the next layout and FormClose can subtract what the fonts added, leaving the user's
    // own size.
    grownByLayout_ = added;
    // LabAccount is an 18-pixel strip along the left edge, as tall as the window.
    LabAccount->SetBounds(0, 0, 18, QWidget::height());
}

// Short accessor for a field of the shared history table by name.
TField *TFormCard::H(const char *name) const { return dm_.Tb_Hist.FieldByName(U(name)); }

// True while the history row is being inserted or edited.
bool TFormCard::Editing() const { return dm_.Tb_Hist.State() == dsEdit || dm_.Tb_Hist.State() == dsInsert; }

// Stored position values are used only when positive, and stored sizes only when above 10.
// Otherwise the current bounds stay.
void TFormCard::FormCreate(TObject *)
{
    PercentValue = 0;
    SetBounds(options_.Card_Left > 0 ? options_.Card_Left : Left(), options_.Card_Top > 0 ? options_.Card_Top : Top(),
              options_.Card_Width > 10 ? options_.Card_Width : Width(),
              options_.Card_Height > 10 ? options_.Card_Height : Height());
}

// Drops any unsaved change to the receiving leg and closes it, re-enables OK, and stores the size
// without what the fonts added. At a smaller font the card then opens no larger than the user left
// it.
void TFormCard::FormClose(TObject *, TCloseAction &)
{
    if (dm_.Qtrans.Active()) {
        dm_.Qtrans.Cancel();
        dm_.Qtrans.Close();
    }
    ButOk->SetEnabled(true);
    options_.Card_Left = Left();
    options_.Card_Width = Width() - grownByLayout_.width();
    options_.Card_Top = Top();
    options_.Card_Height = Height() - grownByLayout_.height();
}

// Shown only when there is more than one account: the first 17 characters of the account's name,
// one per line, so the name reads down the narrow strip.
void TFormCard::ShowAccountLabel()
{
    LabAccount->SetCaption(QString());
    LabAccount->SetColor(clBtnFace);
    TTable &acc = dm_.Tb_Account;
    if (acc.Active() && acc.RecordCount() > 1) {
        const QString name = acc.FieldByName(QStringLiteral("Account"))->AsString().left(17);
        QStringList letters;
        for (QChar c : name)
            letters << QString(c);
        LabAccount->SetCaption(letters.join(u'\n'));
        LabAccount->SetColor(clSilver);
    }
}

// Switches AutoCor for the given tag, clears all three colours, then marks the one field AutoCor
// names: 1 quantity, 2 price, 3 sum. A transfer marks none. Any other value leaves all three
// plain.
void TFormCard::ToggleDerivedField(int Tag)
{
    options_.AutoCor = ToggleAutoCor(options_.AutoCor, Tag);
    for (TDBEdit *e : {DBESum, DBEPrice, DBEQuant})
        e->SetColor(clWindow);
    if (post_.CardMode == TCardMode::Transfer)
        return;
    switch (options_.AutoCor) {
    case 1:
        DBEQuant->SetColor(DerivedColor);
        break;
    case 2:
        DBEPrice->SetColor(DerivedColor);
        break;
    case 3:
        DBESum->SetColor(DerivedColor);
        break;
    default:
        break;
    }
}

// Shows the cross-rate group only when a target account is chosen and its currency differs from
// the current account's, and only for a row being realised or of Kind "1". The "=" of the sum
// stays visible outside transfers.
void TFormCard::DataAccDataChange(TDataSource *, TField *)
{
    const TCardMode mode = post_.CardMode;
    bool cross = false;
    if (Tb_Acc.Active() && !Tb_Acc.IsEmpty() && !H("REF_ACCOUNT")->IsNull()) {
        const QString own = dm_.Tb_Account.FieldByName(QStringLiteral("Currency"))->AsString();
        cross = Tb_Acc.FieldByName(QStringLiteral("CURRENCY"))->AsString() != own &&
                (post_.RealiseFlag || H("Kind")->AsString() == u"1");
    }
    GrRate->SetVisible(cross);
    DBETrans_Ref->SetTabStop(cross);
    DBERate->SetTabStop(cross);
    ButSumEv->SetVisible(mode != TCardMode::Transfer || cross);
}

// Builds the list text as the first 15 characters of the name, " = ", the balance with thousands
// grouping and two decimals, a space, then the currency.
void TFormCard::Tb_AccCalcFields(TDataSet *DataSet)
{
    DataSet->FieldByName(QStringLiteral("Acc"))
        ->SetAsString(DataSet->FieldByName(QStringLiteral("ACCOUNT"))->AsString().left(15) + QStringLiteral(" = ") +
                      FormatFloat(QStringLiteral("#,##0.00"), DataSet->FieldByName(QStringLiteral("REST"))->AsFloat()) +
                      u' ' + DataSet->FieldByName(QStringLiteral("CURRENCY"))->AsString());
}

// Loads the account's rows of the row's narrowest set category level. With Level3 set it matches
// Level3. Otherwise it matches Level2 with Level3 empty. Otherwise it matches Level1 with both
// empty, and a missing Level1 uses -100. If the open fails, it returns without showing a position.
void TFormCard::PrepareHistory(int Account)
{
    QitmHist.Close();
    QitmHist.SQL()[1] = QStringLiteral("where id_account=%1").arg(Account);
    const TField *l3 = H("Level3"), *l2 = H("Level2");
    if (!l3->IsNull())
        QitmHist.SQL()[2] = QStringLiteral("and level3=%1").arg(l3->AsInteger());
    else if (!l2->IsNull())
        QitmHist.SQL()[2] = QStringLiteral("and level3 is null and level2=%1").arg(l2->AsInteger());
    else
        QitmHist.SQL()[2] = QStringLiteral("and level3 is null and level2 is null and level1=%1")
                                .arg(H("Level1")->IsNull() ? -100 : H("Level1")->AsInteger());
    try {
        QitmHist.Open();
    } catch (const Exception &) {
        return;
    }
    ShowHistoryPosition();
}

// Prepares the card for the row and the mode in post_. Order matters here: fonts, mode fields and
// the transfer target come first, then LayOut measures them, then tab stops follow what is
// visible, and the focus goes last.
void TFormCard::FormShow(TObject *)
{
    const TCardMode mode = post_.CardMode;
    TTable &h = dm_.Tb_Hist;
    // The ledger's font is applied only when one has been set, meaning it differs from a default
    // QFont.
    for (QWidget *w : std::initializer_list<QWidget *>{DBESum, DBEQuant, DBEPrice, DBERate, DBEComm, DBLWho,
                                                       DBLWhere, DBLTrans, DBETrans_Ref, DBE_Rate})
        if (GridFont != QFont())
            w->setFont(GridFont);
    static const char *const captions[] = {"", "Расход", "Приход", "Перевод на другой счёт"};
    // Masking with 3 keeps the index inside the four captions; entry 0 gives an empty caption.
    QString caption = U(captions[int(mode) & 3]);
    PanTrans->SetVisible(mode == TCardMode::Transfer);
    ToggleDerivedField(-1);
    ShowAccountLabel();
    BalanceDelta = 0;
    // Passed to CardDeltaOnShow so it can tell an edited row from a new one.
    const bool editing = h.State() == dsEdit;
    if (mode == TCardMode::Expense || mode == TCardMode::Income) {
        const bool expense = mode == TCardMode::Expense;
        // An expense writes the sum into CT and the quantity into Qdt; an income uses DT and Qct.
        DBESum->SetDataField(expense ? QStringLiteral("CT") : QStringLiteral("DT"));
        DBEQuant->SetDataField(expense ? QStringLiteral("Qdt") : QStringLiteral("Qct"));
        BalanceDelta = CardDeltaOnShow(mode, editing, h);
        if (!h.IsEmpty() || h.State() == dsInsert) {
            // Adds the most specific category name that is set: Article, else Item, else Category.
            QString name = H("Article")->AsString();
            if (name.isEmpty())
                name = H("Item")->AsString();
            if (name.isEmpty())
                name = H("Category")->AsString();
            caption += QStringLiteral("...") + name;
        }
    } else if (mode == TCardMode::Transfer) {
        DBESum->SetDataField(QStringLiteral("CT"));
        BalanceDelta = CardDeltaOnShow(mode, editing, h);
        TransferAmount = 0;
        // The account list is reopened with a filter that leaves out the current account, so a
        // transfer cannot target its own account.
        Tb_Acc.Close();
        Tb_Acc.SetFilter(QStringLiteral("id_Account<>'") +
                         dm_.Tb_Account.FieldByName(QStringLiteral("Id_Account"))->AsString() + u'\'');
        Tb_Acc.Open();
        // The target can be changed only on a new row or on one of Kind "2".
        DBLTrans->SetEnabled(h.State() == dsInsert || H("Kind")->AsString() == u"2");
        // A new transfer with only one other account gets that account as its target right away.
        if (h.State() == dsInsert && Tb_Acc.RecordCount() == 1)
            H("REF_ACCOUNT")->SetAsVariant(Tb_Acc.FieldByName(QStringLiteral("ID_ACCOUNT"))->AsVariant());
        if (!H("REF_ACCOUNT")->IsNull())
            Tb_Acc.Locate(QStringLiteral("ID_ACCOUNT"), H("REF_ACCOUNT")->AsVariant(), {});
        // Called directly so the cross-rate group matches this row before LayOut measures the
        // panel below.
        DataAccDataChange(&DataAcc, nullptr);
        TQuery &qt = dm_.Qtrans;
        qt.Close();
        // Points the receiving-leg query at the row's target account, or clears the parameter when
        // no target is set.
        TParam *ref = qt.ParamByName(QStringLiteral("ref_account"));
        if (H("REF_ACCOUNT")->IsNull())
            ref->Clear();
        else
            ref->SetAsSmallInt(H("REF_ACCOUNT")->AsInteger());
        qt.ParamByName(QStringLiteral("date_create"))->SetAsDateTime(H("Date_Create")->AsDateTime());
        // If the open fails, TransferAmount stays 0.
        try {
            qt.Open();
            // A receiving amount is taken only when the currencies differ and a row came back.
            if (GrRate->Visible() && !qt.IsEmpty())
                TransferAmount = Units(qt.FieldByName(QStringLiteral("Dt")));
        } catch (const Exception &) {
            // Without the receiving leg the amount is typed anew.
        }
    }
    ButSumEv->SetVisible(mode != TCardMode::Transfer || GrRate->Visible());
    // Runs after the fonts and data fields are set, because those decide the sizes; true keeps any
    // size the user chose.
    LayOut(true); // for the ledger's font and the fields' formats
    DBLTrans->SetTabStop(PanTrans->Visible());
    DBEPrice->SetTabStop(!PanTrans->Visible());
    DBEQuant->SetTabStop(!PanTrans->Visible());
    DBETrans_Ref->SetTabStop(GrRate->Visible());
    DBERate->SetTabStop(GrRate->Visible());
    ChDate->SetTabStop(ChDate->Visible());
    ChCategory->SetTabStop(ChCategory->Visible());
    caption += h.State() == dsInsert ? U("    --Добавление--") : U("    --Изменение--");
    SetCaption(caption);
    ShowMonthTotals(false);
    const TMemOptions &mem = post_.Mem;
    if (mem.AnyRow() && PanDate->Caption().isEmpty())
        FillFromHistory();
    // An empty comment on a row being edited takes the comment of the newest row in the category's
    // history.
    if (mem.Comm && H("Comment")->IsNull() && QitmHist.Active() && !QitmHist.IsEmpty() && Editing()) {
        QitmHist.First();
        H("Comment")->SetAsVariant(QitmHist.FieldByName(QStringLiteral("Comment"))->AsVariant());
    }
    // Selecting the existing sum lets a typed figure replace it.
    if (DBESum->CanFocus()) {
        DBESum->SetFocus();
        if (!DBESum->Text().isEmpty())
            DBESum->SelectAll();
    }
}

// Runs the checks in a fixed order: derive the missing field, then money range, whole cents,
// positive amounts, price, quantity, rate, the balance delta, and for transfers the target and the
// receiving amount. The first failure tells the user, focuses the field and returns false. Delta
// comes in as the shown change and goes out as the change on OK.
bool TFormCard::ValidateCard(int64_t &Delta)
{
    const TCardMode mode = post_.CardMode;
    const TCardSwitches switches{options_.QuantDefault, options_.AutoSum, options_.AutoCor};
    // Transfers derive nothing; in the other modes sum, price and quantity are completed before
    // anything is checked.
    if (mode != TCardMode::Transfer)
        DeriveOnOk(dm_.Tb_Hist, DBESum->DataField(), DBEQuant->DataField(), mode, switches);
    const auto refuse = [](TDBEdit *focus) {
        ShowNotice(U("Надо указать положительное число!"), false);
        if (focus->CanFocus())
            focus->SetFocus();
        return false;
    };
    // A value past the money bound, whichever road it took into the row
    // (typed, "=", AutoSum, AutoCor, the keys), is refused with the reason
    // the typed road gives, and the card stays open on its field. The post
    // would refuse it too (ZorbBound.h); refusing here keeps the typed row.
    if (const TField *wrong = AmountOutOfRange(dm_.Tb_Hist)) {
        ShowNotice(MoneyRangeMessage(), false);
        // In a transfer the price is edited in DBERate, because DBEPrice lies under the panel.
        // Both are bound to PRICE.
        for (TDBEdit *e : {DBESum, mode == TCardMode::Transfer ? DBERate : DBEPrice, DBEQuant, DBE_Rate})
            if (e->Field() == wrong && e->CanFocus()) {
                e->SetFocus();
                break;
            }
        return false;
    }
    // Only the sum edit is checked for fractions of a cent here; the receiving amount is checked
    // further down.
    if (!AmountInWholeCents(DBESum))
        return false;
    const TField *dt = H("Dt"), *ct = H("Ct");
    // The two tests run only when one of Dt or Ct is null; the other must then be above zero. Both
    // null, or Dt null with Ct 0, are refused; Dt 5 with Ct null passes.
    if (dt->IsNull() && !(!ct->IsNull() && ct->AsFloat() > 0))
        return refuse(DBESum);
    if (ct->IsNull() && !(!dt->IsNull() && dt->AsFloat() > 0))
        return refuse(DBESum);
    if (!H("Price")->IsNull() && H("Price")->AsFloat() <= 0)
        return refuse(DBEPrice);
    const TField *quant = DBEQuant->Field();
    // Quantity is checked outside transfers and only when the edit is bound to a field.
    if (mode != TCardMode::Transfer && quant && !quant->IsNull() && quant->AsFloat() <= 0)
        return refuse(DBEQuant);
    if (!H("Rate")->IsNull() && H("Rate")->AsFloat() <= 0)
        return refuse(DBE_Rate);
    if (!H("Rate")->IsNull() && !RateInRange(H("Rate")->AsFloat())) {
        ShowNotice(RateRangeMessage(), false);
        if (DBE_Rate->CanFocus())
            DBE_Rate->SetFocus();
        return false;
    }
    // CardDeltaOnOk starts from the delta computed when the card opened.
    Delta = CardDeltaOnOk(Delta, post_.RealiseFlag, dm_.Tb_Hist);
    if (mode != TCardMode::Transfer)
        return true;
    // A transfer needs a target in the row and text in the list as well.
    if (H("REF_ACCOUNT")->IsNull() || DBLTrans->Text().isEmpty()) {
        ShowNotice(U("Не выбран целевой счёт ( куда перевести деньги ? ) !"), false);
        if (DBLTrans->CanFocus())
            DBLTrans->SetFocus();
        return false;
    }
    if (GrRate->Visible()) {
        // A receiving amount past the bound has no units (they would
        // overflow): it is refused for its size, not as "not positive".
        if (dm_.Qtrans.Active() && !MoneyInRange(dm_.Qtrans.FieldByName(QStringLiteral("Dt"))->AsFloat())) {
            ShowNotice(MoneyRangeMessage(), false);
            if (DBETrans_Ref->CanFocus())
                DBETrans_Ref->SetFocus();
            return false;
        }
        const int64_t received = FieldUnits(DBETrans_Ref);
        if (received <= 0)
            return refuse(DBETrans_Ref);
        if (!AmountInWholeCents(DBETrans_Ref))
            return false;
        // The receiving amount replaces TransferAmount only for a row of Kind "1" or one being
        // realised.
        if (H("Kind")->AsString() == u"1" || post_.RealiseFlag)
            TransferAmount = received;
    }
    return true;
}

// Passes only when the field's units divide by 100. For example, 12300 units pass and 12345 are
// refused; zero passes.
bool TFormCard::AmountInWholeCents(TDBEdit *Edit)
{
    const int64_t units = FieldUnits(Edit);
    if (units % 100 == 0)
        return true;
    // The import refuses such a figure for the same reason; the card names
    // the stored value, which its box shows rounded.
    ShowNotice(U("Сумма %1 точнее копейки: такие доли не видны ни в одной строке, а остаток меняют. "
                 "Округлите сумму до копеек.")
                   .arg(FloatToStr(UnitsToMoney(units))),
               false);
    if (Edit->CanFocus()) {
        Edit->SetFocus();
        Edit->SelectAll();
    }
    return false;
}

// Moves the focus to OK so the edited control writes its text into its field, then commits both
// rows. Validation and OnAccept come next. A refusal at either step leaves the card open on what
// was typed.
void TFormCard::ButOkClick(TObject *)
{
    ButOk->setFocus(); // the focused control writes its text into its field
    if (HoldsRefusedInput(*this))
        return;
    dm_.Tb_Hist.UpdateRecord();
    if (dm_.Qtrans.State() == dsEdit || dm_.Qtrans.State() == dsInsert)
        dm_.Qtrans.UpdateRecord(); // the receiving amount as well
    // Saved so that a refusal by OnAccept can restore both values.
    const int64_t before = BalanceDelta, transferBefore = TransferAmount;
    int64_t delta = BalanceDelta;
    if (!ValidateCard(delta))
        return;
    BalanceDelta = delta;
    // With no OnAccept set, valid entries close the card straight away.
    if (OnAccept && !OnAccept()) {
        // The next OK computes the change again from the amount the card opened with.
        BalanceDelta = before;
        TransferAmount = transferBefore;
        return;
    }
    SetModalResult(mrOk);
}

} // namespace zorbel
