// Installing a saved archive as the data file with its backup and reserve
// copies (InstallDataFile, see ZorbFile.h), and the moves and leftovers of a
// save.
//
// One install is a TInstaller run through four steps, each leaving what it
// could not do as it was:
//   PlanRotation  whether the reserve copies move on (B a day newer than R1)
//   StageCopies   Z, T, and for a rotation B and R1, copied to staging names
//   InstallTarget the staged Z renamed over T (the save's one moment of truth)
//   MoveChain     R1 -> R2, B -> R1, T -> B from their staging names
#include "core/ZorbFile.h"

#include "core/ZorbHost.h"
#include "platform/system/SysEnv.h"
#include "platform/system/SysFiles.h"
#include "platform/system/SysNames.h"

#include <QFileInfo>

#include <cerrno>
#include <initializer_list>

namespace zorbel {

namespace {

// The errors with which a folder refuses a new file for good: the user may
// not write there, the disk or share is read-only, or the path is longer
// than the system takes.
bool FolderRefuses(int error)
{
    return error == EACCES || error == EPERM || error == EROFS || error == ENAMETOOLONG;
}

// The notice of a failed move or copy.
QString CopyErrorText(const QString &from, const QString &to)
{
    return QStringLiteral("Ошибка копирования\r") + ShownName(QFileInfo(from).fileName()) + QStringLiteral("\rв ") +
           ShownName(QFileInfo(to).fileName());
}

// Days between two file times (a missing file counts as 29 December 1899).
double AgeDays(const QString &newer, const QString &older)
{
    static const QDateTime Epoch(QDate(1899, 12, 29), QTime(0, 0));
    const QDateTime a = FileAge(newer), b = FileAge(older);
    return double((b.isValid() ? b : Epoch).msecsTo(a.isValid() ? a : Epoch)) / 86400000.0;
}

} // namespace

bool MoveFileReport(const QString &Source, const QString &Target, TNoticeHost &Host)
{
    bool done = MoveFileReplace(Source, Target) && !PathExists(Source);
    if (!done && PathExists(Source))
        done = CopyFile(Source, Target, false) && TSysEnv::Remove(Source);
    if (!done)
        Host.Notice(CopyErrorText(Source, Target));
    return done;
}

namespace {

// A staged copy: Source copied to the hidden staging name of Final, put in
// place by Commit, removed when it was not.
struct TStaged {
    QString Source, Final, Staging;
    bool Ready = false;
};

bool Stage(TStaged &s, int *refusedBy = nullptr)
{
    s.Staging = StagingNameOf(s.Final);
    s.Ready = CopyFile(s.Source, s.Staging, false, refusedBy);
    return s.Ready;
}

} // namespace

QString DiskFullText(const QString &Folder, const QString &DataFile)
{
    return QStringLiteral("Недостаточно места на диске «") + ShownName(MountPointOf(Folder)) +
           QStringLiteral("» для сохранения файла данных!\r") + ShownName(DataFile);
}

namespace {

// The reserve folder made or checked for a save; empty when it can take the
// copies, else what is wrong with it (FolderFaultText, naming the folder at
// fault). The default one is the program's own and is checked as such; one
// the user named is taken as they named it.
QString PrepareReserveFolder(const QString &Reserve)
{
    if (Reserve == AbsoluteName(DefaultReserveFolder())) {
        QString refused;
        const TPrivateFolder state = TakeProgramFolder(Reserve, true, &refused);
        return state == TPrivateFolder::Ok ? QString() : FolderFaultText(refused, state);
    }
    if (!PathExists(Reserve)) {
        // A new reserve folder is the user's own, as the copies are.
        MakeFolders(AbsoluteFolderOf(Reserve));
        MakeFolder(Reserve, 0700);
    }
    if (IsFolder(Reserve))
        return {};
    return FolderFaultText(Reserve, PathExists(Reserve) || IsSymLink(Reserve) ? TPrivateFolder::NotFolder
                                                                               : TPrivateFolder::Failed);
}

// The notice of a backup that was not made or not put in place, with why.
QString BackupNoticeText(const QString &Backup, const QString &Why)
{
    return QStringLiteral("Файл данных сохранён, но резервная копия ") + ShownName(QFileInfo(Backup).fileName()) +
           QStringLiteral(" не обновлена: ") + Why +
           QStringLiteral(".\rПапку для резервной копии можно указать в настройках.");
}

// Why a backup folder took no new file: the folder and the cause.
QString BackupFolderFault(const QString &Backup, int Error)
{
    const QString folder = QStringLiteral("«") + ShownName(AbsoluteFolderOf(Backup)) + QStringLiteral("»");
    return Error == ENAMETOOLONG ? QStringLiteral("её путь в папке ") + folder +
                                       QStringLiteral(" длиннее, чем принимает система")
                                 : QStringLiteral("в папку ") + folder + QStringLiteral(" нельзя записать (") +
                                       SystemErrorText(Error) + u')';
}

// The notice of reserve copies that did not move on, with why.
QString ReserveNoticeText(const TBackupNames &Names, const QString &Why)
{
    return QStringLiteral("Файл данных сохранён, но резервные копии ") +
           ShownName(QFileInfo(Names.Reserve1).fileName()) + QStringLiteral(", ") +
           ShownName(QFileInfo(Names.Reserve2).fileName()) + QStringLiteral(" не обновлены: ") + Why +
           QStringLiteral(".");
}

// One install: the names, the staged copies and what went wrong with the
// reserve copies, shared by the steps (see the top of this file).
class TInstaller {
public:
    TInstaller(const QString &Z, const TBackupNames &Names, TNoticeHost &Host)
        : z_(Z), n_(Names), host_(Host), noSpace_(TSysEnv::NoSpaceCount()), hadT_(PathExists(Names.Target)),
          hadB_(PathExists(Names.Backup)), newT_{Z, Names.Target, {}}, newB_{Names.Target, Names.Backup, {}},
          newR1_{Names.Backup, Names.Reserve1, {}}, newR2_{Names.Reserve1, Names.Reserve2, {}}
    {
    }

