// The import window (see ZorbImp.h): layout, the column map's editing, the
// three steps' handlers and the preview grid's colours.
#include "analysis/ZorbImp.h"

#include "analysis/ZorbImpWrite.h"
#include "core/TulnDlg.h"
#include "platform/system/SysPaths.h"
#include "core/ZorbDm.h"
#include "core/ZorbText.h"
#include "platform/rtl/Format.h"
#include "platform/system/SysRead.h"

#include <QFileDialog>

namespace zorbel {

// A guarded pointer: it reads null once the form has been destroyed.
QPointer<TFormImp> FormImp;

namespace {


// Background colours for green and pink marks. The two colours after them are the font colours
// these marks use in the selected row.
constexpr TColor LightGreen = 13756112;
constexpr TColor Pink = 13488636;
constexpr TColor MarkGreenFont = 32768;
constexpr TColor MarkPinkFont = 128;

constexpr TColor NoteYellow = 11727615;  // RGB 255, 242, 178, stored as BGR
constexpr TColor MarkNoteFont = 24704;    // RGB 128, 96, 0

// A cell's mark in the preview grid (ImportCellMark); keep is true for
// marks that stay visible in the selected row: the date, amounts, figures
// and categories. Person, firm and note marks give way to the selection.
TImportMark CellMark(TDataSet &tab, const QString &field, bool &keep)
{
    keep = field != QLatin1String("Pers") && field != QLatin1String("Firm") && field != QLatin1String("Comment");
    return ImportCellMark(tab, field);
}

TButton *NewButton(QWidget *parent, const QString &name, const QString &caption, int l, int t, int w, int h)
{
    auto *b = new TButton(parent, name);
    b->SetCaption(caption);
    b->SetBounds(l, t, w, h);
    return b;
}

// The label's name is "Lab" plus the name after its first two characters, e.g. "EdCSV" gives
// "LabCSV". The label sits at x 6, the edit at x 112 on the same row.
TEdit *NewEdit(QWidget *parent, const QString &name, const QString &label, const QString &text, int top, int width)
{
    auto *lab = new TLabel(parent, QStringLiteral("Lab") + name.mid(2));
    lab->SetCaption(label);
    lab->SetBounds(6, top + 3, 104, 17);
    auto *e = new TEdit(parent, name);
    e->SetBounds(112, top, width, 22);
    e->SetText(text);
    return e;
}

} // namespace

// The layout and handlers are set up before DoCreate, which runs OnCreate (FormCreate) once the
// table, grid and buttons already exist.
TFormImp::TFormImp(TDm &Dm, TImportHost &Host, QWidget *Parent) : TForm(Parent), dm_(Dm), host_(Host)
{
    setObjectName(QStringLiteral("FormImp"));
    SetCaption(U("Импорт расходов и приходов"));
    SetKeyPreview(true);
    SetPosition(TPosition::poScreenCenter);
    BuildLayout();
    // A replaceable callback that opens the file dialog at the given name and writes the choice
    // back. A cancelled dialog, or a name ReachableDialogName turns empty, yields false.
    ExecuteOpenDialog = [this](QString &FileName) {
        FileName = QFileDialog::getOpenFileName(this, U("Загрузка файла для импорта"), ShownName(FileName),
                                                U("CSV files (*.csv);;Text files (*.txt);;All files (*)"));
        FileName = ReachableDialogName(FileName);
        return !FileName.isEmpty();
    };
    OnCreate = [this](TObject *Sender) { FormCreate(Sender); };
    OnShow = [this](TObject *Sender) { FormShow(Sender); };
    OnClose = [this](TObject *Sender, TCloseAction &Action) { FormClose(Sender, Action); };
    OnKeyDown = [this](TObject *Sender, WORD &Key, TShiftState Shift) { FormKeyDown(Sender, Key, Shift); };
    DoCreate();
}

// The grid is a child widget that lives until the base destructor deletes it, after the member
// data source and table are gone. Cutting both links first keeps it from reaching them.
TFormImp::~TFormImp()
{
    DoDestroy();
    DBGImp->SetDataSource(nullptr);
    DataImp.SetDataSet(nullptr);
}

void TFormImp::BuildLayout()
{
    SetBounds(0, 0, 900, 620);

    PanTop = new TPanel(this, QStringLiteral("PanTop"));
    PanTop->SetAlign(TAlign::alTop);
    PanTop->SetHeight(64);
    // The three step buttons and Clear run left to right; LabRecs sits right of them, PanAcc
    // below.
    ButLoad = NewButton(PanTop, QStringLiteral("ButLoad"), U("Шаг 1 - Загрузка..."), 8, 6, 160, 26);
    ButTest = NewButton(PanTop, QStringLiteral("ButTest"), U("Шаг 2 - Предв. импорт"), 174, 6, 170, 26);
    ButImp = NewButton(PanTop, QStringLiteral("ButImp"), U("Шаг 3 - Запись в Zorbel"), 350, 6, 190, 26);
    ButClear = NewButton(PanTop, QStringLiteral("ButClear"), U("Очистка"), 546, 6, 90, 26);
    // Shows the memo's line count, set by LoadFile and again by ButTestClick.
    LabRecs = new TLabel(PanTop, QStringLiteral("LabRecs"));
    LabRecs->SetBounds(646, 10, 80, 18);
    LabRecs->SetHint(U("Строк входного файла"));
    LabRecs->SetCaption(QStringLiteral("0"));
    PanAcc = new TPanel(PanTop, QStringLiteral("PanAcc"));
    PanAcc->SetBounds(8, 36, 628, 22);
    PanAcc->SetBevelOuter(TBevelCut::bvLowered);
    PanAcc->SetAlignment(TAlignment::taLeftJustify);
    PanAcc->SetHint(U("Текущий счёт, куда импортируем расходы"));

    PanRes = new TPanel(this, QStringLiteral("PanRes"));
    PanRes->SetAlign(TAlign::alBottom);
    PanRes->SetHeight(24);
    PanRes->SetBevelOuter(TBevelCut::bvLowered);
    PanRes->SetAlignment(TAlignment::taLeftJustify);

    PanLeft = new TPanel(this, QStringLiteral("PanLeft"));
    PanLeft->SetAlign(TAlign::alLeft);
    PanLeft->SetWidth(190);
    // The column map: field names in the file's column order, read by Columns and remembered
    // through the host's ImpList.
    Lb = new TListBox(PanLeft, QStringLiteral("Lb"));
    Lb->SetBounds(6, 6, 140, 250);
    ButUp = NewButton(PanLeft, QStringLiteral("ButUp"), QStringLiteral("↑"), 152, 6, 30, 26);
    ButDown = NewButton(PanLeft, QStringLiteral("ButDown"), QStringLiteral("↓"), 152, 36, 30, 26);
    ButAddSkip = NewButton(PanLeft, QStringLiteral("ButAddSkip"), QStringLiteral("+"), 152, 80, 30, 26);
    ButAddSkip->SetHint(U("Вставить пустое поле (Insert)"));
    ButDelSkip = NewButton(PanLeft, QStringLiteral("ButDelSkip"), QStringLiteral("-"), 152, 110, 30, 26);
    ButDelSkip->SetHint(U("Удалить пустое поле (Delete)"));
    // Default separators: ';' between fields, ',' for decimals, '.' in dates, ':' between category
    // levels. Each edit holds one character at most.
    EdCSV = NewEdit(PanLeft, QStringLiteral("EdCSV"), U("Раздел. полей"), QStringLiteral(";"), 264, 30);
    EdNum = NewEdit(PanLeft, QStringLiteral("EdNum"), U("Десятич раздел."), QStringLiteral(","), 290, 30);
    EdDate = NewEdit(PanLeft, QStringLiteral("EdDate"), U("Раздел. даты"), QStringLiteral("."), 316, 30);
    CbDate = new TComboBox(PanLeft, QStringLiteral("CbDate"));
    CbDate->SetStyle(TComboBoxStyle::csDropDownList);
    // The item index is the date order handed to TImportFormat::FromTexts and remembered in
    // ImpDelims, so the items' order must stay.
    CbDate->Items().Assign(QStringList{U("День Месяц Год"), U("Год Месяц День"), U("Месяц День Год")});
    CbDate->SetBounds(6, 342, 176, 24);
    CbDate->SetItemIndex(0);
    EdItm = NewEdit(PanLeft, QStringLiteral("EdItm"), U("Раздел. статей"), QStringLiteral(":"), 372, 30);
    for (TEdit *e : {EdCSV, EdNum, EdDate, EdItm})
        e->SetMaxLength(1);
    PanDef = new TPanel(PanLeft, QStringLiteral("PanDef"));
    PanDef->SetBounds(2, 402, 184, 86);
    PanDef->SetHint(U("Значения по умолчанию"));
    // Person, firm and note texts handed to Settings as DefPerson, DefFirm and DefComment.
    EdPers = NewEdit(PanDef, QStringLiteral("EdPers"), U("Кто"), QString(), 4, 66);
    EdFirm = NewEdit(PanDef, QStringLiteral("EdFirm"), U("Где"), QString(), 30, 66);
    EdCom = NewEdit(PanDef, QStringLiteral("EdCom"), U("Ком."), QString(), 56, 66);
    // The short captions leave room, so these edits start at 44 instead of NewEdit's 112.
    for (TEdit *e : {EdPers, EdFirm, EdCom}) {
        e->SetLeft(44);
        e->SetWidth(134);
    }

    PanWork = new TPanel(this, QStringLiteral("PanWork"));
    PanWork->SetAlign(TAlign::alClient);
    PanWork->SetBevelOuter(TBevelCut::bvNone);
    // The memo holds the loaded file's lines unwrapped, in a monospaced font so columns line up.
    // Step 2 splits its text into the preview's lines.
    M = new TMemo(PanWork, QStringLiteral("M"));
    M->SetAlign(TAlign::alTop);
    M->SetHeight(190);
    M->SetWordWrap(false);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSize(9);
    M->SetFont(mono);

    // TabImp is the preview table; the read-only grid shows it through DataImp.
    DataImp.SetDataSet(&TabImp);
    DBGImp = new TDBGrid(PanWork, QStringLiteral("DBGImp"));
    DBGImp->SetAlign(TAlign::alClient);
    DBGImp->SetReadOnly(true);
    DBGImp->SetOptions({TDBGridOption::dgTitles, TDBGridOption::dgColumnResize, TDBGridOption::dgColLines,
                        TDBGridOption::dgRowLines, TDBGridOption::dgRowSelect,
                        TDBGridOption::dgAlwaysShowSelection});
    DBGImp->SetDataSource(&DataImp);

    PmImp = new TPopupMenu(this, QStringLiteral("PmImp"));
    // Ctrl+Delete removes the current preview row, Shift+Delete clears the table; both ask first.
    mDelImp = PmImp->Add(QStringLiteral("mDelImp"), U("Удалить строку..."), ShortCut(VK_DELETE, ssCtrl));
    mClearImp = PmImp->Add(QStringLiteral("mClearImp"), U("Очистить таблицу..."), ShortCut(VK_DELETE, ssShift));
    DBGImp->SetPopupMenu(PmImp);

    ButLoad->OnClick = [this](TObject *Sender) { ButLoadClick(Sender); };
    ButTest->OnClick = [this](TObject *Sender) { ButTestClick(Sender); };
    ButImp->OnClick = [this](TObject *Sender) { ButImpClick(Sender); };
    ButClear->OnClick = [this](TObject *Sender) { ButClearClick(Sender); };
    // The menu item and the button share ButClearClick and its confirmation.
    mClearImp->OnClick = [this](TObject *Sender) { ButClearClick(Sender); };
    mDelImp->OnClick = [this](TObject *Sender) { mDelImpClick(Sender); };
    ButUp->OnClick = [this](TObject *Sender) { ButUpClick(Sender); };
    ButDown->OnClick = [this](TObject *Sender) { ButDownClick(Sender); };
    ButAddSkip->OnClick = [this](TObject *Sender) { ButAddSkipClick(Sender); };
    ButDelSkip->OnClick = [this](TObject *Sender) { ButDelSkipClick(Sender); };
    Lb->OnKeyDown = [this](TObject *Sender, WORD &Key, TShiftState Shift) { LbKeyDown(Sender, Key, Shift); };
    // Each change of the table or current row re-runs DataImpDataChange, which enables or disables
    // the write and clear commands.
    DataImp.OnDataChange = [this](TDataSource *Sender, TField *Field) { DataImpDataChange(Sender, Field); };
    DBGImp->OnDrawColumnCell = [this](TObject *Sender, const QRect &Rect, int DataCol, TColumn *Column,
                                      TGridDrawState State) {
        DBGImpDrawColumnCell(Sender, Rect, DataCol, Column, State);
    };
    // A marked cell tells why when the mouse rests on it: a refused
    // category or figure, a line refused for another cell, a name cut or a
    // category whose kind the write widens.
    DBGImp->OnCellHint = [this](TObject *, TColumn *Column) {
        // ImportCellMark fills the hint through the pointer; the hint stays empty for an unmarked
        // cell or no column.
        QString hint;
        if (Column)
            ImportCellMark(TabImp, Column->FieldName(), &hint);
        return hint;
    };
}

// ---- lifecycle -------------------------------------------------------------------

void TFormImp::FormCreate(TObject *)
{
    // The last call sets the buttons for the table as just opened, before any data change has
    // fired.
    ShowAccount();
    OpenImportTable(TabImp);
    DataImpDataChange(&DataImp, nullptr);
}

void TFormImp::ShowAccount()
{
    // The caption is set only with the account table open and on a row; otherwise it keeps its
    // earlier text.
    if (dm_.Tb_Account.Active() && !dm_.Tb_Account.IsEmpty()) {
        const TDataSet &a = dm_.Tb_Account;
        PanAcc->SetCaption(a.FieldByName(QStringLiteral("ACCOUNT"))->AsString() + QStringLiteral(" = ") +
                           a.FieldByName(QStringLiteral("REST"))->AsString() + QLatin1Char(' ') +
                           a.FieldByName(QStringLiteral("CURRENCY"))->AsString());
    }
}

void TFormImp::FormShow(TObject *)
{
    // Runs on every show, so the remembered column map and separators replace what the window
    // held.
    try {
        LoadImportLayout();
    } catch (const Exception &) {
        // A damaged remembered layout leaves the defaults.
    }
    ButImp->setIcon(host_.StepGlyph());
}

void TFormImp::FormClose(TObject *, TCloseAction &)
{
    try {
        SaveImportLayout();
    } catch (const Exception &) {
        // The layout is a convenience; failing to remember it is not an error.
    }
}

void TFormImp::FormKeyDown(TObject *, WORD &Key, TShiftState Shift)
{
    // KeyPreview lets the form see Escape before the focused control. Escape closes only without
    // modifiers, and Key is zeroed so no control handles it too.
    if (Key == VK_ESCAPE && KeyModifiers(Shift) == 0) {
        Key = 0;
        Close();
    }
}

// ---- remembered layout -----------------------------------------------------------

void TFormImp::LoadImportLayout()
{
    // The first entry is selected so the move and skip commands have a target.
    Lb->Items().Assign(ImportListNames(host_.ImpList));
    if (Lb->Count() > 0)
        Lb->SetItemIndex(0);
    // The edits' current values are the starting point that ParseImportDelims overwrites from the
    // stored text.
    TImportDelims d;
    d.Num = EdNum->Text();
    d.Date = EdDate->Text();
    d.DateOrder = CbDate->ItemIndex();
    d.Itm = EdItm->Text();
    // The field separator is neither read nor saved here; EdCSV keeps ';' or what was typed.
    ParseImportDelims(host_.ImpDelims, d);
    EdNum->SetText(d.Num);
    EdDate->SetText(d.Date);
    CbDate->SetItemIndex(d.DateOrder);
    EdItm->SetText(d.Itm);
}

void TFormImp::SaveImportLayout()
{
    host_.ImpList = ImportListText(Columns());
    TImportDelims d;
    d.Num = EdNum->Text();
    d.Date = EdDate->Text();
    // No selected date order (-1) is saved as 0.
    d.DateOrder = CbDate->ItemIndex() < 0 ? 0 : CbDate->ItemIndex();
    d.Itm = EdItm->Text();
    host_.ImpDelims = ImportDelimsText(d);
}

// A copy of the list in order, skip entries included.
QStringList TFormImp::Columns() const
{
    QStringList names;
    for (int i = 0; i < Lb->Count(); ++i)
        names.append(Lb->Items()[i]);
    return names;
}

// A snapshot of the controls, taken at each step 2, so later edits change nothing until step 2
// runs again.
TImportSettings TFormImp::Settings() const
{
    TImportSettings s;
    s.Format = TImportFormat::FromTexts(EdCSV->Text(), EdNum->Text(), EdDate->Text(), CbDate->ItemIndex(),
                                        EdItm->Text());
    s.Columns = Columns();
    s.DefPerson = EdPers->Text();
    s.DefFirm = EdFirm->Text();
    s.DefComment = EdCom->Text();
    return s;
}

// ---- the column map --------------------------------------------------------------

void TFormImp::MoveEntry(int Delta)
{
    // Moves the selected entry one place by removing and reinserting it. There is no move with
    // nothing selected or at an end: from 0 with Delta -1 gives -1 and is ignored.
    const int from = Lb->ItemIndex();
    const int to = from + Delta;
    if (from < 0 || to < 0 || to >= Lb->Count())
        return;
    const QString text = Lb->Items()[from];
    Lb->Items().Delete(from);
    Lb->Items().Insert(to, text);
    Lb->SetItemIndex(to);
}

void TFormImp::ButUpClick(TObject *) { MoveEntry(-1); }

void TFormImp::ButDownClick(TObject *) { MoveEntry(1); }

void TFormImp::EditSkipEntry(bool Insert)
{
    // Only skip entries can be inserted or removed; other names can only be moved.
    const QString skip = ImportFieldNames[icSkip];
    const int at = Lb->ItemIndex();
    if (Insert) {
        // The skip entry goes before the selected entry, or at the top when nothing is selected.
        const int place = at < 0 ? 0 : at;
        Lb->Items().Insert(place, skip);
        Lb->SetItemIndex(place);
        return;
    }
    // Removes the selected entry only if it is a skip entry. Selection then moves up one, e.g. 3 →
    // 2; removing entry 0 selects the new first entry.
    if (at < 0 || Lb->Items()[at] != skip)
        return;
    Lb->Items().Delete(at);
    if (Lb->Count() > 0)
        Lb->SetItemIndex(at > 0 ? at - 1 : 0);
}

void TFormImp::ButAddSkipClick(TObject *) { EditSkipEntry(true); }

void TFormImp::ButDelSkipClick(TObject *) { EditSkipEntry(false); }

void TFormImp::LbKeyDown(TObject *, WORD &Key, TShiftState)
{
    // Insert and Delete in the list do the same as + and -; Key is zeroed so the list does not
    // handle them as well.
    if (Key == VK_INSERT) {
        EditSkipEntry(true);
        Key = 0;
    } else if (Key == VK_DELETE) {
        EditSkipEntry(false);
        Key = 0;
    }
}

// ---- step 1 ------------------------------------------------------------------------

bool TFormImp::LoadFile(const QString &FileName)
{
    // Only a regular file, read within the import's bound: a FIFO or device
    // chosen in the dialog would hold the window up for good or flood memory.
    QByteArray bytes;
    const TReadResult read = ReadWholeFile(FileName, MaxImportFileBytes, bytes);
    if (read.Fault == TReadFault::TooLarge) {
        ShowNotice(U("Файл ") + ShownName(FileName) + U(" слишком велик для импорта."), false);
        return false;
    }
    if (!read.Ok()) {
        ShowNotice(U("Не удалось прочитать файл ") + ShownName(FileName) + QStringLiteral("\n") + ReadFaultText(read),
                   false);
        return false;
    }
    // A decoding error is shown with the full file name, not ShownName.
    const TImportText text = DecodeImportFile(bytes);
    if (!text.Error.isEmpty()) {
        ShowNotice(FileName + QStringLiteral("\n") + text.Error, false);
        return false;
    }
    // The memo is replaced, not added to, and LabRecs counts the decoded lines.
    M->SetLines(text.Lines);
    LabRecs->SetCaption(QString::number(text.Lines.size()));
    return true;
}

void TFormImp::ButLoadClick(TObject *)
{
    // The dialog starts at the host's ImportDir, which moves to the file's folder only after a
    // successful load. A cancel or failed load leaves it.
    QString fileName = host_.ImportDir;
    if (!ExecuteOpenDialog || !ExecuteOpenDialog(fileName))
        return;
    if (LoadFile(fileName))
        host_.ImportDir = AbsoluteFolderOf(fileName);
}

// ---- step 2 ------------------------------------------------------------------------

void TFormImp::ButTestClick(TObject *Sender)
{
    // blockCount is one even for an empty memo, so an empty text is tested first to count zero
    // lines.
    const int lines = M->Text().isEmpty() ? 0 : M->blockCount();
    LabRecs->SetCaption(QString::number(lines));
    LabRecs->Repaint();
    // With no lines, step 2 falls back to step 1's file dialog.
    if (lines > 0)
        BuildImportPreview();
    else
        ButLoadClick(Sender);
}

void TFormImp::BuildImportPreview()
{
    PanRes->SetCaption(QString());
    // The fallback date is the host's entry date when it is positive and before today, else today.
    // Entry 0 or tomorrow both give today.
    const TDateTime today = Date();
    const TDateTime entry = host_.EntryDate();
    const TDateTime fallback = entry > 0 && entry < today ? entry : today;
    THourGlass hourGlass;
    const TImportCatalog catalog = TImportCatalog::FromDataModule(dm_);
    // The preview is remade from the memo, not added to: what it shows is
    // what step 3 writes, and a second load and step 2 of the same file
    // must not put its lines in twice.
    TabImp.EmptyTable();
    previewText_ = M->Text();
    // True when the memo holds the text step 3 last wrote; ButImpClick then asks whether to write
    // those lines again.
    previewOfWritten_ = written_ && previewText_ == writtenText_;
    // The memo text is split on '\n' into the preview's lines.
    summary_ = zorbel::BuildImportPreview(TabImp, previewText_.split(QLatin1Char('\n')), Settings(), catalog, fallback);
    ShowSummary();
}

void TFormImp::ShowSummary()
{
    total_ = TabImp.RecordCount();
    PanRes->SetCaption(total_ > 0 ? ImportSummaryLine(total_, summary_) : QString());
}

// ---- clearing ----------------------------------------------------------------------

void TFormImp::ButClearClick(TObject *)
{
    // Clearing empties only the preview. The memo and previewText_ stay, so step 3 finds nothing
    // to write until step 2 runs again.
    if (AskDialog(U("Удалить все строки в предварительной таблице импорта?"), TMsgDlgType::mtConfirmation,
                  mbYes | mbNo, false) != mrYes)
        return;
    TabImp.EmptyTable();
    summary_ = {};
    PanRes->SetCaption(QString());
}

void TFormImp::mDelImpClick(TObject *) { DeletePreviewRow(); }

void TFormImp::DeletePreviewRow()
{
    // ButClear is enabled only while the preview has rows, so this also guards the Ctrl+Delete
    // shortcut.
    if (!ButClear->isEnabled())
        return;
    if (AskDialog(U("Удалить строку в предварительной таблице импорта?"), TMsgDlgType::mtConfirmation,
                  mbYes | mbNo, false) != mrYes)
        return;
    if (!TabImp.Active() || TabImp.IsEmpty())
        return;
    THourGlass hourGlass;
    // After the deletion the previous row becomes current, or row 1 when the first was deleted:
    // deleting row 5 selects 4, deleting row 1 selects the new row 1.
    const int recNo = TabImp.RecNo();
    TabImp.Delete();
    // MarkSharedNewItems runs again over the remaining rows before the counts are taken again.
    MarkSharedNewItems(TabImp);
    summary_ = CountImportable(TabImp);
    if (!TabImp.IsEmpty())
        TabImp.SetRecNo(recNo - 1 < 1 ? 1 : recNo - 1);
    ShowSummary();
}

void TFormImp::DataImpDataChange(TDataSource *, TField *)
{
    const bool rows = TabImp.Active() && !TabImp.IsEmpty();
    ButImp->SetEnabled(rows);
    ButClear->SetEnabled(rows);
    mDelImp->SetEnabled(rows);
    mClearImp->SetEnabled(rows);
}

// ---- step 3 ------------------------------------------------------------------------

void TFormImp::ButImpClick(TObject *)
{
    // Each preview row is written once: the rows written leave the preview,
    // a text changed since step 2 waits for a new step 2, and lines already
    // written are written again only when the user says so.
    if (M->Text() != previewText_) {
        ShowNotice(U("Текст в окне изменён после шага 2. Нажмите «Шаг 2 - Предв. импорт», чтобы таблица показала, "
                     "что будет записано."),
                   false);
        return;
    }
    // Refused rows do not count, so a preview of only refused rows writes nothing.
    if (CountImportable(TabImp).Importable == 0) {
        ShowNotice(U("В таблице нет строк для записи."), false);
        return;
    }
    const QString question = previewOfWritten_ ? U("Эти строки уже записаны в Zorbel. Записать их ещё раз?")
                                               : U("Импортировать данные в Zorbel?");
    if (AskDialog(question, TMsgDlgType::mtConfirmation, mbYes | mbNo, false) != mrYes)
        return;
    // Repaints so the confirmation is gone from the window before the long write starts.
    Repaint();
    const QString caption = Caption();
    TImportWriteResult result;
    // When WriteImport raises, the caption is restored and the account shown again. The notice
    // tells the user nothing was written.
    try {
        THourGlass hourGlass;
        // The count shows in steps of a hundred rows: a caption changed for
        // every row keeps the window manager redrawing titles long after a
        // large import has ended, and the closing notice waits behind them.
        result = WriteImport(dm_, TabImp, [this](int written) {
            if (written % 100 == 0)
                SetCaption(QString::number(written));
        });
    } catch (const Exception &e) {
        SetCaption(caption);
        ShowAccount();
        ShowNotice(U("Импорт не выполнен, в данные ничего не записано.\n") + e.Message(), false);
        return;
    }
    SetCaption(caption);
    // Remembers the written text, so a later step 2 of the same text marks its preview as already
    // written.
    writtenText_ = previewText_;
    written_ = true;
    // False because the written rows leave the preview below.
    previewOfWritten_ = false;
    DropWrittenRows(result.WrittenRows);
    ShowAccount();
    // Balances are updated after every write; both category trees are rebuilt only when the import
    // created categories.
    host_.UpdateBalances(true, 0);
    if (result.CategoriesCreated) {
        host_.BuildCategoryTree(true);
        host_.BuildCategoryTree(false);
    }
    QString notice = U("Импорт произведён!");
    // Refused rows get their count and the first reason; failed rows only their count.
    if (result.Refused > 0)
        notice += U("\nНе записано строк с неверными статьями (розовые ячейки): ") + QString::number(result.Refused) +
                  U(".\n") + result.FirstWhy;
    if (result.Failed > 0)
        notice += U("\nНе записано строк: ") + QString::number(result.Failed) + QLatin1Char('.');
    ShowNotice(notice, false);
}

void TFormImp::DropWrittenRows(const std::vector<int> &rows)
{
    {
        // Controls stay off for the deletions only; the scope ends before the counts and buttons
        // are updated.
        TControlsOff off(TabImp);
        // Rows are deleted from the last to the first, so with an ascending list the record
        // numbers still to come stay valid. For {2, 5}, deleting 2 first would shift row 5 to 4.
        for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
            TabImp.SetRecNo(*row);
            TabImp.Delete();
        }
        TabImp.First();
    }
    summary_ = CountImportable(TabImp);
    ShowSummary();
    DataImpDataChange(&DataImp, nullptr);
}

