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
#include <memory>
#include <initializer_list>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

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

// The program's record of the staging copies it makes, so that what a save
// killed half-way leaves is removed later, and nothing else: a file beside a
// data file may carry any name, a staging copy's included (a copy the user
// saved there, another data file). For each staging copy a record
// <data home>/zorbel/staging/<random> holds "device inode\n" and the copy's
// path, locked by the run while its save lasts. Without a data folder
// nothing is recorded, and a leftover stays where it is.
QString StagingRecords() { return ProgramDataPath(QStringLiteral("staging")); }

class TStagingRecord {
public:
    TStagingRecord() = default;
    TStagingRecord(const TStagingRecord &) = delete;
    TStagingRecord &operator=(const TStagingRecord &) = delete;
    ~TStagingRecord() { Drop(); }

    // Records the staging copy Path just made (open as Fd).
    void Note(const QString &Path, int Fd)
    {
        Drop();
        struct stat st {};
        if (::fstat(Fd, &st) != 0 || TakeProgramFolder(StagingRecords(), true) != TPrivateFolder::Ok)
            return;
        QByteArray name = EncodeSystemName(StagingRecords() + QStringLiteral("/XXXXXX"));
        fd_ = TSysEnv::OpenTemp(name);
        if (fd_ < 0)
            return;
        record_ = DecodeSystemName(name);
        ::flock(fd_, LOCK_EX | LOCK_NB);
        const QByteArray text = QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(quint64(st.st_ino)) +
                                '\n' + EncodeSystemName(Path);
        if (!TSysEnv::WriteAll(fd_, text.constData(), text.size()))
            Drop();
    }
    // The copy is in place or removed: the record goes.
    void Drop()
    {
        if (fd_ < 0)
            return;
        TSysEnv::Remove(record_);
        TSysEnv::Close(fd_);
        fd_ = -1;
    }

private:
    QString record_;
    int fd_ = -1;
};

// A staged copy: Source copied to a fresh hidden name beside Final (the
// staging name + six characters), put in place by a rename, removed when it
// was not.
struct TStaged {
    QString Source, Final, Staging;
    bool Ready = false;
    std::unique_ptr<TStagingRecord> Record = std::make_unique<TStagingRecord>();
};

bool Stage(TStaged &s, int *refusedBy = nullptr)
{
    TStagingRecord &record = *s.Record;
    s.Ready = CopyToFreshFile(s.Source, StagingNameOf(s.Final), s.Staging, refusedBy,
                              [&record](const QString &made, int fd) { record.Note(made, fd); });
    if (!s.Ready)
        record.Drop();
    return s.Ready;
}

} // namespace

QString DiskFullText(const QString &Folder, const QString &DataFile)
{
    return QStringLiteral("Недостаточно места на диске «") + ShownName(MountPointOf(Folder)) +
           QStringLiteral("» для сохранения файла данных!\r") + ShownName(DataFile);
}

