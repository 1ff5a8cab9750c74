// Path questions over POSIX calls with the byte-exact codec (see SysPaths.h).
#include "platform/system/SysPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorbel {

namespace {

// Every path handed to a POSIX call in this file passes through here, so the kept bytes of a
// decoded name reach the system unchanged.
QByteArray Native(const QString &path) { return EncodeSystemName(path); }

} // namespace

QString SystemTempFolder()
{
    // An unset TMPDIR reads as an empty array and decodes to a name that is not absolute, so it
    // falls to /tmp. A relative TMPDIR falls to /tmp the same way.
    const QString tmp = DecodeSystemName(qgetenv("TMPDIR"));
    return QDir::cleanPath(QDir::isAbsolutePath(tmp) ? tmp : QStringLiteral("/tmp"));
}

namespace {

// An environment variable's value as a folder: byte-exact, cleaned; empty
// unless it is an absolute path.
QString FolderFromEnvironment(const char *name)
{
    const QString value = DecodeSystemName(qgetenv(name));
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
}

} // namespace

QString HomeFolder()
{
    const QString home = FolderFromEnvironment("HOME");
    if (!home.isEmpty())
        return home;
    // getpwuid can give no entry, or an entry with no pw_dir. Either case leaves an empty name,
    // which the absolute check below turns into an empty result.
    const passwd *entry = ::getpwuid(::getuid());
    const QString own = entry && entry->pw_dir ? DecodeSystemName(QByteArray(entry->pw_dir)) : QString();
    return QDir::isAbsolutePath(own) ? QDir::cleanPath(own) : QString();
}

QString UserDataHome()
{
    const QString data = FolderFromEnvironment("XDG_DATA_HOME");
    if (!data.isEmpty())
        return data;
    const QString home = HomeFolder();
    // cleanPath also folds a trailing slash of the home: "/home/u/" joined with "/.local/share"
    // gives "/home/u//.local/share", cleaned to "/home/u/.local/share".
    return home.isEmpty() ? QString() : QDir::cleanPath(home + QStringLiteral("/.local/share"));
}

QString UserConfigHome()
{
    const QString config = FolderFromEnvironment("XDG_CONFIG_HOME");
    if (!config.isEmpty())
        return config;
    const QString home = HomeFolder();
    return home.isEmpty() ? QString() : QDir::cleanPath(home + QStringLiteral("/.config"));
}

QStringList SystemDataFolders()
{
    QStringList folders;
    // An unset variable splits into one empty entry. Empty entries from "::" and relative entries
    // decode to names that are not absolute and are dropped.
    for (const QByteArray &entry : qgetenv("XDG_DATA_DIRS").split(':')) {
        const QString folder = DecodeSystemName(entry);
        if (QDir::isAbsolutePath(folder))
            folders << QDir::cleanPath(folder);
    }
    // The defaults stand in only when no entry survived. They are never appended after real
    // entries.
    if (folders.isEmpty())
        folders << QStringLiteral("/usr/local/share") << QStringLiteral("/usr/share");
    return folders;
}

