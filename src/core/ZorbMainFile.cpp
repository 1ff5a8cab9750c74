// The main window's data file lifecycle: check, open (with the password and
// its retries), new from the template, save with backups, password change,
// pack and re-zip.
//
// Opening unpacks into the staging folder first and moves the files into the
// work folder only when every entry came out whole, so a damaged, foreign or
// wrongly protected file leaves nothing behind. Saving packs into
// TempDir + "~~.bak" and hands that to InstallDataFile; a save is a success
// only when the new archive is the data file.
#include "core/TulnCommon.h"
#include "core/TulnDlg.h"
#include "core/ZorbDialogHost.h"
#include "core/ZorbDmCheck.h"
#include "core/ZorbDmTables.h"
#include "core/ZorbMain.h"
#include "core/ZorbSumsStore.h"
#include "core/ZorbText.h"
#include "platform/rtl/CodePages.h"
#include "platform/sqltable/SqlSchema.h"
#include "platform/sqltable/Sqlite.h"
#include "platform/system/SysEnv.h"
#include "platform/system/SysFiles.h"

#include <QApplication>
#include <QFileInfo>
#include <QThread>
#include <optional>
#include <utility>

namespace zorbel {

namespace {

bool SameFile(const QString &A, const QString &B)
{
    const TFileIdentity a = FileIdentity(A);
    return a != TFileIdentity{} && a == FileIdentity(B);
}

// Shows the common window as the password box: EdPas visible with its hint,
// the picture hidden, pre-filled with Text. True with OK, the text in Text.
bool AskPasswordBox(const QString &Title, QString &Text, bool Tinted)
{
    TFormCommon box;
    box.EdPas->SetVisible(true);
    box.EdPas->SetHint(U("Введите (или удалите) пароль и нажмите Enter"));
    box.Image1->SetVisible(false);
    box.EdPas->SetText(Text);
    box.SetWidth(200);
    box.EdPas->SetLeft(40);
    box.SetCaption(Title);
    if (Tinted)
        box.EdPas->SetColor(clInfoBk);
    if (box.ShowModal() != mrOk)
        return false;
    Text = box.EdPas->Text();
    return true;
}

// The notice of a data file whose contents pass the disk's free space or
// what a household's data set can hold.
QString TooLargeText(const QString &FileName, const QString &Folder, bool DiskBound)
{
    return (DiskBound ? U("Недостаточно места на диске «") + MountPointOf(Folder) +
                            U("» для распаковки файла данных!\r")
                      : U("Файл данных слишком велик: столько данных не бывает в домашнем учёте. Файл не открыт.\r")) +
           FileName;
}

// Notices of reads and writes whose failure would otherwise leave the window
// showing nothing, or a save without the user's last edit.
const QString TreesFailedText = U("Не удалось прочитать статьи: деревья статей не показаны.\r");
const QString LedgerFailedText = U("Не удалось прочитать операции: итоги не показаны.\r");
const QString TemplateFailedText = U("Не удалось распаковать пустой набор данных.\r");
const QString PostFailedText = U("Изменение не записано: ");
const QString PostFailedHint = U("\rИсправьте значение или отмените изменение (Esc).");

} // namespace

QString PasswordCharsOutsideCodePage(const QString &Password)
{
    QString bad;
    for (qsizetype i = 0; i < Password.size(); ++i) {
        // A surrogate pair is one character, and never in the code page.
        const qsizetype len = Password[i].isHighSurrogate() && i + 1 < Password.size() ? 2 : 1;
        const QString ch = Password.mid(i, len);
        const bool fits = len == 1 && (ch[0] == u'?' ||
                                       UnicodeCharToCodePage(TCodePage::Win1251, ch[0].unicode()) != '?');
        if (!fits && !bad.contains(ch))
            bad += ch;
        i += len - 1;
    }
    return bad;
}

bool TFormMain::CheckDataFile(const QString &FileName, bool Report)
{
    const TDataFileState state = DataFileState(FileName);
    if (state != TDataFileState::Ok && Report)
        ShowNotice(DataFileMessage(state, FileName), false);
    return state == TDataFileState::Ok;
}

void TFormMain::ResetZipper() { Vzp->Reset(); }

bool TFormMain::OpenDataTables()
{
    EntryDate = Date();
    ShowEntryDate();
    TOpenOptions options;
    options.AccountName = args_.value(1);
    options.AccDef = Acc_Def;
    const TContentFacts known = TKnownContents().Facts(openingContents_);
    options.CheckedBefore = known.Known;
    options.YearsFilled = known.YearsFilled;
    options.Contents = openingContents_;
    // The figures of a file protected by a password are never kept in clear.
    options.KeptSums = FilePassword.isEmpty();
    if (!options.KeptSums)
        TSumsStore().Forget(openingContents_);
    const TOpenResult r = Dm->OpenDataSet(options);
    if (!r.Opened)
        return false;
    PackOnClose = r.PackOnClose;
    if (PackOnClose)
        Dm->SetModified(true);
    CreateCard();
    // A data set opens on the money page with the expense tree in front.
    mCt->SetChecked(true);
    mDt->SetChecked(false);
    ButCt->SetDown(true);
    ButDt->SetDown(false);
    TvCt->SetVisible(true);
    TvDt->SetVisible(false);
    TMenuItem *trees[] = {mTreeAll, mTree1, mTree2, mTree3, mTree4, mTree5};
    trees[TreeFilter >= 1 && TreeFilter <= 5 ? TreeFilter : 0]->SetChecked(true);
    TvCt->Items().Clear();
    TvDt->Items().Clear();
    try {
        if (Dm->Tb_Items.Active()) {
            BuildCategoryTree(TvCt, false, false, false, true);
            BuildCategoryTree(TvDt, true, false, false, true);
        }
    } catch (const Exception &e) {
        TvCt->Items().Clear(); // no tree of a part of the categories
        TvDt->Items().Clear();
        ShowNotice(TreesFailedText + e.Message(), false);
    }
    const QString hint = Dm->Tb_Items.RecordCount() <= 1 ? U("Перетяните статью вправо") : QString();
    TvCt->SetHint(hint);
    TvDt->SetHint(hint);
    if (TTreeNode *first = TvCt->Items().GetFirstNode())
        TvCt->SetSelected(first);
    try {
        if (Last_Date) {
            EntryDate = LastRealisedDate();
            ShowEntryDate();
        }
        if (DBG->DataSource() != &Dm->DataHist) {
            DBG->SetDataSource(&Dm->DataHist);
            ApplyLedgerColumns(GridColumns);
        }
        ConnectRefGrids();
        CbPerClick(CbPer);
        ShowPage(0);
        if (Last_Date)
            Dm->Tb_Hist.Locate(QStringLiteral("Date_Real"), Variant::FromDate(EntryDate), {});
    } catch (const Exception &e) {
        // The status bar shows no totals it could not compute.
        for (int panel : {1, 3, 5, 7})
            Sb->SetPanelText(panel, QString());
        PanAcRest->SetCaption(QString());
        ShowNotice(LedgerFailedText + e.Message(), false);
    }
    Dm->UpdateMenus();
    if (isVisible())
        FormShow(this);
    return true;
}

bool TFormMain::UnpackToStage(const QString &FileName)
{
    // Emptying the staging and work folders would remove the file itself.
    if (InProgramFolder(FileName, TempDir)) {
        ShowNotice(ProgramFolderOpenText(FileName), false);
        return false;
    }
    ButRemCloseClick(this);
    Repaint();
    THourGlass hourglass;
    ResetZipper();
    ClearFolder(stageDir_, true);
    try {
        Vzp->ReadDirectory(FileName);
    } catch (const Exception &) {
        ResetZipper();
        // Named like the other failures of an opening: at start-up the
        // user would not know which file failed.
        ShowNotice(U("Ошибка распаковки файла данных!\r") + FileName, false);
        return false;
    }
    openingFile_ = FileName;
    const QString previousPassword = FilePassword;
    bool asked = true;
    passwordCancelled_ = false;
    if (Vzp->Count() > 0 && Vzp->IsEntryEncrypted(0)) {
        const bool answered = AskPassword(FileName, false);
        passwordCancelled_ = !answered;
        asked = answered && !FilePassword.isEmpty();
        Vzp->SetPassword(FilePassword);
    }
    int n = 0;
    TDataZip::TExtractResult unpacked;
    QString refused;
    if (asked && ForceFolder(stageDir_)) {
        unpacked = Vzp->ExtractDataSet(stageDir_);
        n = unpacked.Extracted;
        if (unpacked.Skipped > 0 || n != unpacked.Wanted || !StageHoldsDataSet(refused))
            n = 0;
    }
    openingFile_.clear();
    StepSplash();
    ResetZipper();
    Repaint();
    if (n <= 0) {
        // The open data set keeps its own password.
        FilePassword = previousPassword;
        ClearFolder(stageDir_, true);
        if (unpacked.TooLarge) {
            ShowNotice(TooLargeText(FileName, stageDir_, unpacked.DiskBound), false);
        } else if (passwordCancelled_) {
            // Not an error of the file: it stays the one offered next time.
            unopenedFile_ = AbsoluteName(FileName);
            ShowNotice(U("Файл не открыт: пароль не введён.\r") + FileName, false);
        } else if (!refused.isEmpty()) {
            ShowNotice(refused + u'\r' + FileName, false);
        } else {
            ShowNotice(U("Ошибка распаковки файла данных!\r") + FileName, false);
        }
        return false;
    }
    stagedPassword_ = FilePassword;
    stagedContents_ = unpacked.Contents;
    FilePassword = previousPassword;
    return true;
}

bool TFormMain::StageHoldsDataSet(QString &Refusal) const
{
    const QString file = stageDir_ + u'/' + QString::fromLatin1(TDatabase::DatabaseFileName);
    if (!IsRegularFile(file))
        return false;
    try {
        TDatabase db;
        db.SetParams({QStringLiteral("PATH=") + stageDir_});
        db.Open();
        // An object of a table's name that is not a table (a view) is a
        // data set all the same: the structure check refuses it by name.
        for (const TDmTableDef &table : DmTables())
            if (!SchemaObjectExists(db.Db(), QString::fromLatin1(table.TableName)))
                return false;
        return true;
    } catch (const ESchemaError &e) {
        Refusal = SchemaRefusalText(e);
        return false;
    } catch (const Exception &) {
        return false;
    }
}

bool TFormMain::OpenStaged(const QString &FileName)
{
    Dm->CloseDataSet();
    ClearFolder(WorkDir, true);
    const bool moved = MoveFolderContents(stageDir_, WorkDir);
    ClearFolder(stageDir_, true);
    FilePassword = stagedPassword_;
    savedPassword_ = FileName.isEmpty() ? QString() : FilePassword;
    suggestedFile_.clear();
    bool ok = false;
    QString refused;
    const TContentKey contents = std::exchange(stagedContents_, {});
    if (moved) {
        THourGlass hourglass;
        Dm->Tb_Hist.DisableControls();
        openingContents_ = contents;
        try {
            ok = OpenDataTables();
        } catch (const EDataSetRefused &e) {
            refused = e.Message();
        } catch (const Exception &) {
            ok = false;
        }
        openingContents_ = {};
        Dm->Tb_Hist.EnableControls();
    }
    if (!ok) {
        CloseDataTables();
        ClearFolder(WorkDir, true);
        SetCaption(QString());
        FilePassword.clear();
        fileLock_.Release();
        openingLock_.Release();
        ShowNotice((refused.isEmpty() ? U("Ошибка распаковки файла данных!") : refused) + u'\r' + FileName, false);
        return false;
    }
    // Contents that passed the whole check with nothing to report (a file
    // received, restored or written by another tool) skip it next time;
    // contents the check reported on are never remembered.
    if (Dm->CheckedWhole() && Dm->Sound())
        TKnownContents().Remember(contents, Dm->ContentsYearsFilled());
    fileLock_.Take(openingLock_);
    // Work a dead run left for a data set without a file opens without one.
    SetCaption(FileName.isEmpty() ? QString() : AbsoluteName(FileName));
    unopenedFile_.clear();
    RecordSession(Caption(), contents);
    // A file on a read-only disk or share, or in someone else's folder,
    // opens all the same; its changes can go only into another file.
    if (!FileName.isEmpty() && !DataFileWritable(FileName))
        ShowNotice(ReadOnlyDataFileText(FileName), false);
    else if (Dm->IndexesMade())
        Dm->SetModified(true); // saved on closing: the next opening need not build them (seconds at a million operations)
    return true;
}

bool TFormMain::OpenDataFile(const QString &FileName)
{
    if (!PathExists(FileName))
        return false;
    if (!LockDataFile(FileName, openingLock_) || !UnpackToStage(FileName)) {
        openingLock_.Release();
        SetCaption(QString());
        return false;
    }
    return OpenStaged(FileName);
}

bool TFormMain::HoldsLockOf(const QString &File) const
{
    const QString file = DataFileTarget(File);
    return !File.isEmpty() && (file == fileLock_.File() || file == openingLock_.File());
}

bool TFormMain::LockDataFile(const QString &FileName, TDataFileLock &Lock, QString *Refusal)
{
    if (DataFileTarget(FileName) == fileLock_.File()) {
        Lock.Take(fileLock_);
        return true;
    }
    QString holder;
    if (Lock.Acquire(FileName, holder))
        return true;
    // "Another copy" only when one holds the lock.
    const QString text = Lock.Error() == 0 ? LockedFileText(FileName, holder) : LockFailedText(FileName, Lock.Error());
    if (Refusal)
        *Refusal = text;
    else
        ShowNotice(text, false);
    return false;
}

void TFormMain::VzpBadPassword(int FileIndex, QString &NewPassword)
{
    if (FileIndex > 0)
        return;
    ShowNotice(U("Пароль неверен!!!"), false);
    FilePassword.clear();
    // Ask again until the right password or a cancel: a mistyped password
    // then costs one more try, not a failed open that the user has to start
    // over (at start-up the program would go on with a new, empty data set).
    if (!AskPassword(openingFile_, false))
        passwordCancelled_ = true;
    else if (!FilePassword.isEmpty())
        NewPassword = FilePassword;
}

bool TFormMain::NewFromTemplate()
{
    ButRemCloseClick(this);
    if (!SaveDataFile(false, false) && !SaveFailed(false))
        return false;
    CloseDataTables();
    ClearFolder(WorkDir, true);
    fileLock_.Release();
    if (!ForceFolder(WorkDir))
        throw Exception(U("Невозможно создать временную папку!"));
    {
        THourGlass hourglass;
        try {
            Vzp->ExtractTemplate(WorkDir);
        } catch (const Exception &e) {
            // Opening the tables below then fails and says so too.
            ShowNotice(TemplateFailedText + e.Message(), false);
        }
        StepSplash();
    }
    bool ok = false;
    {
        THourGlass hourglass;
        Dm->Tb_Hist.DisableControls();
        try {
            ok = OpenDataTables();
        } catch (...) {
            Dm->Tb_Hist.EnableControls();
            throw;
        }
        Dm->Tb_Hist.EnableControls();
    }
    SetCaption(QString());
    FilePassword.clear();
    savedPassword_.clear();
    suggestedFile_.clear();
    Dm->SetModified(false);
    ResetZipper();
    RecordSession(QString(), ContentsOf(WorkDir + u'/' + QString::fromLatin1(TDatabase::DatabaseFileName)));
    return ok;
}

void TFormMain::RecordSession(const QString &File, const TContentKey &Saved)
{
    session_ = {File, Saved, !FilePassword.isEmpty()};
    WriteSessionRecord(WorkDir, session_);
}

bool TFormMain::TakeUpLeftWork()
{
    // Each piece stays in its store until it is opened or discarded: a
    // start that ends while it is offered leaves it for the next start.
    for (const QString &folder : KeptLeftWork(leftStores_)) {
        const TLeftWork left = ReadLeftWork(folder);
        const QString &file = left.Record.DataFile;
        QString what = U("Прошлый сеанс работы программы прервался, и ") +
                       (file.isEmpty() ? U("новый набор данных не был сохранён в файл.")
                                       : U("изменения не были сохранены в файле данных\r") + file + u'.');
        if (!file.isEmpty() && !PathExists(file))
            what += U("\rЭтого файла больше нет на прежнем месте: он переименован, перенесён или удалён.");
        if (!left.Refusal.isEmpty()) {
            ShowNotice(what + U("\rОни не открыты. ") + left.Refusal + U("\rОни лежат в папке\r") +
                           MarkLeftWorkRefused(folder),
                       false);
            continue;
        }
        const QString kept =
            (left.Record.Protected ? U("\rФайл защищён паролем, а эти данные хранятся без пароля в папке\r")
                                   : U("\rОни хранятся в папке\r")) +
            folder + U("\rдо тех пор, пока вы их не откроете или не удалите.");
        for (bool again = true; again;) {
            again = false;
            const int answer = AskDialog(what + kept + U("\rОткрыть их и продолжить работу?\r\rДа — открыть их, "
                                                         "Нет — удалить их, Отмена — оставить их до следующего "
                                                         "запуска программы."),
                                         TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel, false);
            if (answer == mrNo)
                DiscardLeftWork(folder);
            else if (answer == mrYes && OpenLeftWork(left, again))
                return true;
        }
    }
    return false;
}

bool TFormMain::OpenLeftWork(const TLeftWork &Left, bool &Again)
{
    const QString &file = Left.Record.DataFile;
    const QString kept = U("Данные прерванного сеанса не открыты. Они хранятся в папке\r") + Left.Folder;
    // A record edited to name a device or a folder names no data file.
    const bool there = !file.isEmpty() && PathExists(file) && CheckDataFile(file, true);
    // The file is unpacked first, which asks its password and takes its
    // lock; then the staged database is replaced by the work, checked whole
    // as it opens.
    if (there && (!LockDataFile(file, openingLock_) || !UnpackToStage(file))) {
        openingLock_.Release();
        Again = passwordCancelled_; // the question comes back
        if (!Again)
            ShowNotice(kept, false);
        return false;
    }
    // The work continues the file only while the file holds what it held
    // for the dead run. Saved since by another copy, or restored from a
    // backup, it is newer than the work or apart from it: never replaced
    // without a word. The work then opens without a file, keeping the
    // file's password, its name offered by the save dialog.
    const TContentKey saved = std::exchange(stagedContents_, {});
    const bool tied = there && Left.Record.Saved.Valid() && saved == Left.Record.Saved;
    if (!tied)
        openingLock_.Release();
    if (!there)
        stagedPassword_.clear();
    ClearFolder(stageDir_, true);
    const QString db = u'/' + QString::fromLatin1(TDatabase::DatabaseFileName);
    if (!ForceFolder(stageDir_) || !CopyFile(Left.Folder + db, stageDir_ + db, false) ||
        !OpenStaged(tied ? file : QString())) {
        ClearFolder(stageDir_, true);
        openingLock_.Release();
        ShowNotice(kept, false);
        return false;
    }
    Dm->SetModified(true);
    RecordSession(tied ? file : QString(), tied ? saved : TContentKey{});
    if (!tied)
        suggestedFile_ = file;
    DiscardLeftWork(Left.Folder); // the work folder holds it now
    if (there && !tied)
        ShowNotice(U("Файл данных\r") + file +
                       U("\rизменён после прерванного сеанса: его сохранила другая копия программы, или он "
                         "восстановлен из резервной копии. Файл оставлен как есть, а данные прерванного сеанса "
                         "открыты как новый набор данных без файла. Сохраните их в другой файл, чтобы не "
                         "заменить ими то, что в файле сейчас."),
                   false);
    // The file is gone with its password: the work is not saved without
    // one unless the user says so.
    if (!there && Left.Record.Protected) {
        ShowNotice(U("Файл данных был защищён паролем. Задайте пароль и этим данным."), false);
        if (!AskPassword(QString(), true) || FilePassword.isEmpty())
            ShowNotice(U("Пароль не задан: данные будут сохранены без пароля."), false);
        session_.Protected = !FilePassword.isEmpty();
        WriteSessionRecord(WorkDir, session_);
    }
    return true;
}

void TFormMain::OpenPath(const QString &FileName)
{
    if (!CheckDataFile(FileName, true))
        return;
    // The file is unpacked and checked first: a file that cannot be opened
    // leaves the open data set as it is. The open data set's own file first
    // takes the changes, so that it is opened as saved.
    if (!Caption().isEmpty() && SameFile(Caption(), FileName) && !SaveDataFile(false, true)) {
        SaveFailed(true);
        return;
    }
    // Another copy working on the file keeps it: it is not opened here.
    if (!LockDataFile(FileName, openingLock_))
        return;
    // Not opened after all: the open data set keeps its own file's lock.
    const auto keepOpen = [this] {
        if (!Caption().isEmpty() && openingLock_.File() == DataFileTarget(Caption()))
            fileLock_.Take(openingLock_);
        openingLock_.Release();
    };
    if (!UnpackToStage(FileName)) {
        keepOpen();
        return;
    }
    const TFileIdentity before = FileIdentity(FileName);
    if (!SaveDataFile(false, false) && !SaveFailed(false)) {
        ClearFolder(stageDir_, true);
        keepOpen();
        return;
    }
    // The save may have written this very file (named in the save dialog).
    if (FileIdentity(FileName) != before) {
        ClearFolder(stageDir_, true);
        if (!UnpackToStage(FileName)) {
            openingLock_.Release();
            NewFromTemplate();
            return;
        }
    }
    if (!OpenStaged(FileName)) {
        NewFromTemplate();
        return;
    }
    mRemindClick(mRemind);
}

void TFormMain::mOpenClick(TObject *)
{
    Repaint();
    QString name;
    if (ExecuteOpenDialog && ExecuteOpenDialog(name) && !name.isEmpty()) {
        name = ReachableDialogName(name);
        if (!name.isEmpty())
            OpenPath(name);
    }
}

void TFormMain::mNewClick(TObject *) { NewFromTemplate(); }

void TFormMain::CloseAndClearData()
{
    CloseDataTables();
    ClearFolder(WorkDir, true);
    SetCaption(QString());
    FilePassword.clear();
    fileLock_.Release();
}

bool TFormMain::SaveDataFile(bool SaveAs, bool StayOpen)
{
    saveCancelled_ = false;
    saveRefusal_.clear();
    saveFailureTold_ = false;
    tiedFile_.clear();
    if (!Dm)
        return true;
    if (!PostAllTables()) {
        // A file without the user's last edit is not written while the user
        // can still correct it; when the session ends, the rest is saved.
        if (!endingSession_)
            return false;
        CancelPendingEdits();
    }
    const int categories = Dm->Tb_Items.Active() ? Dm->Tb_Items.RecordCount() : 0;
    if (!Dm->Modified() && !Caption().isEmpty() && !PathExists(Caption()))
        Dm->SetModified(true);
    if (!Dm->Modified() && !SaveAs) {
        if (!StayOpen)
            CloseAndClearData();
        return true;
    }
    if (!Dm->Tb_Account.Active() && !SaveAs)
        return true; // nothing open: nothing to write
    const QString c0 = Caption();
    ResetZipper();
    QString target = Caption();
    if (const std::optional<bool> done = ChooseSaveTarget(SaveAs, StayOpen, categories, target))
        return *done;
    // A name no data file can take (its folder read-only, a FIFO, a
    // folder or a device under it, a name too long) takes no save: the
    // caller says why and offers another file, without packing for nothing.
    // Through a link the save goes into the file the link names.
    const TSaveTarget vetted = SaveTargetOf(target);
    if (vetted.Refusal != TSaveRefusal::None) {
        saveRefusal_ = SaveRefusalText(vetted, target);
        return false;
    }
    // A data set without a file (or whose file is gone) belongs to the file
    // its save writes; save as of a data set that has a file writes a copy.
    const bool ties = c0.isEmpty() || (!SaveAs && !PathExists(c0));

    const TBackupNames names = BackupNamesFor(vetted.File, BackupFolderFor(PathBak, vetted.File),
                                              ReserveFolderFor(PathReserve, DefaultReserveFolder()));
    // Nor one whose copies would land on each other or on the file.
    const TSaveTarget copies = CheckSaveNames(names, TempDir + QStringLiteral("~~.bak"));
    if (copies.Refusal != TSaveRefusal::None) {
        saveRefusal_ = SaveRefusalText(copies, target);
        return false;
    }
    // A file another copy has open is not written over; another file is offered.
    TDataFileLock targetLock;
    if (!HoldsLockOf(target) && !LockDataFile(target, targetLock, &saveRefusal_))
        return false;
    // A temporary-files cleaner may have taken the work folder, or the
    // database in it, from under the open data set: the data the program
    // holds open is written out again where the save packs it (at every
    // save, as the connection goes on writing the file it opened).
    if (Dm->Db.Connected() && Dm->Db.Db().HasMoved()) {
        try {
            ForceFolder(WorkDir);
            Dm->Db.Db().CopyTo(Dm->Db.FileName());
        } catch (const Exception &e) {
            saveRefusal_ = U("Файл не может быть сохранён: ") + e.Message() + u'\r' + ShownName(target);
            return false;
        }
    }
    // Tables are flushed (PostAllTables); SQLite holds no journal between statements.
    savedYearsFilled_ = Dm->Db.Connected() && Dm->YearsFilled();
    TDialogHost dialogs;
    const TSaveOutcome outcome = SaveWorkFolder(*Vzp, WorkDir, TempDir, FilePassword, names, dialogs);
    if (outcome.Refused != TSaveRefusal::None)
        saveRefusal_ = SaveRefusalText({vetted.File, outcome.Refused, vetted.Kind, {}}, target);
    else if (!outcome.Failure.isEmpty())
        saveRefusal_ = outcome.Failure;
    saveFailureTold_ = outcome.FailureTold;
    if (outcome.Saved && !ties && !SaveAs && FilePassword != savedPassword_)
        ReprotectCopies(names);
    if (outcome.Saved && (ties || !SaveAs))
        savedPassword_ = FilePassword;
    if (outcome.Saved)
        RememberPacked();
    // The data set's own file holds these contents now (a copy saved
    // elsewhere leaves it as it was).
    if (outcome.Saved && StayOpen && (ties || !SaveAs))
        RecordSession(ties ? target : c0, Vzp->PackedContents());
    for (const QString &notice : {outcome.BackupNotice, outcome.ReserveNotice})
        if (!notice.isEmpty())
            TellOnce(notice);
    FinishSave(outcome.Saved, StayOpen, ties, ties ? target : c0, targetLock);
    return outcome.Saved;
}

std::optional<bool> TFormMain::ChooseSaveTarget(bool SaveAs, bool StayOpen, int Categories, QString &Target)
{
    const bool ask = SaveAs || !PathExists(Target);
    if (ask && endingSession_) {
        // The session ends: no one answers a dialog, and a data set that
        // has no file has nowhere to go. Not saved: its work folder stays
        // for the next start.
        return false;
    }
    if (ask && !SaveAs && !Target.isEmpty()) {
        // The open file's folder was renamed or removed, or the file itself:
        // the save dialog that follows is explained first.
        const QString folder = AbsoluteFolderOf(Target);
        ShowNotice(IsFolder(folder) ? U("Файл данных переименован или удалён:\r") + ShownName(Target) +
                                          U("\rВыберите, куда сохранить данные.")
                                    : U("Папка файла данных переименована или удалена:\r") + ShownName(folder) +
                                          U("\rВыберите, куда сохранить данные."),
                   false);
    }
    if (ask) {
        // Work a dead run left for a file that changed since offers that file's name.
        QString chosen = Target.isEmpty() ? suggestedFile_ : Target;
        Target = ExecuteSaveDialog && ExecuteSaveDialog(chosen) ? ReachableDialogName(chosen) : QString();
        if (!SaveAs && Target.isEmpty() && Dm->Modified() && Categories > 3) {
            ShowNotice(U("Внимание! Данные будут утеряны! Сохраните свою работу!!!"), false);
            chosen = Caption();
            Target = ExecuteSaveDialog && ExecuteSaveDialog(chosen) ? ReachableDialogName(chosen) : QString();
        }
    }
    saveCancelled_ = Target.isEmpty();
    if (!Target.isEmpty()) {
        Target = AbsoluteName(Target);
        return std::nullopt;
    }
    // No file chosen: nothing was saved. Closing goes on only when the user
    // agrees to lose the changes.
    if (!StayOpen && !SaveAs &&
        AskDialog(U("Данные не сохранены! Закрыть их без сохранения изменений?"), TMsgDlgType::mtConfirmation,
                  mbYes | mbNo, false) == mrYes) {
        CloseAndClearData();
        return true;
    }
    return false;
}

void TFormMain::FinishSave(bool Saved, bool StayOpen, bool Ties, const QString &Title, TDataFileLock &TargetLock)
{
    if (Saved && !StayOpen) {
        CloseDataTables();
        if (PackOnClose)
            PackAndRezip();
        ClearFolder(WorkDir, true);
        SetCaption(QString());
        FilePassword.clear();
        fileLock_.Release();
    }
    // A data set saved into its first file keeps that file's lock.
    if (Saved && StayOpen && Ties)
        fileLock_.Take(TargetLock);
    Dm->SetModified(!Saved);
    if (Saved && Ties)
        tiedFile_ = Title;
    ResetZipper();
    if (Saved && StayOpen) {
        SetCaption(U("Сохранение успешно!"));
        Repaint();
        QThread::msleep(50);
        SetCaption(Title);
    }
}

void TFormMain::mSaveClick(TObject *)
{
    // A cancelled dialog is the user's choice, not a failure.
    if (!SaveDataFile(false, true) && !saveCancelled_)
        SaveFailed(true);
}

void TFormMain::mSaveAsClick(TObject *)
{
    const bool modified = Dm->Modified();
    const QString file = Caption();
    // A copy into a folder that takes none is offered another file (which
    // the data set then calls its own, as at any save into another file).
    if (!SaveDataFile(true, true) && !saveCancelled_)
        SaveFailed(true, true);
    // The copy does not count as saving the data set, unless it was its first save.
    if (Caption() == file)
        Dm->SetModified(modified);
}

bool TFormMain::SaveFailed(bool StayOpen, bool Copy)
{
    while (!saveRefusal_.isEmpty()) {
        if (AskDialog(saveRefusal_ + U("\rСохранить данные в другой файл?"), TMsgDlgType::mtWarning, mbYes | mbNo,
                      false) != mrYes)
            return false;
        // Saved as a data set without a file, the file chosen becomes its own.
        const QString file = Caption();
        if (!Copy)
            SetCaption(QString());
        if (SaveDataFile(true, StayOpen))
            return true;
        SetCaption(file);
        if (saveCancelled_)
            return false;
    }
    if (!saveFailureTold_)
        ShowNotice(U("Файл не может быть сохранён!"), false);
    return false;
}

void TFormMain::TellOnce(const QString &Text)
{
    if (toldNotices_.contains(Text))
        return;
    toldNotices_ << Text;
    ShowNotice(Text, false);
}

void TFormMain::CancelPendingEdits()
{
    if (!Dm)
        return;
    // The live queries too: the card edits a transfer's receiving amount
    // through Qtrans, the packet window its lines through Qgrp.
    for (TDataSet *t : std::initializer_list<TDataSet *>{&Dm->Tb_Account, &Dm->Tb_Person, &Dm->Tb_Family,
                                                         &Dm->Tb_Firm, &Dm->Tb_Log, &Dm->Tb_Items, &Dm->Tb_Hist,
                                                         &Dm->Qtrans, &Dm->Qgrp})
        if (t->Active() && (t->State() == dsEdit || t->State() == dsInsert))
            t->Cancel();
}

void TFormMain::DropUnconfirmed()
{
    if (!Dm)
        return;
    CancelPendingEdits();
    // A step of several rows under way when the session ended (a packet, a
    // transfer's two legs) is undone whole: its scope never ends now.
    try {
        while (Dm->Db.Connected() && Dm->Db.InTransaction())
            Dm->Db.Rollback();
    } catch (const Exception &) {
        // A connection that cannot roll back cannot be saved from either:
        // the save that follows fails and keeps the work folder.
    }
}

bool TFormMain::PostAllTables()
{
    if (!Dm)
        return true;
    // FlushBuffers posts an edit as Post does; an edit that fails stays in
    // its table, unposted, for the user to correct or cancel. Operations and
    // categories are written only by their own windows' OK (the card's
    // posting keeps months, balances and both legs of a transfer): an edit
    // pending there belongs to a window still open and is never posted here.
    for (TTable *t : {&Dm->Tb_Account, &Dm->Tb_Person, &Dm->Tb_Family, &Dm->Tb_Firm, &Dm->Tb_Log}) {
        if (!t->Active())
            continue;
        try {
            t->FlushBuffers();
        } catch (const Exception &e) {
            ShowNotice(PostFailedText + e.Message() + PostFailedHint, false);
            return false;
        }
    }
    return true;
}

void TFormMain::CloseDataTables()
{
    TvCt->Items().Clear();
    TvDt->Items().Clear();
    for (int panel : {1, 3, 5, 7})
        Sb->SetPanelText(panel, QString());
    PanAcRest->SetCaption(QString());
    if (Dm) {
        Dm->CloseDataSet();
        if (!StartingOrClosing)
            Dm->UpdateMenus();
    }
}

void TFormMain::RememberPacked()
{
    // A sound data set stays sound through the program's own writes.
    if (!Dm->Sound())
        return;
    TKnownContents().Remember(Vzp->PackedContents(), savedYearsFilled_);
    // The open database is what was just packed: its day sums serve the
    // next opening of the file.
    if (Dm->Db.Connected()) {
        Dm->HistSums.NameContents(Vzp->PackedContents());
        KeepSums();
    }
}

void TFormMain::KeepSums()
{
    if (!Dm)
        return;
    const TContentKey contents = Dm->HistSums.SumsFor();
    if (!contents.Valid())
        return;
    // A file protected by a password leaves none of its figures in clear,
    // nor sums kept before it had one.
    if (!FilePassword.isEmpty())
        TSumsStore().Forget(contents);
    else if (Dm->HistSums.Checked() && TKnownContents().Contains(contents))
        TSumsStore().Save(Dm->HistSums);
}

void TFormMain::PackAndRezip()
{
    if (!PackOnClose || Caption().isEmpty() || !PathExists(Caption()))
        return;
    try {
        Dm->Db.Open();
        Dm->Db.Pack();
    } catch (const Exception &) {
        // Packing only makes the file smaller: the data set was saved
        // before, and the rezip below packs what is there.
    }
    Dm->CloseDataSet();
    // Written like a save: the data file is replaced only by a whole archive.
    const QString z = TempDir + QStringLiteral("~~.bak");
    if (Vzp->PackFolder(WorkDir, z, FilePassword) > 0) {
        ReplaceDataFile(z, Caption());
        RememberPacked();
    }
    TSysEnv::Remove(z);
    ResetZipper();
    PackOnClose = false;
}

bool TFormMain::AskPassword(const QString &FileName, bool Change)
{
    const QString title = FileName.isEmpty() ? U("Пароль") + QStringLiteral(":")
                                             : U("Пароль") + U(" для ") + ShownName(QFileInfo(FileName).fileName());
    QString text = FilePassword;
    if (!AskPasswordBox(title, text, false))
        return false;
    if (!Change) {
        FilePassword = text;
        return true;
    }
    // The archive keeps a password as Windows-1251 bytes: a character it has
    // no byte for would become "?" and match any other such character.
    const QString bad = PasswordCharsOutsideCodePage(text);
    if (!bad.isEmpty()) {
        QStringList chars;
        for (qsizetype i = 0; i < bad.size(); ++i) {
            const qsizetype len = bad[i].isHighSurrogate() ? 2 : 1;
            // With its number, as a font may lack the character itself.
            chars << bad.mid(i, len) + QStringLiteral(" (U+%1)").arg(bad.mid(i, len).toUcs4().value(0), 4, 16,
                                                                      QLatin1Char('0')).toUpper();
            i += len - 1;
        }
        ShowNotice(U("Эти символы нельзя использовать в пароле: ") + chars.join(QStringLiteral(", ")) +
                       U("\rПароль не изменён."),
                   false);
        return false;
    }
    if (text.size() >= 7 &&
        AskDialog(U("Длина пароля более 6-ти символов!!!\rЕсли Вы его забудете, восстановить будет невозможно! "
                    "Продолжить?"),
                  TMsgDlgType::mtConfirmation, mbYes | mbNo, false) != mrYes)
        return false;
    if (text == FilePassword) {
        ShowNotice(U("Вы не ввели новый пароль!"), false);
        return true;
    }
    QString repeat;
    if (!AskPasswordBox(U("Повторите пароль!"), repeat, true))
        return false;
    if (repeat == text) {
        FilePassword = text;
        ShowNotice(U("Пароль изменён!"), false);
    } else {
        ShowNotice(U("Пароль не подтверждён, а потому не изменён!!!"), false);
    }
    return true;
}

void TFormMain::mPasswordClick(TObject *)
{
    const QString old = FilePassword;
    AskPassword(Caption(), true);
    if (FilePassword != old) {
        Dm->SetModified(true);
        // Work a dead run leaves is told to be kept without the password.
        session_.Protected = !FilePassword.isEmpty();
        WriteSessionRecord(WorkDir, session_);
    }
}

void TFormMain::ReprotectCopies(const TBackupNames &Names)
{
    // The backup is the file as it was, under its old protection: it takes
    // the file as just saved instead. The reserve copies, earlier backups,
    // go. Day sums kept in clear from before a password go with them (kept
    // by contents, they cannot be told apart by file; the next openings
    // count them again).
    QStringList old;
    if (PathExists(Names.Backup) && !CopyFile(Names.Target, Names.Backup, false) && !TSysEnv::Remove(Names.Backup))
        old << Names.Backup;
    QStringList removed;
    for (const QString &reserve : {Names.Reserve1, Names.Reserve2})
        if (!reserve.isEmpty() && PathExists(reserve))
            (TSysEnv::Remove(reserve) ? removed : old) << reserve;
    if (!FilePassword.isEmpty())
        TSumsStore().ForgetAll();
    QString text;
    if (!removed.isEmpty())
        text = U("Защита файла данных изменена: резервные копии с прежней защитой удалены:\r") +
               removed.join(u'\r');
    if (!old.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\r")) +
                U("Эти копии не удалось удалить, они остались с прежней защитой:\r") + old.join(u'\r');
    if (!text.isEmpty())
        ShowNotice(text, false);
}

TDateTime TFormMain::LastRealisedDate()
{
    TQuery &q = Dm->Qtemp;
    try {
        q.Close();
        const QString id = Dm->Tb_Account.FieldByName(QStringLiteral("Id_Account"))->AsString();
        q.SQL() = QStringList{QStringLiteral("Select max(date_real)from tb_hist where id_account=") + id +
                              QStringLiteral(" and kind=\"1\"")};
        q.Open();
        const TField *f = q.Fields()[0];
        const TDateTime result = f->IsNull() ? EntryDate : f->AsDateTime();
        q.Close();
        return result;
    } catch (const Exception &) {
        q.Close();
        return EntryDate;
    }
}

} // namespace zorbel
