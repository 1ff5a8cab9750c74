// Every command of the main window, as a user reaches it: each visible,
// enabled item of the main menu and of the pages' popup menus is chosen, each
// shortcut is pressed from a control where it applies, and each key the
// window handles itself is pressed. Whatever window opens is left at once.
// A command must act (open a window, ask, call the desktop, or change what
// the window shows or holds) and must not crash; a window showing data, on
// rows with a value in every column, must write nothing when left untouched
// with Esc, and with OK only what it is for. With each window open, typed
// into, the session ends in a copy of this process, as a logout would: the
// file it saves holds what was confirmed, nothing of the open window.
#include "AnalysisLedger.h"
#include "RstFixture.h"

#include "core/ZorbAcc.h"
#include "core/ZorbDmTables.h"
#include "core/ZorbLaunch.h"
#include "platform/widgets/DBCtrls.h"
#include "platform/widgets/ModalScript.h"
#include "support/ActiveWindow.h"
#include "support/ChildProcess.h"
#include "support/LedgerInvariants.h"
#include "support/WallClock.h"

#include <QApplication>
#include <QDir>
#include <QMap>
#include <QRadioButton>

namespace zorbel::test {
namespace {

// The seven tables' rows, byte for byte.
QStringList Tables(TSqliteDb &db)
{
    QStringList tables;
    for (const TDmTableDef &t : DmTables())
        tables << ledger::StoredRows(db, t.TableName);
    return tables;
}
QStringList Tables(TDm &dm) { return Tables(dm.Db.Db()); }

// The session ended by a logout in a copy of this process while Form is
// open, one character typed into its first data-aware edit: the copy saves
// into File (named so there only) and ends by itself. The work folder it
// empties is put back for this process, whose database stays open on it.
bool EndSessionInCopy(TFormMain &main, TForm &form, const QString &file)
{
    const QString work = main.WorkDir + u'/', kept = file + QStringLiteral(".work/");
    const QStringList names = QDir(work).entryList(QDir::Files);
    QDir().mkpath(kept);
    for (const QString &name : names)
        EXPECT_EQ(::link(QFile::encodeName(work + name), QFile::encodeName(kept + name)), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Only this thread is copied: a repaint would wait on Qt's painting threads.
        for (QWidget *w : QApplication::topLevelWidgets())
            w->setUpdatesEnabled(false);
        for (TDBEdit *e : form.findChildren<TDBEdit *>())
            if (e->isVisible() && e->isEnabled() && !e->isReadOnly()) {
                SendKey(e, 0, Qt::NoModifier, QStringLiteral("7"));
                break;
            }
        main.SetCaption(file);
        main.EndSession();
        ::_exit(3); // with a window open the session's end ends the process itself
    }
    int status = -1;
    const bool ended = WaitChild(child, WallClockBound(20000), status);
    QDir().mkpath(work);
    for (const QString &name : names) { // back under its name (a no-op where it stayed)
        EXPECT_EQ(::rename(QFile::encodeName(kept + name), QFile::encodeName(work + name)), 0);
        QFile::remove(kept + name);
    }
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Every modal window is logged and left untouched: with OK first when Confirm
// is set and it shows data, else with Esc. The accounts book first opens the
// account dialog, adding and editing, on each account. With Ending set, the
// session ends in a copy of the process with each window open first.
class TCloseEverything {
public:
    explicit TCloseEverything(TDm *dm = nullptr, bool confirm = false, std::function<void(TForm &)> Ending = {})
    {
        previous_ = SetModalHandler([this, dm, confirm, Ending](TForm &form) {
            Windows << form.Name() + u'/' + form.Caption();
            if (Ending)
                Ending(form);
            const auto all = form.findChildren<QWidget *>();
            const bool data = std::any_of(all.begin(), all.end(), [](QWidget *w) {
                return dynamic_cast<TDBControlBase *>(w) || dynamic_cast<TDBGrid *>(w);
            });
            if (data)
                DataWindows << form.Name();
            if (auto *book = dynamic_cast<TFormAcc *>(&form); book && dm) {
                const Variant current = dm->Tb_Account.FieldByName(U("Id_Account"))->Value();
                for (const int id : ledger::AccountIds(dm->Db.Db()))
                    if (dm->Tb_Account.Locate(U("Id_Account"), Variant(id), {})) {
                        book->ButNew_Acc->Press();
                        book->ButEdit_Acc->Press();
                    }
                dm->Tb_Account.Locate(U("Id_Account"), current, {});
            }
            if (confirm && data)
                PressButton(form, U("ButOk"));
            if (form.ModalResult() == mrNone)
                SendKeyToFocus(form, Qt::Key_Escape);
            if (form.ModalResult() == mrNone)
                form.SetModalResult(mrCancel);
        });
    }
    ~TCloseEverything() { SetModalHandler(std::move(previous_)); }
    QStringList Windows, DataWindows;

private:
    TModalHandler previous_;
};

class MainWalk : public RstFixture {
protected:
    void SetUp() override
    {
        RstFixture::SetUp();
        ASSERT_TRUE(main->ReadyToRun());
        TDm &dm = *main->Dm;
        TTable &acc = dm.Tb_Account;
        acc.Append();
        acc.FieldByName(U("Account"))->SetAsString(U("Банк"));
        acc.FieldByName(U("Currency"))->SetAsString(U("руб"));
        acc.FieldByName(U("Rate"))->SetAsFloat(1);
        acc.Post();
        acc.First();
        const int id = acc.FieldByName(U("Id_Account"))->AsInteger();
        const TDateTime today = Date();
        TDataSetBuilder build(dm.Db);
        build.Operation({.Account = id, .Date = today - 1, .Ct = 25.0, .Level1 = 0, .Mark = true});
        build.Operation({.Account = id, .Date = today - 1, .Dt = 100.0, .Level1 = 1});
        build.Operation({.Account = id, .Date = today, .Ct = 7.5, .Level1 = 0});
        build.Operation({.Account = id, .Date = today + 10, .Kind = U("2"), .Ct = 40.0, .Level1 = 0});
        for (auto [table, field, text] : {std::tuple{&dm.Tb_Person, "Name", "Иванов И.И."},
                                          std::tuple{&dm.Tb_Firm, "Firm", "Магазин"},
                                          std::tuple{&dm.Tb_Log, "Note", "Позвонить"}}) {
            table->Append();
            table->FieldByName(U(field))->SetAsString(U(text));
            table->Post();
        }
        int parent = 0; // the expense root
        for (auto [name, level] : {std::pair{"Еда", 1}, std::pair{"Хлеб", 2}}) {
            TTable &items = dm.Tb_Items;
            items.Append();
            items.FieldByName(U("ITM"))->SetAsString(U(name));
            items.FieldByName(U("LEV"))->SetAsInteger(level);
            items.FieldByName(U("ID_REF"))->SetAsInteger(parent);
            items.FieldByName(U("C"))->SetAsString(U("-"));
            items.Post();
            parent = items.FieldByName(U("ID_ITM"))->AsInteger();
        }
        // A value in every column: three currencies (the account dialog lists
        // руб, $, €), a rate of 0,0125, a transfer, every mark and flag set.
        build.Transfer(id, 90, today, 5, 0.4);
        for (const QString &sql :
             U("insert into tb_account values (90, 'Доллары', '$', 0, null, '+', 1, 0), (91, 'Евро', '€', 0, null, "
               "'+', 0.92, 0); insert into tb_family values (1, 1, 'Петя', 41099, 'сын', '+', 9, 7); update tb_hist "
               "set level2=(select min(id_itm) from tb_items where lev=1), level3=(select max(id_itm) from tb_items "
               "where lev=2) where level1=0; update tb_hist set price=2.5, id_person=1, id_firm=1, comment='Хлеб', "
               "qdt=2, qct=3, b='+', rate=iif(id_account=90, 1, 0.0125); update tb_account set c=iif(account='Банк', "
               "'!', null), a='+', beg=1234.5678, rate=iif(currency='руб', 0.0125, iif(currency='$', 1, 0.92)); "
               "update tb_account set rest=beg+(select total(dt)-total(ct) from tb_hist h where "
               "h.id_account=tb_account.id_account and kind='1'); update tb_items set s='N', a=char(5), z='+', sm=25, "
               "pr=2.5, qn=2, dte=43000, id_prs=1, id_frm=1, comm='Хлеб', grp='12', lim=1000, qlim=10 where id_itm>1; "
               "update tb_person set phone='2-22', address='Мира, 1', birthday=29285, id_firm=1, comment='друг', "
               "c='+', dy=5, mn=3, note='a@b.ru'; update tb_firm set phone='3-3', address='Ленина, 2', comment='24 "
               "часа', c='+'; update tb_log set id_person=1, id_firm=1, c='2', dy=cast(strftime('%d', date_remind + "
               "2415018.5) as integer)").split(u';'))
            build.Exec(sql);
        for (TTable *t : {&acc, &dm.Tb_Hist, &dm.Tb_Items, &dm.Tb_Person, &dm.Tb_Firm, &dm.Tb_Family, &dm.Tb_Log})
            t->Refresh();
        main->BuildCategoryTree(main->TvCt, false, true, false, true);
        main->FConfirm = true;
        main->Escape = true;
        main->StartProgram = [this](const QString &) { return ++Desktop, true; };
        main->OpenHelpFile = [this](const QString &) { return ++Desktop, true; };
        main->ExecuteOpenDialog = [this](QString &) { return ++Desktop, false; };
        main->ExecuteSaveDialog = [this](QString &) { return ++Desktop, false; };
        main->ExecuteExportDialog = [this](QString &, int &) { return ++Desktop, false; };
        main->Show();
        EXPECT_TRUE(test::ActivateWindow(main.get()));
        Baseline();
    }
    void TearDown() override
    {
        if (main && main->Dm)
            main->Dm->SetModified(false);
        RstFixture::TearDown();
    }

    // The money page, the month of today, the expense tree of all trees with
    // its first category selected and focused.
    void Baseline()
    {
        main->ShowPage(0);
        main->mMoneyView->SetChecked(true);
        main->EntryDate = Date();
        main->CbPer->SetItemIndex(3);
        main->CbPerClick(main->CbPer);
        if (!main->mCt->Checked())
            main->mCt->Click();
        main->TreeFilter = 0;
        main->Dm->Tb_Hist.First();
        main->FindText.clear();
        main->CategoryFindText.clear();
        EXPECT_TRUE(test::ActivateWindow(main.get()));
        main->TvCt->setFocus();
        for (int i = 0; i < main->TvCt->Items().Count(); ++i)
            if (TTreeNode *node = main->TvCt->Items()[i]; node->Data() > 1 && !node->HasChildren()) {
                main->TvCt->SetSelected(node); // a category of the user's, without branches
                break;
            }
        main->Dm->UpdateMenus();
    }
    // What the window shows and holds, for telling whether a command acted.
    QStringList State() const
    {
        const TFormMain &m = *main;
        const TDm &dm = *m.Dm;
        int expanded = 0;
        for (TTreeView *tree : {m.TvCt, m.TvDt})
            for (int i = 0; i < tree->Items().Count(); ++i)
                expanded += tree->Items()[i]->Expanded();
        TQuery q;
        q.SetDatabase(&const_cast<TDm &>(dm).Db);
        q.SQL() = {U("select b, date_create, date_real from tb_hist order by 2")};
        q.Open();
        QString rows;
        for (; !q.Eof(); q.Next())
            rows += q.Fields()[0]->AsString() + q.Fields()[1]->AsString() + q.Fields()[2]->AsString() + u';';
        q.SQL() = {U("select c, date_remind, dy from tb_log")};
        q.Open();
        for (; !q.Eof(); q.Next())
            rows += q.Fields()[0]->AsString() + q.Fields()[1]->AsString() + q.Fields()[2]->AsString() + u';';
        QStringList books;
        for (const TTable *t : {&dm.Tb_Person, &dm.Tb_Family, &dm.Tb_Firm, &dm.Tb_Log})
            books << QString::number(int(t->State())) + u'/' + QString::number(t->RecordCount()) + u'/' +
                         QString::number(t->RecNo());
        for (const TDBGrid *g : {m.DBGPerson, m.DBGFirm, m.DBGLog, m.DBG})
            books << QString::number(g->SelectedIndex());
        return {QString::number(m.EntryDate),        QString::number(m.CbPer->ItemIndex()),
                QString::number(m.Pg->ActivePageIndex()), QString::number(m.mCt->Checked()),
                QString::number(m.TreeFilter),       QString::number(dm.Modified()),
                QString::number(dm.Tb_Hist.RecNo()),  QString::number(expanded),
                QString::number(m.PanRemind->Visible()), QString::number(m.mRemind->Checked()),
                m.Caption(), rows, books.join(u' '), QString::number(m.DBGPers_Firm->Visible()),
                m.FindText, m.CategoryFindText,
                QString::number(m.TvCt->Visible()),  m.TvCt->Selected() ? m.TvCt->Selected()->Text() : QString()};
    }
    // Runs a command; true when it acted. Written gets the windows showing
    // data that changed a table (with OK, beyond the operation card's row,
    // its category's last values and its currency's rate).
    bool Acts(const std::function<void()> &command, QString *seen = nullptr, QStringList *written = nullptr,
              bool confirm = false)
    {
        const QStringList before = State(), tables = Tables(*main->Dm);
        const int desktop = Desktop;
        TCloseEverything closer(main->Dm.get(), confirm, EndEachWindow && !confirm ? EndingCheck() : nullptr);
        command();
        QApplication::processEvents();
        ledger::CheckStoredLedger(main->Dm->Db.Db());
        if (seen)
            *seen = closer.Windows.join(u';');
        const int from = confirm && closer.DataWindows == QStringList{U("FormCard")} ? 3 : 0; // past Tb_Items
        if (written && !closer.DataWindows.isEmpty() && Tables(*main->Dm).mid(from) != tables.mid(from))
            *written << (confirm ? U("OK ") : U("Esc ")) + closer.DataWindows.join(u' ');
        return !closer.Windows.isEmpty() || Desktop != desktop || !main->ReadyToRun() || State() != before;
    }
    static void Leaves(TMenuItem &parent, QList<TMenuItem *> &out)
    {
        for (int i = 0; i < parent.Count(); ++i) {
            TMenuItem *item = parent.Items(i);
            if (item->Caption() == u"-")
                continue;
            if (item->Count() > 0)
                Leaves(*item, out);
            else
                out << item;
        }
    }

    // With each window open (Esc's walk), the session ended in a copy: the
    // saved file holds the tables as they stand, and the ledger holds.
    std::function<void(TForm &)> EndingCheck()
    {
        return [this](TForm &form) {
            const QString file = box.Path("files/ended.den");
            TSandbox::Write(file, "PK");
            const QStringList tables = Tables(*main->Dm);
            EXPECT_TRUE(EndSessionInCopy(*main, form, file)) << form.Name().toStdString();
            TDatabase saved;
            ledger::OpenDataFileCopy(saved, file, box.Path("files/saved"));
            if (!saved.Connected() || Tables(saved.Db()) != tables)
                Unconfirmed << form.Name() + u'/' + form.Caption();
            else
                ledger::CheckStoredLedger(saved.Db());
        };
    }

    int Desktop = 0; // calls of the desktop and file dialogs
    bool EndEachWindow = false; // Acts ends the session with each window left with Esc
    QStringList Unconfirmed;    // windows whose session's end saved what they held
};

TEST_F(MainWalk, EveryMenuItemActsAndNoneCrashes)
{
    // Choosing what is already chosen changes nothing, as it should.
    const QSet<QString> alreadyChosen{U("mMoneyView"), U("mMonth"), U("mCt"), U("mTreeAll")};
    // Closing or replacing the data set comes last.
    const QStringList last{U("mNew"), U("mCloseNotSave"), U("mExit")};
    struct TPage {
        TPopupMenu *Menu;
        int Page;
        QWidget *Control;
    };
    const TPage popups[] = {{main->PmHist, 0, main->DBG},         {main->PmCat, 0, main->TvCt},
                            {main->PmPerson, 1, main->DBGPerson}, {main->PmFirm, 2, main->DBGFirm},
                            {main->PmLog, 3, main->DBGLog}};
    QStringList idle, walked, written;
    EndEachWindow = true;
    const auto walk = [&](TMenuItem *item, const std::function<void()> &prepare) {
        prepare();
        if (!item->Visible() || !item->Enabled() || last.contains(item->Name()))
            return;
        if (alreadyChosen.contains(item->Name()) &&
            (item->Checked() || (item == main->mTreeAll && main->TreeFilter == 0)))
            return;
        walked << item->Name();
        QString seen;
        QStringList wrote;
        if (!Acts([&] { item->Click(); }, &seen, &wrote))
            idle << item->Name() + u' ' + item->Caption();
        prepare(); // again, left with OK
        if (item->Visible() && item->Enabled())
            Acts([&] { item->Click(); }, nullptr, &wrote, true);
        if (!wrote.isEmpty())
            written << item->Name() + U(": ") + wrote.join(u", ");
        if (!main->ReadyToRun())
            FAIL() << "the data set closed after " << item->Name().toStdString();
    };

    QList<TMenuItem *> items;
    Leaves(main->MainMenu->Items(), items);
    for (TMenuItem *item : items)
        walk(item, [&] { Baseline(); });
    for (const TPage &p : popups) {
        QList<TMenuItem *> popupItems;
        Leaves(p.Menu->Items(), popupItems);
        for (TMenuItem *item : popupItems)
            walk(item, [&] {
                Baseline();
                main->ShowPage(p.Page);
                p.Control->setFocus();
                if (p.Menu->OnPopup)
                    p.Menu->OnPopup(p.Menu);
            });
    }
    EXPECT_TRUE(idle.isEmpty()) << "commands that did nothing: " << idle.join(u", ").toStdString();
    EXPECT_TRUE(written.isEmpty()) << "windows left untouched that wrote: " << written.join(u"; ").toStdString();
    // The card on a transfer's roads too: new from the transfer category, and the transfer edited.
    for (TMenuItem *item : {main->mMoneyNew, main->mMoneyEdit}) {
        Baseline();
        for (int i = 0; i < main->TvCt->Items().Count(); ++i)
            if (main->TvCt->Items()[i]->Data() == -1)
                main->TvCt->SetSelected(main->TvCt->Items()[i]);
        main->Dm->Tb_Hist.Locate(U("Level1"), Variant(-1), {});
        QString seen;
        Acts([&] { item->Click(); }, &seen);
        EXPECT_TRUE(seen.contains(U("FormCard"))) << seen.toStdString();
    }
    EXPECT_TRUE(Unconfirmed.isEmpty()) << "windows whose unconfirmed entry the session's end saved: "
                                       << Unconfirmed.join(u"; ").toStdString();
    // The walk reached the commands a household uses most.
    for (const char *name : {"mLim", "mRest", "mCompare", "mDays", "mResult", "mImport", "mCalc", "mcalc2",
                             "mMoneyNew", "mpMoneyCopy", "mAccounts", "mpShowMark", "mpPersonNew", "mpLogNon"})
        EXPECT_TRUE(walked.contains(U(name))) << name;

    // Last: leaving is asked first; cancelled, the data set stays.
    Baseline();
    main->Dm->SetModified(true);
    for (const QString &name : last) {
        TMenuItem *item = main->findChild<TMenuItem *>(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        QString seen;
        EXPECT_TRUE(Acts([&] { item->Click(); }, &seen)) << name.toStdString();
        EXPECT_FALSE(seen.isEmpty()) << name.toStdString();
        EXPECT_TRUE(main->ReadyToRun()) << name.toStdString();
    }
}

TEST_F(MainWalk, BothTreesStayWholeWhenTheOtherOneChanges)
{
    // An income category of both kinds added, renamed, deleted, each followed by the accounts
    // book, the packets or the import window: each tree, once shown, holds all of its kind.
    int step = 0;
    const auto leave = [&](TMenuItem *window) {
        TCloseEverything closer(main->Dm.get());
        window->Click();
        for (TMenuItem *kind : {main->mCt, main->mDt}) {
            if (!kind->Checked())
                kind->Click();
            QStringList shown, stored;
            for (TTreeNode *n = main->ShownTree()->Items().GetFirstNode(); n; n = n->GetNext())
                shown << n->Text();
            const QString sql = U("select itm from tb_items where c<>") + (step++ % 2 ? "'-'" : "'+'");
            for (TSqliteStatement st(main->Dm->Db.Db(), sql); st.Step();)
                stored << st.ColumnText(0);
            shown.sort(), stored.sort();
            EXPECT_EQ(shown.join(u',').toStdString(), stored.join(u',').toStdString()) << step;
        }
    };
    for (TMenuItem *window : {main->mAccounts, main->mPacks, main->mImport}) {
        leave(window);
        TModalScript script;
        script.Then([](TForm &form) {
            FindControl<TDBEdit>(form, U("DBECat"))->SetText(U("Дивиденды"));
            FindControl<TDBRadioGroup>(form, U("DBRg"))->findChildren<QRadioButton *>()[1]->click(); // "везде"
            PressButton(form, U("ButOk"));
        }).Press(U("Yes"));
        main->EditCategory(CatAddBeside);
        leave(window);
        QString name = U("Проценты");
        main->TvCtEdited(main->TvDt, main->TvDt->Selected(), name);
        main->TvDt->Selected()->SetText(name);
        leave(window);
        main->TvDt->setFocus();
        main->mCategoryDeleteClick(nullptr);
        leave(window);
    }
}

TEST_F(MainWalk, EveryItemOfTheViewMenuHasALetterOfItsOwn)
{
    QStringList letters;
    for (int i = 0; i < main->mView->Count(); ++i)
        if (const QString c = main->mView->Items(i)->Caption(); main->mView->Items(i)->Visible() && c.contains('&'))
            letters << c.mid(c.indexOf('&') + 1, 1).toLower();
    EXPECT_EQ(QSet<QString>(letters.begin(), letters.end()).size(), letters.size()) << letters.join(' ').toStdString();
}

TEST_F(MainWalk, EveryShortcutReachesItsCommand)
{
    // Each item's command counts its runs.
    QMap<TMenuItem *, int> runs;
    struct TKeyed {
        TMenuItem *Item;
        int Page;
        QWidget *Control;
        TMenu *Menu;
    };
    QList<TKeyed> keyed;
    const auto collect = [&](TMenu *menu, int page, QWidget *control) {
        QList<TMenuItem *> items;
        Leaves(menu->Items(), items);
        for (TMenuItem *item : items) {
            TNotifyEvent command = item->OnClick;
            item->OnClick = [&runs, item, command](TObject *s) {
                ++runs[item];
                if (command)
                    command(s);
            };
            if (item->ShortCut())
                keyed << TKeyed{item, page, control, menu};
        }
    };
    collect(main->MainMenu, 0, main->CbPer);
    collect(main->PmHist, 0, main->DBG);
    collect(main->PmCat, 0, main->TvCt);
    collect(main->PmPerson, 1, main->DBGPerson);
    collect(main->PmFirm, 2, main->DBGFirm);
    collect(main->PmLog, 3, main->DBGLog);

    QStringList missed;
    for (const TKeyed &k : keyed) {
        Baseline();
        main->ShowPage(k.Page);
        if (k.Item->Name() == U("mpUp") || k.Item->Name() == U("mpDown")) {
            main->EntryDate = Date() - 1; // the day view of a day with two rows moves rows
            main->CbPer->SetItemIndex(5);
            main->CbPerClick(main->CbPer);
            main->Dm->UpdateMenus();
        }
        // A popup's items are enabled as opening it would enable them, as
        // for its keys; a disabled command takes no key.
        if (auto *popup = dynamic_cast<TPopupMenu *>(k.Menu); popup && popup->OnPopup) {
            popup->SetPopupComponent(dynamic_cast<TControl *>(k.Control));
            popup->OnPopup(popup);
        }
        if (!k.Item->Enabled())
            continue;
        k.Control->setFocus();
        const int before = runs.value(k.Item);
        const TShortCut key = k.Item->ShortCut();
        Qt::KeyboardModifiers mods;
        if (key & scShift)
            mods |= Qt::ShiftModifier;
        if (key & scCtrl)
            mods |= Qt::ControlModifier;
        if (key & scAlt)
            mods |= Qt::AltModifier;
        const int vk = key & 0x0FFF;
        const int qtKey = vk >= VK_F1 && vk <= VK_F1 + 11 ? Qt::Key_F1 + (vk - VK_F1)
                          : vk == VK_INSERT               ? Qt::Key_Insert
                          : vk == VK_DELETE               ? Qt::Key_Delete
                          : vk == VK_UP                   ? Qt::Key_Up
                          : vk == VK_DOWN                 ? Qt::Key_Down
                          : vk == VK_OEM_5                ? Qt::Key_Backslash
                          : vk == VK_OEM_PLUS             ? Qt::Key_Equal
                                                          : vk; // letters and digits: the same codes
        TCloseEverything closer;
        SendKeyToFocus(*main, qtKey, mods);
        QApplication::processEvents();
        if (runs.value(k.Item) == before)
            missed << k.Item->Name() + u' ' + ShortCutToText(key);
        ASSERT_TRUE(main->ReadyToRun()) << k.Item->Name().toStdString();
    }
    EXPECT_GT(keyed.size(), 40);
    EXPECT_TRUE(missed.isEmpty()) << "keys that missed their command: " << missed.join(u", ").toStdString();
}

TEST_F(MainWalk, TheWindowsOwnKeysAct)
{
    struct TKey {
        const char *Name;
        int Key;
        Qt::KeyboardModifiers Mods;
        int Period; // the period kind the key is pressed in
    };
    const TKey keys[] = {{"Esc", Qt::Key_Escape, Qt::NoModifier, 0},
                         {"F4", Qt::Key_F4, Qt::NoModifier, 0},
                         {"Ctrl+keypad plus", Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 0},
                         {"Ctrl+F6", Qt::Key_F6, Qt::ControlModifier, 0},
                         {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier, 3},
                         {"Ctrl+Right", Qt::Key_Right, Qt::ControlModifier, 3},
                         {"Alt+Left", Qt::Key_Left, Qt::AltModifier, 3},
                         {"Alt+Right", Qt::Key_Right, Qt::AltModifier, 3},
                         {"Ctrl+Up", Qt::Key_Up, Qt::ControlModifier, 5},
                         {"Ctrl+Down", Qt::Key_Down, Qt::ControlModifier, 5},
                         {"Ctrl+0", Qt::Key_0, Qt::ControlModifier, 0},
                         {"Ctrl+5", Qt::Key_5, Qt::ControlModifier, 0}};
    QStringList idle;
    for (const TKey &k : keys) {
        Baseline();
        if (k.Period == 5)
            main->EntryDate = Date() - 1; // a day with two rows
        main->CbPer->SetItemIndex(k.Period);
        main->CbPerClick(main->CbPer);
        main->Dm->Tb_Hist.First();
        if (k.Key == Qt::Key_Up)
            main->Dm->Tb_Hist.Last();
        main->Dm->UpdateMenus();
        main->TvCt->SetFocus(); // not the ledger: the window sees these first
        if (!Acts([&] { SendKeyToFocus(*main, k.Key, k.Mods); }))
            idle << QString::fromLatin1(k.Name);
        ASSERT_TRUE(main->ReadyToRun()) << k.Name;
    }
    EXPECT_TRUE(idle.isEmpty()) << "keys that did nothing: " << idle.join(u", ").toStdString();
}

} // namespace
} // namespace zorbel::test