    bool Run(TInstallNotes *Notes)
    {
        // Names that would share an entry would have one copy land on
        // another, or on the data file: nothing is written.
        const TSaveTarget names = CheckSaveNames(n_, z_);
        if (names.Refusal != TSaveRefusal::None) {
            host_.Notice(SaveRefusalText(names, n_.Target));
            return false;
        }
        RemoveSaveLeftovers(n_.Target);
        if (hadT_)
            RemoveSaveLeftovers(n_.Backup);
        PlanRotation();
        if (!StageCopies(Notes) || !InstallTarget(Notes))
            return false;
        MoveChain();
        // Saved only when the file in T's place is the new archive, whatever
        // the renames after it came to.
        const TFileIdentity now = FileIdentity(n_.Target);
        if (now.Device != installed_.Device || now.Inode != installed_.Inode) {
            host_.Notice(QStringLiteral("Файл данных не сохранён: на его месте оказался другой файл.\r") +
                         ShownName(n_.Target));
            return false;
        }
        if (!backupFault_.isEmpty())
            Tell(BackupNoticeText(n_.Backup, backupFault_), Notes ? &Notes->BackupNotice : nullptr);
        if (!reserveFault_.isEmpty())
            Tell(ReserveNoticeText(n_, reserveFault_), Notes ? &Notes->ReserveNotice : nullptr);
        return true;
    }

private:
    // The reserve copies move on when B is at least a day newer than R1.
    void PlanRotation()
    {
        const QString &R1 = n_.Reserve1;
        if (!hadB_ || R1.isEmpty())
            return;
        reserve_ = AbsoluteFolderOf(R1);
        reserveFault_ = PrepareReserveFolder(reserve_);
        if (!reserveFault_.isEmpty() || AgeDays(n_.Backup, R1) < 1.0)
            return;
        // A copy cannot come from or go over an entry that is no file (a
        // folder there would stop the rotation at every save).
        const auto blocks = [](const QString &copy) { return PathExists(copy) && !IsRegularFile(copy); };
        const bool r1Blocks = blocks(R1);
        if (r1Blocks || (PathExists(R1) && blocks(n_.Reserve2))) {
            reserveFault_ = ShownName(QFileInfo(r1Blocks ? R1 : n_.Reserve2).fileName()) +
                            QStringLiteral(" в папке «") + ShownName(reserve_) + QStringLiteral("» — не файл");
            return;
        }
        rotate_ = true;
        RemoveSaveLeftovers(R1);
        RemoveSaveLeftovers(n_.Reserve2);
    }

