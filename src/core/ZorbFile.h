// The data file on disk, apart from any window: the check of a ".den" file,
// the names of the backup and reserve copies, packing the work folder into an
// archive, and installing a new archive as the data file with its backups.
//
// Installing never loses a save. Every new copy is first staged under a
// fresh hidden name beside its final place, made exclusively so that no entry
// already there is written over: the new archive beside the data file
// (".~<T name>.XXXXXX"), the old data file beside its backup, and, when the reserve
// copies move on (at most once a day), the old backup and the first reserve
// copy beside theirs. Only then do renames put them in place, each replacing
// its target in one step:
//
//   install   .~T -> T        (a failure: nothing changed, the save failed)
//   chain     .~R2 -> R2, .~R1 -> R1, .~B -> B
//
// A failure while staging or installing the data file or its backup leaves
// them and the reserve copies exactly as they were. The reserve copies are a
// convenience: when they cannot be staged or moved on, they stay as they
// were and the save goes on without them; so does a save whose backup
// folder takes no new file (the user may not write it), without a new
// backup, and says so. Once the data file is in place the save has
// succeeded, as long as the data file is still the new archive when the
// chain is done; a failed rename of the chain is reported and leaves the
// copies not yet moved on as they were (B still takes the old data file when
// the reserve copies could not move on).
//
// The new data file keeps the permissions of the one it replaces (a first
// one is private to the user, 0600); the copies keep those of their sources.
//
// A data file reached through a symbolic link (one kept in a synced or
// backed-up folder) is saved into the file the link names: the staging
// copy, the backup and the lock are that file's, and the link stays a link.
// Every name made from a data file's name (the staging copy, the backup, the
// reserve copies, the lock) is cut to what the file system takes
// (FittedName), so a name of any length the system accepts saves; and no two
// of them, the data file and the temporary archive name one entry
// (CheckSaveNames), so whatever the file is named no copy lands on another.
#pragma once

#include "core/ZorbKnown.h"
#include "platform/system/SysFiles.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace zorbel {

class TNoticeHost;
class TZipWriter;

enum class TDataFileState {
    Ok,
    Missing,      // "Файл отсутствует!"
    BadExtension, // "Файл должен иметь расширение .den"
    NotReadable,  // "Файл не доступен!"
    BadFormat,    // "Неверный формат файла": the first two bytes are not "PK"
};

TDataFileState DataFileState(const QString &FileName);
// The notice for a failed check ("...\r" + FileName, shown readably: a
// byte that is not UTF-8 as U+FFFD); empty for Ok.
QString DataFileMessage(TDataFileState State, const QString &FileName);

// PathBak when it names an existing folder, else the data file's folder; with
// a trailing separator.
QString BackupFolderFor(const QString &PathBak, const QString &DataFile);
// PathReserve when it names an existing folder, else DefaultFolder; with a
// trailing separator (empty when DefaultFolder is: no reserve copies). The
// folder is not created here.
QString ReserveFolderFor(const QString &PathReserve, const QString &DefaultFolder);
// The reserve folder when no setting names one: "zorbel/Reserve" in the
// user's data folder ($XDG_DATA_HOME), as the program's own folder is
// usually not the user's to write.
QString DefaultReserveFolder();
// The program's own folder in the user's data folder, <data home>/zorbel,
// named byte-exact (a home whose name is not UTF-8 keeps its files). Empty,
// like the names below, when the user has no home: nothing is kept then.
QString ProgramDataFolder();
// The program's own file or folder Name in it (<data home>/zorbel/Name):
// the reserve copies, the list of checked contents, the kept day sums.
QString ProgramDataPath(const QString &Name);

