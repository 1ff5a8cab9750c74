// The category search window: layout, kind tab, keeping the grid and the
// tree on the same category, search, sorting, limits and tree membership.
//
//   +-------------------------------------------------------------+
//   | [Расход | Приход]                                            |
//   | [search box         ]         |                              |
//   | Наименование Сумма ... Дерев. |  tree of the same kind       |
//   | (Qitm)                        |  (TvItm)                     |
//   | [tree] [$] [#]                               [OK] [Отмена]  |
//   | Всего статей N                                              |
//   +-------------------------------------------------------------+
#include "core/ZorbItm.h"
#include "platform/rtl/StrUtils.h"

#include "core/TulnDlg.h"
#include "core/ZorbCategories.h"
#include "core/ZorbMain.h"
#include "core/ZorbTree.h"

namespace zorbel {

namespace {

// Qitm's columns: field, title, display format, width.
struct TItmColumn {
    const char *Field;
    const char *Title;
    // An empty Format leaves the field's own display format, because DefineFields skips it.
    const char *Format;
    int Width;
};
// Every entry is read twice: the constructor makes one grid column from it, and DefineFields looks
// up its Field by name and uses the result without a null check. So each Field here must be a
// field that DefineFields adds.
constexpr TItmColumn kColumns[] = {
    // field  title           format      width
    {"itm", "Наименование", "", 150},
    {"sm", "Сумма", "#,##0.00", 70},
    {"pr", "Цена", "#,##0.00", 60},
    {"qn", "Кол-во", "", 50},
    {"dte", "Дата", "dd.mm.yy", 64},
    {"comm", "Прим.", "", 100},
    {"lim", "ЛимСум", "#,##0.00", 70},
    {"qlim", "ЛимКол", "", 55},
    {"cust", "Дерев.", "", 60},
};

} // namespace

TFormItm::TFormItm(TFormMain &Main) : main_(Main)
{
    SetName(QStringLiteral("FormItm"));
    SetCaption(U("Поиск и выбор статей"));
    SetKeyPreview(true);

    Qitm = std::make_unique<TQuery>();
    Qitm->SetName(QStringLiteral("Qitm"));
    Qitm->SetDatabase(&Main.Dm->Db);
    // Other methods reach these three lines by position. ExcludeTransfer appends to index 1, and
    // TcItmChange looks for that clause there. DBGItmTitleClick replaces the last line with the
    // sort order. The select / from / order by split must therefore stay as it is.
    Qitm->SQL() = QStringList{QStringLiteral("select id_itm,itm,sm,pr,qn,dte,c,comm,lim,qlim,a"),
                              QStringLiteral("from tb_items"), QStringLiteral("order by itm")};
    // The fields exist before the data source is made and before the grid columns name them.
    DefineFields();
    DataItm = std::make_unique<TDataSource>(Qitm.get());

    TcItm = new TTabControl(this, QStringLiteral("TcItm"));
    TcItm->SetAlign(TAlign::alTop);
    TcItm->SetTabs({U("Расход"), U("Приход")});
    TcItm->SetHeight(26);

    PanBottom = new TPanel(this, QStringLiteral("PanBottom"));
    PanBottom->SetAlign(TAlign::alBottom);
    PanBottom->SetHeight(22);
    PanBottom->SetAlignment(taLeftJustify);
    PanButtons = new TPanel(this, QStringLiteral("PanButtons"));
    PanButtons->SetAlign(TAlign::alBottom);
    PanButtons->SetHeight(36);
    ButTree = new TSpeedButton(PanButtons, QStringLiteral("ButTree"));
    ButTree->SetCaption(U("Д"));
    ButTree->SetHint(U("Деревья (F5)"));
    ButTree->SetBounds(6, 6, 26, 24);
    ButPlan = new TSpeedButton(PanButtons, QStringLiteral("ButPlan"));
    ButPlan->SetCaption(QStringLiteral("$"));
    ButPlan->SetHint(U("Лимит суммы (F6)"));
    ButPlan->SetBounds(36, 6, 26, 24);
    ButPlanQ = new TSpeedButton(PanButtons, QStringLiteral("ButPlanQ"));
    ButPlanQ->SetCaption(QStringLiteral("#"));
    ButPlanQ->SetHint(U("Лимит количества (F7)"));
    ButPlanQ->SetBounds(66, 6, 26, 24);
    ButOk = new TButton(PanButtons, QStringLiteral("ButOk"));
    ButOk->SetCaption(QStringLiteral("OK"));
    ButOk->SetModalResult(mrOk);
    ButOk->SetDefault(true); // Enter in the search box, the grid or the tree chooses
    ButOk->SetBounds(110, 6, 80, 24);
    ButCancel = new TButton(PanButtons, QStringLiteral("ButCancel"));
    ButCancel->SetCaption(U("Отмена"));
    ButCancel->SetCancel(true);
    ButCancel->SetModalResult(mrCancel);
    ButCancel->SetBounds(196, 6, 80, 24);

    PanGrid = new TPanel(this, QStringLiteral("PanGrid"));
    PanGrid->SetAlign(TAlign::alLeft);
    PanGrid->SetBevelOuter(TBevelCut::bvNone);
    EdItm = new TEdit(PanGrid, QStringLiteral("EdItm"));
    EdItm->SetAlign(TAlign::alTop);
    DBGItm = new TDBGrid(PanGrid, QStringLiteral("DBGItm"));
    DBGItm->SetAlign(TAlign::alClient);
    DBGItm->SetReadOnly(true);
    DBGItm->SetDataSource(DataItm.get());
    // One column per kColumns entry, in the same order. The hidden fields id_itm, c and a get no
    // column.
    for (const TItmColumn &c : kColumns) {
        TColumn *col = DBGItm->Columns().Add();
        col->SetFieldName(QString::fromLatin1(c.Field));
        col->SetTitleCaption(U(c.Title));
        col->SetWidth(c.Width);
    }
    Splitter = new TSplitter(this, QStringLiteral("Splitter"));
    Splitter->SetAlign(TAlign::alLeft);
    TvItm = new TTreeView(this, QStringLiteral("TvItm"));
    TvItm->SetAlign(TAlign::alClient);
    TvItm->SetReadOnly(true);

    // Bounds with the frame: set again once the window has one (FormShow).
    SetBounds(Main.Itm_Left, Main.Itm_Top, Main.Itm_Width, Main.Itm_Height);
    // Itm_Wdt is the width FormClose stores from PanGrid, so the pane reopens at the width it was
    // closed with.
    PanGrid->SetWidth(PaneWidth(Main.Itm_Wdt, ClientWidth(), 455));
    if (Main.Itm_Max)
        SetWindowState(TWindowState::wsMaximized);

    OnShow = [this](TObject *s) { FormShow(s); };
    OnClose = [this](TObject *s, TCloseAction &a) { FormClose(s, a); };
    OnKeyDown = [this](TObject *s, WORD &k, TShiftState sh) { FormKeyDown(s, k, sh); };
    EdItm->OnKeyUp = [this](TObject *s, WORD &k, TShiftState sh) { EdItmKeyUp(s, k, sh); };
    DataItm->OnDataChange = [this](TDataSource *s, TField *f) { DataItmDataChange(s, f); };
    TvItm->OnChange = [this](TObject *s, TTreeNode *n) { TvItmChange(s, n); };
    TvItm->OnEnter = [this](TObject *s) { TvItmEnter(s); };
    TcItm->OnChange = [this](TObject *s) { TcItmChange(s); };
    Qitm->AfterOpen = [this](TDataSet *d) { QitmAfterOpen(d); };
    Qitm->AfterClose = [this](TDataSet *d) { QitmAfterClose(d); };
    Qitm->OnCalcFields = [this](TDataSet *d) { QitmCalcFields(d); };
    DBGItm->OnTitleClick = [this](TObject *s, TColumn *c) { DBGItmTitleClick(s, c); };
    DBGItm->OnDblClick = [this](TObject *s) { DBGItmDblClick(s); };
    ButTree->OnClick = [this](TObject *s) { ButTreeClick(s); };
    // Both limit buttons share one handler, which tells quantity from money by comparing Sender
    // with ButPlanQ. FormKeyDown passes the matching button for F6 and F7.
    ButPlan->OnClick = ButPlanQ->OnClick = [this](TObject *s) { ButPlanClick(s); };
    DoCreate();
}

TFormItm::~TFormItm()
{
    // The grid is unbound and AfterClose cleared before the query closes, so that close reaches
    // neither the grid nor QitmAfterClose.
    DBGItm->SetDataSource(nullptr);
    Qitm->AfterClose = nullptr;
    Qitm->Close();
    DoDestroy();
}

void TFormItm::DefineFields()
{
    TQuery &q = *Qitm;
    // id_itm is a smallint. ButTreeClick looks the same id up in Tb_Items as an int16_t.
    q.AddField<TSmallintField>(QStringLiteral("id_itm"))->SetVisible(false);
    q.AddField<TStringField>(QStringLiteral("itm"), fkData, 30);
    for (const char *name : {"sm", "pr", "qn"})
        q.AddField<TFloatField>(QString::fromLatin1(name));
    q.AddField<TDateField>(QStringLiteral("dte"));
    // c is the kind mark that TcItmChange's filter tests. Only '-' and '+' are excluded, so a row
    // with any other mark shows on both tabs.
    q.AddField<TStringField>(QStringLiteral("c"), fkData, 1)->SetVisible(false);
    q.AddField<TStringField>(QStringLiteral("comm"), fkData, 200);
    q.AddField<TFloatField>(QStringLiteral("lim"));
    q.AddField<TFloatField>(QStringLiteral("qlim"));
    q.AddField<TStringField>(QStringLiteral("a"), fkData, 1)->SetVisible(false);
    // cust is not read from the table: QitmCalcFields fills it from a for each record.
    q.AddField<TStringField>(QStringLiteral("cust"), fkCalculated, 9);
    for (const TItmColumn &c : kColumns) {
        TField *f = q.FieldByName(QString::fromLatin1(c.Field));
        f->SetDisplayLabel(U(c.Title));
        if (*c.Format)
            f->SetDisplayFormat(QString::fromLatin1(c.Format));
    }
}

// This turns "from tb_items" into "from tb_items where id_itm<>-1". It has to run before the
// window is shown, because FormShow opens the query and TcItmChange reads this text to build the
// tree.
void TFormItm::ExcludeTransfer() { Qitm->SQL()[1] += QStringLiteral(" where id_itm<>-1"); }

int TFormItm::ChosenId() const
{
    // The query is closed after a failed open, and it can be empty under the kind filter; both
    // give NoCategory (-100).
    if (!Qitm->Active() || Qitm->IsEmpty())
        return NoCategory;
    return Qitm->FieldByName(QStringLiteral("id_itm"))->AsInteger();
}

// ---------------------------------------------------------------- opening

void TFormItm::FormShow(TObject *)
{
    // Maximised, the remembered bounds are not applied, and the constructor's maximised state
    // stands.
    if (!main_.Itm_Max)
        SetBounds(main_.Itm_Left, main_.Itm_Top, main_.Itm_Width, main_.Itm_Height);
    TvItm->SetFont(main_.TvCt->Font());
    DBGItm->SetFont(main_.DBG->Font());
    DBGItm->SetTitleFont(main_.DBG->TitleFont());
    EdItm->SetFont(main_.DBG->Font());
    // A failed open leaves the query closed. The handlers check Active, so the window still opens,
    // with an empty list and no count.
    try {
        Qitm->Open();
    } catch (const Exception &) {
        Qitm->Close();
    }
    // The tree and the filter for the current tab are set before OpenOn is located, so the locate
    // searches the filtered rows.
    TcItmChange(TcItm);
    // Only ids of 0 and up are located, so neither NoCategory nor -1 moves the list.
    if (OpenOn >= 0 && Qitm->Active())
        Qitm->Locate(QStringLiteral("id_itm"), Variant(OpenOn), {});
    // The window opens ready for typing the first letters of a name.
    EdItm->SetFocus();
}

void TFormItm::TcItmChange(TObject *)
{
    // Tab 0 is expense, tab 1 income.
    const bool income = TcItm->TabIndex() == 1;
    THourGlass wait;
    TvItm->Items().BeginUpdate();
    // The last argument is false exactly when ExcludeTransfer's clause is in the query text, so
    // the tree follows the list.
    main_.BuildCategoryTree(TvItm, income, true, true, !Qitm->SQL()[1].contains(QStringLiteral("id_itm<>-1")));
    TvItm->Items().EndUpdate();
    // Example: on the income tab, c<>'-' drops only rows marked '-', keeping '+' and any other
    // mark.
    Qitm->SetFilter(income ? QStringLiteral("c<>'-'") : QStringLiteral("c<>'+'"));
    Qitm->SetFiltered(true);
    // Called directly so that PanBottom's count follows the new filter without a reopen.
    QitmAfterOpen(Qitm.get());
}

void TFormItm::QitmAfterOpen(TDataSet *)
{
    // The caption is empty while the query is closed.
    PanBottom->SetCaption(Qitm->Active() ? U("Всего статей ") + QString::number(Qitm->RecordCount()) : QString());
}

void TFormItm::QitmAfterClose(TDataSet *) { PanBottom->SetCaption(QString()); }

void TFormItm::QitmCalcFields(TDataSet *DataSet)
{
    // The grid's "Дерев." column shows TreesText of the row's a string.
    DataSet->FieldByName(QStringLiteral("cust"))
        ->SetAsString(TreesText(DataSet->FieldByName(QStringLiteral("a"))->AsString()));
}

// ---------------------------------------------------------------- grid and tree in step

void TFormItm::DataItmDataChange(TDataSource *, TField *)
{
    // With no rows, ButTree is disabled and the tree keeps whatever it had selected.
    const bool rows = Qitm->Active() && !Qitm->IsEmpty();
    ButTree->SetEnabled(rows);
    if (!rows)
        return;
    // The grid's row is followed into the tree. TvItmChange does nothing while the grid has focus,
    // so this selection does not feed back into a Locate.
    if (TTreeNode *node = main_.FindCategoryNode(TvItm, ChosenId()))
        if (TvItm->Selected() != node)
            TvItm->SetSelected(node);
}

void TFormItm::TvItmChange(TObject *, TTreeNode *Node)
{
    // The tree's nodes carry the category id in Data, which is matched against id_itm.
    if (Node && !DBGItm->Focused() && Qitm->Active())
        Qitm->Locate(QStringLiteral("id_itm"), Variant(int(Node->Data())), {});
}

void TFormItm::TvItmEnter(TObject *)
{
    // Entering the tree moves the grid to the selected node, since TvItmChange may have been
    // skipped while the grid had focus.
    if (TTreeNode *node = TvItm->Selected(); node && Qitm->Active())
        Qitm->Locate(QStringLiteral("id_itm"), Variant(int(node->Data())), {});
}

// ---------------------------------------------------------------- search and sorting

void TFormItm::EdItmKeyUp(TObject *, WORD &, TShiftState)
{
    // A text already searched for is not searched again: the release of a
    // key pressed elsewhere (the shortcut that opened the window, Esc or
    // Enter closing the trees dialog, F5 to F7) reaches the box too, and
    // locating its unchanged (often empty) text would move the list off the
    // category the user chose, whose trees or limits are then written.
    if (EdItm->Text() == searched_)
        return;
    // The text is remembered even when the list is closed or empty, so the same text is not
    // searched again later.
    searched_ = EdItm->Text();
    // Example: "ка" goes to the first row, in the current order, whose name begins with "ка" or
    // "Ка".
    if (Qitm->Active() && !Qitm->IsEmpty())
        Qitm->Locate(QStringLiteral("itm"), Variant(searched_), {loCaseInsensitive, loPartialKey});
}

void TFormItm::DBGItmTitleClick(TObject *, TColumn *Column)
{
    TField *field = Column ? Column->Field() : nullptr;
    // Only data fields sort. The calculated cust column, and a click with no field, do nothing.
    if (!field || field->FieldKind() != fkData)
        return;
    Qitm->SQL()[Qitm->SQL().size() - 1] = QStringLiteral("order by ") + field->FieldName();
    // ChosenId is read before the reopen, so the list comes back on the same category.
    Reopen(ChosenId());
}

void TFormItm::Reopen(int Id)
{
    // Close, open and locate all run with the grid's updates held, so it is drawn once, on the
    // found row. The filter set by the tab stays through the reopen.
    Qitm->DisableControls();
    try {
        Qitm->Close();
        Qitm->Open();
        if (Id != NoCategory)
            Qitm->Locate(QStringLiteral("id_itm"), Variant(Id), {});
    } catch (const Exception &) {
        // A failed reopen leaves the list empty; the window stays usable.
    }
    Qitm->EnableControls();
}

// ---------------------------------------------------------------- membership and limits

void TFormItm::ButTreeClick(TObject *)
{
    const int id = ChosenId();
    // NoCategory and the transfer id -1 both return here.
    if (id < 0)
        return;
    TFormTree tree;
    // The dialog starts with the boxes that the current row's a string gives.
    tree.SetBits(TreeBits(Qitm->FieldByName(QStringLiteral("a"))->AsString()));
    // Written while the dialog is open: a membership that cannot be stored is
    // told and the boxes stay as ticked.
    tree.OnCloseQuery = [&](TObject *, bool &CanClose) {
        TTable &items = main_.Dm->Tb_Items;
        // The write goes to Tb_Items, not Qitm. On Cancel, or when the id is not found there, the
        // dialog closes without writing.
        if (tree.ModalResult() != mrOk || !items.FindKey({Variant(int16_t(id))}))
            return;
        items.Edit();
        try {
            const QString a = TreeMembership(tree.Bits());
            // No membership clears A to null rather than storing an empty string.
            if (a.isEmpty())
                items.FieldByName(QStringLiteral("A"))->Clear();
            else
                items.FieldByName(QStringLiteral("A"))->SetAsString(a);
            items.Post();
        } catch (const Exception &e) {
            items.Cancel();
            ShowNotice(U("Деревья статьи не записаны: ") + e.Message(), false);
            // Refusing the close keeps the dialog open with its boxes as ticked, after the failure
            // was shown.
            CanClose = false;
        }
    };
    if (tree.ShowModal() != mrOk)
        return;
    // Qitm is reopened so that a and cust show what Tb_Items now holds, back on the same row.
    TreesChanged = true;
    Reopen(id);
}

void TFormItm::ButPlanClick(TObject *Sender)
{
    if (!Qitm->Active() || Qitm->IsEmpty())
        return;
    // The data module edits the limit of Qitm's current row. The last argument is true for the
    // quantity limit.
    main_.Dm->EditCategoryLimit(this, Qitm.get(), Sender == ButPlanQ);
}

// ---------------------------------------------------------------- keys and closing

void TFormItm::FormKeyDown(TObject *, WORD &Key, TShiftState Shift)
{
    // Only unmodified keys are handled. Key is set to 0 so a handled key goes no further.
    if (KeyModifiers(Shift) != 0)
        return;
    if (Key == VK_F5) {
        Key = 0;
        ButTreeClick(ButTree);
    } else if (Key == VK_F6) {
        Key = 0;
        ButPlanClick(ButPlan);
    } else if (Key == VK_F7) {
        Key = 0;
        ButPlanClick(ButPlanQ);
    } else if (Key == VK_F9) {
        Key = 0;
        // F9 goes to the main window's mCalcClick, with this form as the sender.
        main_.mCalcClick(this);
    }
}

// A double click closes the window as OK, as the OK button does. The caller then reads ChosenId.
void TFormItm::DBGItmDblClick(TObject *) { SetModalResult(mrOk); }

void TFormItm::FormClose(TObject *, TCloseAction &)
{
    // Bounds are stored only when not maximised, so the normal size survives a maximised session.
    // The pane width is stored every time.
    main_.Itm_Max = WindowState() == TWindowState::wsMaximized;
    if (!main_.Itm_Max) {
        main_.Itm_Left = Left();
        main_.Itm_Top = Top();
        main_.Itm_Width = Width();
        main_.Itm_Height = Height();
    }
    main_.Itm_Wdt = PanGrid->Width();
}

} // namespace zorbel