    // Stages every copy; nothing visible changes yet. False (and told, or a
    // refused folder handed back in Notes) when the save cannot go on.
    bool StageCopies(TInstallNotes *Notes)
    {
        int refusedBy = 0;
        if (!Stage(newT_, &refusedBy)) {
            Discard();
            const TSaveRefusal refused = !FolderRefuses(refusedBy)     ? TSaveRefusal::None
                                         : refusedBy == ENAMETOOLONG ? TSaveRefusal::NameTooLong
                                                                     : TSaveRefusal::ReadOnlyFolder;
            if (refused != TSaveRefusal::None && Notes)
                Notes->Refused = refused;
            else
                Failed(z_, n_.Target);
            return false;
        }
        // The new data file keeps the old one's permissions; a first one is private.
        const int mode = hadT_ ? FileModeOf(n_.Target) : 0600;
        if (mode >= 0)
            ChangeMode(newT_.Staging, mode);
        if (hadT_ && !StageBackup()) {
            Discard();
            Failed(n_.Target, n_.Backup);
            return false;
        }
        if (rotate_) {
            // R2 first: a first reserve copy that cannot be read is found
            // before the backup is copied for nothing.
            const int before = TSysEnv::NoSpaceCount();
            if (!((!PathExists(n_.Reserve1) || Stage(newR2_)) && Stage(newR1_))) {
                ReserveFailed(before);
                rotate_ = false;
            }
        }
        return true;
    }

    // The old data file staged as the backup. A backup folder that takes no
    // new file (one the user may not write, a path past the system's bound)
    // does not stop the save: it goes on without a new backup, nor do the
    // reserve copies behind it move on, and the notice says why.
    bool StageBackup()
    {
        int refusedBy = 0;
        if (Stage(newB_, &refusedBy) || !FolderRefuses(refusedBy))
            return newB_.Ready;
        backupFault_ = BackupFolderFault(n_.Backup, refusedBy);
        rotate_ = false;
        return true;
    }

    // The data file first, in one rename. At a failure nothing has changed.
    bool InstallTarget(TInstallNotes *Notes)
    {
        installed_ = FileIdentity(newT_.Staging);
        if (!TSysEnv::Rename(newT_.Staging, n_.Target)) {
            const int error = errno;
            Discard();
            // A file system that takes shorter names than most.
            if (error == ENAMETOOLONG && Notes)
                Notes->Refused = TSaveRefusal::NameTooLong;
            else
                Failed(z_, n_.Target);
            return false;
        }
        newT_.Ready = false;
        TSysEnv::SyncFolder(AbsoluteFolderOf(n_.Target));
        TSysEnv::Remove(z_);
        return true;
    }

    // The chain, oldest first, so that a failure leaves every copy not yet
    // moved on as it was: R1 -> R2, B -> R1, then T -> B, which goes on
    // whatever became of the reserve copies.
    void MoveChain()
    {
        bool movedToR1 = false;
        for (TStaged *s : {&newR2_, &newR1_}) {
            if (!s->Ready)
                continue;
            const int before = TSysEnv::NoSpaceCount();
            if (!TSysEnv::Rename(s->Staging, s->Final)) {
                ReserveFailed(before);
                break;
            }
            s->Ready = false;
            movedToR1 = s == &newR1_;
        }
        const QString &B = n_.Backup;
        if (newB_.Ready && !TSysEnv::Rename(newB_.Staging, B)) {
            Discard();
            Failed(n_.Target, B);
        }
        newB_.Ready = false;
        // Without an old data file no new backup replaces B: it has moved to R1.
        if (rotate_ && !hadT_ && movedToR1 && TSysEnv::Rename(B, StagingNameOf(B)))
            TSysEnv::Remove(StagingNameOf(B));
    }

    // A notice the caller tells (handed back in to), or shown here.
    void Tell(const QString &text, QString *to)
    {
        if (to)
            *to = text;
        else
            host_.Notice(text);
    }

