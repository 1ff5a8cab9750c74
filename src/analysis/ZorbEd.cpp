// The operations list's edit dialog (its rules without a window: ZorbEdCalc.h).
//
//   [x] Дата     [dd.mm.yyyy]         [x] Кто     [............v]
//   [x] Статья   [category name]      [x] Где     [............v]
//   [x] Цена     [.....]              [x] Примеч. [..................]
//   [x] Кол-во   [.....]              [x] Курс    [.....]
//                                   [ OK ] [Отмена] [&All]
#include "analysis/ZorbEd.h"

#include "analysis/ZorbFilt.h"
#include "core/TulnDlg.h"
#include "core/ZorbDm.h"
#include "core/ZorbText.h"
#include "platform/dataset/Fields.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Money.h"

#include <tuple>

namespace zorbel {

namespace {

// One row of the dialog: its check box, its label and the place of its editor.
TCheckBox *Row(QWidget *Parent, const char *Name, const char *Caption, int Index)
{
    // Rows sit 32 pixels apart from a top of 8, so the row at Index 2 has top 72, its check box at
    // 74 and its label at 76. Only the check box is returned; the label belongs to Parent and is
    // not kept.
    const int top = 8 + Index * 32;
    auto *c = new TCheckBox(Parent, U(Name));
    c->SetBounds(8, top + 2, 20, 20);
    auto *l = new TLabel(Parent);
    l->SetCaption(U(Caption));
    l->SetBounds(30, top + 4, 70, 16);
    return c;
}

// Editors start just right of the labels (30 + 70 = 100, plus a gap of 4). At the default width
// they end at 444, inside the client width of 452.
constexpr int EditorLeft = 104, EditorWidth = 340;

// Uses the same 32-pixel pitch as Row, so the editor at Index i lines up with row i's check box
// and label.
template <class T> T *Editor(QWidget *Parent, const char *Name, int Index, int Width = EditorWidth)
{
    auto *e = new T(Parent, U(Name));
    e->SetBounds(EditorLeft, 8 + Index * 32, Width, 24);
    return e;
}

} // namespace

TFormEd::TFormEd(TDm &Dm, bool AdminMode) : dm_(Dm), admin_(AdminMode)
{
    SetName(U("FormEd"));
    SetCaption(U("Редактирование операции"));
    SetClientWidth(452);
    SetClientHeight(300);
    ChDate = Row(this, "ChDate", "Дата", 0);
    ChItm = Row(this, "ChItm", "Статья", 1);
    ChPrice = Row(this, "ChPrice", "Цена", 2);
    ChQuant = Row(this, "ChQuant", "Кол-во", 3);
    ChPers = Row(this, "ChPers", "Кто", 4);
    ChFirm = Row(this, "ChFirm", "Где", 5);
    ChComm = Row(this, "ChComm", "Примеч.", 6);
    ChRate = Row(this, "ChRate", "Курс", 7);
    ButDate = Editor<TButton>(this, "ButDate", 0, 120);
    ButItm = Editor<TButton>(this, "ButItm", 1);
    // A tag of -100 means no category has been picked. ShowRow keeps it when the preset's ItmId is
    // -100, and ChangeList leaves the category out while the tag is negative.
    ButItm->SetTag(-100);
    EdPrice = Editor<TEdit>(this, "EdPrice", 2, 120);
    EdQuant = Editor<TEdit>(this, "EdQuant", 3, 120);
    CbPers = Editor<TComboBox>(this, "CbPers", 4);
    CbPers->SetStyle(TComboBoxStyle::csDropDownList);
    CbFirm = Editor<TComboBox>(this, "CbFirm", 5);
    CbFirm->SetStyle(TComboBoxStyle::csDropDownList);
    EdComm = Editor<TEdit>(this, "EdComm", 6);
    EdRate = Editor<TEdit>(this, "EdRate", 7, 120);
    ButOk = new TButton(this, U("ButOk"));
    ButOk->SetCaption(U("OK"));
    ButOk->SetDefault(true);
    // OK and "&All" stay disabled until UpdateButtons finds a ticked box.
    ButOk->SetEnabled(false);
    ButOk->SetBounds(196, 268, 75, 25);
    ButCancel = new TButton(this, U("ButCancel"));
    ButCancel->SetCaption(U("Отмена"));
    ButCancel->SetCancel(true);
    // Cancel closes with mrCancel and never calls OnAccept.
    ButCancel->SetModalResult(mrCancel);
    ButCancel->SetBounds(279, 268, 75, 25);
    ButAll = new TButton(this, U("ButAll"));
    ButAll->SetCaption(U("&All"));
    ButAll->SetEnabled(false);
    ButAll->SetBounds(362, 268, 75, 25);

    for (TCheckBox *c : {ChDate, ChItm, ChPrice, ChQuant, ChPers, ChFirm, ChComm, ChRate})
        c->OnClick = [this](TObject *) { UpdateButtons(); };
    // The three numeric editors are sized for the widest money text, and each typed key passes
    // through NumberKeyPress.
    for (TEdit *e : {EdPrice, EdQuant, EdRate}) {
        e->SetWidestText(WidestMoneyText());
        e->OnKeyPress = [this](TObject *s, QChar &k) { NumberKeyPress(s, k); };
    }
    for (TComboBox *c : {CbPers, CbFirm})
        c->OnKeyDown = [c](TObject *, WORD &Key, TShiftState) {
            // Delete selects item 0, the empty item ShowRow puts first, which Values reads as no
            // id so the field is cleared. Setting Key to 0 stops any further handling of the key.
            if (Key == VK_DELETE) {
                c->SetItemIndex(0);
                Key = 0;
            }
        };
    ButDate->OnClick = [this](TObject *) {
        // The date changes only for an answer above -1000000 that differs from the current date.
        // Without AskDate, -2000000 is below that limit, so the date stays as it is.
        const TDateTime d = AskDate ? AskDate(DateValue) : -2000000;
        if (d > -1000000 && d != DateValue)
            SetDate(d);
    };
    ButItm->OnClick = [this](TObject *) {
        // The current tag is passed in so the picker can start from it. Caption and tag change
        // only when PickCategory returns true.
        int id = int(ButItm->Tag());
        QString name;
        if (PickCategory && PickCategory(id, name)) {
            ButItm->SetCaption(name);
            ButItm->SetTag(id);
        }
    };
    ButOk->OnClick = [this](TObject *) {
        TGroupEditValues v;
        if (!Values(v))
            return;
        // OK on the one row writes what the user changed and keeps the rest
        // as stored.
        DropUnchanged(v);
        // With no OnAccept the dialog closes with mrOk. If OnAccept returns false, the dialog
        // stays open on what was typed.
        if (!OnAccept || OnAccept(mrOk, v))
            SetModalResult(mrOk);
    };
    ButAll->OnClick = [this](TObject *s) { ButAllClick(s); };
    OnShow = [this](TObject *s) { FormShow(s); };
}

TFormEd::~TFormEd() = default;

void TFormEd::SetDate(TDateTime D)
{
    DateValue = D;
    ButDate->SetCaption(FormatDateTime(U("dd.mm.yyyy"), D));
}

void TFormEd::ShowRow(const TGroupEditPreset &Row, const std::vector<TNamedId> &People,
                      const std::vector<TNamedId> &Firms)
{
    EdComm->SetText(Row.Comment);
    EdPrice->SetText(Row.Price);
    EdQuant->SetText(Row.Quant);
    EdRate->SetText(Row.Rate);
    // A preset ItmId of -100 leaves the button's caption and its -100 tag untouched.
    if (Row.ItmId != -100) {
        ButItm->SetCaption(Row.ItmName);
        ButItm->SetTag(Row.ItmId);
    }
    SetDate(Row.Date);
    // Each combo gets an empty item with object 0, then one item per name with its id as the
    // object, so item indexes follow the order of the given list.
    for (auto [box, list, id] : {std::tuple{CbPers, &People, Row.PersId}, {CbFirm, &Firms, Row.FirmId}}) {
        box->Items().AddObject(QString(), 0);
        for (const TNamedId &n : *list)
            box->Items().AddObject(n.Name, n.Id);
        SelectId(box, id);
    }
    // This must come last: the snapshot has to hold what the editors show after every fill,
    // including the combo selections.
    RememberRowValues();
}

void TFormEd::SelectId(TComboBox *Box, std::optional<int> Id)
{
    // The loop starts at 1, so the empty item's object 0 is never matched. With duplicate ids the
    // last match wins, and a missing Id leaves item 0 selected.
    Box->SetItemIndex(0);
    for (int i = 1; Id && i < Box->Items().Count(); ++i)
        if (Box->Items().Objects(i) == *Id)
            Box->SetItemIndex(i);
}

void TFormEd::RememberRowValues()
{
    // Person and firm are remembered by item index, not by id, so DropUnchanged compares
    // selections.
    row_ = TRowValues{EdPrice->Text(), EdQuant->Text(), EdRate->Text(), EdComm->Text(), DateValue, ButItm->Tag(),
                      CbPers->ItemIndex(), CbFirm->ItemIndex()};
}

void TFormEd::DropUnchanged(TGroupEditValues &V) const
{
    // If RememberRowValues was never called, V is left as Values built it and every ticked field
    // is written.
    if (!row_)
        return;
    // A ticked field stays in V only when its editor now differs from the snapshot. For example,
    // an untouched price text leaves V.Price false, so the stored price is not rewritten.
    V.Price = V.Price && EdPrice->Text() != row_->Price;
    V.Quant = V.Quant && EdQuant->Text() != row_->Quant;
    V.Rate = V.Rate && EdRate->Text() != row_->Rate;
    V.Comm = V.Comm && EdComm->Text() != row_->Comment;
    V.Date = V.Date && DateValue != row_->Date;
    V.Itm = V.Itm && ButItm->Tag() != row_->Itm;
    V.Pers = V.Pers && CbPers->ItemIndex() != row_->Pers;
    V.Firm = V.Firm && CbFirm->ItemIndex() != row_->Firm;
}

void TFormEd::FormShow(TObject *)
{
    // In non-administrator mode "&All" is hidden and every box is ticked and hidden. OK then
    // writes exactly the fields DropUnchanged finds changed.
    if (!admin_) {
        ButAll->SetVisible(false);
        for (TCheckBox *c : {ChDate, ChItm, ChPrice, ChQuant, ChPers, ChFirm, ChComm, ChRate}) {
            c->SetChecked(true);
            c->SetVisible(false);
        }
    }
    UpdateButtons();
}

void TFormEd::UpdateButtons()
{
    // OK and "&All" are enabled together, and only while at least one box is ticked.
    bool any = false;
    for (TCheckBox *c : {ChDate, ChItm, ChPrice, ChQuant, ChPers, ChFirm, ChComm, ChRate})
        any = any || c->Checked();
    ButOk->SetEnabled(any);
    ButAll->SetEnabled(any);
}

void TFormEd::NumberKeyPress(TObject *Sender, QChar &Key)
{
    auto *edit = dynamic_cast<TEdit *>(Sender);
    if (!edit)
        return;
    // Comma, dot and the two Cyrillic letters all become the locale's decimal separator before
    // FilterNumberKey sees the key.
    if (Key == u',' || Key == u'.' || Key == QChar(0x0431) || Key == QChar(0x044E)) // б, ю: the same key
        Key = FormatSettings().DecimalSeparator;
    FilterNumberKey(edit, Key);
}

bool TFormEd::Values(TGroupEditValues &V)
{
    // Clearing V first leaves every unticked flag false and every value 0.
    V = {};
    // Each number is taken as typed, the figure the box and the question
    // show. A text that is no number is refused in Russian rather than
    // silently taken as 0 (clearing the field): a typo must not wipe the
    // price or rate of every row of the list. A number the arithmetic
    // cannot hold is refused likewise. A rate (0 clears it) is refused
    // below RateMin too, with its reason.
    const auto number = [this](TCheckBox *Box, TEdit *Edit, bool &Flag, double &Value) {
        Flag = Box->Checked();
        // A ticked but empty box passes with its value left at 0, which GroupEditRow turns into a
        // cleared field.
        if (!Flag || Edit->Text().trimmed().isEmpty())
            return true;
        double value = 0;
        if (!TryStrToFloat(Edit->Text().trimmed(), value)) {
            ShowNotice(U("Должно быть число или пусто!"), false);
        } else if (!MoneyInRange(value)) {
            ShowNotice(MoneyRangeMessage(), false);
        } else if (Edit == EdRate && value != 0 && !RateInRange(value)) {
            ShowNotice(value > 0 ? RateRangeMessage() : U("Надо указать положительное число!"), false);
        } else {
            Value = value;
            return true;
        }
        // On a refusal the offending editor takes the focus. The || chain below stops at the first
        // refused number, so only one notice is shown.
        Edit->SetFocus();
        return false;
    };
    if (!number(ChPrice, EdPrice, V.Price, V.PriceValue) || !number(ChQuant, EdQuant, V.Quant, V.QuantValue) ||
        !number(ChRate, EdRate, V.Rate, V.RateValue))
        return false;
    // Date, category, person, firm and comment are taken as they are, without checks; ItmId may
    // still be -100.
    V.Date = ChDate->Checked();
    V.DateValue = DateValue;
    V.Itm = ChItm->Checked();
    V.ItmId = int(ButItm->Tag());
    V.Pers = ChPers->Checked();
    const auto id = [](TComboBox *Box) {
        // The empty item (0) and no selection (-1) both give no id, which clears the field.
        return Box->ItemIndex() > 0 ? std::optional<int>(int(Box->Items().Objects(Box->ItemIndex()))) : std::nullopt;
    };
    V.PersId = id(CbPers);
    V.Firm = ChFirm->Checked();
    V.FirmId = id(CbFirm);
    V.Comm = ChComm->Checked();
    V.Comment = EdComm->Text();
    return true;
}

QStringList TFormEd::ChangeList() const
{
    // Every ticked box is a change the write makes: an emptied one clears
    // its field on every row, and the question says so.
    QStringList list;
    // Each ticked field adds either "Name = text" or "Name: очистить".
    const auto change = [&list](TCheckBox *Box, const char *Name, const QString &Text, bool Cleared) {
        if (Box->Checked())
            list << U(Name) + (Cleared ? U(": очистить") : U(" = ") + Text);
    };
    const auto number = [&change](TCheckBox *Box, const char *Name, const TEdit *Edit) {
        change(Box, Name, Edit->Text().trimmed(), Edit->Text().trimmed().isEmpty());
    };
    if (ChDate->Checked())
        list << U("Дата = ") + ButDate->Caption();
    // The category is listed only for a picked id, although Values still sets V.Itm from the box
    // alone.
    if (ChItm->Checked() && ButItm->Tag() >= 0)
        list << U("Статья = ") + ButItm->Caption();
    number(ChPrice, "Цена", EdPrice);
    number(ChQuant, "Количество", EdQuant);
    // An empty or missing selection counts as clearing the field.
    change(ChPers, "Кто", CbPers->currentText(), CbPers->ItemIndex() <= 0);
    change(ChFirm, "Где", CbFirm->currentText(), CbFirm->ItemIndex() <= 0);
    change(ChComm, "Примеч", EdComm->Text(), EdComm->Text().isEmpty());
    number(ChRate, "Курс", EdRate);
    return list;
}

void TFormEd::ButAllClick(TObject *)
{
    // With no rows to edit the click does nothing.
    if (AllRows <= 0)
        return;
    TGroupEditValues v;
    // Values runs before any question, so an unreadable number is refused first. DropUnchanged is
    // not applied here: every ticked field goes to every row.
    if (!Values(v))
        return;
    // The first question gives the row count in its Russian plural form and lists each change on
    // its own line, joined by carriage returns.
    if (AskDialog(U("Вы точно уверены, что хотите редактировать ") +
                      CountText(AllRows, U("строку"), U("строки"), U("строк")) + u'?' +
                      u'\r' + ChangeList().join(u'\r'),
                  TMsgDlgType::mtConfirmation, mbYes | mbNo, false) != mrYes)
        return;
    // The write proceeds only after Yes here and OK on this second warning.
    if (AskDialog(U("Хорошенько подумайте - назад возврата не будет!") + u'\r' + U("Продолжать???"), TMsgDlgType::mtWarning,
                  mbOK | mbCancel, false) != mrOk)
        return;
    // "&All" sets every row to what the dialog shows.
    if (!OnAccept || OnAccept(mrAll, v))
        SetModalResult(mrAll);
}

} // namespace zorbel
