// The category windows and batch entry on the real main window offscreen:
// the category dialog (captions, labels, where a new category goes, the
// duplicate check, the transfer category), the category search window
// (search by the beginning of a name in any case, kinds, tree membership),
// and packets through Ctrl+digit and the menu with the packet window, its
// questions and its line commands.
#include "core/ZorbMain.h"
#include "platform/rtl/StrUtils.h"

#include "ZorbSandbox.h"
#include "core/ZorbCat.h"
#include "core/ZorbGrp.h"
#include "core/ZorbItm.h"
#include "core/ZorbTree.h"
#include "platform/widgets/ModalScript.h"
#include "support/ActiveWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QRadioButton>

namespace zorbel {
namespace {

// Builds the real main window over a sandbox program directory, seeds a small category tree and
// drives the category dialog, the category search window and the packet window through scripted
// modal handlers. SetUp appends two expense roots, the first with two children at level 2, a root
// of kind "0" and a level-one income category under row 1, then refills both trees so every test
// finds its nodes by key. Each test queues TModalScript steps before it triggers an action,
// because the action opens its window modally and returns only once a step has closed it. The
// helpers read items back by key, count ledger rows through the shared temporary query and read
// the Rest field of the current account record.
class MainCat : public testing::Test {
protected:
    void SetUp() override
    {
        // The empty argument list and the sandbox path are all the window gets; the sandbox
        // supplies its program directory.
        f = std::make_unique<TFormMain>(QStringList{}, box.Path("program"));
        // A fatal failure here stops SetUp, and gtest then skips the test body, so no test runs on
        // a window that is not ready.
        ASSERT_TRUE(f->ReadyToRun());
        dm = f->Dm.get();
        // acc1 comes from the first account row; Rest later reads whichever account record is
        // current at the time.
        dm->Tb_Account.First();
        acc1 = dm->Tb_Account.FieldByName("Id_Account")->AsInteger();
        // Each call returns the new row's key, which later calls use as the parent: bread and milk
        // hang under food at level 2.
        food = AddCategory(U("Еда"), 0, 1, "-");
        bread = AddCategory(U("Хлеб"), food, 2, "-");
        milk = AddCategory(U("Молоко"), food, 2, "-");
        // A name that begins with Ё lets the search tests check how that letter folds between
        // cases.
        toys = AddCategory(U("Ёлочные игрушки"), 0, 1, "-");
        misc = AddCategory(U("Разное"), 0, 1, "0");
        // The income category goes under the row with key 1 at level 1; the income tree then shows
        // node 1 as its parent.
        salary = AddCategory(U("Зарплата"), 1, 1, "+");
        // The rows were appended after the window had built its trees, so both trees are refilled
        // before the window is shown.
        Rebuild();
        f->Show();
        // The keyboard tests send keys to the focused widget, which needs the window to be active.
        EXPECT_TRUE(test::ActivateWindow(f.get()));
    }
    void TearDown() override
    {
        dm->SetModified(false);
        f->mCloseNotSaveClick(f.get());
    }
    void Rebuild()
    {
        // The expense tree TvCt and the income tree TvDt are built by the same routine and differ
        // only in the second argument.
        f->BuildCategoryTree(f->TvCt, false, true, false, true);
        f->BuildCategoryTree(f->TvDt, true, true, false, true);
    }
    // Appends and posts one Tb_Items row and returns the ID_ITM it holds after Post. grp is
    // written only when it is non-empty and sum only when it is non-zero, so a zero sum leaves Sm
    // unset rather than 0.
    int AddCategory(const QString &name, int parent, int level, const char *kind, const QString &grp = {},
                    double sum = 0)
    {
        TTable &t = dm->Tb_Items;
        t.Append();
        t.FieldByName("ITM")->SetAsString(name);
        // A parent of NoLevel leaves ID_REF unwritten.
        if (parent != NoLevel)
            t.FieldByName("ID_REF")->SetAsInteger(parent);
        t.FieldByName("LEV")->SetAsInteger(level);
        t.FieldByName("C")->SetAsString(kind);
        if (!grp.isEmpty())
            t.FieldByName("Grp")->SetAsString(grp);
        if (sum != 0)
            t.FieldByName("Sm")->SetAsFloat(sum);
        t.Post();
        return t.FieldByName("ID_ITM")->AsInteger();
    }
    // Moves Tb_Items to the row keyed by id, passed as a 16-bit value, and returns one field as
    // text. A missing id only records a failure, and the field is then read from whatever row is
    // current.
    QString Item(int id, const char *field)
    {
        EXPECT_TRUE(dm->Tb_Items.FindKey({Variant(int16_t(id))}));
        return dm->Tb_Items.FieldByName(field)->AsString();
    }
    // The menu commands in these tests act on the node selected here; an id with no node in the
    // tree stops the test.
    void Select(TTreeView *tree, int id)
    {
        TTreeNode *n = f->FindCategoryNode(tree, id);
        ASSERT_NE(n, nullptr);
        tree->SetSelected(n);
    }
    // Closing the temporary query before setting its SQL lets it be reused whatever state it was
    // left in; it is closed again once the count has been read.
    int HistCount()
    {
        dm->Qtemp.Close();
        dm->Qtemp.SQL() = QStringList{"select count(*) from tb_hist"};
        dm->Qtemp.Open();
        const int n = dm->Qtemp.Fields()[0]->AsInteger();
        dm->Qtemp.Close();
        return n;
    }
    // Callers take this value before and after an action and compare the two.
    double Rest() { return dm->Tb_Account.FieldByName("Rest")->AsFloat(); }
    // Sets the dialog's name editor directly; the edit dialog fills this same control with the
    // current name.
    static void TypeName(TForm &form, const QString &name)
    {
        FindControl<TDBEdit>(form, "DBECat")->SetText(name);
    }