// Checks Folder, one of the program's own folders, with TakePrivateFolder
// (SysFiles.h): not a link, owned by the user, mode 0700; made when missing
// and Make is set. A folder inside ProgramDataFolder() is taken only when
// that folder passes too. What the program keeps there (the checked list,
// the day sums, the reserve copies) is trusted as the user's own files are,
// so it is never read from or written to a folder that leads elsewhere.
// Returns Ok or the fault, with the folder at fault in Refused.
TPrivateFolder TakeProgramFolder(const QString &Folder, bool Make, QString *Refused = nullptr);
// What is wrong with Folder, for a notice, without a capital or a full stop:
// "папка «…» — ссылка на другую папку", "папка «…» принадлежит другому
// пользователю", "«…» — не папка", "папку «…» не удалось создать".
QString FolderFaultText(const QString &Folder, TPrivateFolder Fault);
// The notice of a program folder refused at start-up (ProgramFolderNotices).
// Empty when Fault is Ok or Missing.
QString RefusedFolderText(const QString &Folder, TPrivateFolder Fault, const QString &Kept);
// The notices for the program's own folders that cannot be used (a link,
// another user's folder, a file in their place), each naming the folder at
// fault and what is not kept there. Nothing is made here.
QStringList ProgramFolderNotices();

// The file a save of File writes and whose lock guards it: File's chain of
// links followed (LinkTarget), or File itself, absolute.
QString DataFileTarget(const QString &File);

// Why no data file can be saved under a name; found before anything is packed.
enum class TSaveRefusal {
    None,
    ReadOnlyFolder, // the folder takes no new file (a read-only disk or share, another user's folder)
    MissingFolder,  // the folder is not there (a link into a disk not mounted)
    NotAFile,       // a folder, FIFO, device or socket holds the name (TSaveTarget::Kind)
    NameTooLong,    // the name or the path, or one the save makes beside it, is longer than the file system takes
    LinkLoop,       // the links to the file go round
    ProgramFolder,  // the file would be in the program's temporary folder, whose files it removes
    SharedName,     // two of the save's files would be one entry (TSaveTarget::At)
};
struct TSaveTarget {
    QString File; // DataFileTarget of the name: what the save writes
    TSaveRefusal Refusal = TSaveRefusal::None;
    TPathKind Kind = TPathKind::Missing; // what holds the name (for NotAFile)
    QString At;   // for SharedName: the name two of the save's files would share
};
TSaveTarget SaveTargetOf(const QString &Name);
// "Файл не может быть сохранён: " + why + ".\r" + Name, the name the user
// chose (the file behind a link, the folder or the name at fault named in
// why); empty for None.
QString SaveRefusalText(const TSaveTarget &Target, const QString &Name);

struct TBackupNames {
    QString Target;   // T: the data file
    QString Backup;   // B: T's name with ".bak" in the backup folder
    QString Reserve1; // R1: reserve folder + "1_" + B's name (empty without a reserve folder)
    QString Reserve2; // R2: reserve folder + "2_" + B's name
};
// Each name fitted to what the file system takes (FittedName): the backup of
// a 255-byte name "….den" is "….bak", its reserve copy "1_" + a cut name.
// A data file whose backup would be the file itself (a name "….bak" in the
// backup folder, as a backup or reserve copy opened to be restored is
// named; "….BAK" on a disk that ignores case) keeps its backup under its
// whole name + ".bak" instead.
TBackupNames BackupNamesFor(const QString &Target, const QString &BackupFolder, const QString &ReserveFolder);
// Whether the files a save of Names.Target makes can all be had: the target
// outside the program's temporary folder (the folder of the temporary
// archive TempArchive), and no two of the target, the backup and reserve
// copies, their staging copies, the lock and TempArchive one entry (None,
// ProgramFolder or SharedName).
TSaveTarget CheckSaveNames(const TBackupNames &Names, const QString &TempArchive);

