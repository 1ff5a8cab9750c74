// The data file on disk: check, backup and program folders and names, and
// the leftovers of the temporary folder (see ZorbFile.h). Installing a saved
// archive is in ZorbFileInstall.cpp, packing in ZorbFileZip.cpp.
#include "core/ZorbFile.h"

#include "archive/ZipLib.h"
#include "platform/system/SysEnv.h"
#include "platform/system/SysFiles.h"
#include "platform/system/SysNames.h"

#include <QFileInfo>

#include <fcntl.h>

namespace zorbel {

namespace {

QString WithSeparator(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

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

TBackupNames BackupNamesFor(const QString &Target, const QString &BackupFolder, const QString &ReserveFolder)
{
    TBackupNames n;
    n.Target = Target;
    const QString bakName = QFileInfo(Target).completeBaseName() + QStringLiteral(".bak");
    n.Backup = WithSeparator(BackupFolder) + bakName;
    if (!ReserveFolder.isEmpty()) {
        n.Reserve1 = WithSeparator(ReserveFolder) + QStringLiteral("1_") + bakName;
        n.Reserve2 = WithSeparator(ReserveFolder) + QStringLiteral("2_") + bakName;
    }
    return n;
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
