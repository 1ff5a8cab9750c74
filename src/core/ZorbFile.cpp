// The data file on disk: check, backup and program folders and names, and
// the leftovers of the temporary folder (see ZorbFile.h). Installing a saved
// archive is in ZorbFileInstall.cpp, packing in ZorbFileZip.cpp.
#include "core/ZorbFile.h"

#include "archive/ZipLib.h"
#include "platform/system/SysEnv.h"
#include "platform/system/SysFiles.h"
#include "platform/system/SysNames.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <algorithm>
#include <climits>

#include <fcntl.h>
#include <unistd.h>

namespace zorbel {

namespace {

QString WithSeparator(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

qsizetype Bytes(const QString &path) { return EncodeSystemName(path).size(); }

// The longest path a save makes beside File: its staging copy's temporary
// name (seven bytes past the staging name) or its lock.
qsizetype MadeBesideBytes(const QString &File)
{
    return std::max(Bytes(StagingNameOf(File)) + 7, Bytes(LockFileNameOf(File)));
}

// path as the file system reaches it (links resolved), or as written when
// it is not there.
QString RealName(const QString &path)
{
    const QString real = CanonicalName(path);
    return real.isEmpty() ? AbsoluteName(path) : real;
}

QString RealFolderOf(const QString &path) { return RealName(AbsoluteFolderOf(path)); }

} // namespace

TDataFileState DataFileState(const QString &FileName)
{
    // A folder is no file; a FIFO, device or socket under the name is one
    // that cannot be read (and is never opened, so nothing waits on it); a
    // file past what the zip headers can address cannot be a data file.
    if (!PathExists(FileName) || IsFolder(FileName))
        return TDataFileState::Missing;
    if (!FileName.toLower().endsWith(QStringLiteral(".den")))
        return TDataFileState::BadExtension;
    TReadResult refused;
    const int fd = OpenRegularFile(FileName, O_RDONLY, ReadBound::DataFile, refused);
    if (fd < 0)
        return refused.Fault == TReadFault::Missing    ? TDataFileState::Missing
               : refused.Fault == TReadFault::TooLarge ? TDataFileState::BadFormat
                                                       : TDataFileState::NotReadable;
    char head[2] = {};
    const int64_t n = TSysEnv::Read(fd, head, 2);
    TSysEnv::Close(fd);
    if (n != 2 || head[0] != 'P' || head[1] != 'K')
        return TDataFileState::BadFormat;
    return TDataFileState::Ok;
}

QString DataFileMessage(TDataFileState State, const QString &Name)
{
    const QString cr = QStringLiteral("\r");
    const QString FileName = ShownName(Name);
    switch (State) {
    case TDataFileState::Ok:
        return {};
    case TDataFileState::Missing:
        return QStringLiteral("Файл отсутствует!") + cr + FileName;
    case TDataFileState::BadExtension:
        return QStringLiteral("Файл должен иметь расширение .den") + cr + FileName;
    case TDataFileState::NotReadable:
        return QStringLiteral("Файл не доступен!") + cr + FileName;
    case TDataFileState::BadFormat:
        return QStringLiteral("Неверный формат файла") + cr + FileName;
    }
    return {};
}

QString BackupFolderFor(const QString &PathBak, const QString &DataFile)
{
    if (!PathBak.isEmpty() && IsFolder(PathBak))
        return WithSeparator(AbsoluteName(PathBak));
    return WithSeparator(AbsoluteFolderOf(DataFile));
}

QString ReserveFolderFor(const QString &PathReserve, const QString &DefaultFolder)
{
    if (!PathReserve.isEmpty() && IsFolder(PathReserve))
        return WithSeparator(AbsoluteName(PathReserve));
    return DefaultFolder.isEmpty() ? QString() : WithSeparator(DefaultFolder);
}

QString ProgramDataFolder()
{
    const QString data = UserDataHome();
    return data.isEmpty() ? QString() : data + QStringLiteral("/zorbel");
}

QString ProgramDataPath(const QString &Name)
{
    const QString folder = ProgramDataFolder();
    return folder.isEmpty() ? QString() : folder + u'/' + Name;
}

QString DefaultReserveFolder()
{
    const QString folder = ProgramDataPath(QStringLiteral("Reserve"));
    return folder.isEmpty() ? QString() : WithSeparator(folder);
}

TPrivateFolder TakeProgramFolder(const QString &Folder, bool Make, QString *Refused)
{
    if (Folder.isEmpty()) {
        // No data folder (no home): nothing is kept.
        if (Refused)
            Refused->clear();
        return TPrivateFolder::Failed;
    }
    const QString folder = AbsoluteName(Folder);
    const QString home = ProgramDataFolder();
    // A folder inside the program's data folder is reached through it: that
    // one is checked first.
    const bool inside = folder != home && AbsoluteFolderOf(folder) == home;
    if (Make)
        MakeFolders(AbsoluteFolderOf(inside ? home : folder));
    QString at = inside ? home : folder;
    TPrivateFolder state = TakePrivateFolder(at, Make);
    if (state == TPrivateFolder::Ok && inside)
        state = TakePrivateFolder(at = folder, Make);
    if (Refused)
        *Refused = state == TPrivateFolder::Ok ? QString() : at;
    return state;
}

QString FolderFaultText(const QString &Folder, TPrivateFolder Fault)
{
    const QString name = QStringLiteral("«") + ShownName(Folder) + QStringLiteral("»");
    switch (Fault) {
    case TPrivateFolder::Ok:
        return {};
    case TPrivateFolder::Link:
        return QStringLiteral("папка ") + name + QStringLiteral(" — ссылка на другую папку");
    case TPrivateFolder::Foreign:
        return QStringLiteral("папка ") + name + QStringLiteral(" принадлежит другому пользователю");
    case TPrivateFolder::NotFolder:
        return name + QStringLiteral(" — не папка");
    case TPrivateFolder::Missing:
    case TPrivateFolder::Failed:
        break;
    }
    return QStringLiteral("папку ") + name + QStringLiteral(" не удалось создать");
}

QString RefusedFolderText(const QString &Folder, TPrivateFolder Fault, const QString &Kept)
{
    if (Fault == TPrivateFolder::Ok || Fault == TPrivateFolder::Missing)
        return {};
    QString text = FolderFaultText(Folder, Fault);
    text[0] = text[0].toUpper();
    return text + QStringLiteral(": программа не хранит там ") + Kept + QStringLiteral(".\rУдалите или переименуйте ") +
           (Fault == TPrivateFolder::NotFolder ? QStringLiteral("этот файл") : QStringLiteral("её")) +
           QStringLiteral(" — программа создаст свою папку.");
}

QStringList ProgramFolderNotices()
{
    // The data folder first: a fault there is told once, for all it holds.
    const std::pair<QString, QString> folders[] = {
        {ProgramDataFolder(), QStringLiteral("список проверенных файлов и итоги по дням")},
        {ProgramDataPath(QStringLiteral("sums")), QStringLiteral("итоги по дням")}};
    QStringList notices, refused;
    for (const auto &[folder, kept] : folders) {
        if (folder.isEmpty())
            continue; // no data folder at all: nothing to tell of one
        QString at;
        const TPrivateFolder state = TakeProgramFolder(folder, false, &at);
        if (state != TPrivateFolder::Ok && !refused.contains(at)) {
            refused << at;
            notices << RefusedFolderText(at, state, kept);
        }
    }
    notices.removeAll(QString());
    return notices;
}

QString DataFileTarget(const QString &File)
{
    const QString target = LinkTarget(File);
    return target.isEmpty() ? AbsoluteName(File) : target;
}

TSaveTarget SaveTargetOf(const QString &Name)
{
    TSaveTarget t;
    t.File = LinkTarget(Name);
    if (t.File.isEmpty()) {
        t.File = AbsoluteName(Name);
        t.Refusal = TSaveRefusal::LinkLoop;
        return t;
    }
    t.Kind = PathKindOf(t.File);
    const QString folder = AbsoluteFolderOf(t.File);
    if (Bytes(QFileInfo(t.File).fileName()) > NameMax || Bytes(t.File) >= PATH_MAX ||
        MadeBesideBytes(t.File) >= PATH_MAX)
        t.Refusal = TSaveRefusal::NameTooLong;
    else if (t.Kind != TPathKind::File && t.Kind != TPathKind::Missing)
        t.Refusal = TSaveRefusal::NotAFile;
    else if (!IsFolder(folder))
        t.Refusal = TSaveRefusal::MissingFolder;
    else if (!DataFileWritable(t.File))
        t.Refusal = TSaveRefusal::ReadOnlyFolder;
    return t;
}

QString SaveRefusalText(const TSaveTarget &Target, const QString &Name)
{
    // What holds the name, by the file behind a link when there is one.
    const bool linked = Target.File != AbsoluteName(Name);
    const QString subject = QStringLiteral("«") + ShownName(linked ? Target.File : QFileInfo(Target.File).fileName()) +
                            QStringLiteral("» — ");
    const QString folder = QStringLiteral("«") + ShownName(AbsoluteFolderOf(Target.File)) + QStringLiteral("»");
    QString why;
    switch (Target.Refusal) {
    case TSaveRefusal::None:
        return {};
    case TSaveRefusal::ReadOnlyFolder:
        // The folder of the file a link leads to, which need not be the link's.
        why = QStringLiteral("в папку ") + folder + QStringLiteral(" нельзя записать");
        break;
    case TSaveRefusal::MissingFolder:
        why = QStringLiteral("папки «") + ShownName(AbsoluteFolderOf(Target.File)) + QStringLiteral("» нет");
        break;
    case TSaveRefusal::NotAFile:
        why = subject + (Target.Kind == TPathKind::Folder   ? QStringLiteral("папка")
                         : Target.Kind == TPathKind::Fifo   ? QStringLiteral("канал (FIFO), а не файл")
                         : Target.Kind == TPathKind::Socket ? QStringLiteral("сокет, а не файл")
                                                            : QStringLiteral("устройство, а не файл"));
        break;
    case TSaveRefusal::NameTooLong: {
        // Past the common bounds, for the file or for the names its save
        // makes beside it, or past a shorter bound of the disk's own.
        const QString of = linked ? QStringLiteral(" «") + ShownName(Target.File) + u'»' : QString();
        const qsizetype path = Bytes(Target.File), more = MadeBesideBytes(Target.File) - path;
        why = Bytes(QFileInfo(Target.File).fileName()) > NameMax
                  ? QStringLiteral("имя файла%1 длиннее %2 байт").arg(of).arg(NameMax)
              : path >= PATH_MAX ? QStringLiteral("путь к файлу%1 длиннее %2 байт").arg(of).arg(PATH_MAX - 1)
              : path + more >= PATH_MAX
                  ? QStringLiteral("путь к файлу%1 длиннее %2 байт (рядом с ним сохранение пишет временную копию, "
                                   "чей путь на %3 байт длиннее)")
                        .arg(of)
                        .arg(PATH_MAX - 1 - more)
                        .arg(more)
                  : QStringLiteral("имя файла%1 длиннее, чем принимает диск").arg(of);
        break;
    }
    case TSaveRefusal::LinkLoop:
        why = QStringLiteral("ссылки на файл замыкаются в круг");
        break;
    case TSaveRefusal::ProgramFolder:
        why = QStringLiteral("папка ") + folder + QStringLiteral(" — временная папка программы, её файлы удаляются");
        break;
    case TSaveRefusal::SharedName:
        why = QStringLiteral("сохранение записало бы два файла под одним именем «") + ShownName(Target.At) + u'»';
        break;
    }
    return QStringLiteral("Файл не может быть сохранён: ") + why + QStringLiteral(".\r") + ShownName(Name);
}

namespace {

// The mark of the folder a data file lies in, for its copies kept in a
// folder of other data files' copies too: the folder's own name and six hex
// digits of the SHA-256 of its whole real path, " [2025 3fa9c1]", so that a
// person restoring a copy knows whose it is and two folders of one name
// still differ.
QString FolderMark(const QString &Target)
{
    const QString folder = RealFolderOf(Target);
    const QString digits = QString::fromLatin1(
        QCryptographicHash::hash(EncodeSystemName(folder), QCryptographicHash::Sha256).toHex().left(6));
    const QString name = QFileInfo(folder).fileName();
    return QStringLiteral(" [") + (name.isEmpty() ? digits : name + u' ' + digits) + u']';
}

} // namespace

TBackupNames BackupNamesFor(const QString &Target, const QString &BackupFolder, const QString &ReserveFolder)
{
    TBackupNames n;
    n.Target = Target;
    QString stem = QFileInfo(Target).completeBaseName();
    n.Backup = WithSeparator(BackupFolder) + FittedName(stem + QStringLiteral(".bak"));
    if (SameEntry(n.Backup, Target)) {
        stem = QFileInfo(Target).fileName();
        n.Backup = WithSeparator(BackupFolder) + FittedName(stem + QStringLiteral(".bak"));
    }
    // Beside the data file its backup's name is its own; in a backup folder
    // other data files of one name share, the name carries the file's folder.
    const QString marked = stem + FolderMark(Target) + QStringLiteral(".bak");
    if (RealName(BackupFolder) != RealFolderOf(Target))
        n.Backup = WithSeparator(BackupFolder) + FittedName(marked);
    if (!ReserveFolder.isEmpty()) {
        n.Reserve1 = WithSeparator(ReserveFolder) + FittedName(QStringLiteral("1_") + marked);
        n.Reserve2 = WithSeparator(ReserveFolder) + FittedName(QStringLiteral("2_") + marked);
    }
    return n;
}

bool SameEntry(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (QFileInfo(a).fileName().compare(QFileInfo(b).fileName(), Qt::CaseInsensitive) == 0 &&
        RealFolderOf(a) == RealFolderOf(b))
        return true;
    const TFileIdentity ia = FileIdentity(a), ib = FileIdentity(b);
    return ia.Inode != 0 && ia.Device == ib.Device && ia.Inode == ib.Inode;
}

bool InProgramFolder(const QString &File, const QString &TempFolder)
{
    const QString folder = RealFolderOf(DataFileTarget(File));
    const auto within = [&folder](const QString &parent) {
        return folder == parent || folder.startsWith(WithSeparator(parent));
    };
    if (!TempFolder.isEmpty() && within(RealName(TempFolder)))
        return true;
    // Any run's fresh folder in the system's temporary folder, which a start
    // empties once its run has ended (RemoveAbandonedTempFolders).
    const QString system = WithSeparator(RealName(SystemTempFolder()));
    const QString prefix = system + QStringLiteral("zorbel-") + QString::number(::getuid()) + u'-';
    if (!folder.startsWith(prefix))
        return false;
    const qsizetype end = folder.indexOf(u'/', system.size());
    return (end < 0 ? folder.size() : end) == prefix.size() + 6;
}

QString ProgramFolderOpenText(const QString &FileName)
{
    return QStringLiteral("Файл не может быть открыт: папка «") + ShownName(AbsoluteFolderOf(DataFileTarget(FileName))) +
           QStringLiteral("» — временная папка программы, её файлы удаляются.\r") + ShownName(FileName);
}

TSaveTarget CheckSaveNames(const TBackupNames &Names, const QString &TempArchive)
{
    TSaveTarget t;
    t.File = Names.Target;
    if (InProgramFolder(Names.Target, AbsoluteFolderOf(TempArchive))) {
        t.Refusal = TSaveRefusal::ProgramFolder;
        return t;
    }
    QStringList made{Names.Target, StagingNameOf(Names.Target), LockFileNameOf(Names.Target), TempArchive};
    for (const QString *copy : {&Names.Backup, &Names.Reserve1, &Names.Reserve2})
        if (!copy->isEmpty())
            made << *copy << StagingNameOf(*copy);
    for (qsizetype i = 0; i < made.size(); ++i)
        for (qsizetype j = i + 1; j < made.size(); ++j)
            if (SameEntry(made[i], made[j])) {
                t.Refusal = TSaveRefusal::SharedName;
                t.At = made[j];
                return t;
            }
    return t;
}

QString StagingNameOf(const QString &File)
{
    return AbsoluteFolderOf(File) + u'/' + FittedName(QStringLiteral(".~") + QFileInfo(File).fileName(), NameMax - 7);
}

QString LockFileNameOf(const QString &File)
{
    return AbsoluteFolderOf(File) + u'/' + FittedName(u'.' + QFileInfo(File).fileName() + QStringLiteral(".lock"));
}

void RemoveTempLeftovers(const QString &TempFolder)
{
    if (TempFolder.isEmpty())
        return;
    RemoveStaleTempFiles(TempFolder);
    const QString folder = WithSeparator(TempFolder);
    for (const TFolderEntry &e : FolderEntries(TempFolder, {QStringLiteral("~~.bak"), QStringLiteral("~~.bak.??????")}))
        if (!e.Folder)
            TSysEnv::Remove(folder + e.Name);
}

bool MoveFolderContents(const QString &From, const QString &To)
{
    bool ok = true;
    for (const TFolderEntry &entry : FolderEntries(From)) {
        const QString source = WithSeparator(From) + entry.Name;
        const QString target = WithSeparator(To) + entry.Name;
        if (entry.Folder && !entry.Link) {
            ok = MakeFolders(target) && MoveFolderContents(source, target) && ok;
            RemoveFolder(source);
        } else {
            ok = MoveFileReplace(source, target) && ok;
        }
    }
    return ok;
}

} // namespace zorbel
