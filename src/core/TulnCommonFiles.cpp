// The work folder routines and the file type association of TulnCommon (see
// TulnCommon.h).
#include "core/TulnCommon.h"
#include "core/ZorbLeftWork.h"

#include "platform/system/Registry.h"
#include "platform/system/SysEnv.h"
#include "platform/system/SysFiles.h"
#include "platform/system/SysNames.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zorbel {

namespace {

QString DataHome() { return UserDataHome(); }

QString ProgramPath()
{
    const QString path = ProgramFile();
    return path.isEmpty() ? QStringLiteral("zorbel") : path;
}

// Writes a text file unless it already holds exactly that text; failures are
// ignored. True when the file was written.
bool WriteIfChanged(const QString &fileName, const QByteArray &text)
{
    // A file longer than the text differs from it: no more of it is read.
    QByteArray old;
    if (ReadWholeFile(fileName, text.size(), old).Ok() && old == text)
        return false;
    try {
        SaveFileAtomically(fileName, TNamedBy::Program, text);
        ChangeMode(fileName, 0644);
        return true;
    } catch (const Exception &) {
        return false;
    }
}

// The installed program's desktop entry, and the files of the registration
// that the program carries in its resources: the same desktop entry, the MIME
// package and the icon that the install puts under <prefix>/share.
const QString InstalledEntryName = QStringLiteral("example.zorbel.Zorbel.desktop");
const QString EntryResource = QStringLiteral(":/desktop/example.zorbel.Zorbel.desktop");
const QString MimeResource = QStringLiteral(":/desktop/zorbel.xml");
const QString IconResource = QStringLiteral(":/desktop/zorbel.png");

QByteArray ResourceBytes(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The desktop entry for this program file: the installed entry with its Exec
// line naming the program by its full path. Empty when the path cannot be
// written in an Exec line.
QByteArray UserDesktopEntry()
{
    const QString exec = DesktopExecArgument(ProgramPath());
    if (exec.isEmpty())
        return {};
    QStringList lines = QString::fromUtf8(ResourceBytes(EntryResource)).split(u'\n');
    for (QString &line : lines)
        if (line.startsWith(QLatin1String("Exec=")))
            line = QStringLiteral("Exec=") + exec + QStringLiteral(" %f");
    return lines.join(u'\n').toUtf8();
}

// The line of the user's defaults file that names the installed program's
// desktop entry the default application of mimeType.
QByteArray InstalledDefaultLine(const QString &mimeType)
{
    return mimeType.toUtf8() + '=' + InstalledEntryName.toUtf8() + ';';
}

// Puts the line that makes the installed program's entry the default for
// mimeType into the user's defaults file (applications/mimeapps.list of the
// data folder), or takes it out, keeping every other line as it is. The
// desktop reads a default there after the user's own choices and before
// the folders' caches, and skips one that is not installed: so while the
// program is not installed, the user copy serves, and once it is, the
// installed program is the default at once, before the user copy that would
// otherwise stand before it (the user's data folder comes first). A default
// of the type that the user or another program set is left alone, and so is
// a defaults file that is a link (a user's shared settings would lose it).
// Failures are ignored.
void SetInstalledDefault(const QString &mimeType, bool on)
{
    static const QByteArray section = "[Default Applications]";
    const QString file = UserDefaultsFile();
    if (IsSymLink(file))
        return;
    QByteArray text;
    if (!ReadWholeFile(file, 1 << 20, text).Ok() && PathExists(file))
        return; // unreadable, or too large to be a defaults file: not touched
    QList<QByteArray> lines = text.split('\n');
    if (text.isEmpty() || text.endsWith('\n'))
        lines.removeLast();
    const QByteArray ours = InstalledDefaultLine(mimeType);
    const QByteArray key = mimeType.toUtf8();
    qsizetype header = -1, found = -1, at = -1; // at: the line after the section's first header
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.startsWith('[')) {
            header = line == section ? i : -1;
            if (header >= 0 && at < 0)
                at = i + 1;
        } else if (header >= 0 && found < 0 && line.startsWith(key) && line.mid(key.size()).trimmed().startsWith('='))
            found = i;
    }
    if (on) {
        if (found >= 0)
            return; // ours already, or the user's choice
        if (at < 0) {
            lines << section;
            at = lines.size();
        }
        lines.insert(at, ours);
    } else {
        if (found < 0 || lines[found].trimmed() != ours)
            return;
        lines.removeAt(found);
        bool empty = true;
        for (const QByteArray &line : std::as_const(lines))
            empty = empty && (line.trimmed().isEmpty() || line.trimmed() == section);
        if (empty) {
            TSysEnv::Remove(file);
            return;
        }
    }
    WriteIfChanged(file, lines.join('\n') + '\n');
}

