// The category dialog: a label naming the level, the name edit and the kind
// choice (the tree's own kind or "везде", both kinds), OK and Cancel.
#include "core/ZorbCat.h"

#include "core/ZorbCategories.h"
#include "core/ZorbMain.h"
#include "core/TulnDlg.h"
#include "platform/rtl/StrUtils.h"

namespace zorbel {

// Builds the controls in code and binds the name edit and the kind radio group to DataItems' ITM
// and C fields. Mode is CatAddBeside, CatAddBranch or CatEdit.
TFormCat::TFormCat(TFormMain &Main, int Mode, TTreeView *Tree, bool Income)
    : main_(Main), mode_(Mode), tree_(Tree), income_(Income)
{
    SetName(QStringLiteral("FormCat"));
    SetBorderStyle(TFormBorderStyle::bsDialog);
    SetPosition(TPosition::poScreenCenter);
    SetClientWidth(380);
    SetClientHeight(150);

    PanButtons = new TPanel(this, QStringLiteral("PanButtons"));
    PanButtons->SetAlign(TAlign::alBottom);
    PanButtons->SetHeight(38);
    PanButtons->SetBevelOuter(TBevelCut::bvNone);
    ButOk = new TButton(PanButtons, QStringLiteral("ButOk"));
    ButOk->SetCaption(QStringLiteral("OK"));
    // OK sets no modal result itself: ButOkClick closes the dialog only after the row is posted,
    // while Cancel closes directly with mrCancel.
    ButOk->SetDefault(true);
    ButOk->SetBounds(196, 6, 84, 26);
    ButCancel = new TButton(PanButtons, QStringLiteral("ButCancel"));
    ButCancel->SetCaption(U("Отмена"));
    ButCancel->SetCancel(true);
    ButCancel->SetModalResult(mrCancel);
    ButCancel->SetBounds(288, 6, 84, 26);

    PanMain = new TPanel(this, QStringLiteral("PanMain"));
    PanMain->SetAlign(TAlign::alClient);
    LabCat = new TLabel(PanMain, QStringLiteral("LabCat"));
    LabCat->SetBounds(8, 8, 360, 18);
    DBECat = new TDBEdit(PanMain, QStringLiteral("DBECat"));
    DBECat->SetBounds(8, 28, 360, 24);
    DBECat->SetDataSource(&Main.Dm->DataItems);
    DBECat->SetDataField(QStringLiteral("ITM"));
    DBRg = new TDBRadioGroup(PanMain, QStringLiteral("DBRg"));
    DBRg->SetBounds(8, 58, 360, 46);
    DBRg->SetColumns(2);
    DBRg->SetDataSource(&Main.Dm->DataItems);
    DBRg->SetDataField(QStringLiteral("C"));

    OnShow = [this](TObject *s) { FormShow(s); };
    ButOk->OnClick = [this](TObject *s) { ButOkClick(s); };
    DBECat->OnChange = [this](TObject *s) { DBECatChange(s); };
    PanMain->OnResize = [this](TObject *s) { PanMainResize(s); };
    DoCreate();
}

TFormCat::~TFormCat()
{
    // The data-aware controls are detached from the data module's DataItems before the form goes
    // away.
    DBECat->SetDataSource(nullptr);
    DBRg->SetDataSource(nullptr);
    DoDestroy();
}

// Matches each grid column against Category, Item and Article, ignoring case. A level with no
// matching column keeps an empty title, and a later matching column overwrites an earlier one.
QStringList TFormCat::LevelTitles() const
{
    QStringList titles{QString(), QString(), QString()};
    const char *fields[] = {"Category", "Item", "Article"};
    TDBGridColumns &columns = main_.DBG->Columns();
    for (int level = 0; level < 3; ++level)
        for (int i = 0; i < columns.Count(); ++i)
            if (columns[i]->FieldName().compare(QString::fromLatin1(fields[level]), Qt::CaseInsensitive) == 0)
                titles[level] = columns[i]->TitleCaption();
    return titles;
}

void TFormCat::FormShow(TObject *)
{
    DBRg->SetItems({income_ ? U("приход") : U("расход"), U("везде")});
    // The radio values are C codes: '+' or '-' for this tree's kind, and '0' for both kinds.
    DBRg->SetValues({income_ ? QStringLiteral("+") : QStringLiteral("-"), QStringLiteral("0")});
    SetCaption(CategoryDialogCaption(mode_, income_));
    TTreeNode *node = tree_ ? tree_->Selected() : nullptr;
    // The kind choice is hidden when editing a node whose data is negative.
    if (mode_ == CatEdit && node && node->Data() < 0)
        DBRg->SetVisible(false);
    TCategoryNodeInfo info;
    // The selected node's id, level, parent id and children feed the label; with no node, the
    // label shows the level-0 title only.
    if (node)
        info = {int(node->Data()), node->Level(), node->Parent() ? int(node->Parent()->Data()) : NoLevel,
                node->HasChildren()};
    LabCat->SetCaption(CategoryDialogLabel(mode_, LevelTitles(), node ? &info : nullptr,
                                           node ? node->Text() : QString(),
                                           node && node->Parent() ? node->Parent()->Text() : QString()));
    TTable &items = main_.Dm->Tb_Items;
    // Edit for CatEdit, insert otherwise, so the bound edit shows the current name or an empty
    // one.
    if (mode_ == CatEdit)
        items.Edit();
    else
        items.Insert();
    // Called directly so that OK starts enabled or disabled to match the initial text. Focus is
    // set only once the form is visible.
    DBECatChange(DBECat);
    if (isVisible())
        DBECat->SetFocus();
}

// OK stays disabled while the name is empty or only spaces.
void TFormCat::DBECatChange(TObject *) { ButOk->SetEnabled(!Trim(DBECat->Text()).isEmpty()); }

void TFormCat::PanMainResize(TObject *)
{
    // Keeps the edit's right margin equal to its left one.
    DBECat->SetWidth(PanMain->Width() - 2 * DBECat->Left());
}

bool TFormCat::HidesBranches() const
{
    // A branch of another kind shows only in the other tree; under a parent
    // of this tree's kind it would show in neither, and nothing could be
    // posted to, moved or deleted from it.
    TTable &items = main_.Dm->Tb_Items;
    const int id = items.FieldByName(QStringLiteral("ID_ITM"))->AsInteger();
    // Compares the categories that are in no tree now with those that would be after giving the
    // current row its chosen kind; any category newly lost means the change would hide it.
    const std::set<int> now = CategoriesInNoTree(*main_.Dm);
    for (const int lost : CategoriesInNoTree(*main_.Dm, id, items.FieldByName(QStringLiteral("C"))->AsString()))
        if (!now.count(lost))
            return true;
    return false;
}

void TFormCat::ButOkClick(TObject *)
{
    TTable &items = main_.Dm->Tb_Items;
    // When the table is not in edit or insert, nothing is posted and the tree is updated from the
    // row as it stands.
    const bool pending = items.State() == dsEdit || items.State() == dsInsert;
    // What is typed goes into the field, as leaving the edit would.
    if (pending && items.FieldByName(QStringLiteral("ITM"))->AsString() != DBECat->Text())
        items.FieldByName(QStringLiteral("ITM"))->SetAsString(DBECat->Text());
    TTreeNode *node = tree_ ? tree_->Selected() : nullptr;
    // The node being edited is left out of the duplicate-name check so that keeping its own name
    // passes; for an add, NoLevel is passed instead.
    const int exclude = mode_ == CatEdit && node ? int(node->Data()) : NoLevel;
    if (main_.CategoryNameExists(exclude, DBECat->Text())) {
        ShowNotice(U("Такая статья уже есть!"), false);
        DBECat->SetFocus();
        return;
    }
    // The kind check runs only for an edit, since a new row has no branches yet.
    if (pending && mode_ == CatEdit && HidesBranches()) {
        ShowNotice(U("Смена вида скрыла бы ответвления статьи из обоих деревьев! "
                     "Сначала задайте им вид \"везде\"."),
                   false);
        DBRg->SetFocus();
        return;
    }
    if (pending) {
        try {
            if (mode_ != CatEdit) {
                TCategoryNodeInfo info;
                if (node)
                    info = {int(node->Data()), node->Level(),
                            node->Parent() ? int(node->Parent()->Data()) : NoLevel, node->HasChildren()};
                // A new row's level and parent come from NewCategoryPlace. When the place has no
                // parent, ID_REF is left as it is.
                const TCategoryPlace place = NewCategoryPlace(mode_, node ? &info : nullptr);
                items.FieldByName(QStringLiteral("LEV"))->SetAsInteger(place.Lev);
                if (place.IdRef != NoLevel)
                    items.FieldByName(QStringLiteral("ID_REF"))->SetAsInteger(place.IdRef);
            }
            TField *name = items.FieldByName(QStringLiteral("ITM"));
            // The name is trimmed just before posting, matching the trimmed comparison the
            // duplicate check makes.
            name->SetAsString(Trim(name->AsString()));
            items.Post();
        } catch (const Exception &e) {
            // The dialog stays on the name as typed: OK tries again, Отмена
            // drops the row.
            ShowNotice(U("Статья не записана: ") + e.Message(), false);
            DBECat->SetFocus();
            return;
        }
    }
    const QString text = items.FieldByName(QStringLiteral("ITM"))->AsString();
    const int id = items.FieldByName(QStringLiteral("ID_ITM"))->AsInteger();
    // Image -1 marks a category of both kinds ('0') and 0 one of a single kind, the same rule
    // CategoryTreeNodes uses.
    const int image = items.FieldByName(QStringLiteral("C"))->AsString() == u"0" ? -1 : 0;
    TTreeNode *shown = node;
    tree_->Items().BeginUpdate();
    // Beside adds a sibling of the selected node and Branch adds a child under it. An edit renames
    // the node only when the name changed, and then refreshes Tb_Hist.
    if (mode_ == CatAddBeside) {
        shown = tree_->Items().AddObject(node, text, id);
    } else if (mode_ == CatAddBranch) {
        shown = tree_->Items().AddChildObject(node, text, id);
    } else if (node) {
        if (node->Text() != text)
            node->SetText(text);
        main_.Dm->Tb_Hist.Refresh();
    }
    if (shown)
        shown->SetImageIndex(image);
    tree_->Items().EndUpdate();
    // Sorting after EndUpdate puts the new or renamed node in name order.
    tree_->AlphaSort();
    if (shown) {
        tree_->SetSelected(shown);
        // Selecting a node with data 0 or above clears the other main tree: TvDt when this is
        // TvCt, and TvCt otherwise.
        if (shown->Data() >= 0)
            (tree_ == main_.TvCt ? main_.TvDt : main_.TvCt)->Items().Clear();
    }
    // The only path that closes with mrOk, reached after any pending post succeeded.
    SetModalResult(mrOk);
}

} // namespace zorbel
