// File primitives: the private temporary folder, moves, copies, times, attributes, atomic saves.
#include "platform/system/SysFiles.h"

#include "platform/rtl/Exceptions.h"
#include "support/FaultEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace zorbel;

namespace {

QByteArray Native(const QString &path) { return QFile::encodeName(path); }

void Put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

QByteArray Get(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

unsigned ModeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(Native(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0xffffu;
}

// A fixed time with milliseconds, away from any daylight-saving change.
const QDateTime Noon = QDateTime(QDate(2024, 2, 29), QTime(12, 34, 56, 789));

class SysFilesTest : public testing::Test {
protected:
    QString At(const QString &name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

} // namespace

// The private folder is the base plus "zorbel-" and the user's id, with a trailing slash. For uid
// 1000 it is ".../zorbel-1000/". It is made with mode 0700 on first call.
TEST_F(SysFilesTest, TempFolderIsPrivateToTheUser)
{
    const QString expected = At(QStringLiteral("zorbel-%1/").arg(::getuid()));
    EXPECT_EQ(UserTempFolder(dir_.path()), expected);
    EXPECT_EQ(ModeOf(expected), 0700u);

    // An existing folder of ours with loose rights is narrowed.
    ASSERT_EQ(::chmod(Native(expected).constData(), 0777), 0);
    // A base given with a trailing slash must yield the same name. The folder was just widened to
    // 0777, so this call also shows an existing folder is taken back to 0700.
    EXPECT_EQ(UserTempFolder(dir_.path() + QLatin1Char('/')), expected);
    EXPECT_EQ(ModeOf(expected), 0700u);
}

// Two plantings are refused with an empty name: a link standing at our folder's name, and a real
// folder owned by another uid.
TEST_F(SysFilesTest, TempFolderRefusesWhatSomeoneElsePlanted)
{
    const QString name = QStringLiteral("zorbel-%1").arg(::getuid());
    QTemporaryDir linkBase, foreignBase, target;
    ASSERT_EQ(::symlink(Native(target.path()).constData(), Native(linkBase.filePath(name)).constData()), 0);
    EXPECT_EQ(UserTempFolder(linkBase.path()), QString());

    const QByteArray foreign = Native(foreignBase.filePath(name));
    ASSERT_EQ(::mkdir(foreign.constData(), 0700), 0);
    // Giving a folder to uid+1 needs privilege, so an ordinary user skips the second half.
    if (::chown(foreign.constData(), ::getuid() + 1, ::getgid()) != 0)
        GTEST_SKIP() << "cannot give a folder to another user here";
    EXPECT_EQ(UserTempFolder(foreignBase.path()), QString());
}

// The move goes into another folder over an existing file. It must carry the contents and the
// modification time set just before.
TEST_F(SysFilesTest, MoveReplacesTheTargetAcrossFolders)
{
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("other")));
    const QString source = At(QStringLiteral("data.den"));
    const QString target = At(QStringLiteral("other/data.bak"));
    Put(source, "new");
    Put(target, "old");
    ASSERT_EQ(FileSetDate(source, Noon), 0);

    EXPECT_TRUE(MoveFileReplace(source, target));
    EXPECT_FALSE(QFile::exists(source));
    EXPECT_EQ(Get(target), "new");
    EXPECT_EQ(FileAge(target), Noon);

    // Both refused moves, a gone source and a folder as target, must leave the target's contents
    // as they were.
    EXPECT_FALSE(MoveFileReplace(source, target)); // the source is gone
    EXPECT_EQ(Get(target), "new");
    EXPECT_FALSE(MoveFileReplace(target, At(QStringLiteral("other")))); // onto a folder
    EXPECT_EQ(Get(target), "new");
}

// The source sits on a second file system, so the move cannot be a plain rename. The test checks
// contents, time and mode all arrive and the source is removed.
TEST_F(SysFilesTest, MoveAcrossFileSystemsCopiesAndDeletes)
{
    // /dev/shm is a memory file system on most Linux machines.
    QTemporaryDir shm(QStringLiteral("/dev/shm/zorbel-test-XXXXXX"));
    struct stat a {}, b {};
    // Equal st_dev means both folders share one device, and there is nothing to test.
    if (!shm.isValid() || ::stat(Native(shm.path()).constData(), &a) != 0
        || ::stat(Native(dir_.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system at hand";

    const QString source = shm.filePath(QStringLiteral("~~.bak"));
    const QString target = At(QStringLiteral("data.den"));
    // One 'A' in a run of 300000 'z' bytes shows any chunk written out of place or dropped.
    QByteArray big(300000, 'z');
    big[123456] = 'A';
    Put(source, big);
    Put(target, "old");
    ASSERT_EQ(::chmod(Native(source).constData(), 0640), 0);
    ASSERT_EQ(FileSetDate(source, Noon), 0);

    EXPECT_TRUE(MoveFileReplace(source, target));
    EXPECT_FALSE(QFile::exists(source));
    EXPECT_EQ(Get(target), big);
    EXPECT_EQ(FileAge(target), Noon);
    EXPECT_EQ(ModeOf(target), 0640u);
}

// A false third argument lets the copy replace its target. With true, an existing target is
// refused and left as it was.
TEST_F(SysFilesTest, CopyKeepsContentsModeAndTimeAndNeverHalfReplaces)
{
    const QString source = At(QStringLiteral("a.den"));
    const QString target = At(QStringLiteral("b.den"));
    // The explicit length of 5 keeps the leading NUL byte; without it the array would stop at the
    // NUL and be empty.
    Put(source, QByteArray("\0PK\x03\x04", 5));
    ASSERT_EQ(::chmod(Native(source).constData(), 0444), 0);
    ASSERT_EQ(FileSetDate(source, Noon), 0);

    EXPECT_TRUE(CopyFile(source, target, false));
    EXPECT_EQ(Get(target), QByteArray("\0PK\x03\x04", 5));
    EXPECT_EQ(ModeOf(target), 0444u);
    EXPECT_EQ(FileAge(target), Noon);
    EXPECT_EQ(Get(source), QByteArray("\0PK\x03\x04", 5));

    Put(At(QStringLiteral("c.den")), "keep");
    EXPECT_FALSE(CopyFile(source, At(QStringLiteral("c.den")), true));
    EXPECT_EQ(Get(At(QStringLiteral("c.den"))), "keep");
    EXPECT_FALSE(CopyFile(At(QStringLiteral("missing")), At(QStringLiteral("c.den")), false));
    EXPECT_FALSE(CopyFile(dir_.path(), At(QStringLiteral("c.den")), false)); // a folder
    EXPECT_EQ(Get(At(QStringLiteral("c.den"))), "keep");
    // a.den, b.den and c.den are the only files. A fourth would be a temporary left by one of the
    // failed copies.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).size(), 3); // no temporary left
}

// Times are set and read back to the millisecond. A missing path or a folder reads as an invalid
// time, and setting a missing file's time returns nonzero.
TEST_F(SysFilesTest, FileTimes)
{
    const QString file = At(QStringLiteral("R1.bak"));
    Put(file, "x");
    EXPECT_EQ(FileSetDate(file, Noon), 0);
    EXPECT_EQ(FileAge(file), Noon);
    // One and a half seconds past the epoch in UTC must come back as exactly 1500 ms, so
    // sub-second precision holds near zero too.
    const QDateTime early(QDate(1970, 1, 1), QTime(0, 0, 1, 500), QTimeZone::utc());
    EXPECT_EQ(FileSetDate(file, early), 0);
    EXPECT_EQ(FileAge(file).toMSecsSinceEpoch(), 1500);

    EXPECT_FALSE(FileAge(At(QStringLiteral("missing"))).isValid());
    EXPECT_FALSE(FileAge(dir_.path()).isValid());
    EXPECT_NE(FileSetDate(At(QStringLiteral("missing")), Noon), 0);
}

// Reading and setting a file's time go through the seam: a refused call
// reads as no time and sets nothing, and a copy whose time cannot be set is
// no copy (its target untouched).
TEST_F(SysFilesTest, FileTimesGoThroughTheSeam)
{
    const QString file = At(QStringLiteral("R2.bak"));
    Put(file, "x");
    ASSERT_EQ(FileSetDate(file, Noon), 0);
    const QDateTime later = Noon.addDays(3);
    test::TFaultEnv env;
    TSysEnvScope scope(env);
    // A refused time read shows as an invalid date rather than an error code.
    env.FailCall(TSysOp::FileTime, 1, EIO);
    EXPECT_FALSE(FileAge(file).isValid());
    EXPECT_EQ(FileAge(file), Noon);
    env.FailCall(TSysOp::FileTime, 1, EPERM);
    // Setting the time returns the seam's errno unchanged, and the file keeps Noon.
    EXPECT_EQ(FileSetDate(file, later), EPERM);
    EXPECT_EQ(FileAge(file), Noon);
    EXPECT_TRUE(TSysEnv::ModifiedTime(dir_.path()).isValid()); // a folder has a time too

    const QString target = At(QStringLiteral("R3.bak"));
    Put(target, "keep");
    // The copy's time step fails, so the copy reports failure and "keep" stays in the target. The
    // unarmed retry then succeeds and carries Noon.
    env.FailCall(TSysOp::FileTime, 1, EIO);
    EXPECT_FALSE(CopyFile(file, target, false));
    EXPECT_EQ(Get(target), "keep");
    EXPECT_TRUE(CopyFile(file, target, false));
    EXPECT_EQ(FileAge(target), Noon);
}

// A plain file reads as archive only and a dot-name adds hidden. A folder reads as directory
// alone, and a missing path gives -1.
TEST_F(SysFilesTest, AttributesMapToTheZipBits)
{
    const QString file = At(QStringLiteral("Zorbel.den"));
    const QString hidden = At(QStringLiteral(".hidden"));
    Put(file, "x");
    Put(hidden, "x");
    EXPECT_EQ(FileGetAttr(file), faArchive);
    EXPECT_EQ(FileGetAttr(hidden), faArchive | faHidden);
    EXPECT_EQ(FileGetAttr(dir_.path()), faDirectory);
    EXPECT_EQ(FileGetAttr(At(QStringLiteral("missing"))), -1);

    EXPECT_EQ(FileSetAttr(file, faReadOnly | faArchive), 0);
    EXPECT_EQ(FileGetAttr(file), faReadOnly | faArchive);
    // Read-only must clear every write bit: owner, group and other.
    EXPECT_EQ(ModeOf(file) & 0222, 0u);
    EXPECT_EQ(FileSetAttr(file, faArchive), 0);
    EXPECT_EQ(FileGetAttr(file), faArchive);
    EXPECT_NE(FileSetAttr(At(QStringLiteral("missing")), 0), 0);
}

// The program's own name produces mode 0600. Each step of the save is made to fail once in turn.
TEST_F(SysFilesTest, AtomicSaveCreatesTheFolderAndSurvivesFailures)
{
    const QString file = At(QStringLiteral("deep/er/store.json"));
    SaveFileAtomically(file, TNamedBy::Program, "first");
    EXPECT_EQ(Get(file), "first");
    EXPECT_EQ(ModeOf(file), 0600u);

    // Creating the temporary file, writing it, syncing it, renaming it over the file.
    for (TSysOp failAt : {TSysOp::Open, TSysOp::Write, TSysOp::Flush, TSysOp::Rename}) {
        test::TFaultEnv env;
        env.FailCall(failAt, 1);
        TSysEnvScope scope(env);
        // Every failure throws EWriteError and leaves the old "first" in place.
        EXPECT_THROW(SaveFileAtomically(file, TNamedBy::User, "second, longer contents"), EWriteError);
        EXPECT_EQ(Get(file), "first");
        // Hidden files are counted as well, so a dot-named temporary left behind would show up
        // here.
        EXPECT_EQ(QDir(At(QStringLiteral("deep/er"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
    // Empty contents are a valid save and give an empty file.
    SaveFileAtomically(file, TNamedBy::User, QByteArray());
    EXPECT_EQ(Get(file), QByteArray());

    // A link, to a file of the longest name the system takes or dangling
    // into a missing folder: a name the user chose writes the file the link
    // names and stays a link; the program's own name replaces the link with
    // the file and writes or makes nothing where it led.
    const QString longest = At(QString(255, u'x')), link = At(QStringLiteral("link.json"));
    const QString dangling = At(QStringLiteral("gone/away.json")), loose = At(QStringLiteral("loose.json"));
    for (TNamedBy by : {TNamedBy::Program, TNamedBy::User}) {
        SCOPED_TRACE(by == TNamedBy::User ? "user" : "program");
        const bool follows = by == TNamedBy::User;
        // The comma expressions clear the links, the dangling target's folder and its file left by
        // the previous round.
        QFile::remove(link), QFile::remove(loose), QDir(At("gone")).removeRecursively();
        Put(longest, "before");
        // A 255-character name is used so that deriving a temporary beside the link's target must
        // still fit a name.
        ASSERT_TRUE(QFile::link(longest, link) && QFile::link(dangling, loose));
        SaveFileAtomically(link, by, "through");
        SaveFileAtomically(loose, by, "loose");
        EXPECT_EQ(Get(longest), follows ? "through" : "before");
        EXPECT_EQ(Get(link), "through");
        EXPECT_EQ(QFileInfo(link).isSymLink(), follows);
        EXPECT_EQ(Get(dangling), follows ? "loose" : "<missing>");
        // Only a user-chosen name creates the missing folder "gone" that the dangling link points
        // into.
        EXPECT_EQ(QFileInfo::exists(At("gone")), follows);
    }
}

// A bound equal to the size is accepted and one byte less is TooLarge. Every failure leaves the
// output empty.
TEST_F(SysFilesTest, WholeFileReadsEverythingWithinItsBoundOrFails)
{
    const QString file = At(QStringLiteral("store.json"));
    QByteArray big(200000, 'x');
    // The last byte differs, so a read that stops one short is caught.
    big[199999] = 'y';
    Put(file, big);
    QByteArray data;
    EXPECT_TRUE(ReadWholeFile(file, big.size(), data).Ok());
    EXPECT_EQ(data, big);
    EXPECT_EQ(ReadWholeFile(file, big.size() - 1, data).Fault, TReadFault::TooLarge);
    EXPECT_TRUE(data.isEmpty());
    EXPECT_EQ(ReadFaultText(ReadWholeFile(file, ReadBound::CheckedList, data)), QString::fromUtf8("Файл больше 64 КБ."));
    // A link to a regular file is followed.
    const QString link = At(QStringLiteral("link.json"));
    ASSERT_EQ(::symlink(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()), 0);
    // With -1 all 200000 bytes come back through the link.
    EXPECT_TRUE(ReadWholeFile(link, -1, data).Ok());
    EXPECT_EQ(data, big);
    const TReadResult missing = ReadWholeFile(At(QStringLiteral("missing")), -1, data);
    EXPECT_EQ(missing.Fault, TReadFault::Missing);
    EXPECT_EQ(ReadFaultText(missing), QString::fromUtf8("Файл не найден."));
    EXPECT_TRUE(data.isEmpty());
    // A file whose size says nothing of what it yields (the kernel's own
    // files say 0) is still read no further than one byte past the bound.
    test::TFaultEnv counting;
    {
        TSysEnvScope scope(counting);
        // A bound of 10 with a file whose reported size is 0 is refused after a single read of 11
        // bytes.
        EXPECT_EQ(ReadWholeFile(QStringLiteral("/proc/self/maps"), 10, data).Fault, TReadFault::TooLarge);
    }
    EXPECT_EQ(counting.Calls(TSysOp::Read), 1) << "11 bytes in one read";
    test::TFaultEnv env;
    // The second read fails, so part of the file has already been taken. The result must still be
    // Failed with nothing kept.
    env.FailCall(TSysOp::Read, 2, EIO); // after the first 64 KB
    TSysEnvScope scope(env);
    const TReadResult failed = ReadWholeFile(file, -1, data);
    EXPECT_EQ(failed.Fault, TReadFault::Failed);
    EXPECT_EQ(ReadFaultText(failed), QString::fromUtf8("Ошибка ввода-вывода."));
    EXPECT_TRUE(data.isEmpty());
}