// Whether File (by the file a link leads to) lies in the program's temporary
// folder or below it, or in any folder named as a run's fresh folder
// ("<system temp>/zorbel-<uid>-XXXXXX"): the program empties what it keeps
// there (the work and staging folders, the temporary archive) at every start
// and opening, and a start empties another run's, so no data file is saved
// there, nor opened from there.
bool InProgramFolder(const QString &File, const QString &TempFolder);
// The refusal of opening such a file.
QString ProgramFolderOpenText(const QString &FileName);
// True when the names a and b reach one entry: the same name in the same
// folder (reached through links or not, in either letter case), or one file.
bool SameEntry(const QString &a, const QString &b);
// The stem of the hidden staging names beside File that a save copies it to
// first (".~" + its name, + a dot and six characters made fresh by each
// save), so a half-written copy never carries the file's own name; fitted so
// that the six characters still fit.
QString StagingNameOf(const QString &File);
// The lock file of the data file File (see TDataFileLock).
QString LockFileNameOf(const QString &File);

// The main window's zip component (Vzp) as the data file uses it: fixed
// settings (overwrite always, all entries, no message processing, attributes
// not kept, level 1, action replace, "*.lck" and "*.ini" left out).
class TDataZip {
public:
    TDataZip();
    ~TDataZip();
    TDataZip(const TDataZip &) = delete;
    TDataZip &operator=(const TDataZip &) = delete;

    // ResetZipper: no archive, no source stream, no password, no file list.
    void Reset();
    // Opens the archive and reads its directory; raises on failure.
    void ReadDirectory(const QString &ZipName);
    int Count() const;
    bool IsEntryEncrypted(int Index) const;
    const QString &Password() const;
    void SetPassword(const QString &Password);
    // What unpacking a data set came to.
    struct TExtractResult {
        int Extracted = 0;       // entries written whole
        int Wanted = 0;          // entries of a data set the archive lists
        int Skipped = 0;         // given up: bad password, unsafe name, damaged data
        bool TooLarge = false;   // unpacking stopped at the size bound; nothing kept
        bool DiskBound = false;  // with TooLarge: the bound was the free disk space
        TContentKey Contents;    // the database entry unpacked whole
    };
    // Extracts the entries a data set holds (the database file) of the
    // archive read last into DestDir; any other entry is left in the archive.
    // What is written is held against DataSetSizeBound and against the free
    // space of DestDir's disk less FreeSpaceMargin: past either, unpacking
    // stops and the entry being written is removed.
    TExtractResult ExtractDataSet(const QString &DestDir);
    // ExtractDataSet's count of entries written, with the number given up in Skipped.
    int ExtractAll(const QString &DestDir, int &Skipped);
    // The most a household's data set unpacks to, and the disk space always
    // left free while unpacking. Tests lower the bound.
    static constexpr qint64 DefaultSizeBound = qint64(512) << 20;
    static constexpr qint64 FreeSpaceMargin = qint64(64) << 20;
    static qint64 DataSetSizeBound;
    // Unpacks the template data set into DestDir; the number of files.
    int ExtractTemplate(const QString &DestDir);
    // Packs every file of Folder into a new archive Archive at level 1 with
    // Password (empty: not encrypted) and reads the written directory back.
    // Returns the number of files packed; 0 when packing failed or the
    // archive does not list them all (Archive is then removed). An existing
    // Archive is deleted first; when it cannot be, nothing is packed.
    int PackFolder(const QString &Folder, const QString &Archive, const QString &Password);
    // The database entry of the last archive PackFolder wrote and read back.
    const TContentKey &PackedContents() const { return packed_; }
    // What failed the last PackFolder, when the system failed it: the file
    // (one of Folder that could not be read, or Archive that could not be
    // removed, created, written or read back) and the errno value. Empty and
    // 0 after a packing that did not fail so.
    struct TPackFault {
        QString File;
        int Error = 0;
    };
    const TPackFault &PackFault() const { return fault_; }