QString ProgramFile()
{
    // readlink writes no terminator and returns the length. A result that fills the whole buffer
    // may have been cut, so only n strictly below PATH_MAX is taken as the whole name.
    QByteArray name(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlink("/proc/self/exe", name.data(), size_t(name.size()));
    if (n > 0 && n < name.size())
        return DecodeSystemName(name.left(n));
    return QCoreApplication::applicationFilePath();
}

QString AbsoluteName(const QString &path)
{
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    // getcwd fails with ERANGE while the buffer is too short, so the loop doubles it (4096, 8192,
    // ...) until the name fits. Any other error falls back to Qt's lossy current path.
    QByteArray cwd(4096, Qt::Uninitialized);
    while (!::getcwd(cwd.data(), size_t(cwd.size()))) {
        if (errno != ERANGE)
            return QDir::cleanPath(QDir::currentPath() + u'/' + path);
        cwd.resize(cwd.size() * 2);
    }
    // The name ends at getcwd's terminator inside the larger buffer. Cutting it there drops the
    // uninitialised tail before decoding.
    cwd.truncate(qsizetype(qstrlen(cwd.constData())));
    // An empty path gives the current folder itself, not the folder with a trailing "/".
    return QDir::cleanPath(DecodeSystemName(cwd) + (path.isEmpty() ? QString() : u'/' + path));
}

QString AbsoluteFolderOf(const QString &path)
{
    const QString name = AbsoluteName(path);
    // AbsoluteName always starts with '/', so slash is never -1. Slash 0 covers "/" and children
    // of the root: "/etc" gives "/", "/a/b" gives "/a".
    const qsizetype slash = name.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : name.left(slash);
}

QString LocalFileOfUrl(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    // The path is taken still percent-encoded and unescaped to raw bytes here. That way bytes that
    // are not UTF-8 reach DecodeSystemName exactly, rather than through QUrl's own decoding.
    const QString path = DecodeSystemName(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    // A file on another host (file://server/share/x) keeps its host as
    // QUrl::toLocalFile gives it.
    return url.host().isEmpty() ? path : QStringLiteral("//") + url.host() + path;
}

QUrl LocalFileUrl(const QString &path)
{
    // toPercentEncoding escapes every byte except unreserved characters and the kept '/'. A kept
    // byte 0xE9 therefore travels as "%E9", and LocalFileOfUrl gets it back.
    return QUrl::fromEncoded("file://" + EncodeSystemName(AbsoluteName(path)).toPercentEncoding("/"));
}

namespace {

// An empty path counts as missing without a system call. stat follows links, so every question
// built on this reports a dangling link as missing.
bool StatOf(const QString &path, struct stat &st) { return !path.isEmpty() && ::stat(Native(path).constData(), &st) == 0; }

} // namespace

bool PathExists(const QString &path)
{
    struct stat st {};
    return StatOf(path, st);
}

bool IsFolder(const QString &path)
{
    struct stat st {};
    return StatOf(path, st) && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const QString &path)
{
    struct stat st {};
    return StatOf(path, st) && S_ISREG(st.st_mode);
}

bool IsSymLink(const QString &path)
{
    struct stat st {};
    // lstat looks at the link itself rather than at what it points to.
    return !path.isEmpty() && ::lstat(Native(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

qint64 FileSizeOf(const QString &path)
{
    struct stat st {};
    return StatOf(path, st) ? qint64(st.st_size) : -1;
}

int FileModeOf(const QString &path)
{
    struct stat st {};
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    return StatOf(path, st) ? int(st.st_mode & 07777) : -1;
}

QString CanonicalName(const QString &path)
{
    if (path.isEmpty())
        return {};
    // With a null buffer, realpath allocates the result, which is released with free below.
    char *resolved = ::realpath(Native(path).constData(), nullptr);
    if (!resolved)
        return {};
    const QString name = DecodeSystemName(QByteArray(resolved));
    ::free(resolved);
    return name;
}

QString LinkTarget(const QString &path)
{
    QString name = AbsoluteName(path);
    // Each pass replaces name by the next step of the chain and stops at the first name that is
    // not a link. In a loop such as a→b→a, the counter ends the walk with an empty result once 40
    // links have been followed.
    for (int links = 0; IsSymLink(name); ++links) {
        QByteArray to(PATH_MAX, '\0');
        const ssize_t n = ::readlink(Native(name).constData(), to.data(), size_t(to.size()));
        // n equal to the buffer size means the target may be cut, so the chain is abandoned rather
        // than followed to a wrong name.
        if (links == 40 || n <= 0 || n >= to.size())
            return {};
        to.truncate(n);
        // A relative link starts from the link's folder as the file system
        // reaches it, and a ".." in it climbs from there, not from the text.
        if (!to.startsWith('/'))
            to = Native(CanonicalName(AbsoluteFolderOf(name))) + '/' + to;
        // Only the target's folder is canonicalised; its last part is kept as written so the next
        // pass can test whether it is a link. Example: /x is a link to /y/z and /x/l → ../d/f. The
        // target becomes "/y/z/../d/f", its folder resolves to "/y/d", and the name is "/y/d/f".
        const qsizetype slash = to.lastIndexOf('/');
        const QString folder = CanonicalName(DecodeSystemName(slash > 0 ? to.left(slash) : QByteArray("/")));
        const QString last = DecodeSystemName(to.mid(slash + 1));
        // When the target's folder does not exist, CanonicalName gives empty and the raw target is
        // only made absolute and cleaned.
        name = folder.isEmpty() ? AbsoluteName(DecodeSystemName(to)) : AbsoluteName(folder + u'/' + last);
    }
    return name;
}

TPathKind PathKindOf(const QString &path)
{
    struct stat st {};
    if (!StatOf(path, st))
        return TPathKind::Missing;
    if (S_ISREG(st.st_mode))
        return TPathKind::File;
    if (S_ISDIR(st.st_mode))
        return TPathKind::Folder;
    if (S_ISFIFO(st.st_mode))
        return TPathKind::Fifo;
    // Anything not regular, folder, FIFO or socket lands here, including character and block
    // devices.
    return S_ISSOCK(st.st_mode) ? TPathKind::Socket : TPathKind::Device;
}

bool PathAccessible(const QString &path, int how) { return ::access(Native(path).constData(), how) == 0; }

// errno is read directly after chmod fails, before any other call can change it.
int ChangeMode(const QString &path, int mode) { return ::chmod(Native(path).constData(), mode_t(mode)) == 0 ? 0 : errno; }

bool MakeFolder(const QString &path, int mode) { return ::mkdir(Native(path).constData(), mode_t(mode)) == 0; }

bool MakeFolders(const QString &path, int mode)
{
    if (path.isEmpty())
        return false;
    const QString folder = AbsoluteName(path);
    // The recursion climbs to the first folder that exists, then makes each missing one on the way
    // back down.
    if (IsFolder(folder))
        return true;
    if (folder != QLatin1String("/") && !MakeFolders(AbsoluteFolderOf(folder), mode))
        return false;
    // If another process makes the folder first, mkdir fails, but the IsFolder check still reports
    // success.
    return MakeFolder(folder, mode) || IsFolder(folder);
}

// A folder already gone counts as removed. A folder that still holds entries makes rmdir fail, and
// the result is false.
bool RemoveFolder(const QString &path) { return ::rmdir(Native(path).constData()) == 0 || errno == ENOENT; }

namespace {

// Name matches the wildcard pattern: '*' any run, '?' one unit, other units
// themselves, case ignored. Works on UTF-16 units, so a kept byte is one.
bool WildcardMatch(QStringView pattern, QStringView name)
{
    // starP and starN record the last '*' seen and where its run in name currently ends, so a
    // later mismatch can let the star swallow one more unit.
    qsizetype p = 0, n = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == u'?' || pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            // Example: "*.txt" against "a.b.txt". The first '.' matches, then 'b' fails against
            // 't'. Each retry lets the star take one more unit and starts again after it, until
            // ".txt" lines up with the end.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty run, so "a*" matches "a" and "*" matches "".
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

} // namespace

QList<TFolderEntry> FolderEntries(const QString &folder, const QStringList &patterns)
{
    QList<TFolderEntry> entries;
    DIR *dir = ::opendir(Native(folder).constData());
    if (!dir)
        return entries;
    // The slash is added only when missing, so the folder "/" gives the prefix "/" and not "//".
    const QByteArray prefix = Native(folder.endsWith(u'/') ? folder : folder + u'/');
    while (const dirent *e = ::readdir(dir)) {
        // The raw bytes are kept for lstat; they are decoded only for the entry's name and the
        // pattern match.
        const QByteArray bytes(e->d_name);
        if (bytes == "." || bytes == "..")
            continue;
        TFolderEntry entry;
        entry.Name = DecodeSystemName(bytes);
        if (!patterns.isEmpty() && std::none_of(patterns.begin(), patterns.end(), [&](const QString &p) {
                return WildcardMatch(p, entry.Name);
            }))
            continue;
        const QByteArray full = prefix + bytes;
        struct stat st {};
        // An entry whose lstat fails is still listed, with Folder and Link both false.
        if (::lstat(full.constData(), &st) == 0) {
            entry.Link = S_ISLNK(st.st_mode);
            // A link gets a second stat that follows it, so a link to a folder is both Link and
            // Folder. A dangling link is Link only.
            entry.Folder = S_ISDIR(st.st_mode) || (entry.Link && ::stat(full.constData(), &st) == 0 && S_ISDIR(st.st_mode));
        }
        entries << entry;
    }
    ::closedir(dir);
    return entries;
}

QString ReachableName(const QString &shown, bool *ambiguous)
{
    if (ambiguous)
        *ambiguous = false;
    // A name without U+FFFD cannot stand for lost bytes, so it comes back as given, even when it
    // is relative.
    if (!shown.contains(QChar(0xFFFD)))
        return shown;
    // A part that holds U+FFFD is looked up among its folder's entries even
    // when a name with that very text exists: a file truly named so and one
    // whose bytes Qt shows so look the same in the dialog, and choosing one
    // must not open (or save over) the other.
    const QStringList parts = AbsoluteName(shown).split(u'/');
    QString path;
    // parts[0] is the empty text before the leading '/', so the walk starts at 1 and builds path
    // from the root.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        QString next = path + u'/' + parts[i];
        if (parts[i].contains(QChar(0xFFFD))) {
            QStringList found;
            for (const TFolderEntry &e : FolderEntries(path.isEmpty() ? QStringLiteral("/") : path))
                if (QFile::decodeName(EncodeSystemName(e.Name)) == parts[i])
                    found << e.Name;
            if (found.size() > 1) {
                if (ambiguous)
                    *ambiguous = true;
                return {};
            }
            // When no entry looks like the part, the name is taken as a new one and returned as
            // given, not the partly resolved path.
            if (found.isEmpty())
                return shown;
            next = path + u'/' + found.first();
        }
        path = next;
    }
    return path;
}

} // namespace zorbel
