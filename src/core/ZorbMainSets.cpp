// The main window's settings window (mSetsClick) and the spreading of the
// ledger grid's two fonts to the window's other grids, trees and panels
// (ApplyGridFonts). The options themselves live in TMainOptions; SaveSettings
// stores them at exit.
#include "core/ZorbMain.h"

#include "core/TulnCommon.h"
#include "core/TulnDlg.h"
#include "core/ZorbSets.h"
#include "core/ZorbText.h"

namespace zorbel {
namespace {

// The label the settings window lists for a column of the ledger grid.
QString ColumnLabel(const TColumn *column)
{
    const TField *f = column->Field();
    return f ? f->DisplayLabel() : column->FieldName();
}

// Lists the grid's columns in the settings window, ticked when shown, and
// makes the list act on the grid at once (the changes stay after Cancel):
// ticks show and hide columns, the selected column's title is shown and
// replaced by the edit's text (ButColumn, or Enter in the edit).
void ShowColumnChoices(TFormSets &f, TDBGrid &grid)
{
    TDBGridColumns &columns = grid.Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        f.LbFld->Items().Add(ColumnLabel(columns[i]));
        f.LbFld->SetChecked(i, columns[i]->Visible());
    }
    if (f.LbFld->Count() > 0) {
        f.LbFld->SetItemIndex(0);
        f.EdDisplay->SetText(columns[0]->TitleCaption());
    }
    f.LbFld->OnClickCheck = [&f, &columns](TObject *) {
        for (int i = 0; i < f.LbFld->Count() && i < columns.Count(); ++i)
            columns[i]->SetVisible(f.LbFld->Checked(i));
    };
    f.LbFld->OnClick = [&f, &columns](TObject *) {
        const int i = f.LbFld->ItemIndex();
        if (i >= 0 && i < columns.Count())
            f.EdDisplay->SetText(columns[i]->TitleCaption());
    };
    const auto applyTitle = [&f, &columns](TObject *) {
        const int i = f.LbFld->ItemIndex();
        if (i >= 0 && i < columns.Count())
            columns[i]->SetTitleCaption(f.EdDisplay->Text());
    };
    f.ButColumn->OnClick = applyTitle;
    f.EdDisplay->OnKeyPress = [applyTitle](TObject *s, QChar &Key) {
        if (Key == u'\r') {
            applyTitle(s);
            Key = QChar();
        }
    };
}

} // namespace

void TFormMain::ApplyGridFonts()
{
    DBG->SetFont(GridFont);
    DBG->SetFontColor(GridFontColor);
    DBG->SetTitleFont(TitleFont);
    DBG->SetTitleFontColor(TitleFontColor);
    for (TDBGrid *g : {static_cast<TDBGrid *>(DBGRem), static_cast<TDBGrid *>(DBGPerson),
                       static_cast<TDBGrid *>(DBGFamily), static_cast<TDBGrid *>(DBGFirm),
                       static_cast<TDBGrid *>(DBGPers_Firm), static_cast<TDBGrid *>(DBGLog)}) {
        if (!g)
            continue;
        g->SetFont(GridFont);
        g->SetFontColor(GridFontColor);
        g->SetTitleFont(TitleFont);
        g->SetTitleFontColor(TitleFontColor);
    }
    for (TControl *c : {static_cast<TControl *>(TvDt), static_cast<TControl *>(TvCt), static_cast<TControl *>(Sb)}) {
        if (!c)
            continue;
        c->SetFont(TitleFont);
        c->SetFontColor(TitleFontColor);
    }
    // These two keep their own colour.
    if (ButDate) {
        ButDate->SetFont(TitleFont);
        LayOutDateBox();
    }
    QFont bold = TitleFont;
    bold.setBold(true);
    PanAcRest->SetFont(bold);
    // The operation card, made once per data set, gives its data controls
    // the ledger's font each time it is shown.
    if (FormCard)
        Card()->GridFont = GridFont;
}

void TFormMain::mSetsClick(TObject *)
{
    TFormSets f;
    f.SetBounds(f.Left(), f.Top(), Sets_Width, Sets_Height);
    // Again once shown, with the frame the stored size includes.
    const TNotifyEvent shown = f.OnShow;
    f.OnShow = [this, &f, shown](TObject *s) {
        shown(s);
        f.SetBounds(f.Left(), f.Top(), Sets_Width, Sets_Height);
    };
    const bool statusWasShown = Sb->Visible();

    f.ButFontTitle->SetFont(TitleFont);
    f.ButFontGrid->SetFont(GridFont);
    f.ShowChoice(SetsChoiceOf(*this, AdminMode));
    f.ButReg->SetEnabled(KeepRegistry);
    ShowColumnChoices(f, *DBG);
    // The file association goes at once and stays gone after Cancel.
    f.ButReg->OnClick = [&f](TObject *) {
        if (AskDialog(U("Очистить записи, сделанные программой (её настройки и связь с *.den-файлами)?"),
                      TMsgDlgType::mtConfirmation, mbYes | mbNo, false) != mrYes)
            return;
        f.ButReg->SetEnabled(false);
        RegisterFileType(QStringLiteral(".den"), QStringLiteral("Zorbel"), QStringLiteral("Zorbel"), false);
    };

    if (f.ShowModal() == mrOk) {
        const TSetsChoice choice = f.Choice();
        ShowBar = choice.ShowBar;
        PanTop->SetVisible(ShowBar);
        KeepRegistry = f.ButReg->Enabled();
        if (choice.ShowStatus != ShowStatus) {
            ShowStatus = choice.ShowStatus;
            Sb->SetVisible(ShowStatus);
            if (ShowStatus && !statusWasShown)
                UpdateBalances(true, 0);
        }
        TakeSetsChoice(choice, *this, AdminMode);
        GridFont = f.ButFontGrid->Font();
        TitleFont = f.ButFontTitle->Font();
        ApplyGridFonts();
        ApplyDisplayFormats();
        mEmpty->SetVisible(AdminMode);
    } else if (!mEmpty->Visible()) {
        AdminMode = false;
    }
    Sets_Width = f.Width();
    Sets_Height = f.Height();
}

} // namespace zorbel