void StartDesktopRefresh(const QString &dataFolder) { RefreshDesktopDatabases(dataFolder, false); }

TMimeRefresh &MimeRefresh()
{
    static TMimeRefresh refresh = StartDesktopRefresh;
    return refresh;
}

void RefreshDatabases()
{
    if (MimeRefresh())
        MimeRefresh()(DataHome());
}

} // namespace

TMimeRefresh SetMimeRefresh(TMimeRefresh Refresh)
{
    TMimeRefresh previous = std::move(MimeRefresh());
    MimeRefresh() = std::move(Refresh);
    return previous;
}

namespace {

// The fresh folder made for this run, when one was needed: one per run,
// whoever asks, and removed at its end.
QString &FreshFolderOfRun()
{
    static QString folder;
    return folder;
}

// Set when this run works in a fresh folder of its own though the shared one
// is there (another copy works in it).
bool &FreshFolderChosen()
{
    static bool chosen = false;
    return chosen;
}

} // namespace

void TempFolder(QString &path)
{
    // The session folder is private by design; a shared temporary folder may
    // hold a folder of our name planted by someone else, so then a fresh one.
    path.clear();
    if (!FreshFolderChosen()) {
        path = UserRuntimeFolder();
        if (path.isEmpty())
            path = UserTempFolder();
    }
    if (path.isEmpty()) {
        QString &fresh = FreshFolderOfRun();
        if (fresh.isEmpty() || !FolderExists(fresh))
            fresh = FreshPrivateFolder();
        path = fresh;
    }
}

void UseFreshTempFolder(bool On) { FreshFolderChosen() = On; }

void RemoveFreshTempFolder()
{
    QString &fresh = FreshFolderOfRun();
    if (!fresh.isEmpty())
        ClearFolder(fresh, false);
    fresh.clear();
}

void RemoveAbandonedTempFolders(const QString &LockName, const QString &WorkName)
{
    const QString temp = SystemTempFolder();
    const QString prefix = QStringLiteral("zorbel-") + QString::number(::getuid()) + u'-';
    for (const TFolderEntry &e : FolderEntries(temp, {prefix + QStringLiteral("??????")})) {
        const QString folder = AbsoluteName(temp + u'/' + e.Name);
        struct stat st {};
        if (!e.Folder || e.Link || ::lstat(EncodeSystemName(folder).constData(), &st) != 0 || st.st_uid != ::getuid() ||
            folder + u'/' == FreshFolderOfRun() || !IsFreshPrivateFolder(folder))
            continue;
        // A run holds its guard in its folder from the moment it made it; a
        // folder whose guard no one holds belongs to a run that has ended.
        const int fd =
            TSysEnv::Open(folder + u'/' + LockName + QStringLiteral(".lock"), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        bool abandoned;
        if (fd >= 0) {
            abandoned = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
            TSysEnv::Close(fd);
        } else if (errno != ENOENT) {
            // A guard that is there but cannot be opened (no descriptor left,
            // a link): its run may be alive, and its work copy is not removed.
            abandoned = false;
        } else {
            // No guard yet: only a folder older than a start could be.
            const QDateTime made = TSysEnv::ModifiedTime(folder);
            abandoned = made.isValid() && made.secsTo(TSysEnv::CurrentTime()) > 60;
        }
        const QString work = folder + u'/' + WorkName;
        if (abandoned && (WorkName.isEmpty() || SetLeftWorkAside(work, LeftWorkStore(QString())) != work))
            ClearFolder(folder, false);
    }
}

bool ForceFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    // The work folders hold the unpacked, decrypted tables: a link in their
    // place would have them written where it leads. It goes, never followed.
    if (IsSymLink(path))
        TSysEnv::Remove(path);
    if (!IsFolder(path)) {
        // Create the parents first, then the folder itself private to the user.
        MakeFolders(AbsoluteFolderOf(path));
        MakeFolder(AbsoluteName(path), 0700);
    }
    return FolderExists(path) && !IsSymLink(path);
}

