// The lock of an open data file (TDataFileLock, see ZorbFile.h).
#include "core/ZorbFile.h"
#include "platform/system/SysEnv.h"
#include "platform/system/SysFiles.h"
#include "platform/system/SysNames.h"

#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorbel {

namespace {

QString UserName()
{
    if (const passwd *pw = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(::getuid());
}

// What a lock file says of its holder: "user\nhost\npid\n".
QString HolderOf(int fd)
{
    char buffer[512] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    const QStringList lines = QString::fromUtf8(buffer, n > 0 ? int(n) : 0).split(u'\n');
    if (lines.size() < 3 || lines[0].isEmpty())
        return {};
    return lines[0] + u'@' + lines[1] + QStringLiteral(", процесс ") + lines[2];
}

} // namespace

TDataFileLock::~TDataFileLock() { Release(); }

namespace {

// Whether the open file fd is a lock file a copy left: a regular file empty
// (a copy ended between making it and writing it) or holding only
// "user\nhost\npid\n". Anything else under the lock's name is a file of
// someone else's, never written or removed.
bool IsLeftLock(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 512)
        return false;
    char buffer[513] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0)
        return n == 0;
    const QByteArray text(buffer, int(n));
    const QList<QByteArray> lines = text.split('\n');
    bool pid = false;
    return lines.size() == 4 && lines[3].isEmpty() && !lines[0].isEmpty() && lines[2].toLongLong(&pid) > 0 && pid;
}

} // namespace

bool TDataFileLock::Acquire(const QString &File, QString &Holder)
{
    Release();
    Holder.clear();
    error_ = 0;
    const QString file = DataFileTarget(File);
    const QString lockFile = LockFileNameOf(file);
    const QByteArray path = EncodeSystemName(lockFile);
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Made afresh, or an entry already there (another copy's lock, one a
        // copy left, or a file of someone else's) opened as it is. Never
        // waiting: a FIFO under the lock's name would hold the opening up.
        const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
        int fd = TSysEnv::Open(lockFile, O_RDWR | O_CREAT | O_EXCL | flags, 0644);
        bool made = fd >= 0;
        if (fd < 0 && errno == EEXIST)
            fd = TSysEnv::Open(lockFile, O_RDWR | flags);
        // Another user's lock file is locked just as well through a reading
        // descriptor. In a folder the user cannot write there may be none at
        // all (ENOENT): no copy then holds one.
        bool unwritable = fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM);
        bool writable = fd >= 0;
        if (unwritable) {
            fd = TSysEnv::Open(lockFile, O_RDONLY | flags);
            unwritable = fd < 0 && (errno == ENOENT || errno == EACCES || errno == EROFS || errno == EPERM);
        }
        if (fd < 0) {
            // Gone between the two openings: made afresh on the next try.
            if (errno == ENOENT && !unwritable)
                continue;
            // A folder that takes no new file takes no new data file either:
            // no copy can write there, so none needs keeping out.
            if (unwritable) {
                file_ = file;
                return true;
            }
            Holder.clear();
            error_ = errno == ELOOP || errno == EISDIR ? EEXIST : errno;
            return false;
        }
        int rc;
        do
            rc = ::flock(fd, LOCK_EX | LOCK_NB);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            error_ = errno == EWOULDBLOCK ? 0 : errno;
            if (error_ == 0)
                Holder = HolderOf(fd);
            ::close(fd);
            return false;
        }
        // The holder before may have removed the file between our open and
        // our lock: then the lock is on a name no one sees, and we try again.
        struct stat held {}, named {};
        if (::fstat(fd, &held) != 0 || ::stat(path.constData(), &named) != 0 || held.st_ino != named.st_ino ||
            held.st_dev != named.st_dev) {
            ::close(fd);
            continue;
        }
        // An entry of someone else's under the lock's name is refused, as it is.
        if (!made && !IsLeftLock(fd)) {
            ::close(fd);
            error_ = EEXIST;
            return false;
        }
        const QByteArray who = (UserName() + u'\n' + QSysInfo::machineHostName() + u'\n' +
                                QString::number(::getpid()) + u'\n')
                                   .toUtf8();
        if (writable &&
            (::ftruncate(fd, 0) != 0 || ::pwrite(fd, who.constData(), size_t(who.size()), 0) != who.size())) {
            // Locked all the same; only the holder's name is missing.
        }
        fd_ = fd;
        file_ = file;
        lockFile_ = lockFile;
        // Removed at the end only when it is this run's own: made now, or a
        // lock a copy left, written over now.
        owned_ = writable;
        return true;
    }
    return false;
}

void TDataFileLock::Release()
{
    if (fd_ >= 0) {
        // Removed while still locked, so no other copy takes a lock on a
        // file that is about to vanish unnoticed (it checks the name).
        if (owned_)
            ::unlink(EncodeSystemName(lockFile_).constData());
        ::close(fd_);
    }
    fd_ = -1;
    owned_ = false;
    file_.clear();
    lockFile_.clear();
}

void TDataFileLock::Take(TDataFileLock &Other)
{
    if (&Other == this)
        return;
    Release();
    fd_ = Other.fd_;
    file_ = Other.file_;
    lockFile_ = Other.lockFile_;
    owned_ = Other.owned_;
    Other.fd_ = -1;
    Other.owned_ = false;
    Other.file_.clear();
    Other.lockFile_.clear();
}

bool HeldByAnotherCopy(const QString &File, QString *Holder)
{
    const int fd = TSysEnv::Open(LockFileNameOf(DataFileTarget(File)), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    int rc;
    do
        rc = ::flock(fd, LOCK_SH | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    const bool held = rc != 0 && errno == EWOULDBLOCK;
    if (held && Holder)
        *Holder = HolderOf(fd);
    ::close(fd);
    return held;
}

QString HeldCopyText(const QString &File, const QString &Holder)
{
    return QStringLiteral("файл «") + ShownName(File) + QStringLiteral("» открыт в другой копии программы") +
           (Holder.isEmpty() ? QString() : QStringLiteral(" (") + Holder + u')');
}

bool DataFileWritable(const QString &File)
{
    // The file's own mode does not matter: the new archive is renamed over it.
    return PathAccessible(AbsoluteFolderOf(DataFileTarget(File)), W_OK | X_OK);
}

QString ReadOnlyDataFileText(const QString &File)
{
    // The folder of the file a link leads to: the link's own may be writable.
    return QStringLiteral("Файл данных открыт только для чтения: в папку «") +
           ShownName(AbsoluteFolderOf(DataFileTarget(File))) +
           QStringLiteral("» нельзя записать.\rЧтобы сохранить изменения, выберите «Сохранить как…».\r") +
           ShownName(File);
}

QString LockFailedText(const QString &File, int Error)
{
    if (Error == EEXIST)
        return QStringLiteral("Не удалось заблокировать файл данных от записи другой копией программы: имя его "
                              "блокировки «%1» занято другим файлом или папкой.\rПереименуйте их.\r")
                   .arg(ShownName(LockFileNameOf(DataFileTarget(File)))) +
               ShownName(File);
    return QStringLiteral("Не удалось заблокировать файл данных от записи другой копией программы (%1).\r")
               .arg(SystemErrorText(Error)) +
           ShownName(File);
}

QString LockedFileText(const QString &File, const QString &Holder)
{
    return QStringLiteral("Файл данных открыт в другой копии программы") +
           (Holder.isEmpty() ? QString() : QStringLiteral(" (") + Holder + u')') +
           QStringLiteral(".\rЗакройте его там и откройте снова.\r") + ShownName(File);
}

} // namespace zorbel