// ---- the preview grid's colours ----------------------------------------------------

void TFormImp::DBGImpDrawColumnCell(TObject *, const QRect &Rect, int DataCol, TColumn *Column,
                                    TGridDrawState State)
{
    // Columns without a field are left to the grid's own drawing.
    if (!Column || !Column->Field())
        return;
    bool keep = true;
    const TImportMark mark = CellMark(TabImp, Column->FieldName(), keep);
    if (mark == TImportMark::None)
        return;
    TCanvas &canvas = DBGImp->Canvas();
    const bool selected = (State & gdSelected) != 0;
    // Returning leaves the cell as the grid draws it, so in the selected row the selection colour
    // shows instead of a person, firm or note mark.
    if (selected && !keep)
        return; // person and firm marks give way to the selection
    // A pink mark gets pink, a note mark yellow, any other mark light green.
    canvas.Brush.Color = mark == TImportMark::Pink ? Pink : mark == TImportMark::Note ? NoteYellow : LightGreen;
    // In the selected row the font takes the mark's dark colour, so the text stays readable on the
    // mark's background.
    if (selected)
        canvas.FontColor = mark == TImportMark::Pink   ? MarkPinkFont
                           : mark == TImportMark::Note ? MarkNoteFont
                                                       : MarkGreenFont;
    // Draws the cell's text with the brush and font colours set above.
    DBGImp->DefaultDrawColumnCell(Rect, DataCol, Column, State);
}

} // namespace zorbel