bool FolderExists(const QString &path)
{
    return IsFolder(path);
}

bool IsFolderEmpty(const QString &path)
{
    // Entries whose names begin with '.' count, and ClearFolder removes them
    // with the rest: a save packs every file of the work folder into the
    // user's data file, so a hidden file left there by an earlier data set or
    // by anyone else would travel into it, and a decrypted copy must not stay
    // behind once the folder is reported empty.
    if (!IsFolder(path) || IsSymLink(path))
        return true;
    return FolderEntries(path).isEmpty();
}

bool ClearFolder(const QString &path, bool keepFolder)
{
    if (!PathExists(path) && !IsSymLink(path))
        return true;
    if (keepFolder && IsFolderEmpty(path))
        return true;
    const QString folder = AbsoluteName(path);
    for (const TFolderEntry &entry : FolderEntries(folder)) {
        const QString name = folder + u'/' + entry.Name;
        if (entry.Folder && !entry.Link) {
            // A read-only folder cannot lose its entries; give the owner write access.
            ChangeMode(name, 0700);
            ClearFolder(name, false);
        } else {
            TSysEnv::Remove(name);
        }
    }
    if (keepFolder)
        return IsFolderEmpty(path);
    return ::rmdir(EncodeSystemName(path).constData()) == 0 && !PathExists(path);
}

QString FindFileIn(const QString &folder, const QString &mask)
{
    // The first file by name, so the same file is found at every start.
    const QString base = AbsoluteName(folder);
    QStringList names;
    for (const TFolderEntry &e : FolderEntries(base, {mask}))
        if (!e.Folder && IsRegularFile(base + u'/' + e.Name))
            names << e.Name;
    if (names.isEmpty())
        return {};
    std::sort(names.begin(), names.end());
    return base + u'/' + names.first();
}

void FindFileNearExe(const QString &mask, QString &path)
{
    path = FindFileIn(AbsoluteFolderOf(ProgramFile()), mask);
}

QString MimePackageFile(const QString &typeName)
{
    return DataHome() + QStringLiteral("/mime/packages/zorbel-") + typeName.toLower() + QStringLiteral(".xml");
}

QString DesktopExecArgument(const QString &program)
{
    // Inside the quotes '"', '`', '$' and '\' take a backslash and '%' is
    // doubled (field codes); then the whole value is escaped again as a
    // desktop-entry string, which doubles every backslash.
    if (NameHasLostBytes(program))
        return QString();
    QString quoted;
    for (QChar c : program) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QString(); // no way to write a control character in Exec
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        else if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted = u'"' + quoted + u'"';
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    return quoted;
}

QString DesktopEntryFile(const QString &typeName)
{
    return DataHome() + QStringLiteral("/applications/zorbel-") + typeName.toLower() + QStringLiteral(".desktop");
}

QString UserIconFile()
{
    return DataHome() + QStringLiteral("/icons/hicolor/256x256/apps/zorbel.png");
}

QString UserDefaultsFile()
{
    return DataHome() + QStringLiteral("/applications/mimeapps.list");
}

QString InstalledDesktopEntry()
{
    const QString home = DataHome();
    for (const QString &folder : SystemDataFolders()) {
        if (folder == home)
            continue;
        const QString entry = folder + QStringLiteral("/applications/") + InstalledEntryName;
        if (IsRegularFile(entry))
            return entry;
    }
    return {};
}

namespace {

// Runs tool on path, its input and (when waited for) its output going
// nowhere; waits for it at most ten seconds (then it is killed), or leaves it
// to run alone (through a second fork, so that no child is left unreaped).
// Started with fork() and exec, not QProcess: Qt starts a program with a
// vfork-like clone whose child runs in this process's own memory, and the
// thread sanitizer build, which follows fork(), then loses sight of the
// program's locks for the rest of the run.
// Both names go to the tool byte for byte: a home whose name is not UTF-8
// reaches its own folder, not a lossy look-alike.
void RunDesktopTool(const QByteArray &tool, const QString &path, bool wait)
{
    QByteArray program = tool, argument = EncodeSystemName(path);
    char *argv[] = {program.data(), argument.data(), nullptr};
    const pid_t child = ::fork();
    if (child < 0)
        return;
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            if (wait)
                ::dup2(null, 1);
        }
        if (!wait && ::fork() != 0)
            ::_exit(0);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    int status = 0;
    if (wait) {
        QElapsedTimer clock;
        clock.start();
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (clock.elapsed() > 10000) {
                ::kill(child, SIGKILL);
                break;
            }
            ::usleep(10000);
        }
    }
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

