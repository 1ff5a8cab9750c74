// The main window's searches.
//   Ledger: the history search dialog (Shift+F3) runs QFind, the notes search
//   (Ctrl+F3) runs QcomFind; at most one of them is open and F3 steps through
//   its hits, wrapping after the last. With neither open, F3 scans the
//   ledger's visible columns for HistFindText (Ctrl+F asks for it).
//   Categories: finding (F4) and moving a category by name through the search
//   dialog in its tree mode, and F3 to the next name holding the last text.
// Also the calculator command (F9 of the search and packet windows) and the
// card's note picker.
#include "core/TulnDlg.h"
#include "core/ZorbCalc.h"
#include "core/ZorbComm.h"
#include "core/ZorbDlg.h"
#include "core/ZorbMain.h"
#include "core/ZorbRefFind.h"
#include "core/ZorbSearch.h"
#include "core/ZorbText.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StrUtils.h"

#include <QProcess>

namespace zorbel {

namespace {

// Wires the main window's search commands and runs them. A history query (QFind) or a notes query
// (QcomFind) is given the viewed period and the current account, and F3 then walks the open one's
// rows, finding each in the ledger table by its key; with neither open, F3 scans the ledger itself
// for HistFindText. The history dialog's choices are kept in the HistFind* fields, so each opening
// starts from the last one. The category search and move hand a tree to the search dialog, and F3
// on categories matches node texts from the selected node onwards.
const char *const kOnlyOneRow = "Найдена только одна строка!";

} // namespace

void TFormMain::BuildFindCommands()
{
    mFind = mMoney->Add(QStringLiteral("mFind"), U("Поис&к..."));
    PmHist->Add(QStringLiteral("N50"), QStringLiteral("-"));
    mpFind = PmHist->Add(QStringLiteral("mpFind"), U("Поиск в исто&рии..."), ShortCut(VK_F3, ssShift));
    mpFindText = PmHist->Add(QStringLiteral("mpFindText"), U("&Поиск текста..."), ShortCut('F', ssCtrl));
    mpFindTextNext = PmHist->Add(QStringLiteral("mpFindTextNext"), U("Найти даль&ше"), ShortCut(VK_F3, 0));
    mpFindComment =
        PmHist->Add(QStringLiteral("mpFindComment"), U("Поиск в примечания&х..."), ShortCut(VK_F3, ssCtrl));
    // The money menu's item and the ledger popup's item run the same history search.
    mFind->OnClick = mpFind->OnClick = [this](TObject *s) { mpFindClick(s); };
    mpFindText->OnClick = [this](TObject *s) { mpFindTextClick(s); };
    mpFindTextNext->OnClick = [this](TObject *s) { mpFindTextNextClick(s); };
    mpFindComment->OnClick = [this](TObject *s) { mpFindCommentClick(s); };

    for (TMenuItem *m : {mCategoryFind, mpCategoryFind, mpFindNextItm, mCategoryMove, mpCategoryMove})
        m->SetVisible(true);
    mCategoryFind->OnClick = mpCategoryFind->OnClick = [this](TObject *s) { mCategoryFindClick(s); };
    mpFindNextItm->OnClick = [this](TObject *s) { mpFindNextItmClick(s); };
    mCategoryMove->OnClick = mpCategoryMove->OnClick = [this](TObject *s) { mCategoryMoveClick(s); };

    // F4 on the money page finds a category, whatever has the focus.
    SetKeyPreview(true);
    // Each wrapper keeps the handler it replaces, so the one installed last runs first. F4 is
    // taken only with no modifiers, on the first page and with the items table open; Key = 0 keeps
    // the earlier handler from seeing it, and every other key is passed on.
    TKeyEvent previous = OnKeyDown;
    OnKeyDown = [this, previous](TObject *Sender, WORD &Key, TShiftState Shift) {
        if (Key == VK_F4 && KeyModifiers(Shift) == 0 && Pg->ActivePageIndex() == 0 && Dm &&
            Dm->Tb_Items.Active()) {
            Key = 0;
            mCategoryFindClick(Sender);
            return;
        }
        if (previous)
            previous(Sender, Key, Shift);
    };
}

void TFormMain::ApplyFindMenuState(const TMenuState &State)
{
    mFind->SetEnabled(State.mFind);
    mpFind->SetEnabled(State.mpFind);
    mpFindText->SetEnabled(State.mpFindText);
    mpFindTextNext->SetEnabled(State.mpFindTextNext);
    mpFindComment->SetEnabled(State.mpFindComment);
}

bool TFormMain::LedgerHasRows() const
{
    // Every ledger search returns at once through this guard when there is no data module or the
    // ledger is closed or empty.
    return Dm && Dm->Tb_Hist.Active() && !Dm->Tb_Hist.IsEmpty();
}

bool TFormMain::ShowFindHit(TDataSet &Query)
{
    // The ledger is moved to the query's current row by its three key values, passed in this
    // order. The result is false when the query is closed or empty, or when the ledger has no row
    // with that key.
    if (!Dm || !Query.Active() || Query.IsEmpty())
        return false;
    return Dm->Tb_Hist.FindKey({Query.FieldByName(QStringLiteral("id_account"))->AsVariant(),
                                Query.FieldByName(QStringLiteral("date_real"))->AsVariant(),
                                Query.FieldByName(QStringLiteral("date_create"))->AsVariant()});
}

// ---------------------------------------------------------------- history search

void TFormMain::mpFindClick(TObject *)
{
    if (!LedgerHasRows())
        return;
    TTable &hist = Dm->Tb_Hist;
    // Closing the notes query makes F3 step through QFind afterwards. Only QFind's parameters are
    // set here; whether it is open after the dialog decides whether F3 steps through it and
    // whether the typed text is kept.
    Dm->QcomFind.Close();
    TQuery &find = Dm->QFind;
    find.Close();
    find.ParamByName(QStringLiteral("d1"))->SetAsDayStart(PeriodBegin);
    find.ParamByName(QStringLiteral("d2"))->SetAsDayEnd(PeriodEnd);
    find.ParamByName(QStringLiteral("id"))->SetValue(hist.FieldByName(QStringLiteral("Id_Account"))->AsVariant());

    TFormDlg dlg(*this);
    dlg.SetHistorySearch();
    dlg.EdFnd->SetText(HistFindText);
    dlg.ButEq->SetCaption(HistFindOp.isEmpty() ? QStringLiteral("=") : HistFindOp);
    const auto field = [&hist](const char *name) { return hist.FieldByName(QString::fromLatin1(name)); };
    // A remembered date above zero wins; otherwise the operation's own date, or today when it has
    // none.
    if (HistFindDate > 0)
        dlg.FindDate = HistFindDate;
    else
        dlg.FindDate = field("Date_Real")->IsNull() ? Date() : field("Date_Real")->AsDateTime();
    // The remembered person or firm, else the operation's, else the current row of its book.
    const auto preset = [&field](int remembered, const char *own, TTable &book, const char *key) {
        // For example, with nothing remembered, a null ID_Firm on the row and the firm book on
        // firm 7, the dialog starts at 7. With the book closed or empty it starts at 0.
        if (remembered >= 1)
            return remembered;
        if (!field(own)->IsNull())
            return field(own)->AsInteger();
        return book.Active() && !book.IsEmpty() ? book.FieldByName(QString::fromLatin1(key))->AsInteger() : 0;
    };
    dlg.FindFirm = preset(HistFindFirm, "ID_Firm", Dm->Tb_Firm, "ID_FIRM");
    dlg.FindPerson = preset(HistFindPerson, "ID_Person", Dm->Tb_Person, "ID_PERSON");
    if (HistFindItem >= 1 && HistFindLevel >= 1) {
        dlg.FindItem = HistFindItem;
        dlg.SetFindLevel(HistFindLevel);
    } else {
        const auto filled = [&field](const char *name) { return !field(name)->IsNull() && field(name)->AsInteger() >= 1; };
        // The deepest level holding an id of 1 or more is chosen. For example, Level2 = 5 with
        // Level3 null gives level 2 and item 5; Level1 is taken as it stands.
        const int level = filled("Level3") ? 3 : filled("Level2") ? 2 : 1;
        dlg.FindItem = field(level == 3 ? "Level3" : level == 2 ? "Level2" : "Level1")->AsInteger();
        dlg.SetFindLevel(level);
    }
    dlg.CbFnd->SetItemIndex(HistFindField);
    dlg.ShowModal();

    // An item index of -1 is stored as 0.
    HistFindField = std::max(0, dlg.CbFnd->ItemIndex());
    // A search whose query did not open keeps the earlier text.
    if (!dlg.EdFnd->Text().isEmpty() && find.Active())
        HistFindText = dlg.EdFnd->Text();
    // Only the operator caption's first character is remembered.
    HistFindOp = dlg.ButEq->Caption().left(1);
    HistFindDate = dlg.FindDate;
    HistFindLevel = dlg.FindLevel();
    HistFindItem = dlg.FindItem;
    HistFindFirm = dlg.FindFirm;
    HistFindPerson = dlg.FindPerson;
}

// ---------------------------------------------------------------- text search and F3

void TFormMain::mpFindTextClick(TObject *Sender)
{
    if (!LedgerHasRows())
        return;
    Dm->QcomFind.Close();
    Dm->QFind.Close();
    QString text = HistFindText;
    // Cancelling or leaving the line empty keeps the earlier text.
    if (!InputLine(U("Поиск текста"), U("Образец поиска"), text, false) || text.isEmpty())
        return;
    Repaint();
    // Both queries are closed above and the text is stored before stepping, so the step scans the
    // ledger for this text.
    HistFindText = text;
    mpFindTextNextClick(Sender);
}

void TFormMain::StepFindQuery(TQuery &Query, const QString &Text)
{
    // The hit at the query's cursor is shown first and the cursor then moves on, so the next F3
    // shows the next hit. For example, with 3 hits and the cursor on the third, that row is shown,
    // Next reaches Eof and First makes the next F3 show the first. A row missing from the ledger
    // leaves the cursor where it is.
    if (!ShowFindHit(Query)) {
        ShowNotice(TextNotFoundMessage(Text), false);
        return;
    }
    // With a single hit the cursor never moves and every F3 repeats this notice.
    if (Query.RecordCount() == 1) {
        ShowNotice(U(kOnlyOneRow), false);
        return;
    }
    Query.Next();
    if (Query.Eof())
        Query.First();
}

void TFormMain::mpFindTextNextClick(TObject *Sender)
{
    if (!LedgerHasRows())
        return;
    Repaint();
    if (Dm->QcomFind.Active()) {
        // The notes query is checked first; its search text is its "com" parameter, which holds
        // the lowercased note.
        StepFindQuery(Dm->QcomFind, Dm->QcomFind.ParamByName(QStringLiteral("com"))->AsString());
        return;
    }
    if (Dm->QFind.Active()) {
        StepFindQuery(Dm->QFind, HistFindText);
        return;
    }
    if (HistFindText.isEmpty()) {
        // With no text the user is asked for it, and that handler comes back here.
        mpFindTextClick(Sender);
        return;
    }
    TTable &hist = Dm->Tb_Hist;
    bool sameRow = false;
    int found = -1;
    Screen().SetCursor(crHourGlass);
    try {
        found = FindNextLedgerRow(hist, HistFindText, &sameRow); // the grid is not repainted per row
    } catch (...) {
        Screen().SetCursor(crDefault);
        throw;
    }
    Screen().SetCursor(crDefault);
    if (found < 0) {
        ShowNotice(TextNotFoundMessage(HistFindText), false);
        return;
    }
    // found is the index of the matching field, which becomes the grid's selected column on the
    // row the scan left the ledger on.
    DBG->SetSelectedField(hist.Fields()[found]);
    if (sameRow)
        ShowNotice(U(kOnlyOneRow), false);
}

// ---------------------------------------------------------------- notes

void TFormMain::mpFindCommentClick(TObject *)
{
    if (!LedgerHasRows())
        return;
    // Closing the history query makes F3 step through the notes query afterwards.
    Dm->QFind.Close();
    TFormComm form(*Dm, *this);
    form.NotesPeriodBegin = PeriodBegin;
    form.NotesPeriodEnd = PeriodEnd;
    form.DBGComm->SetFont(DBG->Font());
    form.DBGComm->SetTitleFont(DBG->TitleFont());
    form.RbAll->SetChecked(true);
    form.HideScope();
    form.OnlyCurrentAccount = true;
    form.Ed->SetText(HistFindText);
    if (form.ShowModal() != mrOk)
        return;
    if (!form.Ed->Text().isEmpty())
        HistFindText = form.Ed->Text();
    TQuery &com = Dm->QcomFind;
    com.Close();
    const QString note = form.ChosenNote();
    // With no note chosen the query stays closed, so F3 goes back to scanning the ledger.
    if (!note.isEmpty()) {
        com.ParamByName(QStringLiteral("d1"))->SetAsDayStart(PeriodBegin);
        com.ParamByName(QStringLiteral("d2"))->SetAsDayEnd(PeriodEnd);
        com.ParamByName(QStringLiteral("id"))->SetValue(
            Dm->Tb_Hist.FieldByName(QStringLiteral("Id_Account"))->AsVariant());
        com.ParamByName(QStringLiteral("com"))->SetAsString(AnsiLowerCase(note));
        // A failed open leaves the query closed, and the check below then skips the first step.
        try {
            com.Open();
        } catch (const Exception &) {
            // a search that cannot run shows nothing
        }
    }
    if (com.Active())
        mpFindTextNextClick(nullptr);
}

bool TFormMain::PickNote(QString &Note)
{
    if (!Dm)
        return false;
    TFormComm form(*Dm, *this);
    // The picker covers the whole range of dates, not the viewed period, and takes the card's font
    // when a card exists.
    form.NotesPeriodBegin = AllBegin;
    form.NotesPeriodEnd = AllEnd;
    if (TFormCard *card = Card()) {
        form.DBGComm->SetFont(card->font());
        form.DBGComm->SetTitleFont(card->font());
    }
    if (form.ShowModal() != mrOk)
        return false;
    // OK on an empty list chooses nothing (the list holds no empty note), so
    // the note typed on the card is not wiped.
    const QString chosen = form.ChosenNote();
    if (chosen.isEmpty())
        return false;
    // Note is written only when a note was chosen.
    Note = chosen;
    return true;
}

void TFormMain::WireCardSearches(TFormCard *CardForm)
{
    CardForm->PickNote = [this](QString &Note) { return PickNote(Note); };
    CardForm->OpenSystemCalculator = [this] { mCalcClick(nullptr); };
}

// ---------------------------------------------------------------- calculator

void TFormMain::mCalcClick(TObject *)
{
    // The program's own calculator serves unless the user named another program.
    const QString program = Calc.trimmed();
    // A named program is started through the StartProgram hook when one is set, otherwise through
    // QProcess. The program's own calculator opens when the setting names it or when the start
    // fails.
    if (!IsOwnCalculator(program) && (StartProgram ? StartProgram(program) : QProcess::startDetached(program, {})))
        return;
    TFormCalc calc;
    calc.KeepOpen = true;
    calc.ShowModal();
}

// ---------------------------------------------------------------- categories

void TFormMain::mCategoryFindClick(TObject *)
{
    TTreeView *tree = ShownTree();
    if (!tree || !Dm || !Dm->Tb_Items.Active())
        return;
    // The dialog moves the tree's selection while it searches. OK keeps the found node and the
    // text; cancel collapses the tree and puts back the node that was selected before.
    TTreeNode *before = tree->Selected();
    TFormDlg dlg(*this);
    dlg.SetCaption(U("Поиск статьи"));
    dlg.SearchTree = tree;
    if (!CategoryFindText.isEmpty())
        dlg.Ed->SetText(CategoryFindText);
    if (dlg.ShowModal() == mrOk) {
        CategoryFindText = dlg.Ed->Text();
        if (isVisible())
            tree->SetFocus();
        return;
    }
    tree->FullCollapse();
    if (before)
        tree->SetSelected(before);
}

void TFormMain::mCategoryMoveClick(TObject *)
{
    // The focused tree is used first, otherwise the shown one. A tree with fewer than two nodes
    // has nowhere to move to.
    TTreeView *tree = FocusedTree();
    if (!tree)
        tree = ShownTree();
    TTreeNode *source = tree ? tree->Selected() : nullptr;
    if (!source || tree->Items().Count() < 2)
        return;
    TFormDlg dlg(*this);
    dlg.SetCaption(U("Перемещение ") + source->Text());
    dlg.LabMove->SetVisible(true);
    dlg.PanBut->SetHint(U("Применяйте   DragDrop!  "));
    dlg.SearchTree = tree;
    if (dlg.ShowModal() != mrOk) {
        // The dialog may have moved the selection; cancel puts the source back.
        tree->SetSelected(source);
        return;
    }
    if (!dlg.Ed->Text().isEmpty()) {
        // With a name typed, the node the dialog selected becomes the target, and the source goes
        // under it as a child.
        TTreeNode *target = tree->Selected();
        if (!target) {
            ShowNotice(U("Цель не найдена!"), false);
            return;
        }
        MoveCategory(source, target, MoveAsChild);
    } else if (source->Level() > 0) {
        // Beside the first root that is not the transfer category: a root.
        for (int i = 0; i < tree->Items().Count(); ++i) {
            TTreeNode *node = tree->Items()[i];
            if (node->Level() == 0 && node->Data() != -1) {
                MoveCategory(source, node, MoveBeside);
                break;
            }
        }
    }
    // The tree is sorted again after any move.
    tree->AlphaSort();
}

void TFormMain::mpFindNextItmClick(TObject *Sender)
{
    if (CategoryFindText.isEmpty()) {
        mCategoryFindClick(Sender);
        return;
    }
    // The checked view picks the tree, and the search starts from the selected node's absolute
    // index over all node texts.
    TTreeView *tree = mCt->Checked() ? TvCt : TvDt;
    TTreeNode *selected = tree->Selected();
    if (!selected)
        return; // an empty tree or no selection: nothing to start from
    QStringList texts;
    for (int i = 0; i < tree->Items().Count(); ++i)
        texts << tree->Items()[i]->Text();
    const int start = selected->AbsoluteIndex();
    const int found = NextMatchingNode(texts, start, CategoryFindText);
    const QString quoted = QLatin1Char('"') + CategoryFindText + QLatin1Char('"');
    if (found < 0) {
        ShowNotice(U("Статья\n") + quoted + U("\nне найдена!"), false);
        return;
    }
    tree->SetSelected(tree->Items()[found]);
    // When the index found is the start node's own, the selection stays where it was and the
    // notice says there are no more.
    if (found == start)
        ShowNotice(U("Больше статей\n") + quoted + U("\nне найдено!"), false);
}

} // namespace zorbel