    // The bad-password event: FileIndex, and the password to try next (left
    // unchanged: give up).
    std::function<void(int FileIndex, QString &NewPassword)> OnBadPassword;

private:
    // The database entry of the archive read last: its size as the directory
    // states it (unpacking and packing verify it) and the digest that
    // unpacking it (Packed: packing it) took.
    TContentKey DataSetEntry(bool Packed) const;

    std::unique_ptr<TZipWriter> zip_;
    TContentKey packed_;
    TPackFault fault_;
};

// The notice of a save that ran out of space on the disk that holds Folder:
// "Недостаточно места на диске «<mount point>» для сохранения файла данных!\r" + DataFile.
QString DiskFullText(const QString &Folder, const QString &DataFile);

// The notice of a save that failed on Entry for Error (an errno value):
// "Файл не может быть сохранён: «<entry>» — <the system's words>.\r" + DataFile.
QString SaveFailureText(const QString &Entry, int Error, const QString &DataFile);

// Moves Source to Target, replacing Target, across file systems too. On
// failure shows "Ошибка копирования\r<source name>\rв <target name>" through Host.
bool MoveFileReport(const QString &Source, const QString &Target, TNoticeHost &Host);

// What installing a data file leaves its caller to tell.
struct TInstallNotes {
    // The data file's folder took no new file (no write permission, a
    // read-only disk: ReadOnlyFolder) or not its name (NameTooLong): the
    // save failed and nothing was shown; the caller offers another file.
    TSaveRefusal Refused = TSaveRefusal::None;
    // The reserve copies did not move on (the data file was saved all the
    // same): the notice, naming the folder, which a caller tells once.
    // Empty when they moved on or had no need to.
    QString ReserveNotice;
    // No new backup was made, for any reason (a backup folder the user may
    // not write or that is full, a folder or a data file another copy holds
    // under its name): the data file was saved without it; the notice names
    // the entry at fault and the cause.
    QString BackupNotice;
    // The save failed for another cause than Refused: what failed, naming
    // the entry at fault and why ("Файл не может быть сохранён: «…» — <the
    // system's words>.\r" + the data file, or a full disk by DiskFullText),
    // not shown; the caller offers another file.
    QString Failure;
};

// Puts the packed archive Z in place of Names.Target, keeping the old data
// file as Names.Backup and rotating the reserve copies (see above). True when
// the new archive is the data file, as found once every rename is done;
// failures are reported with notices through Host (a full disk by
// DiskFullText, naming the disk and the data file, never the temporary
// names). Z is removed once it is in place and kept when it never was.
// Names that CheckSaveNames refuses are told and nothing is written.
//
// The reserve copies are a convenience: a reserve folder that cannot be had
// (for the default one: a link, another user's folder) or an entry there
// that cannot be copied (a folder, an unreadable file) leaves them as they
// were, and the data file and its backup are saved all the same. With Notes
// that notice and a refused folder are handed back instead of shown.
bool InstallDataFile(const QString &Z, const TBackupNames &Names, TNoticeHost &Host, TInstallNotes *Notes = nullptr);

// What a save of the work folder came to.
struct TSaveOutcome {
    bool Saved = false;         // the new archive is the data file
    TSaveRefusal Refused = TSaveRefusal::None; // as TInstallNotes::Refused: nothing shown
    bool FailureTold = false;   // a full disk was named, with the disk and the file
    QString ReserveNotice;      // as TInstallNotes::ReserveNotice, for the caller to tell
    QString BackupNotice;       // as TInstallNotes::BackupNotice, for the caller to tell
    QString Failure;            // as TInstallNotes::Failure: not shown, the caller offers another file
};
// Packs Folder into the temporary archive TempFolder + "~~.bak" with Password
// (empty: not encrypted) and installs it as Names.Target (InstallDataFile).
// A packing that failed is told through Host by DiskFullText for a full
// disk; one the system failed on a file (PackFault) is handed back as
// Failure by SaveFailureText; any other is told as "Ошибка упаковки!". The
// data file is then left as it was.
TSaveOutcome SaveWorkFolder(TDataZip &Zip, const QString &Folder, const QString &TempFolder, const QString &Password,
                            const TBackupNames &Names, TNoticeHost &Host);