// The program file named name in a folder of $PATH, as the system's bytes;
// empty when there is none.
QByteArray FindTool(const char *name)
{
    for (const QByteArray &folder : qgetenv("PATH").split(':')) {
        if (!folder.startsWith('/'))
            continue;
        const QByteArray tool = folder + '/' + name;
        struct stat st {};
        if (::stat(tool.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(tool.constData(), X_OK) == 0)
            return tool;
    }
    return {};
}

} // namespace

void RefreshDesktopDatabases(const QString &dataFolder, bool wait)
{
    // Each tool rebuilds the cache of one folder; a desktop without them
    // reads the folders as they are.
    const std::pair<const char *, const char *> steps[] = {{"update-mime-database", "/mime"},
                                                          {"update-desktop-database", "/applications"}};
    for (const auto &[name, folder] : steps) {
        const QByteArray tool = FindTool(name);
        const QString path = dataFolder + QLatin1String(folder);
        if (tool.isEmpty() || !FolderExists(path))
            continue;
        RunDesktopTool(tool, path, wait);
    }
}

bool RegisterFileType(const QString &extension, const QString &typeName, const QString &description,
                      bool doRegister)
{
    try {
        TRegistry reg;
        if (reg.KeyExists(QStringLiteral("Software\\Ventaro\\Lumvara")))
            reg.DeleteKey(QStringLiteral("Software\\Ventaro\\Lumvara"));
    } catch (const Exception &) {
        // A stale key of another program's name holds no data of this one.
    }
    if (typeName.isEmpty())
        return PathExists(MimePackageFile(typeName));
    const QString mimeFile = MimePackageFile(typeName);
    const QString desktopFile = DesktopEntryFile(typeName);
    const QString installed = InstalledDesktopEntry();
    const bool existed = PathExists(mimeFile) || !installed.isEmpty();
    // The files of the user's registration: what the install ships, with the
    // Exec line naming this program file (extension and MIME type are those
    // of the shipped MIME package).
    Q_UNUSED(extension);
    const QString mimeType = QStringLiteral("application/x-") + typeName.toLower();
    if (doRegister && installed.isEmpty()) {
        bool changed = WriteIfChanged(mimeFile, ResourceBytes(MimeResource));
        changed = WriteIfChanged(UserIconFile(), ResourceBytes(IconResource)) || changed;
        const QByteArray entry = UserDesktopEntry();
        if (!entry.isEmpty()) {
            changed = WriteIfChanged(desktopFile, entry) || changed;
            SetInstalledDefault(mimeType, true);
        }
        // A cache missing (the desktop's tools came after the files were
        // written) is made now: GLib finds the program for a ".den" only
        // through the applications folder's cache.
        if (changed || !PathExists(DataHome() + QStringLiteral("/applications/mimeinfo.cache")) ||
            !PathExists(DataHome() + QStringLiteral("/mime/mime.cache")))
            RefreshDatabases();
    } else {
        // Unregistering, or the installed program's own entry and type serve:
        // a user copy (from a run out of a build folder) would shadow them.
        bool removed = false;
        for (const QString &file : {mimeFile, desktopFile, UserIconFile()})
            removed = TSysEnv::Remove(file) || removed;
        SetInstalledDefault(mimeType, false);
        if (removed)
            RefreshDatabases();
        if (!doRegister) {
            try {
                TRegistry reg;
                const QString key = QStringLiteral("Software\\Ventaro\\") + description;
                if (reg.KeyExists(key))
                    reg.DeleteKey(key);
            } catch (const Exception &) {
                // A settings key left behind holds only window places and options.
            }
        }
    }
    return existed;
}

} // namespace zorbel