    TSandbox box;
    std::unique_ptr<TFormMain> f;
    TDm *dm = nullptr;
    int acc1 = 0, food = 0, bread = 0, milk = 0, toys = 0, misc = 0, salary = 0;
};

// ---------------------------------------------------------------- category dialog

TEST_F(MainCat, AddBesideALevelOneIncomeCategory)
{
    // The income tree is shown first, so the new-category command works on income categories.
    f->mDtClick(f->mDt);
    Select(f->TvDt, salary);
    QString caption, label;
    TModalScript script;
    // The dialog's texts are copied out while it is open and checked after the modal call has
    // returned.
    script.Then([&](TForm &form) {
        caption = form.Caption();
        label = FindControl<TLabel>(form, "LabCat")->Caption();
        // The spaces around the name are dropped on save, as the Locate on the bare name further
        // down shows.
        TypeName(form, U("  Премия  "));
        // "везде", as a click on the second button.
        const auto buttons = FindControl<TDBRadioGroup>(form, "DBRg")->findChildren<QRadioButton *>();
        ASSERT_EQ(buttons.size(), 2);
        EXPECT_EQ(buttons[1]->text(), U("везде"));
        buttons[1]->click();
        PressButton(form, "ButOk");
    });
    f->mpCategoryNew->Click();
    EXPECT_TRUE(script.Finished()) << script.Errors().join("; ").toStdString();
    EXPECT_EQ(caption, U("Добавление статьи прихода"));
    // The label ends with the quoted name of node 1, not of the selected salary, because the new
    // category goes beside salary at the same level and so under the same parent.
    EXPECT_TRUE(label.endsWith(U(" \"") + f->FindCategoryNode(f->TvDt, 1)->Text() + "\"")) << label.toStdString();
    ASSERT_TRUE(dm->Tb_Items.Locate("ITM", Variant(U("Премия")), {}));
    const int id = dm->Tb_Items.FieldByName("ID_ITM")->AsInteger();
    // Added beside a level-one category, the new row gets level 1 and parent 1, and choosing везде
    // stores kind "0".
    EXPECT_EQ(Item(id, "LEV"), "1");
    EXPECT_EQ(Item(id, "ID_REF"), "1");
    EXPECT_EQ(Item(id, "C"), "0");
    TTreeNode *node = f->TvDt->Selected();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Data(), id);
    EXPECT_EQ(node->Parent()->Data(), 1);
    // An ImageIndex of -1 means the new node has no image.
    EXPECT_EQ(node->ImageIndex(), -1);
}

TEST_F(MainCat, BranchUnderASelectedCategory)
{
    Select(f->TvCt, food);
    TModalScript script;
    script.Then([](TForm &form) {
        EXPECT_EQ(form.Caption(), U("Ответвление статьи расхода"));
        TypeName(form, U("Сыр"));
        PressButton(form, "ButOk");
    });
    f->mpCategoryNewChild->Click();
    ASSERT_TRUE(dm->Tb_Items.Locate("ITM", Variant(U("Сыр")), {}));
    const int id = dm->Tb_Items.FieldByName("ID_ITM")->AsInteger();
    // A branch goes one level below the selected category and takes its kind, here expense.
    EXPECT_EQ(Item(id, "LEV"), "2");
    EXPECT_EQ(Item(id, "ID_REF"), QString::number(food));
    EXPECT_EQ(Item(id, "C"), "-");
    EXPECT_EQ(f->TvCt->Selected()->Parent()->Data(), food);
    // The other tree is refilled when shown next.
    EXPECT_EQ(f->TvDt->Items().Count(), 0);
}

TEST_F(MainCat, EditAcceptsACaseChangeAndRefusesAnotherCategorysName)
{
    Select(f->TvCt, milk);
    TModalScript script;
    script.Then([](TForm &form) {
        EXPECT_EQ(form.Caption(), U("Изменение статьи расхода"));
        EXPECT_EQ(FindControl<TDBEdit>(form, "DBECat")->Text(), U("Молоко"));
        // Changing only the case of its own name does not count as a duplicate of the category
        // itself.
        TypeName(form, U("МОЛОКО"));
        PressButton(form, "ButOk");
    });
    f->mpCategoryEdit->Click();
    EXPECT_TRUE(script.Finished()) << script.Errors().join("; ").toStdString();
    EXPECT_EQ(Item(milk, "ITM"), U("МОЛОКО"));
    EXPECT_EQ(f->TvCt->Selected()->Text(), U("МОЛОКО"));

    // Another category's name: a notice, the dialog stays, Cancel drops the edit.
    TModalScript dup;
    dup.Then([](TForm &form) {
        // This differs from Хлеб in case and by a trailing space, yet it is still refused as a
        // duplicate.
        TypeName(form, U("хлеб "));
        PressButton(form, "ButOk");
        EXPECT_TRUE(form.isVisible());
        // The duplicate notice leaves ModalResult at mrNone, so the dialog stays open for another
        // name or Cancel.
        EXPECT_EQ(form.ModalResult(), mrNone);
        PressButton(form, "ButCancel");
    });
    // Press answers the message box the dialog raises; Seen records the dialog first and the box
    // second.
    dup.Press("OK");
    f->mpCategoryEdit->Click();
    ASSERT_EQ(dup.Seen().size(), 2u);
    EXPECT_EQ(dup.Seen()[1].Text, U("Такая статья уже есть!"));
    EXPECT_EQ(Item(milk, "ITM"), U("МОЛОКО"));
    // Browse mode after Cancel shows that the pending edit was cancelled rather than posted.
    EXPECT_EQ(dm->Tb_Items.State(), dsBrowse);
}

TEST_F(MainCat, EmptyNameDisablesOkAndTheTransferCategoryKeepsItsKind)
{
    // The transfer category shows with two accounts.
    TTable &acc = dm->Tb_Account;
    // A second account is what makes the transfer category node appear in the tree.
    acc.Append();
    acc.FieldByName("Account")->SetAsString(U("Банк"));
    acc.FieldByName("Currency")->SetAsString(U("руб"));
    acc.FieldByName("Rate")->SetAsFloat(1);
    acc.Post();
    Rebuild();
    Select(f->TvCt, TransferCategory);
    bool kindShown = true, okWithEmpty = true;
    TModalScript script;
    script.Then([&](TForm &form) {
        kindShown = FindControl<TDBRadioGroup>(form, "DBRg")->Visible();
        // A name of nothing but spaces counts as empty, and OK is disabled for it.
        TypeName(form, "   ");
        okWithEmpty = FindControl<TButton>(form, "ButOk")->isEnabled();
        PressButton(form, "ButCancel");
    });
    f->mpCategoryEdit->Click();
    EXPECT_FALSE(kindShown);
    EXPECT_FALSE(okWithEmpty);
    EXPECT_EQ(dm->Tb_Items.State(), dsBrowse);
    // The kind group is hidden for this category and its stored kind stays expense.
    EXPECT_EQ(Item(TransferCategory, "C"), "-");
}

// A post that fails says so and keeps the dialog on the name as typed;
// Отмена then writes nothing.
TEST_F(MainCat, FailingPostSaysSoAndKeepsTheName)
{
    Select(f->TvCt, food);
    const int nodes = f->TvCt->Items().Count();
    // The table's own handler is kept and put back after Click returns, so the later checks run
    // with it again.
    auto assignId = dm->Tb_Items.BeforePost;
    // From here every post throws, so the dialog's OK meets a failing write.
    dm->Tb_Items.BeforePost = [](TDataSet *) { throw EDatabaseError("disk full"); };
    TModalScript script;
    script.Then([](TForm &form) {
        TypeName(form, U("Сыр"));
        PressButton(form, "ButOk");
        EXPECT_EQ(form.ModalResult(), mrNone);
        EXPECT_EQ(FindControl<TDBEdit>(form, "DBECat")->Text(), U("Сыр"));
        PressButton(form, "ButCancel");
    });
    // OK dismisses the failure message the dialog shows while it stays open.
    script.Press("OK");
    f->mpCategoryNewChild->Click();
    dm->Tb_Items.BeforePost = assignId;
    EXPECT_TRUE(script.Finished()) << script.Errors().join("; ").toStdString();
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_TRUE(script.Seen()[1].Text.startsWith(U("Статья не записана"))) << script.Seen()[1].Text.toStdString();
    // No node was added and no row was left behind, so the failed append was cancelled.
    EXPECT_EQ(f->TvCt->Items().Count(), nodes);
    EXPECT_FALSE(dm->Tb_Items.Locate("ITM", Variant(U("Сыр")), {}));
    EXPECT_EQ(dm->Tb_Items.State(), dsBrowse);
}

// ---------------------------------------------------------------- category search

TEST_F(MainCat, SearchFindsTheBeginningOfANameInAnyCase)
{
    // The search window is built straight on the main form rather than opened from a menu.
    TFormItm itm(*f);
    TModalScript script;
    QStringList found;
    script.Then([&](TForm &form) {
        auto *edit = FindControl<TEdit>(form, "EdItm");
        // Each text is the start of a name in mixed case, ё against Ё among them; after each text
        // the query's current row is the one being checked.
        for (const char *text : {"ёЛо", "ЁЛОЧ", "мол", "МОЛ", "хЛ", "зар"}) {
            edit->SetText(U(text));
            // A key press follows SetText so that the window searches on the new text, as it would
            // while typing.
            SendKey(edit, Qt::Key_End);
            found << itm.Qitm->FieldByName("itm")->AsString();
        }
        PressButton(form, "ButOk");
    });
    EXPECT_EQ(itm.ShowModal(), mrOk);
    // "зар" names an income category: the expense tab does not list it.
    EXPECT_EQ(found, (QStringList{U("Ёлочные игрушки"), U("Ёлочные игрушки"), U("Молоко"), U("Молоко"), U("Хлеб"),
                                  U("Хлеб")}));
    // зар finds nothing on the expense tab, so the current row stays on Хлеб from the text before,
    // and OK chooses it.
    EXPECT_EQ(itm.ChosenId(), bread);
    EXPECT_EQ(itm.TvItm->Selected()->Data(), bread);
}

TEST_F(MainCat, SearchWindowIsUsedWithTheKeyboardAlone)
{
    // It opens with the caret in the search box; the first letters and Enter
    // choose a category; Enter in the grid or the tree chooses as well.
    for (const char *where : {"EdItm", "DBGItm", "TvItm"}) {
        TFormItm itm(*f);
        TModalScript script;
        script.Then([&](TForm &form) {
            EXPECT_EQ(form.focusWidget(), itm.EdItm);
            for (const QChar c : U("моЛ"))
                SendKeyToFocus(form, c.toUpper().unicode(), Qt::NoModifier, QString(c));
            EXPECT_EQ(itm.EdItm->Text(), U("моЛ"));
            FindControl<QWidget>(form, QString::fromLatin1(where))->setFocus();
            SendKeyToFocus(form, Qt::Key_Return);
        });
        EXPECT_EQ(itm.ShowModal(), mrOk) << where;
        EXPECT_EQ(itm.ChosenId(), milk) << where;
    }
}

TEST_F(MainCat, IncomeTabListsNoExpenseCategories)
{
    TFormItm itm(*f);
    // Tab 1 is the income tab; it is chosen before the window is shown.
    itm.TcItm->SetTabIndex(1);
    QStringList names, tree;
    TModalScript script;
    script.Then([&](TForm &) {
        for (itm.Qitm->First(); !itm.Qitm->Eof(); itm.Qitm->Next())
            names << itm.Qitm->FieldByName("itm")->AsString();
        for (TTreeNode *n = itm.TvItm->Items().GetFirstNode(); n; n = n->GetNext())
            tree << n->Text();
        // The bottom panel counts the rows the query lists.
        EXPECT_EQ(FindControl<TPanel>(itm, "PanBottom")->Caption(), U("Всего статей ") + QString::number(names.size()));
    });
    itm.ShowModal();
    // Разное, of kind "0", is listed on the income tab together with the income category.
    EXPECT_TRUE(names.contains(U("Зарплата")));
    EXPECT_TRUE(names.contains(U("Разное")));
    EXPECT_FALSE(names.contains(U("Хлеб")));
    EXPECT_FALSE(names.contains(U("Еда")));
    EXPECT_TRUE(tree.contains(U("Зарплата")));
    EXPECT_FALSE(tree.contains(U("Еда")));
}

TEST_F(MainCat, TreeMembershipIsStoredAsBitsAndShownAsDigits)
{
    TFormItm itm(*f);
    // OpenOn puts the window on milk as it opens, which ChosenId reports at once.
    itm.OpenOn = milk;
    QString column;
    TModalScript script;
    script.Then([&](TForm &) {
        EXPECT_EQ(itm.ChosenId(), milk);
        // Each ButTreeClick opens the trees dialog, answered by the next script step in order;
        // after the first, with trees 1 and 3 ticked, the cust column reads "1,3".
        itm.ButTreeClick(itm.ButTree);
        column = itm.Qitm->FieldByName("cust")->AsString();
        // The second dialog opens with the earlier ticks still set and is given bits 31, after
        // which cust is empty.
        itm.ButTreeClick(itm.ButTree);
        EXPECT_EQ(itm.Qitm->FieldByName("cust")->AsString(), "");
        auto assignId = dm->Tb_Items.BeforePost;
        dm->Tb_Items.BeforePost = [](TDataSet *) { throw EDatabaseError("disk full"); };
        // F5 in the search box: told, the boxes stay ticked; left with Esc,
        // whose release (and F5's) reaches the box and keeps the category.
        SendKeyToFocus(itm, Qt::Key_F5);
        EXPECT_EQ(itm.ChosenId(), milk);
        dm->Tb_Items.BeforePost = assignId;
        // The search window is closed from within its own step once the nested dialogs are done
        // with.
        itm.SetModalResult(mrCancel);
    });
    script.Then([](TForm &form) {
        auto &tree = dynamic_cast<TFormTree &>(form);
        EXPECT_EQ(tree.Caption(), U("Деревья"));
        tree.Ch1->SetChecked(true);
        tree.Ch3->SetChecked(true);
        PressButton(form, "ButOk");
    });
    script.Then([](TForm &form) {
        auto &tree = dynamic_cast<TFormTree &>(form);
        EXPECT_TRUE(tree.Ch1->Checked());
        EXPECT_TRUE(tree.Ch3->Checked());
        EXPECT_FALSE(tree.Ch2->Checked());
        tree.SetBits(31);
        PressButton(form, "ButOk");
    });
    script.Then([](TForm &form) {
        auto &tree = dynamic_cast<TFormTree &>(form);
        tree.Ch2->SetChecked(true);
        PressButton(form, "ButOk");
        // The refused write leaves the dialog open with ModalResult unset, and the ticks as they
        // were set: tree 2 alone, bits 2.
        EXPECT_EQ(tree.ModalResult(), mrNone);
        EXPECT_EQ(tree.Bits(), 2);
        SendKeyToFocus(form, Qt::Key_Escape);
    });
    script.Press("OK");
    itm.ShowModal();
    EXPECT_TRUE(script.Finished()) << script.Errors().join("; ").toStdString();
    EXPECT_EQ(column, "1,3");
    // TreesChanged reports that trees were edited while the window was open.
    EXPECT_TRUE(itm.TreesChanged);
    // Milk's A field reads back empty once the window has closed.
    EXPECT_TRUE(Item(milk, "A").isEmpty());
}

TEST_F(MainCat, TitleClickSortsByDataColumnsOnly)
{
    // Sums 5, 3 and 9 give an order that differs from both the tree order and the order by name.
    for (const auto &[id, sum] : {std::pair{food, 5.0}, {milk, 3.0}, {bread, 9.0}}) {
        ASSERT_TRUE(dm->Tb_Items.FindKey({Variant(int16_t(id))}));
        dm->Tb_Items.Edit();
        dm->Tb_Items.FieldByName("Sm")->SetAsFloat(sum);
        dm->Tb_Items.Post();
    }
    TFormItm itm(*f);
    QStringList bySum;
    QString afterTrees;
    TModalScript script;
    script.Then([&](TForm &) {
        TDBGridColumns &columns = itm.DBGItm->Columns();
        for (int i = 0; i < columns.Count(); ++i)
            if (columns[i]->FieldName() == "sm")
                itm.DBGItmTitleClick(itm.DBGItm, columns[i]);
        for (itm.Qitm->First(); !itm.Qitm->Eof(); itm.Qitm->Next())
            if (!itm.Qitm->FieldByName("sm")->IsNull())
                bySum << itm.Qitm->FieldByName("itm")->AsString();
        // The trees column is calculated: its title sorts nothing.
        itm.DBGItmTitleClick(itm.DBGItm, columns[columns.Count() - 1]);
        // The query's last SQL line still orders by sm after the click on the trees column.
        afterTrees = itm.Qitm->SQL().last();
        itm.SetModalResult(mrCancel);
    });
    itm.ShowModal();
    EXPECT_EQ(bySum, (QStringList{U("Молоко"), U("Еда"), U("Хлеб")}));
    EXPECT_EQ(afterTrees, "order by sm");
}

TEST_F(MainCat, SearchWindowKeepsItsPlacement)
{
    f->Itm_Left = 30;
    f->Itm_Top = 40;
    f->Itm_Width = 700;
    f->Itm_Height = 420;
    // Itm_Wdt is the grid panel's width; the window reads these fields when it is constructed, as
    // the check right after shows.
    f->Itm_Wdt = 300;
    {
        // The inner scope ends the window's life before the placement fields are checked.
        TFormItm itm(*f);
        EXPECT_EQ(itm.PanGrid->Width(), 300);
        TModalScript script;
        script.Then([&](TForm &) {
            itm.PanGrid->SetWidth(350);
            itm.SetModalResult(mrCancel);
        });
        itm.ShowModal();
    }
    // The changed panel width is written back, while the size that was not changed keeps its
    // value.
    EXPECT_EQ(f->Itm_Wdt, 350);
    EXPECT_FALSE(f->Itm_Max);
    EXPECT_EQ(f->Itm_Width, 700);
}

TEST_F(MainCat, ExtendedSearchSelectsTheChosenCategory)
{
    Select(f->TvCt, food);
    TModalScript script;
    script.Then([](TForm &form) {
        // Opened from the main menu, the window hides its tab control.
        EXPECT_FALSE(FindControl<TTabControl>(form, "TcItm")->Visible());
        FindControl<TEdit>(form, "EdItm")->SetText(U("ёл"));
        SendKey(FindControl<TEdit>(form, "EdItm"), Qt::Key_End);
        PressButton(form, "ButOk");
    });
    f->mpCategorySearch->Click();
    // OK selects the found category in the main tree and keeps the search text for later searches.
    EXPECT_EQ(f->TvCt->Selected()->Data(), toys);
    EXPECT_EQ(f->CategoryFindText, U("ёл"));
}

TEST_F(MainCat, FindByNameSelectsWhileTypingAndCancelGoesBack)
{
    Select(f->TvCt, food);
    TModalScript script;
    script.Then([&](TForm &w) {
        EXPECT_EQ(w.Caption(), U("Поиск статьи"));
        // The move label stays hidden when the dialog is only used to find.
        EXPECT_FALSE(FindControl<TLabel>(w, "LabMove")->Visible());
        TEdit *ed = FindControl<TEdit>(w, "Ed");
        ed->SetText(U("МОЛ"));
        SendKey(ed, Qt::Key_End);
        // The selection follows each keystroke, before OK is pressed.
        EXPECT_EQ(f->TvCt->Selected()->Data(), milk);
        ed->SetText(U("игрушки")); // no name begins so: the first that holds it
        SendKey(ed, Qt::Key_End);
        EXPECT_EQ(f->TvCt->Selected()->Data(), toys);
        PressButton(w, "ButOk");
    });
    f->mCategoryFindClick(nullptr);
    ASSERT_TRUE(script.Finished()) << script.Errors().join("; ").toStdString();
    // The text that is kept is the last one typed, not the first that matched.
    EXPECT_EQ(f->CategoryFindText, U("игрушки"));
    EXPECT_EQ(f->TvCt->Selected()->Data(), toys);

    // Cancel: the text stays, the selection returns.
    Select(f->TvCt, bread);
    TModalScript cancel;
    cancel.Then([&](TForm &w) {
        TEdit *ed = FindControl<TEdit>(w, "Ed");
        // The dialog opens on the text kept from the last search.
        EXPECT_EQ(ed->Text(), U("игрушки"));
        ed->SetText(U("раз"));
        SendKey(ed, Qt::Key_End);
        EXPECT_EQ(f->TvCt->Selected()->Data(), misc);
        w.SetModalResult(mrCancel);
    });
    f->mCategoryFindClick(nullptr);
    EXPECT_TRUE(cancel.Finished()) << cancel.Errors().join("; ").toStdString();
    // Cancel puts the selection back on the category selected before the dialog, while the search
    // text stays.
    EXPECT_EQ(f->TvCt->Selected()->Data(), bread);
    EXPECT_EQ(f->CategoryFindText, U("игрушки"));

    // F3 with no text searched yet opens the find instead.
    f->CategoryFindText.clear();
    TModalScript f3;
    // CloseWith cancels whatever window opens, and Seen records it.
    f3.CloseWith(mrCancel);
    f->mpFindNextItmClick(nullptr);
    ASSERT_EQ(f3.Seen().size(), 1u);
    EXPECT_EQ(f3.Seen()[0].Caption, U("Поиск статьи"));
}

TEST_F(MainCat, MoveByNameUnderTheTypedCategoryOrToTheTop)
{
    Select(f->TvCt, bread);
    TModalScript script;
    script.Then([&](TForm &w) {
        // The caption names the category being moved.
        EXPECT_EQ(w.Caption(), U("Перемещение Хлеб"));
        EXPECT_TRUE(FindControl<TLabel>(w, "LabMove")->Visible());
        TEdit *ed = FindControl<TEdit>(w, "Ed");
        // ёло matches Ёлочные игрушки, which becomes bread's parent once the question is answered
        // Yes.
        ed->SetText(U("ёло"));
        SendKey(ed, Qt::Key_End);
        PressButton(w, "ButOk");
    });
    script.Press("Yes"); // "Изменить место расположения статьи ?"
    f->mCategoryMoveClick(nullptr);
    ASSERT_TRUE(script.Finished()) << script.Errors().join("; ").toStdString();
    EXPECT_EQ(Item(bread, "ID_REF").toInt(), toys);

    // Cancel: typing moved the selection, which goes back to the category.
    Select(f->TvCt, milk);
    TModalScript cancel;
    cancel.Then([&](TForm &w) {
        TEdit *ed = FindControl<TEdit>(w, "Ed");
        ed->SetText(U("раз"));
        SendKey(ed, Qt::Key_End);
        // Typing moves the selection even while the dialog is a move.
        EXPECT_EQ(f->TvCt->Selected()->Data(), misc);
        w.SetModalResult(mrCancel);
    });
    f->mCategoryMoveClick(nullptr);
    EXPECT_TRUE(cancel.Finished()) << cancel.Errors().join("; ").toStdString();
    EXPECT_EQ(f->TvCt->Selected()->Data(), milk);
    // The parent is unchanged after Cancel.
    EXPECT_EQ(Item(milk, "ID_REF").toInt(), food);

    // A text that names nothing: the category stays, nothing is asked.
    Select(f->TvCt, milk);
    TModalScript nothing;
    // Enter types сыр into the edit and presses OK; no category name matches it, so no question
    // follows and nothing moves.
    nothing.Enter("Ed", U("сыр"), "ButOk");
    f->mCategoryMoveClick(nullptr);
    EXPECT_TRUE(nothing.Finished()) << nothing.Errors().join("; ").toStdString();
    EXPECT_EQ(Item(milk, "ID_REF").toInt(), food);

    // No text: the category becomes a root.
    Select(f->TvCt, milk);
    TModalScript top;
    // OK on the empty edit, then Yes to the question that follows.
    top.Press("ButOk");
    top.Press("Yes");
    f->mCategoryMoveClick(nullptr);
    EXPECT_TRUE(top.Finished()) << top.Errors().join("; ").toStdString();
    TTreeNode *node = f->FindCategoryNode(f->TvCt, milk);
    ASSERT_NE(node, nullptr);
    // Level 0 in the tree means milk is now a root node.
    EXPECT_EQ(node->Level(), 0);
}

// ---------------------------------------------------------------- batch entry

TEST_F(MainCat, CtrlDigitWritesAFilledPacketAtOnceWithoutConfirmation)
{
    // Grp holds the digits of the packets a category belongs to: Кофе is in packets 3 and 5, the
    // other three in 5 alone.
    AddCategory(U("Кофе"), food, 2, "-", "35", 100);
    AddCategory(U("Чай"), food, 2, "-", "5", 50);
    // Of packet 5 only Кофе 100 and Чай 50 are written; Сок has no sum and Штраф a negative one,
    // which gives two ledger rows and 150 off the balance.
    AddCategory(U("Сок"), food, 2, "-", "5", 0);
    AddCategory(U("Штраф"), food, 2, "-", "5", -20);
    // With confirmation off, the packet is written without a question.
    f->Grp_Conf = false;
    f->EntryDate = Date();
    const double rest = Rest();
    const int ops = HistCount();
    // A script with no steps still records any window that opens; none is expected here.
    TModalScript none;
    // The return value reports that the key was taken as a packet key.
    EXPECT_TRUE(f->PacketKey('5', ssCtrl));
    EXPECT_TRUE(none.Seen().empty());
    EXPECT_EQ(HistCount(), ops + 2);
    EXPECT_DOUBLE_EQ(Rest(), rest - 150);
    // The same through the keyboard, with the tree focused.
    f->TvCt->SetFocus();
    // The real key event takes the same path: two more rows and another 150 off the balance.
    SendKey(f->TvCt, Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(HistCount(), ops + 4);
    EXPECT_DOUBLE_EQ(Rest(), rest - 300);
    // Not a packet key: other modifiers, or the income tree shown.
    EXPECT_FALSE(f->PacketKey('5', ssCtrl | ssShift));
    f->mDtClick(f->mDt);
    // With the income tree shown, Ctrl+5 is no packet key.
    EXPECT_FALSE(f->PacketKey('5', ssCtrl));
}

TEST_F(MainCat, LinesThatCouldNotBeWrittenAreNamed)
{
    AddCategory(U("Кофе"), food, 2, "-", "4", 100);
    AddCategory(U("Чай"), food, 2, "-", "4", 40);
    f->Grp_Conf = false;
    f->EntryDate = Date();
    const double rest = Rest();
    // Only the line with 40, Чай, fails to post; Кофе's line is written.
    dm->Tb_Hist.BeforePost = [](TDataSet *d) {
        if (d->FieldByName("Ct")->AsFloat() == 40)
            throw EDatabaseError("disk full");
    };
    TModalScript script;
    script.Press("OK");
    EXPECT_TRUE(f->PacketKey('4', ssCtrl));
    dm->Tb_Hist.BeforePost = nullptr;
    EXPECT_TRUE(script.Finished()) << script.Errors().join("; ").toStdString();
    ASSERT_EQ(script.Seen().size(), 1u);
    // The notice names each line that failed to post, after a line break.
    EXPECT_EQ(script.Seen()[0].Text, U("Не записаны строки пакета:\nЧай"));
    // Only Кофе's 100 leaves the balance.
    EXPECT_DOUBLE_EQ(Rest(), rest - 100);
}

TEST_F(MainCat, EmptyPacketOpensTheWindowAndOkWithoutSumsWritesNothing)
{
    f->Grp_Conf = false;
    const int ops = HistCount();
    int shown = -1;
    TModalScript script;
    // With no filled lines for packet 5, the key opens the packet window on that packet instead of
    // writing.
    script.Then([&](TForm &form) {
        shown = FindControl<TComboBox>(form, "CbGrp")->ItemIndex();
        // OK is set directly, and the window answers with the no-sums notice.
        form.SetModalResult(mrOk);
    });
    script.Press("OK");
    EXPECT_TRUE(f->PacketKey('5', ssCtrl));
    EXPECT_TRUE(script.Finished()) << script.Errors().join("; ").toStdString();
    EXPECT_EQ(shown, 5);
    EXPECT_EQ(script.Seen().back().Text, U("Не внесены суммы!"));
    EXPECT_EQ(HistCount(), ops);
    // The key's digit is remembered as the last packet.
    EXPECT_EQ(f->LastPacket, 5);
}

TEST_F(MainCat, MenuOpensTheRememberedPacketAndAsksBeforeWriting)
{
    AddCategory(U("Сто"), food, 2, "-", "1", 100);
    AddCategory(U("Ноль"), food, 2, "-", "1", 0);
    AddCategory(U("Полсотни"), food, 2, "-", "1", 50);
    // A fourth line with sum 30 is switched off below by setting S to "N", the flag mpNoClick sets
    // in the line-commands test.
    const int off = AddCategory(U("Выкл"), food, 2, "-", "1", 30);
    ASSERT_TRUE(dm->Tb_Items.FindKey({Variant(int16_t(off))}));
    dm->Tb_Items.Edit();
    dm->Tb_Items.FieldByName("S")->SetAsString("N");
    dm->Tb_Items.Post();
    // The menu opens the remembered packet instead of a key's digit.
    f->LastPacket = 12;
    // With confirmation on, the window asks before it writes; the first run answers No.
    f->Grp_Conf = true;
    f->EntryDate = Date();
    const int ops = HistCount();
    const double rest = Rest();
    QString sum, count;
    TModalScript script;
    script.Then([&](TForm &form) {
        EXPECT_EQ(form.Caption(), U("Пакетное добавление расходов"));
        EXPECT_EQ(FindControl<TComboBox>(form, "CbGrp")->ItemIndex(), 1);
        EXPECT_TRUE(FindControl<TCheckBox>(form, "ChConf")->Checked());
        sum = FindControl<TPanel>(form, "PanSum")->Caption();
        count = FindControl<TPanel>(form, "PanCount")->Caption();
        PressButton(form, "ButOk");
    });
    script.Press("No");
    f->mPacks->Click();
    EXPECT_TRUE(script.Finished()) << script.Errors().join("; ").toStdString();
    // The sum 150 counts Сто and Полсотни; Ноль has no sum and Выкл is switched off, so 2 of the 4
    // lines would be written.
    EXPECT_EQ(sum, U("Сумма = 150,00  "));
    EXPECT_EQ(count, U("Строк = 2 / 4      "));
    // The message box shows the carriage return as a line break.
    EXPECT_EQ(script.Seen().back().Text.toStdString(),
              U("Вы уверены, что хотите выполнить пакетный ввод данных\n2 строки на сумму 150,00?").toStdString());
    // Answering No leaves the ledger as it was.
    EXPECT_EQ(HistCount(), ops);

    // A second run, with OK and then Yes, writes the two lines.
    TModalScript yes;
    yes.Then([](TForm &form) { PressButton(form, "ButOk"); });
    yes.Press("Yes");
    f->mPacks->Click();
    EXPECT_EQ(HistCount(), ops + 2);
    EXPECT_DOUBLE_EQ(Rest(), rest - 150);
}

// A packet the balance bound refuses writes nothing and says so; the window
// stays open on its lines, as typed, and the ledger shows what is stored.
TEST_F(MainCat, RefusedPacketKeepsTheWindowOpenOnItsLines)
{
    for (const char *name : {"Раз", "Два", "Три", "Четыре", "Пять", "Шесть"})
        AddCategory(U(name), food, 2, "-", "1", 99999999999.99);
    f->Grp_Conf = true;
    f->LastPacket = 1;
    f->EntryDate = Date();
    const int ops = HistCount();
    const double rest = Rest();
    bool openAfterRefusal = false;
    int linesAfterRefusal = 0;
    QString comment;
    TModalScript script;
    script.Then([&](TForm &form) {
        auto &grp = dynamic_cast<TFormGrp &>(form);
        // A comment typed into the first line before OK must survive the refusal.
        dm->Qgrp.First();
        dm->Qgrp.Edit();
        dm->Qgrp.FieldByName("Comm")->SetAsString(U("напечатано"));
        PressButton(form, "ButOk");
        openAfterRefusal = form.ModalResult() == mrNone && form.isVisible();
        // -1 marks the lines query as found closed after the refusal.
        linesAfterRefusal = dm->Qgrp.Active() ? dm->Qgrp.RecordCount() : -1;
        if (dm->Qgrp.Active())
            comment = dm->Qgrp.FieldByName("Comm")->AsString();
        EXPECT_TRUE(grp.ButOk->Enabled());
        PressButton(form, "ButCancel");
    });
    // Yes confirms, OK dismisses the refusal notice; Seen then holds the window and both boxes.
    script.Press("Yes");
    script.Press("OK");
    f->mPacks->Click();
    EXPECT_TRUE(script.Finished()) << script.Errors().join("; ").toStdString();
    ASSERT_EQ(script.Seen().size(), 3u);
    EXPECT_TRUE(script.Seen()[2].Text.startsWith(U("Пакет не записан: "))) << script.Seen()[2].Text.toStdString();
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_EQ(linesAfterRefusal, 6);
    EXPECT_EQ(comment, U("напечатано"));
    EXPECT_EQ(HistCount(), ops);
    // The count query and the table both show that nothing was added.
    EXPECT_EQ(dm->Tb_Hist.RecordCount(), ops);
    EXPECT_DOUBLE_EQ(Rest(), rest);
}

TEST_F(MainCat, PacketWindowLineCommands)
{
    const int coffee = AddCategory(U("Кофе"), food, 2, "-", "132", 100);
    const int tea = AddCategory(U("Чай"), food, 2, "-", "3", 40);
    TFormGrp grp(*f);
    // The index is set before the window is shown; the window lists both lines, whose Grp values
    // both hold 3.
    grp.CbGrp->SetItemIndex(3);
    TModalScript script;
    script.Then([&](TForm &) {
        TQuery &q = dm->Qgrp;
        ASSERT_EQ(q.RecordCount(), 2);
        // Switch a line off and on again.
        ASSERT_TRUE(q.Locate("Id_Itm", Variant(tea), {}));
        // mpNoClick toggles the current line's S flag between "N" and empty; a switched-off line
        // leaves the sum, which falls to 100.
        grp.mpNoClick(&grp);
        EXPECT_EQ(Item(tea, "S"), "N");
        EXPECT_EQ(grp.PanSum->Caption(), U("Сумма = 100,00  "));
        grp.mpNoClick(&grp);
        EXPECT_EQ(Item(tea, "S"), "");
        // Copy the sum into every line.
        ASSERT_TRUE(q.Locate("Id_Itm", Variant(coffee), {}));
        grp.DBGrp->SetSelectedField(q.FieldByName("Sm"));
        // Clone copies the selected field of the current line, here Кофе's Sm, into every line.
        grp.mpCloneClick(&grp);
        EXPECT_EQ(Item(tea, "Sm"), "100");
        EXPECT_EQ(grp.PanSum->Caption(), U("Сумма = 200,00  "));
        // Remove coffee from packet 3: its other packets stay.
        ASSERT_TRUE(q.Locate("Id_Itm", Variant(coffee), {}));
        // Deleting takes only this packet's digit out of Grp, so 132 becomes 12 and the window
        // lists one line.
        grp.mpDelClick(&grp);
        EXPECT_EQ(Item(coffee, "Grp"), "12");
        EXPECT_EQ(q.RecordCount(), 1);
        // Adding it again appends the digit; a negative id is ignored.
        grp.AddToPacket(coffee);
        EXPECT_EQ(Item(coffee, "Grp"), "123");
        EXPECT_EQ(q.FieldByName("Id_Itm")->AsInteger(), coffee);
        grp.AddToPacket(coffee);
        EXPECT_EQ(Item(coffee, "Grp"), "123");
        grp.AddToPacket(TransferCategory);
        EXPECT_EQ(q.RecordCount(), 2);
        grp.SetModalResult(mrCancel);
    });
    grp.ShowModal();
    EXPECT_TRUE(script.Finished()) << script.Errors().join("; ").toStdString();
}

TEST_F(MainCat, PacketCalculatorWritesTheSelectedAmountAndF9StartsTheNamedProgram)
{
    const int coffee = AddCategory(U("Кофе"), food, 2, "-", "7", 100);
    QStringList started;
    // StartProgram is replaced so that F9 records the program name instead of starting it.
    f->StartProgram = [&](const QString &program) {
        started << program;
        return true;
    };
    f->Calc = "galculator";
    TFormGrp grp(*f);
    grp.CbGrp->SetItemIndex(7);
    TModalScript script;
    script.Then([&](TForm &) {
        TQuery &q = dm->Qgrp;
        ASSERT_TRUE(q.Locate("Id_Itm", Variant(coffee), {}));
        grp.DBGrp->SetSelectedField(q.FieldByName("Sm"));
        WORD key = VK_F6;
        // F6 on the Sm column opens the calculator on the line's sum, 100; its result, 2*(20+5) =
        // 50, is written back into Sm.
        grp.FormKeyDown(&grp, key, 0);
        EXPECT_EQ(Item(coffee, "Sm"), "50");
        EXPECT_EQ(grp.PanSum->Caption(), U("Сумма = 50,00  "));
        // On the name column the calculator only calculates.
        grp.DBGrp->SetSelectedField(q.FieldByName("ITM"));
        key = VK_F6;
        // On the ITM column the calculator opens empty, and its result 3*3 is not written into the
        // name.
        grp.FormKeyDown(&grp, key, 0);
        EXPECT_EQ(Item(coffee, "ITM"), U("Кофе"));
        key = VK_F9;
        // F9 starts the program named in Calc.
        grp.FormKeyDown(&grp, key, 0);
        grp.SetModalResult(mrCancel);
    });
    script.Then([](TForm &calc) {
        EXPECT_EQ(FindControl<TEdit>(calc, "Ed")->Text(), "100");
        FindControl<TEdit>(calc, "Ed")->SetText("2*(20+5)");
        PressButton(calc, "ButOk");
    });
    script.Then([](TForm &calc) {
        EXPECT_TRUE(FindControl<TEdit>(calc, "Ed")->Text().isEmpty());
        FindControl<TEdit>(calc, "Ed")->SetText("3*3");
        PressButton(calc, "ButOk");
    });
    grp.ShowModal();
    EXPECT_TRUE(script.Finished()) << script.Errors().join("; ").toStdString();
    EXPECT_EQ(started, QStringList{"galculator"});

    // The category search window starts it as well.
    TFormItm itm(*f);
    WORD key = VK_F9;
    // F9 in the search window also calls StartProgram, even though the window has not been shown.
    itm.FormKeyDown(&itm, key, 0);
    EXPECT_EQ(started, (QStringList{"galculator", "galculator"}));
}

} // namespace
} // namespace zorbel
