// The accounts book: layout, commands and the two views (accounts, sums by
// currency). Every change it makes is followed by a recomputation of the
// totals (RefreshTotals), which also decides which commands are offered.
#include "core/ZorbAcc.h"

#include "core/TulnDlg.h"
#include "core/ZorbAdd.h"
#include "core/ZorbLaunch.h"
#include "core/ZorbMain.h"
#include "core/ZorbText.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Money.h"

namespace zorbel {
namespace {

TSpeedButton *Button(QWidget *parent, const char *name, const char *caption, const char *hint, int left)
{
    auto *b = new TSpeedButton(parent, QString::fromLatin1(name));
    b->SetCaption(U(caption));
    b->SetHint(U(hint));
    b->SetBounds(left, 3, 26, 26);
    return b;
}

// field | title | display format | tint | title colour | width
struct TBookColumn {
    const char *Field, *Title, *Format;
    TColor Color, TitleColor;
    int Width;
};

const TBookColumn AccountColumns[] = {
    {"C", "", "", clInfoBk, clMaroon, 26},
    {"ACCOUNT", "Наименование", "", clDefault, clDefault, 140},
    {"CURRENCY", "Валюта", "", clDefault, clDefault, 56},
    {"Rate", "Курс", "", clDefault, clDefault, 60},
    {"Beg", "Нач.сумма", "", clDefault, clDefault, 80},
    {"REST", "Остаток", "", clDefault, clDefault, 90},
    {"A", "", "", clInfoBk, clNavy, 26},
};

const TBookColumn SumColumns[] = {
    {"Currency", "Валюта", "", clDefault, clDefault, 70},
    {"Cnt", "Счетов", "", clDefault, clDefault, 50},
    {"Bg", "Поправка", "0.00", clDefault, clDefault, 80},
    {"Rte", "Курс", "", clDefault, clDefault, 60},
    {"Rst", "Остаток", "0.00", clDefault, clDefault, 90},
    {"ye", "Условн. ед.", "0.00", clDefault, clDefault, 90},
};

template <size_t N> void AddColumns(TDBGrid *grid, const TBookColumn (&defs)[N])
{
    for (const TBookColumn &d : defs) {
        TColumn *c = grid->Columns().Add();
        c->SetFieldName(QString::fromLatin1(d.Field));
        if (*d.Title)
            c->SetTitleCaption(U(d.Title));
        if (d.Color != clDefault)
            c->SetColor(d.Color);
        if (d.TitleColor != clDefault)
            c->SetTitleFontColor(d.TitleColor);
        c->SetWidth(d.Width);
    }
}

} // namespace

TFormAcc::TFormAcc(TFormMain &Main) : main_(Main), dm_(*Main.Dm)
{
    SetName(QStringLiteral("FormAcc"));
    SetCaption(U("Счета"));
    SetKeyPreview(true);
    SetBounds(Main.Acc_Left, Main.Acc_Top, Main.Acc_Width, Main.Acc_Height);

    PanTop = new TPanel(this, QStringLiteral("PanTop"));
    PanTop->SetAlign(TAlign::alTop);
    PanTop->SetHeight(33);
    // ButSum is the only button in group 1 and AllowAllUp is set, so it toggles between down and
    // up. ButSumClick reads that state through SumsShown.
    ButSum = Button(PanTop, "ButSum", "Σ", "Суммы по валютам", 4);
    ButSum->SetGroupIndex(1);
    ButSum->SetAllowAllUp(true);
    // It stays hidden until UpdateCommands finds several currencies or any group, or the sums view
    // is already open.
    ButSum->SetVisible(false);
    PanBut = new TPanel(PanTop, QStringLiteral("PanBut"));
    PanBut->SetBevelOuter(TBevelCut::bvNone);
    PanBut->SetBounds(36, 0, 90, 32);
    ButNew_Acc = Button(PanBut, "ButNew_Acc", "+", "Добавить счёт...", 2);
    // mpNew_AccClick edits only for Tag 2. Tag 1, and any sender without Tag 2, adds an account.
    ButNew_Acc->SetTag(1);
    ButEdit_Acc = Button(PanBut, "ButEdit_Acc", "✎", "Изменить счёт...", 30);
    ButEdit_Acc->SetTag(2);
    ButDel_Acc = Button(PanBut, "ButDel_Acc", "×", "Удалить счёт", 58);
    PanRb = new TPanel(PanTop, QStringLiteral("PanRb"));
    PanRb->SetBevelOuter(TBevelCut::bvNone);
    PanRb->SetBounds(130, 0, 160, 32);
    // This panel is shown only together with the sums grid (ButSumClick), where the two radio
    // buttons choose which accounts are summed.
    PanRb->SetVisible(false);
    RbAll = new TRadioButton(PanRb, QStringLiteral("RbAll"));
    RbAll->SetCaption(U("Все"));
    RbAll->SetBounds(4, 7, 60, 18);
    RbAll->SetChecked(true);
    RbGroup = new TRadioButton(PanRb, QStringLiteral("RbGroup"));
    RbGroup->SetCaption(U("&Группа"));
    RbGroup->SetBounds(70, 7, 80, 18);

    PanSum = new TPanel(this, QStringLiteral("PanSum"));
    PanSum->SetAlign(TAlign::alBottom);
    PanSum->SetHeight(33);
    PanSum->SetAlignment(TAlignment::taRightJustify);
    ButAll = Button(PanSum, "ButAll", "∗", "Выбор группы счетов", 4);
    // UpdateCommands shows it only in the accounts view, when there are groups and a FormRst
    // exists.
    ButAll->SetVisible(false);
    ButOk = Button(PanSum, "ButOk", "✓", "Выбор счёта", 32);
    ButCancel = Button(PanSum, "ButCancel", "", "Закрыть", 60);
    ButCancel->SetCaption(U("✕")); // the designed caption is emptied; the glyph stays

    // Both grids fill the client area and only one is visible at a time. DBGRate reads Qacn
    // through DataAcn and stays hidden until the sums view is chosen.
    DBGRate = new TDBGrid(this, QStringLiteral("DBGRate"));
    DBGRate->SetAlign(TAlign::alClient);
    DBGRate->SetReadOnly(true);
    DBGRate->SetOptions({dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgRowSelect,
                         dgAlwaysShowSelection});
    DBGRate->SetDataSource(&dm_.DataAcn);
    AddColumns(DBGRate, SumColumns);
    DBGRate->SetVisible(false);
    DBGAc = new TDBGrid(this, QStringLiteral("DBGAc"));
    DBGAc->SetAlign(TAlign::alClient);
    DBGAc->SetReadOnly(true);
    DBGAc->SetOptions({dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgRowSelect,
                       dgAlwaysShowSelection});
    DBGAc->SetDataSource(&dm_.DataAccount);
    AddColumns(DBGAc, AccountColumns);
    // Both grids take the main form's grid font and colour, plus a bold copy of its title font.
    for (TDBGrid *g : {DBGAc, DBGRate}) {
        g->SetFont(Main.GridFont);
        g->SetFontColor(Main.GridFontColor);
        QFont title = Main.TitleFont;
        title.setBold(true);
        g->SetTitleFont(title);
        // Titles whole at any font, and the window as wide as the columns.
        g->SetTitlesWhole(true);
        g->OnColumnWidths = [this, g](TObject *) {
            // Only the visible grid may widen the window, so column changes in the hidden grid
            // never resize it.
            if (g->Visible())
                WidenFormToGrid(*this, *g);
        };
    }

    PmAcc = new TPopupMenu(this, QStringLiteral("PmAcc"));
    mpNew_Acc = PmAcc->Add(QStringLiteral("mpNew_Acc"), U("&Добавить..."));
    mpNew_Acc->SetTag(1);
    mpEdit_Acc = PmAcc->Add(QStringLiteral("mpEdit_Acc"), U("&Изменить..."));
    mpEdit_Acc->SetTag(2);
    mpDel_Acc = PmAcc->Add(QStringLiteral("mpDel_Acc"), U("&Удалить..."));
    PmAcc->Add(QStringLiteral("N1"), QStringLiteral("-"));
    mpDef_Acc = PmAcc->Add(QStringLiteral("mpDef_Acc"), U("По &умолчанию"));
    mpGroup_Acc = PmAcc->Add(QStringLiteral("mpGroup_Acc"), U("&Группа"));
    mRest = PmAcc->Add(QStringLiteral("mRest"), U("Остаток..."));
    // mRestClick checks AdminMode again, so the command does nothing outside admin mode even if
    // the item is reached.
    mRest->SetVisible(Main.AdminMode);
    DBGAc->SetPopupMenu(PmAcc);

    // Add and edit share one handler and differ only by Tag.
    const auto edit = [this](TObject *s) { mpNew_AccClick(s); };
    for (TSpeedButton *b : {ButNew_Acc, ButEdit_Acc})
        b->OnClick = edit;
    for (TMenuItem *m : {mpNew_Acc, mpEdit_Acc})
        m->OnClick = edit;
    ButDel_Acc->OnClick = [this](TObject *s) { mpDel_AccClick(s); };
    mpDel_Acc->OnClick = [this](TObject *s) { mpDel_AccClick(s); };
    mpDef_Acc->OnClick = [this](TObject *s) { mpDef_AccClick(s); };
    mpGroup_Acc->OnClick = [this](TObject *s) { mpGroup_AccClick(s); };
    mRest->OnClick = [this](TObject *s) { mRestClick(s); };
    ButSum->OnClick = [this](TObject *s) { ButSumClick(s); };
    RbAll->OnClick = [this](TObject *s) { RbAllClick(s); };
    RbGroup->OnClick = [this](TObject *s) { RbAllClick(s); };
    DBGRate->OnDblClick = [this](TObject *s) { DBGRateDblClick(s); };
    // Choosing an account closes the modal form with mrOk, either from ButOk or a double-click on
    // the accounts grid. ButAll closes it with mrAccountGroup and ButCancel with mrCancel.
    const auto choose = [this](TObject *) { SetModalResult(mrOk); };
    ButOk->OnClick = choose;
    DBGAc->OnDblClick = choose;
    ButAll->OnClick = [this](TObject *) { SetModalResult(mrAccountGroup); };
    ButCancel->OnClick = [this](TObject *) { SetModalResult(mrCancel); };
    OnKeyDown = [this](TObject *s, WORD &k, TShiftState sh) { FormKeyDown(s, k, sh); };
    // Once shown the window has its frame: the stored bounds include it, so
    // they are applied again, or the window would grow by its frame each time.
    // The stored width may be narrower than the columns need at today's font.
    OnShow = [this](TObject *) {
        SetBounds(main_.Acc_Left, main_.Acc_Top, main_.Acc_Width, main_.Acc_Height);
        WidenToShownGrid();
    };
    OnClose = [this](TObject *, TCloseAction &) {
        main_.Acc_Left = Left();
        main_.Acc_Top = Top();
        main_.Acc_Width = Width() - WidthForContents(); // the user's width, not a font's
        main_.Acc_Height = Height();
        main_.ApplyColumnLayout(DBGAc, false, main_.Col_Acc);
    };
    DoCreate();
    // This runs after DoCreate, so the sum caption and the commands offered reflect the table
    // before the form is first shown.
    RefreshTotals(false);
}

TFormAcc::~TFormAcc()
{
    // Qacn serves only the sums view, so it is closed here in case the form is destroyed while
    // that view is open.
    dm_.Qacn.Close();
    DoDestroy();
}

// Layout holds "name=width" lines. Each name found, matched case-insensitively, moves to the next
// free position; names not found and repeated names are skipped. A width is used only if it is a
// positive integer. Columns not listed keep their relative order after the placed ones.
void TFormAcc::ApplyAccountColumns(const QString &Layout)
{
    TDBGridColumns &columns = DBGAc->Columns();
    int next = 0;
    for (const QString &raw : Layout.split(u'\n', Qt::SkipEmptyParts)) {
        const QString name = raw.section(u'=', 0, 0).trimmed();
        bool ok = false;
        const int width = raw.section(u'=', 1).trimmed().toInt(&ok);
        // The search starts at next, so columns already placed are never matched again. Example:
        // with "REST=100" then "C", REST moves from 5 to 0 with width 100, then C is found at 1
        // and stays there.
        for (int i = next; i < columns.Count(); ++i) {
            if (columns[i]->FieldName().compare(name, Qt::CaseInsensitive) != 0)
                continue;
            columns.Move(i, next);
            if (ok && width > 0)
                columns[next]->SetWidth(width);
            ++next;
            break;
        }
    }
}

void TFormAcc::RefreshTotals(bool Synchronise)
{
    // Synchronise is passed to RefreshAccountTotals unchanged. The result is kept in totals_
    // because UpdateCommands and the sums view read it later.
    totals_ = RefreshAccountTotals(dm_, Synchronise);
    PanSum->SetCaption(totals_.Caption);
    UpdateCommands();
}

void TFormAcc::UpdateCommands()
{
    // Adding stays possible on an empty table. Edit, delete, default and group need a current row.
    const bool rows = !dm_.Tb_Account.IsEmpty();
    for (TSpeedButton *b : {ButEdit_Acc, ButDel_Acc})
        b->SetEnabled(rows);
    for (TMenuItem *m : {mpEdit_Acc, mpDel_Acc, mpDef_Acc, mpGroup_Acc})
        m->SetEnabled(rows);
    const bool fromResults = FormRst() != nullptr;
    // The add, edit and delete commands are offered only in the accounts view and only while no
    // FormRst exists.
    const bool editing = !SumsShown() && !fromResults;
    PanBut->SetVisible(editing);
    for (TMenuItem *m : {mpNew_Acc, mpEdit_Acc, mpDel_Acc})
        m->SetVisible(editing);
    ButAll->SetVisible(!SumsShown() && totals_.GroupCount > 0 && fromResults);
    // ButSum stays visible while the sums view is shown, so the user can always switch back.
    ButSum->SetVisible(totals_.SeveralCurrencies || totals_.GroupCount > 0 || SumsShown());
}

void TFormAcc::mpNew_AccClick(TObject *Sender)
{
    const auto *c = dynamic_cast<TComponent *>(Sender);
    // Any sender that is not a component counts as adding.
    const bool adding = !c || c->Tag() != 2;
    if (!adding && dm_.Tb_Account.IsEmpty())
        return;
    // EditAccount receives totals_, and the caption is read from it afterwards, so no full
    // RefreshTotals follows here.
    EditAccount(dm_, adding, totals_);
    PanSum->SetCaption(totals_.Caption);
    UpdateCommands();
}

void TFormAcc::mpDel_AccClick(TObject *)
{
    // The callback shows the warning with OK and Cancel, and only OK lets the delete go ahead.
    const bool deleted = DeleteAccount(dm_, [](const QString &warning) {
        return AskDialog(warning, TMsgDlgType::mtWarning, mbOK | mbCancel, false) == mrOk;
    });
    if (!deleted)
        return;
    // After a delete, the main form is told to pack on close and the totals are recomputed.
    main_.PackOnClose = true;
    RefreshTotals(false);
}

void TFormAcc::mpDef_AccClick(TObject *)
{
    MakeDefaultAccount(dm_);
    RefreshTotals(false);
}

void TFormAcc::mpGroup_AccClick(TObject *)
{
    ToggleGroupAccount(dm_);
    RefreshTotals(false);
}

void TFormAcc::ShowCurrencySums()
{
    // Checking RbGroup asks OpenCurrencySums for the group's sums instead of all accounts.
    const TCommonUnitSum ye = OpenCurrencySums(dm_, RbGroup->Checked());
    // Display formats are applied after opening, since the fields exist only then. A field
    // FindField does not return is skipped.
    for (const TBookColumn &d : SumColumns)
        if (*d.Format)
            if (TField *f = dm_.Qacn.FindField(QString::fromLatin1(d.Field)))
                f->SetDisplayFormat(QString::fromLatin1(d.Format));
    // Rte has no format in SumColumns and takes the main form's rate format instead.
    if (TField *f = dm_.Qacn.FindField(QStringLiteral("Rte")))
        f->SetDisplayFormat(main_.RteFormat);
    PanSum->SetCaption(ye.Caption);
}

void TFormAcc::ButSumClick(TObject *)
{
    // This reads ButSum's state after the click has toggled it, so true means the sums view is
    // being entered.
    const bool sums = SumsShown();
    DBGRate->SetVisible(sums);
    DBGAc->SetVisible(!sums);
    PanRb->SetVisible(sums);
    ButOk->SetVisible(!sums);
    WidenToShownGrid();
    if (sums) {
        ShowCurrencySums();
        DBGRate->SetFocus();
    } else {
        // Leaving the sums view closes the query, resets the choice to all accounts and restores
        // the accounts caption from totals_.
        dm_.Qacn.Close();
        RbAll->SetChecked(true);
        PanSum->SetCaption(totals_.Caption);
        DBGAc->SetFocus();
    }
    UpdateCommands();
}

void TFormAcc::WidenToShownGrid()
{
    // The widening is queued, so it runs only after the current handler returns to the event loop,
    // after the visibility changes made in it.
    QMetaObject::invokeMethod(
        this, [this] { WidenFormToGrid(*this, SumsShown() ? *DBGRate : *DBGAc); }, Qt::QueuedConnection);
}

void TFormAcc::RbAllClick(TObject *)
{
    // Both radio buttons share this handler, and it reopens the sums only while the sums view is
    // shown.
    if (SumsShown())
        ShowCurrencySums();
}

void TFormAcc::DBGRateDblClick(TObject *)
{
    TQuery &q = dm_.Qacn;
    if (!q.Active() || q.IsEmpty())
        return;
    const QString old = q.FieldByName(QStringLiteral("Currency"))->AsString();
    QString name;
    bool renamed = false;
    // A name refused (one already in use) is told and stays in the box.
    InputLineDefault(U("Замена валюты"), U("Введите новую валюту:"), old, false, name, [&](const QString &typed) {
        name = typed.trimmed();
        // An empty or unchanged name closes the box with renamed still false, so nothing below
        // runs.
        if (name.isEmpty() || name == old)
            return true;
        // A failed rename returns false and keeps the box open on what was typed.
        renamed = RenameCurrency(dm_, old, name);
        return renamed;
    });
    if (!renamed)
        return;
    // The sums are reopened to show the new name, then the list is moved to its row.
    ShowCurrencySums();
    try {
        q.Locate(QStringLiteral("Currency"), Variant(name), {});
    } catch (const Exception &) {
        // Only the list's position: the rename is written and the sums are read below.
    }
    // Only totals_ is recomputed here, because PanSum keeps the sums caption set by
    // ShowCurrencySums.
    totals_ = RefreshAccountTotals(dm_, false);
}

void TFormAcc::mRestClick(TObject *)
{
    TTable &acc = dm_.Tb_Account;
    // The balance can be corrected only in admin mode, with RbGroup unchecked, a current row and
    // the table browsing.
    if (!main_.AdminMode || RbGroup->Checked() || acc.IsEmpty() || acc.State() != TDataSetState::dsBrowse)
        return;
    const QString current = acc.FieldByName(QStringLiteral("Rest"))->AsString();
    QString text = current;
    bool corrected = false;
    // The balance is written while the box is open: a refused one is told
    // and the box keeps what was typed.
    InputLine(U("Исправить остаток на счёте"), U("Введите новое значение:"), text, false, [&](const QString &typed) {
        // An empty value, or one equal to the current balance, closes the box without writing
        // anything.
        if (typed.trimmed().isEmpty() || typed.trimmed() == current)
            return true;
        try {
            // A false result and an exception are both told to the user, and each keeps the box
            // open.
            corrected = CorrectAccountRest(dm_, typed);
            if (!corrected)
                ShowNotice(U("Надо указать число!"), false);
        } catch (const Exception &e) {
            ShowNotice(e.Message(), false);
        }
        return corrected;
    });
    // The totals are recomputed only when a correction was written.
    if (corrected)
        RefreshTotals(false);
}

void TFormAcc::FormKeyDown(TObject *, WORD &Key, TShiftState Shift)
{
    // KeyPreview is set, so this runs before the focused control sees the key. Setting Key to 0
    // keeps it from reaching that control.
    if (Key == VK_ESCAPE && Shift == TShiftState{}) { // ButCancel is the cancel button
        SetModalResult(mrCancel);
        Key = 0;
    } else if (Key == VK_F9 && KeyModifiers(Shift) == 0) {
        Key = 0;
        main_.mCalcClick(this);
    } else if (Key == VK_RETURN && Shift == TShiftState{}) {
        // Enter chooses the current account on the accounts grid and opens the currency rename on
        // the sums grid. Elsewhere it passes through untouched.
        if (DBGAc->Focused()) {
            SetModalResult(mrOk);
            Key = 0;
        } else if (DBGRate->Focused()) {
            DBGRateDblClick(DBGRate);
            Key = 0;
        }
    }
}

} // namespace zorbel