QString SaveFailureText(const QString &Entry, int Error, const QString &DataFile)
{
    return QStringLiteral("Файл не может быть сохранён: «") + ShownName(Entry) + QStringLiteral("» — ") +
           SystemErrorText(Error) + QStringLiteral(".\r") + ShownName(DataFile);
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

// Why no new backup was made: the entry at fault and the cause.
QString BackupFault(const QString &Backup, int Error, bool NoSpace)
{
    const QString folder = QStringLiteral("«") + ShownName(AbsoluteFolderOf(Backup)) + QStringLiteral("»");
    if (NoSpace)
        return QStringLiteral("на диске «") + ShownName(MountPointOf(Backup)) + QStringLiteral("» недостаточно места");
    if (Error == ENAMETOOLONG)
        return QStringLiteral("её путь в папке ") + folder + QStringLiteral(" длиннее, чем принимает система");
    return QStringLiteral("в папку ") + folder +
           (FolderRefuses(Error) ? QStringLiteral(" нельзя записать (") : QStringLiteral(" не удалось записать её (")) +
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
        RemoveSaveLeftovers();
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
        // A backup name that another copy has open as its data file is not
        // this file's backup: it is neither written over nor moved on.
        QString holder;
        if (hadT_ && HeldByAnotherCopy(n_.Backup, &holder)) {
            backupFault_ = HeldCopyText(n_.Backup, holder);
            bHeld_ = true;
            return;
        }
        const QString &R1 = n_.Reserve1;
        if (!hadB_ || R1.isEmpty())
            return;
        if (HeldByAnotherCopy(n_.Backup, &holder)) {
            reserveFault_ = HeldCopyText(n_.Backup, holder);
            return;
        }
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
        for (const QString *copy : {&R1, &n_.Reserve2})
            if (HeldByAnotherCopy(*copy, &holder)) {
                reserveFault_ = HeldCopyText(*copy, holder);
                return;
            }
        rotate_ = true;
    }

    // Stages every copy; nothing visible changes yet. False (and told, or a
    // refused folder handed back in Notes) when the save cannot go on.
    bool StageCopies(TInstallNotes *Notes)
    {
        int refusedBy = 0;
        if (!Stage(newT_, &refusedBy)) {
            const int error = refusedBy ? refusedBy : errno;
            Discard();
            const TSaveRefusal refused = !FolderRefuses(refusedBy)     ? TSaveRefusal::None
                                         : refusedBy == ENAMETOOLONG ? TSaveRefusal::NameTooLong
                                                                     : TSaveRefusal::ReadOnlyFolder;
            if (refused != TSaveRefusal::None && Notes)
                Notes->Refused = refused;
            else
                Failed(refusedBy ? AbsoluteFolderOf(n_.Target) : StagingNameOf(n_.Target), error, Notes);
            return false;
        }
        // The new data file keeps the old one's permissions; a first one is private.
        const int mode = hadT_ ? FileModeOf(n_.Target) : 0600;
        if (mode >= 0)
            ChangeMode(newT_.Staging, mode);
        if (hadT_)
            StageBackup();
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

    // The old data file staged as the backup. A backup that cannot be made
    // for any reason (a backup folder the user may not write, a full disk,
    // a folder or another data file under its name) does not stop the save:
    // it goes on without a new backup, nor do the reserve copies behind it
    // move on, and the notice says why.
    void StageBackup()
    {
        if (bHeld_)
            return;
        const QString &B = n_.Backup;
        if (PathExists(B) && !IsRegularFile(B)) {
            SkipBackup(QStringLiteral("«") + ShownName(B) + QStringLiteral("» — не файл"));
            return;
        }
        int refusedBy = 0;
        const int before = TSysEnv::NoSpaceCount();
        if (!Stage(newB_, &refusedBy))
            SkipBackup(BackupFault(B, refusedBy ? refusedBy : errno, TSysEnv::NoSpaceCount() != before));
    }
    void SkipBackup(const QString &Why)
    {
        backupFault_ = Why;
        rotate_ = false;
        Drop({&newR1_, &newR2_});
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
                Failed(n_.Target, error, Notes);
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
        const int before = TSysEnv::NoSpaceCount();
        if (newB_.Ready && !TSysEnv::Rename(newB_.Staging, B)) {
            backupFault_ = BackupFault(B, errno, TSysEnv::NoSpaceCount() != before);
            Discard();
        }
        newB_.Ready = false;
        // Without an old data file no new backup replaces B: it has moved to R1.
        if (rotate_ && !hadT_ && movedToR1)
            TSysEnv::Remove(B);
    }

    // A notice the caller tells (handed back in to), or shown here.
    void Tell(const QString &text, QString *to)
    {
        if (to)
            *to = text;
        else
            host_.Notice(text);
    }

    // The new data file could not be staged or put in place, for Error: the
    // save failed, told naming the entry at fault and why (a full disk as
    // such), or handed back in Notes for the caller, who offers another file.
    void Failed(const QString &Entry, int Error, TInstallNotes *Notes)
    {
        const QString text =
            TSysEnv::NoSpaceCount() != noSpace_
                ? DiskFullText(AbsoluteFolderOf(n_.Target), n_.Target)
                : SaveFailureText(Entry, Error, n_.Target);
        if (Notes)
            Notes->Failure = text;
        else
            host_.Notice(text);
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
    bool bHeld_ = false;     // another copy has B open: no backup is made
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
        outcome.Failure = notes.Failure;
    } else if (TSysEnv::NoSpaceCount() != noSpace) {
        // The archive is packed in the temporary folder: that disk is full.
        Host.Notice(DiskFullText(TempFolder, Names.Target));
        outcome.FailureTold = true;
    } else if (Zip.PackFault().Error != 0) {
        // A file of the work folder that could not be read, or the archive
        // in the temporary folder that could not be made: named with why,
        // and another file is offered as for any other failed save.
        outcome.Failure = SaveFailureText(Zip.PackFault().File, Zip.PackFault().Error, Names.Target);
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

void RemoveSaveLeftovers()
{
    const QString records = StagingRecords();
    if (records.isEmpty() || TakeProgramFolder(records, false) != TPrivateFolder::Ok)
        return;
    for (const TFolderEntry &e : FolderEntries(records)) {
        const QString record = records + u'/' + e.Name;
        if (e.Folder || e.Link)
            continue;
        const int fd = TSysEnv::Open(record, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        // A record still locked is a save going on in a running copy.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            TSysEnv::Close(fd);
            continue;
        }
        char buffer[8192];
        const int64_t n = TSysEnv::Read(fd, buffer, sizeof buffer);
        const QByteArray text(buffer, n > 0 ? int(n) : 0);
        const qsizetype eol = text.indexOf('\n');
        const QList<QByteArray> id = text.left(eol).split(' ');
        const QByteArray path = eol > 0 ? text.mid(eol + 1) : QByteArray();
        // Only the very file the save made: a regular file of the recorded
        // device and inode at the recorded path.
        struct stat st {};
        if (id.size() == 2 && !path.isEmpty() && ::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
            quint64(st.st_dev) == id[0].toULongLong() && quint64(st.st_ino) == id[1].toULongLong())
            TSysEnv::Remove(DecodeSystemName(path));
        TSysEnv::Remove(record);
        TSysEnv::Close(fd);
    }
}

} // namespace zorbel