    // A copy or rename that failed: a full disk is named as such.
    void Failed(const QString &from, const QString &to)
    {
        host_.Notice(TSysEnv::NoSpaceCount() != noSpace_ ? DiskFullText(AbsoluteFolderOf(to), n_.Target)
                                                         : CopyErrorText(from, to));
    }
    static void Drop(std::initializer_list<TStaged *> staged)
    {
        for (TStaged *s : staged)
            if (s->Ready) {
                TSysEnv::Remove(s->Staging);
                s->Ready = false;
            }
    }
    void Discard() { Drop({&newT_, &newB_, &newR1_, &newR2_}); }
    // The reserve copies could not be written or moved: they stay as they were.
    void ReserveFailed(int noSpaceBefore)
    {
        Drop({&newR1_, &newR2_});
        reserveFault_ = TSysEnv::NoSpaceCount() != noSpaceBefore
                            ? QStringLiteral("на диске «") + ShownName(MountPointOf(reserve_)) +
                                  QStringLiteral("» недостаточно места")
                            : QStringLiteral("в папке «") + ShownName(reserve_) +
                                  QStringLiteral("» их не удалось переписать");
    }

    const QString &z_;
    const TBackupNames &n_;
    TNoticeHost &host_;
    const int noSpace_;      // the count of full-disk failures before the install
    const bool hadT_, hadB_; // the data file and its backup were there
    QString reserve_;        // the reserve folder, when the reserve copies were looked at
    QString reserveFault_;   // why the reserve copies did not move on; empty when they did or had no need to
    QString backupFault_;    // why the backup was not made or put in place; empty when it was or had no need to
    TFileIdentity installed_; // the new archive, as staged beside the data file
    bool rotate_ = false;    // the reserve copies move on
    TStaged newT_, newB_, newR1_, newR2_;
};

} // namespace

bool InstallDataFile(const QString &Z, const TBackupNames &Names, TNoticeHost &Host, TInstallNotes *Notes)
{
    return TInstaller(Z, Names, Host).Run(Notes);
}

TSaveOutcome SaveWorkFolder(TDataZip &Zip, const QString &Folder, const QString &TempFolder, const QString &Password,
                            const TBackupNames &Names, TNoticeHost &Host)
{
    TSaveOutcome outcome;
    const QString z = TempFolder + QStringLiteral("~~.bak");
    const int noSpace = TSysEnv::NoSpaceCount();
    if (Zip.PackFolder(Folder, z, Password) > 0) {
        TInstallNotes notes;
        outcome.Saved = InstallDataFile(z, Names, Host, &notes);
        outcome.Refused = notes.Refused;
        outcome.ReserveNotice = notes.ReserveNotice;
        outcome.BackupNotice = notes.BackupNotice;
        // A full disk was named with the disk and the file.
        outcome.FailureTold = !outcome.Saved && TSysEnv::NoSpaceCount() != noSpace;
    } else if (TSysEnv::NoSpaceCount() != noSpace) {
        // The archive is packed in the temporary folder: that disk is full.
        Host.Notice(DiskFullText(TempFolder, Names.Target));
        outcome.FailureTold = true;
    } else {
        Host.Notice(QStringLiteral("Ошибка упаковки!"));
    }
    return outcome;
}

bool ReplaceDataFile(const QString &Z, const QString &Target)
{
    const QString file = DataFileTarget(Target);
    const int mode = PathExists(file) ? FileModeOf(file) : 0600;
    if (mode >= 0)
        ChangeMode(Z, mode);
    return MoveFileReplace(Z, file);
}

void RemoveSaveLeftovers(const QString &File)
{
    const QString folder = AbsoluteFolderOf(File);
    const QString staging = QFileInfo(StagingNameOf(File)).fileName();
    // The staging copy itself, and the temporary files of copies into the
    // file and into its staging name (a dot and six characters). Compared as
    // text, not as a pattern: the file's own name may hold '*', '?' or '['.
    for (const TFolderEntry &e : FolderEntries(folder)) {
        const bool temporary = e.Name.size() == staging.size() + 7 && e.Name.startsWith(staging) &&
                               e.Name[staging.size()] == u'.';
        if (!e.Folder && (e.Name == staging || temporary))
            TSysEnv::Remove(folder + u'/' + e.Name);
    }
}

} // namespace zorbel