// Moves the archive Z over the file Target names (DataFileTarget) in one
// step, with its permissions (0600 for a new file); no backup is made. True
// when Z is that file.
bool ReplaceDataFile(const QString &Z, const QString &Target);

// Removes the staging copies that saves killed half-way left, wherever they
// are: each recorded by its save in the program's data folder, and removed
// only while it is still that very file (device and inode). No entry a save
// did not make is touched, whatever its name; a save still running in
// another copy keeps its own.
void RemoveSaveLeftovers();

// Removes what an interrupted save left in the program's private temporary
// folder: the packed archive "~~.bak" and the zip writer's "KPZ*.tmp" files
// that no run holds.
void RemoveTempLeftovers(const QString &TempFolder);

// Moves every entry of From into the folder To (replacing entries of the same
// name); true when all moved.
bool MoveFolderContents(const QString &From, const QString &To);

// One writer per data file, whatever home, temporary folder or user a copy
// runs with: while a copy has a data file open it holds the lock file beside
// it, "." + the file's name + ".lock" (the file a link names, however the
// copies reach it; the name fitted, FittedName), locked with flock(2) and naming the
// holder (user, host, process). Another copy finds it locked and is told
// who holds it. A lock file left by a copy that ended without releasing it
// (a crash, a power loss) is no longer locked and is taken over. The lock
// file is made exclusively: any other entry under its name (a file of the
// user's, a link, a folder) is never written or removed, and the lock is
// refused (Error() EEXIST).
class TDataFileLock {
public:
    TDataFileLock() = default;
    ~TDataFileLock();
    TDataFileLock(const TDataFileLock &) = delete;
    TDataFileLock &operator=(const TDataFileLock &) = delete;

    // Takes the lock of File (releasing one held before). True when held,
    // and also when File's folder takes no lock file (a read-only folder,
    // disk or share: no copy can then write there). False when another copy
    // holds it (Error() 0; Holder then names it, "user@host, процесс N", as
    // far as it is known) or when the lock file could not be opened or
    // locked for another reason (Error() the errno value).
    bool Acquire(const QString &File, QString &Holder);
    // Why the last Acquire failed: 0 when another copy holds the lock.
    int Error() const { return error_; }
    void Release();
    // The data file whose lock is held (DataFileTarget); empty when none.
    const QString &File() const { return file_; }
    // Moves the lock held by Other into this one.
    void Take(TDataFileLock &Other);

private:
    QString file_, lockFile_;
    int fd_ = -1;
    bool owned_ = false; // the lock file is this run's own, removed at Release
    int error_ = 0;
};

// True when another copy holds the lock of the data file File (a backup
// or reserve copy's name may be a data file of its own, open elsewhere);
// Holder then names it as far as it is known. Nothing is written.
bool HeldByAnotherCopy(const QString &File, QString *Holder = nullptr);
// "файл «File» открыт в другой копии программы (Holder)", for a notice.
QString HeldCopyText(const QString &File, const QString &Holder);

// True when a save can replace File where it is: the user may write the
// folder of the file it names (a save stages the new archive beside it and
// renames it over it).
bool DataFileWritable(const QString &File);
// "Файл данных открыт только для чтения: в папку «…» нельзя записать…" +
// "\r" + File, naming the folder of the file a link leads to: saving needs
// "Сохранить как…".
QString ReadOnlyDataFileText(const QString &File);

// The notice of a lock that failed for Error (an errno value), not because
// another copy holds it.
QString LockFailedText(const QString &File, int Error);
// "Файл данных открыт в другой копии программы (" + Holder + ").\r" + File.
QString LockedFileText(const QString &File, const QString &Holder);

} // namespace zorbel
