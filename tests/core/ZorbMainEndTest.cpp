// How a run shares and ends: one writer per data file across copies with
// different homes, a full disk named as such and asked about once when
// closing, terminating signals while a notice box is up, the X server gone
// under a running program, and no temporary folder or decrypted work copy
// left behind by any start.
#include "ZorbMainRun.h"
#include "core/TulnCommon.h"
#include "core/ZorbCard.h"
#include "core/ZorbFile.h"
#include "platform/system/InstanceMutex.h"
#include "platform/system/SysFiles.h"
#include "support/FaultEnv.h"
#include "support/ChildProcess.h"
#include "support/LedgerInvariants.h"
#include "support/WallClock.h"
#include "support/WhenReady.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zorbel {
namespace {

QString LockedPrefix() { return U("Файл данных открыт в другой копии программы ("); }

class ZorbMainEnd : public ZorbMainRun {
protected:
    // Starts with a data file without a password; whether it holds Account.
    bool Holds(const QString &file, const QString &account) { return ReopenedHoldsAccount(file, QString(), account); }
};

// Runs Body in a forked copy of this process, which ends with what Body
// returns; true when it ended so with 0 within 20 s.
bool EndsWell(const std::function<int()> &Body)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(Body());
    int status = -1;
    return test::WaitChild(child, test::WallClockBound(20000), status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Two copies with different homes (temporary, session, configuration and
// data folders) on one data file: the second is refused for writing, also
// by "save as" over it, and opens it once the first has closed.
TEST_F(ZorbMainEnd, ADataFileOpenInOneCopyIsRefusedToAnother)
{
    const QString file = MakeDataFile("shared.den", QString());
    auto first = Start({file});
    ASSERT_TRUE(first->ReadyToRun());
    AddAccount(*first, U("Первая"));
    {
        TSandbox otherHome;
        TModalScript refused;
        refused.Press("OK");
        auto second = Start({file});
        EXPECT_FALSE(second->ReadyToRun());
        ASSERT_TRUE(refused.Finished());
        const QString text = Texts(refused).value(0);
        EXPECT_TRUE(text.startsWith(LockedPrefix())) << text.toStdString();
        EXPECT_TRUE(text.contains(U("процесс ") + QString::number(::getpid()))) << text.toStdString();
        EXPECT_TRUE(text.endsWith("\r" + file));
        second.reset();

        // Running with a data set of its own: opening and saving over the
        // file are refused alike (the save offering another file), and its
        // own data set stays.
        auto other = Start();
        ASSERT_TRUE(other->ReadyToRun());
        AddAccount(*other, U("Вторая"));
        TModalScript again;
        again.Press("OK").Press("No");
        other->OpenPath(file);
        saveAs = file;
        other->mSaveAsClick(other.get());
        saveAs.clear();
        ASSERT_TRUE(again.Finished()) << Texts(again).join(" | ").toStdString();
        EXPECT_TRUE(Texts(again).value(0).startsWith(LockedPrefix()));
        EXPECT_TRUE(Texts(again).value(1).startsWith(LockedPrefix()));
        EXPECT_TRUE(Texts(again).value(1).endsWith(file + U("\rСохранить данные в другой файл?")));
        EXPECT_TRUE(other->Caption().isEmpty());
        EXPECT_TRUE(HasAccount(*other, U("Вторая")));

        // The first copy saves and closes: now the file opens here, with the
        // first copy's changes.
        first->FConfirm = false;
        EXPECT_TRUE(Close(*first));
        first.reset();
        TModalScript open;
        open.Press("Yes"); // the new data set's changes are given up
        other->OpenPath(file);
        EXPECT_EQ(other->Caption(), file);
        EXPECT_TRUE(HasAccount(*other, U("Первая")));
        other->mCloseNotSaveClick(other.get());
    }
}

// The single-instance lock a link (a copy then runs unguarded): a second copy
// started meanwhile neither sets the first one's live work aside nor empties
// it, and the first still saves.
TEST_F(ZorbMainEnd, AnUnguardedCopyKeepsItsWorkFromASecondOne)
{
    const QString file = MakeDataFile("live.den", QString());
    const QString lock = QDir(UserLockFolder()).filePath("Ventaro_Zorbel.lock");
    QFile::remove(lock);
    ASSERT_TRUE(QFile::link(box.Path("tmp/nowhere"), lock));
    const test::TWhenReady second("the first copy's window up", ReadyMainForm, [&] {
        TFormMain *first = ReadyMainForm();
        AddAccount(*first, U("Живая"));
        EXPECT_TRUE(EndsWell([] {
            ForgetRecentFile();
            TModalScript none;
            return ZorbelMain({}, false) + (none.Seen().empty() ? 0 : 10);
        }));
        EXPECT_TRUE(QFileInfo::exists(first->WorkDir + "/Zorbel.db"));
        EXPECT_FALSE(QFileInfo::exists(box.Path("data/zorbel/LeftWork")) &&
                     !QDir(box.Path("data/zorbel/LeftWork")).isEmpty());
        TModalScript none;
        first->mSaveClick(first);
        EXPECT_TRUE(none.Seen().empty()) << Texts(none).join(" | ").toStdString();
        QCoreApplication::exit(0);
    });
    EXPECT_EQ(ZorbelMain({file}, true), 0);
    EXPECT_TRUE(Holds(file, U("Живая")));
}

// The lock between processes: a copy killed with its file open leaves a lock
// file no one holds, and the next copy takes it over.
TEST(ZorbFileLock, AnotherProcessHoldsTheLockUntilItEnds)
{
    TSandbox box;
    const QString file = box.Path("files/data.den");
    TSandbox::Write(file, "PK");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        TDataFileLock lock;
        QString holder;
        const char ok = lock.Acquire(file, holder) ? 'y' : 'n';
        [[maybe_unused]] const ssize_t n = ::write(fds[1], &ok, 1);
        for (;;)
            ::pause();
    }
    ::close(fds[1]);
    ASSERT_GT(child, 0);
    char ok = 0;
    ASSERT_EQ(::read(fds[0], &ok, 1), 1);
    ::close(fds[0]);
    ASSERT_EQ(ok, 'y');
    TDataFileLock mine;
    QString holder;
    EXPECT_FALSE(mine.Acquire(file, holder));
    EXPECT_TRUE(holder.endsWith(U("процесс ") + QString::number(child))) << holder.toStdString();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(QFileInfo::exists(box.Path("files/.data.den.lock")));
    EXPECT_TRUE(mine.Acquire(file, holder));
    EXPECT_EQ(mine.File(), file);
    mine.Release();
    EXPECT_FALSE(QFileInfo::exists(box.Path("files/.data.den.lock")));
}

// A data file where the user cannot write (a 0444 file in a root-owned 0755
// folder, as on a CD, a read-only share or another user's folder), opened by
// an ordinary user: the lock is given up, not taken for another copy's, and
// the file is known not to be writable in place. A lock file another copy
// holds there is still told as that copy's. Run as an ordinary user: as root
// in a child that drops to "nobody".
TEST(ZorbFileLock, AFolderTheUserCannotWriteTakesNoLockAndIsNoOtherCopy)
{
    char pattern[] = "/tmp/zorbel-ro-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const QString folder = QString::fromLocal8Bit(pattern);
    const QString file = folder + "/data.den", held = folder + "/held.den";
    TSandbox::Write(file, "PK");
    TSandbox::Write(held, "PK");
    TDataFileLock parentLock; // another copy holds held.den
    QString holder;
    ASSERT_TRUE(parentLock.Acquire(held, holder));
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    ASSERT_EQ(::chmod(pattern, 0555), 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        TDataFileLock lock;
        QString who;
        char answer[4] = {
            lock.Acquire(file, who) ? 'y' : 'n', lock.Error() == 0 ? '0' : 'e', DataFileWritable(file) ? 'w' : 'r',
            lock.Acquire(held, who) ? 'y' : (lock.Error() == 0 && !who.isEmpty() ? 'b' : 'e')};
        [[maybe_unused]] const ssize_t n = ::write(fds[1], answer, 4);
        ::_exit(0);
    }
    ::close(fds[1]);
    ASSERT_GT(child, 0);
    char answer[5] = {};
    EXPECT_EQ(::read(fds[0], answer, 4), 4);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_STREQ(answer, "y0rb") << "opened unlocked, no error, not writable in place, the held one busy";
    EXPECT_FALSE(QFileInfo::exists(folder + "/.data.den.lock"));
    parentLock.Release();
    ::chmod(pattern, 0755);
    QDir(folder).removeRecursively();
}

// The same through the seam: a folder that takes no lock file (EACCES) and
// holds none (ENOENT) opens; any other failure is told for what it is, never
// as another copy.
TEST(ZorbFileLock, OnlyAHeldLockIsAnotherCopy)
{
    TSandbox box;
    const QString file = box.Path("files/data.den");
    TSandbox::Write(file, "PK");
    QString holder;
    {
        test::TFaultEnv env;
        env.FailCall(TSysOp::Open, 1, EACCES);
        env.FailCall(TSysOp::Open, 2, ENOENT);
        TSysEnvScope scope(env);
        TDataFileLock lock;
        EXPECT_TRUE(lock.Acquire(file, holder));
        EXPECT_EQ(lock.File(), file);
    }
    {
        test::TFaultEnv env;
        env.FailCall(TSysOp::Open, 1, EIO);
        TSysEnvScope scope(env);
        TDataFileLock lock;
        EXPECT_FALSE(lock.Acquire(file, holder));
        EXPECT_EQ(lock.Error(), EIO);
        EXPECT_TRUE(holder.isEmpty());
        const QString text = LockFailedText(file, lock.Error());
        EXPECT_FALSE(text.contains(U("другой копии программы ("))) << text.toStdString();
        EXPECT_TRUE(text.endsWith("\r" + file));
    }
    // An entry of someone else's under the lock's name (a data file, a
    // folder, a link) is refused and left as it was; a lock a copy left is
    // taken over; only a lock this run holds as its own goes at the end.
    const QString lockName = box.Path("files/.data.den.lock");
    TSandbox::Write(lockName, "PK a data file");
    ASSERT_TRUE(QDir().mkpath(box.Path("files/.dir.den.lock")));
    ASSERT_TRUE(QFile::link(box.Path("program/elsewhere"), box.Path("files/.link.den.lock")));
    for (const char *name : {"data.den", "dir.den", "link.den"}) {
        TDataFileLock lock;
        EXPECT_FALSE(lock.Acquire(box.Path("files/") + name, holder)) << name;
        EXPECT_EQ(lock.Error(), EEXIST) << name;
        EXPECT_TRUE(LockFailedText(box.Path("files/") + name, lock.Error()).contains(U("занято"))) << name;
    }
    EXPECT_EQ(TSandbox::Read(lockName), QByteArray("PK a data file"));
    EXPECT_TRUE(QFileInfo(box.Path("files/.dir.den.lock")).isDir());
    EXPECT_FALSE(QFileInfo::exists(box.Path("program/elsewhere")));
    for (const QByteArray &left : {QByteArray(), QByteArray("someone\nhost\n4242\n")}) {
        TSandbox::Write(lockName, left);
        {
            TDataFileLock lock;
            EXPECT_TRUE(lock.Acquire(file, holder));
            EXPECT_TRUE(TSandbox::Read(lockName).endsWith(QByteArray::number(::getpid()) + "\n"));
        }
        EXPECT_FALSE(QFileInfo::exists(lockName));
    }
    EXPECT_TRUE(DataFileWritable(file));
    EXPECT_TRUE(ReadOnlyDataFileText(file).contains(U("«Сохранить как…»")));
    // Through a link, the folder named is the one of the file it leads to.
    ASSERT_TRUE(QFile::link(file, box.Path("program/data.den")));
    EXPECT_TRUE(ReadOnlyDataFileText(box.Path("program/data.den")).contains(U("«") + box.Path("files") + U("»")));
}

// A full disk through the fault seam: the notice names the disk and the data
// file, the data file and its backup stay byte-identical, and closing asks
// once: stay, save elsewhere, or close without saving.
TEST_F(ZorbMainEnd, AFullDiskIsNamedAndClosingAsksOnce)
{
    const QString file = MakeDataFile("full.den", QString());
    {
        auto f = Start({file});
        AddAccount(*f, U("Вторая запись"));
        f->mSaveClick(f.get());
        f->mCloseNotSaveClick(f.get());
    }
    ASSERT_TRUE(QFileInfo::exists(File("full.bak")));
    const QByteArray data = TSandbox::Read(file), backup = TSandbox::Read(File("full.bak"));
    auto f = Start({file});
    ASSERT_TRUE(f->ReadyToRun());
    AddAccount(*f, U("Не поместилось"));
    const QString question = U("Файл не может быть сохранён!\rСохранить данные в другой файл?");
    test::TFaultEnv env;
    env.FailCall(TSysOp::Write, 1, ENOSPC, true);
    {
        TSysEnvScope scope(env);
        TModalScript stay;
        stay.Press("Yes").Press("OK").Press("Cancel");
        EXPECT_FALSE(Close(*f));
        ASSERT_TRUE(stay.Finished()) << Texts(stay).join(" | ").toStdString();
        EXPECT_EQ(Texts(stay).value(1), DiskFullText(f->TempDir, file));
        EXPECT_TRUE(Texts(stay).value(1).startsWith(U("Недостаточно места на диске ")));
        EXPECT_FALSE(Texts(stay).value(1).contains("~~.bak"));
        EXPECT_TRUE(Texts(stay).value(2).startsWith(question));
        EXPECT_EQ(Texts(stay).size(), 3);
        EXPECT_TRUE(f->Dm->Modified());
        EXPECT_TRUE(HasAccount(*f, U("Не поместилось")));
    }
    EXPECT_EQ(TSandbox::Read(file), data);
    EXPECT_EQ(TSandbox::Read(File("full.bak")), backup);

    // Saved elsewhere: the disk there has room.
    {
        TSysEnvScope scope(env);
        env.FailCall(TSysOp::Write, 1, ENOSPC, true);
        TModalScript elsewhere;
        elsewhere.Press("Yes").Press("OK").Press("Yes");
        const QString target = File("elsewhere.den");
        f->ExecuteSaveDialog = [&](QString &name) {
            env.Heal();
            name = target;
            return true;
        };
        EXPECT_TRUE(Close(*f));
        EXPECT_TRUE(elsewhere.Finished()) << Texts(elsewhere).join(" | ").toStdString();
        EXPECT_EQ(Texts(elsewhere).size(), 3);
    }
    f.reset();
    EXPECT_EQ(TSandbox::Read(file), data);
    EXPECT_EQ(TSandbox::Read(File("full.bak")), backup);
    EXPECT_TRUE(Holds(File("elsewhere.den"), U("Не поместилось")));

    // Closing without saving: nothing is written.
    f = Start({file});
    AddAccount(*f, U("Брошено"));
    {
        TSysEnvScope scope(env);
        env.FailCall(TSysOp::Write, 1, ENOSPC, true);
        TModalScript leave;
        leave.Press("Yes").Press("OK").Press("No").Press("OK");
        EXPECT_TRUE(Close(*f));
        EXPECT_TRUE(leave.Finished());
        // The settings cannot be written on the full disk either; that is said once.
        EXPECT_EQ(Texts(leave).size(), 4) << Texts(leave).join(" | ").toStdString();
        EXPECT_TRUE(Texts(leave).value(3).startsWith(U("Настройки не могут быть сохранены!")));
    }
    f.reset();
    env.Heal();
    EXPECT_EQ(TSandbox::Read(file), data);
    EXPECT_EQ(TSandbox::Read(File("full.bak")), backup);
}

// A temporary-files cleaner removes the work folder under the open data
// set: each save still writes the data the program holds open.
TEST_F(ZorbMainEnd, AWorkFolderRemovedWhileOpenStillSaves)
{
    const QString file = MakeDataFile("swept.den", QString());
    auto f = Start({file});
    ASSERT_TRUE(f->ReadyToRun());
    for (const char *account : {"Swept", "After"}) {
        AddAccount(*f, account);
        ASSERT_TRUE(QDir(f->WorkDir).removeRecursively());
        TModalScript none;
        f->mSaveClick(f.get());
        EXPECT_TRUE(none.Seen().empty()) << Texts(none).join(" | ").toStdString();
        EXPECT_FALSE(f->Dm->Modified());
    }
    f->mCloseNotSaveClick(f.get());
    f.reset();
    EXPECT_TRUE(Holds(file, "Swept"));
    EXPECT_TRUE(Holds(file, "After"));
}

// The open file's folder renamed (or the file removed) under the program:
// Ctrl+S says so before its save dialog asks where to.
TEST_F(ZorbMainEnd, AFolderGoneFromUnderTheOpenFileIsSaidBeforeTheSaveDialog)
{
    ASSERT_TRUE(QDir().mkpath(File("2026")));
    const QString file = MakeDataFile("2026/year.den", QString());
    for (const bool folderGone : {true, false}) {
        auto f = Start({file});
        ASSERT_TRUE(f->ReadyToRun());
        AddAccount(*f, "Kept");
        ASSERT_TRUE(folderGone ? QDir().rename(File("2026"), File("2025")) : QFile::remove(file));
        TModalScript told;
        told.Press("OK");
        QStringList before;
        f->ExecuteSaveDialog = [&](QString &name) {
            before = Texts(told);
            name = File("again.den");
            return true;
        };
        f->mSaveClick(f.get());
        EXPECT_TRUE(told.Finished());
        EXPECT_EQ(before, QStringList{(folderGone ? U("Папка файла данных переименована или удалена:\r") + File("2026")
                                                  : U("Файл данных переименован или удалён:\r") + file) +
                                      U("\rВыберите, куда сохранить данные.")});
        f->mCloseNotSaveClick(f.get());
        f.reset();
        EXPECT_TRUE(Holds(File("again.den"), "Kept"));
        ASSERT_TRUE(!folderGone || QDir().rename(File("2025"), File("2026")));
    }
}

// A reserve copy that cannot be copied (a folder in its place) never stops a
// save: each Ctrl+S writes the data file and its backup, and the user is
// told once, naming the folder, that the reserve copies stay as they were.
TEST_F(ZorbMainEnd, ABrokenReserveCopyIsToldOnceAndTheFileIsSaved)
{
    const QString file = MakeDataFile("A.den", QString());
    auto f = Start({file});
    ASSERT_TRUE(f->ReadyToRun());
    AddAccount(*f, U("Первая"));
    f->mSaveClick(f.get()); // the backup A.bak is made
    ASSERT_TRUE(QFileInfo::exists(File("A.bak")));
    const QString reserve = AbsoluteName(DefaultReserveFolder());
    const TBackupNames copies = BackupNamesFor(file, AbsoluteFolderOf(file), reserve);
    ASSERT_TRUE(QDir().mkpath(copies.Reserve1));
    {
        TModalScript told;
        told.Press("OK");
        AddAccount(*f, U("Вторая"));
        f->mSaveClick(f.get());
        ASSERT_TRUE(told.Finished()) << Texts(told).join(" | ").toStdString();
        ASSERT_EQ(Texts(told).size(), 1);
        EXPECT_TRUE(Texts(told)[0].startsWith(U("Файл данных сохранён, но резервные копии ") +
                                                QFileInfo(copies.Reserve1).fileName() + ", " +
                                                QFileInfo(copies.Reserve2).fileName()));
        EXPECT_TRUE(Texts(told)[0].contains(U("«") + reserve + U("»"))) << Texts(told)[0].toStdString();
        EXPECT_FALSE(f->Dm->Modified());
    }
    const QByteArray once = TSandbox::Read(file);
    {
        TModalScript quiet;
        AddAccount(*f, U("Третья"));
        f->mSaveClick(f.get());
        EXPECT_TRUE(quiet.Seen().empty()) << Texts(quiet).join(" | ").toStdString();
        EXPECT_FALSE(f->Dm->Modified());
        EXPECT_NE(TSandbox::Read(file), once);
        EXPECT_EQ(TSandbox::Read(File("A.bak")), once);
    }
    f->mCloseNotSaveClick(f.get());
    f.reset();
    EXPECT_TRUE(Holds(file, U("Третья")));
}

// The save that sets, changes or removes a password leaves no copy the
// program keeps under another protection: the backup is the file as saved,
// the reserve copies and the day sums kept in clear go, and the user is told.
TEST_F(ZorbMainEnd, APasswordChangedLeavesNoCopyUnderTheOldProtection)
{
    const QString file = MakeDataFile("P.den", QString());
    const QString reserve = AbsoluteName(DefaultReserveFolder()), sums = box.Path("data/zorbel/sums");
    auto f = Start({file});
    ASSERT_TRUE(f->ReadyToRun());
    const TBackupNames names = BackupNamesFor(file, f->PathBak, reserve);
    const auto copies = [&] { return QDir(reserve).entryList(QDir::Files); };
    for (const char *password : {"pw12", "pw34", ""}) {
        SCOPED_TRACE(password);
        AddAccount(*f, QString::fromLatin1(password) + U("до"));
        f->mSaveClick(f.get()); // a backup and day sums under the old protection
        ASSERT_TRUE(QFileInfo::exists(File("P.bak")));
        QDir().mkpath(reserve); // reserve copies of earlier days
        for (const QString &copy : {names.Reserve1, names.Reserve2})
            TSandbox::Write(copy, TSandbox::Read(File("P.bak")));
        QDir().mkpath(sums); // day sums kept for earlier contents in clear
        TSandbox::Write(sums + "/earlier.sums", "sums");
        TModalScript change;
        change.Then(Password(password)).Then(Password(password)).Press("OK").Press("OK");
        f->mPasswordClick(f.get());
        f->mSaveClick(f.get());
        EXPECT_TRUE(change.Finished()) << Texts(change).join(" | ").toStdString();
        EXPECT_TRUE(Texts(change).last().contains(U("резервные копии с прежней защитой удалены")))
            << Texts(change).join(" | ").toStdString();
        EXPECT_EQ(TSandbox::Read(File("P.bak")), TSandbox::Read(file));
        EXPECT_TRUE(copies().isEmpty()) << copies().join(" ").toStdString();
        EXPECT_EQ(QDir(sums).entryList(QDir::Files).isEmpty(), *password != 0);
    }
    f->mCloseNotSaveClick(f.get());
}

// A backup folder that takes no new file saves the data file without a new
// backup, telling once which folder and why. Ctrl+S on a data file whose
// folder takes no new file (a read-only disk or share, another user's
// folder; here refused through the seam), reached through a link from a
// folder that does, names that folder and offers a save into another file,
// which then becomes the data set's own; the file that could not be written
// stays as it was.
TEST_F(ZorbMainEnd, SavingWhereNoFileCanBeWrittenOffersAnotherFile)
{
    const QString file = box.Path("program/ro.den");
    ASSERT_TRUE(QFile::link(MakeDataFile("ro.den", QString()), file));
    auto f = Start({file});
    ASSERT_TRUE(f->ReadyToRun());
    test::TFaultEnv env;
    TSysEnvScope scope(env);
    f->PathBak = box.Path("system");
    env.FailPath(f->PathBak, EACCES, true);
    const QString backup = QFileInfo(BackupNamesFor(box.Path("files/ro.den"), f->PathBak, {}).Backup).fileName();
    for (const char *account : {"A", "B"}) {
        TModalScript told;
        told.Press("OK");
        AddAccount(*f, account);
        f->mSaveClick(f.get());
        EXPECT_FALSE(f->Dm->Modified());
        EXPECT_EQ(Texts(told), account[0] == 'B' ? QStringList()
                               : QStringList{U("Файл данных сохранён, но резервная копия ") + backup + U(" не обновлена: в папку «") +
                                             f->PathBak + U("» нельзя записать (Нет доступа).\rПапку для резервной "
                                                            "копии можно указать в настройках.")});
    }
    const QByteArray data = TSandbox::Read(file);
    AddAccount(*f, U("Только для чтения"));
    env.Heal();
    env.FailPath(box.Path("files"), EACCES, true);
    const QString question = U("Файл не может быть сохранён: в папку «") + box.Path("files") +
                             U("» нельзя записать.\r") + file +
                             U("\rСохранить данные в другой файл?");
    {
        TModalScript no;
        no.Press("No");
        f->mSaveClick(f.get());
        ASSERT_TRUE(no.Finished());
        EXPECT_EQ(Texts(no), QStringList{question});
        EXPECT_TRUE(f->Dm->Modified());
        EXPECT_EQ(f->Caption(), file);
    }
    const QString other = box.Path("program/copy.den");
    {
        TModalScript yes;
        yes.Press("Yes");
        saveAs = other;
        f->mSaveClick(f.get());
        saveAs.clear();
        ASSERT_TRUE(yes.Finished()) << Texts(yes).join(" | ").toStdString();
        EXPECT_EQ(Texts(yes), QStringList{question});
        EXPECT_FALSE(f->Dm->Modified());
        EXPECT_EQ(f->Caption(), other);
    }
    EXPECT_EQ(TSandbox::Read(file), data);
    env.Heal();
    f->mCloseNotSaveClick(f.get());
    f.reset();
    EXPECT_TRUE(Holds(other, U("Только для чтения")));
}

// The program's own folders that would lead elsewhere keep nothing, and a
// start says so once, naming the folder.
TEST_F(ZorbMainEnd, AStartNamesAProgramFolderThatLeadsElsewhere)
{
    const QString elsewhere = box.Path("files/elsewhere");
    const QString data = ProgramDataFolder(), sums = ProgramDataPath(QStringLiteral("sums"));
    struct TRow {
        const char *What;
        QString Link;  // made a link to elsewhere
        QString Named; // the folder the notice names
        QString Kept;  // what it says is not kept there
    };
    const TRow rows[] = {
        {"the kept sums' folder", sums, sums, U("итоги по дням")},
        {"the program's data folder", data, data, U("список проверенных файлов и итоги по дням")},
    };
    for (const TRow &row : rows) {
        SCOPED_TRACE(row.What);
        QDir(data).removeRecursively();
        QFile::remove(data);
        QDir().mkpath(elsewhere);
        QDir().mkpath(AbsoluteFolderOf(row.Link));
        ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(row.Link).constData()), 0);
        TModalScript told;
        told.Press("OK");
        auto f = Start();
        ASSERT_TRUE(f->ReadyToRun());
        ASSERT_TRUE(told.Finished());
        ASSERT_EQ(Texts(told).size(), 1);
        EXPECT_EQ(Texts(told)[0], U("Папка «") + row.Named + U("» — ссылка на другую папку: программа не хранит там ") +
                                      row.Kept + U(".\rУдалите или переименуйте её — программа создаст свою папку."));
        f->mCloseNotSaveClick(f.get());
        QFile::remove(row.Link);
    }
}

// The folders of a test's sandbox, named by the environment: a copy of the
// test program started by exec takes over its parent's.
constexpr const char *SandboxVariables[] = {"TMPDIR", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"};

// A copy of this test program, started by exec (a forked copy alone would
// hang painting its first window: the threads of Qt's painting were not
// copied), runs the program in this sandbox until a notice box is up (the
// box waits as for a person), then is sent SIGTERM. Case names what it runs
// with the data files Good and Bad (the test below in the copy). Returns the
// milliseconds from the signal to the end (-1: it did not end within 3 s,
// longer in a sanitizer build, and it is killed), and in Status how it ended.
qint64 TerminateDuringNotice(const char *Case, const QString &Good, const QString &Bad, int &Status)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        for (const char *name : SandboxVariables)
            ::setenv(QByteArray("ZORBEL_PARENT_").append(name).constData(), ::getenv(name) ? ::getenv(name) : "", 1);
        ::setenv("ZORBEL_NOTICE_CASE", Case, 1);
        ::setenv("ZORBEL_NOTICE_FD", QByteArray::number(fds[1]).constData(), 1);
        ::setenv("ZORBEL_NOTICE_GOOD", QFile::encodeName(Good).constData(), 1);
        ::setenv("ZORBEL_NOTICE_BAD", QFile::encodeName(Bad).constData(), 1);
        ::execl("/proc/self/exe", "core_tests", "--gtest_filter=*.ATerminatingSignalDuringANoticeEndsTheProgramAtOnce",
                nullptr);
        ::_exit(127);
    }
    ::close(fds[1]);
    if (child < 0) {
        ::close(fds[0]);
        return -1;
    }
    pollfd p{fds[0], POLLIN, 0};
    char up = 0;
    const bool shown = ::poll(&p, 1, int(test::WallClockBound(60000))) == 1 && ::read(fds[0], &up, 1) == 1;
    ::close(fds[0]);
    QElapsedTimer clock;
    clock.start();
    ::kill(child, SIGTERM);
    const bool ended = test::WaitChild(child, test::WallClockBound(3000), Status);
    return ended && shown ? clock.elapsed() : -1;
}

TEST_F(ZorbMainEnd, ATerminatingSignalDuringANoticeEndsTheProgramAtOnce)
{
    if (const QByteArray which = qgetenv("ZORBEL_NOTICE_CASE"); !which.isEmpty()) {
        // The copy TerminateDuringNotice started: its case, in its parent's sandbox.
        for (const char *name : SandboxVariables)
            qputenv(name, qgetenv(QByteArray("ZORBEL_PARENT_").append(name)));
        SetModalHandler([fd = qEnvironmentVariableIntValue("ZORBEL_NOTICE_FD")](TForm &) {
            const char up = 'n';
            [[maybe_unused]] const ssize_t n = ::write(fd, &up, 1);
            QEventLoop().exec();
        });
        const QString good = qEnvironmentVariable("ZORBEL_NOTICE_GOOD"), bad = qEnvironmentVariable("ZORBEL_NOTICE_BAD");
        if (which == "start") // the refused file's notice at start-up
            ::_exit(ZorbelMain({bad}, true) + 100);
        if (which == "running") { // before the window: the notice that another copy runs
            TInstanceMutex running(QStringLiteral("Ventaro_Zorbel"));
            ::_exit(ZorbelMain({}, true) + 100);
        }
        // Running with changes: another file's notice is up.
        const test::TWhenReady running("the window up and its message loop running", RunningMainForm, [&] {
            AddAccount(*RunningMainForm(), U("До сигнала"));
            RunningMainForm()->OpenPath(bad);
        });
        ::_exit(ZorbelMain({good}, true) + 100);
    }
    const QString good = MakeDataFile("good.den", QString());
    TSandbox::Write(File("bad.den"), "PK but no archive");
    for (const char *which : {"start", "running", "changes"}) {
        SCOPED_TRACE(which);
        int status = 0;
        const qint64 ms = TerminateDuringNotice(which, good, File("bad.den"), status);
        EXPECT_GE(ms, 0);
        EXPECT_LT(ms, test::WallClockBound(1000));
        EXPECT_TRUE(WIFEXITED(status));
    }
    // The changes are saved and the work copy is gone.
    const QString work = box.Path("runtime/zorbel/ZORB_DAT");
    EXPECT_FALSE(QFileInfo::exists(work + "/Zorbel.db"));
    EXPECT_TRUE(IsFolderEmpty(box.Path("runtime/zorbel/ZORB_NEW")));
    EXPECT_FALSE(QFileInfo::exists(File(".good.den.lock")));
    EXPECT_TRUE(Holds(good, U("До сигнала")));
}

// The X server goes away under the running program (a crash, a restarted
// display manager, a dropped remote session): the expense confirmed before
// is saved with its month and balance; the card left open with a figure
// typed is not. The program runs in a copy of this test on a display of its
// own (Xvfb), which is then killed.
TEST_F(ZorbMainEnd, TheDisplayGoingAwayEndsTheSession)
{
    if (const QString file = qEnvironmentVariable("ZORBEL_DISPLAY_FILE"); !file.isEmpty()) {
        int cards = 0;
        SetModalHandler([&](TForm &form) {
            auto &card = dynamic_cast<TFormCard &>(form);
            for (const QChar c : QString::number(cards ? 4321 : 777))
                SendKey(card.DBESum, 0, Qt::NoModifier, QString(c));
            if (cards++ == 0)
                return (void)PressButton(card, QStringLiteral("ButOk"));
            TSandbox::Write(file + ".ready", "");
            QEventLoop().exec(); // as a person would, until the display goes
        });
        const test::TWhenReady enter("the window up and its message loop running", ReadyMainForm, [] {
            TFormMain *main = ReadyMainForm();
            main->TvCt->SetSelected(main->TvCt->Items()[main->TvCt->Items().Count() - 1]); // an expense
            main->mMoneyNewClick(main);
            main->mMoneyNewClick(main);
        });
        ZorbelMain({file}, true);
        return;
    }
    const QString file = MakeDataFile("display.den", QString());
    int server[2];
    ASSERT_EQ(::pipe(server), 0);
    const pid_t xvfb = ::fork();
    if (xvfb == 0)
        ::_exit(::execlp("Xvfb", "Xvfb", "-displayfd", QByteArray::number(server[1]).constData(), "-nolisten", "tcp",
                         "-screen", "0", "800x600x24", nullptr));
    ::close(server[1]);
    ASSERT_GT(xvfb, 0);
    QByteArray display = ":";
    for (char c = 0; ::read(server[0], &c, 1) == 1 && c != '\n';)
        display += c;
    ASSERT_GT(display.size(), 1) << "Xvfb did not start: scripts/setup --tests installs it";
    const pid_t program = ::fork();
    if (program == 0) {
        ::setenv("DISPLAY", display.constData(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("ZORBEL_DISPLAY_FILE", QFile::encodeName(file).constData(), 1);
        ::_exit(::execl("/proc/self/exe", "core_tests", "--gtest_filter=*.TheDisplayGoingAwayEndsTheSession", nullptr));
    }
    if (program < 0)
        ::kill(xvfb, SIGKILL);
    ASSERT_GT(program, 0);
    QElapsedTimer clock;
    for (clock.start(); !QFileInfo::exists(file + ".ready") && clock.elapsed() < test::WallClockBound(30000);)
        ::usleep(10000);
    ::kill(xvfb, SIGKILL);
    int status = 0;
    ::waitpid(xvfb, &status, 0);
    EXPECT_TRUE(test::WaitChild(program, test::WallClockBound(20000), status)) << "it outlived its display";
    TDatabase db;
    test::ledger::OpenDataFileCopy(db, file, box.Path("files/saved"));
    ASSERT_TRUE(db.Connected());
    test::ledger::CheckStoredLedger(db.Db());
    TSqliteStatement rows(db.Db(), QStringLiteral("SELECT group_concat(Ct) FROM Tb_Hist"));
    ASSERT_TRUE(rows.Step());
    EXPECT_EQ(rows.ColumnText(0), QStringLiteral("777.0"));
}

// A run ended without its close road (killed, crashed), by a session's end
// that could not save (a new data set without a file), or while a question
// of the close road waited for the user (the session's end arriving at
// "Закрыть программу?", at "save into another file?" for a file that cannot
// be written, or in the save dialog of a new data set) left its work, or saved
// it into its file: the next start keeps it in the user's data folder and
// offers it when it holds changes its file lacks and passes the checks, or
// says where it lies; work its file holds goes without a word. Taken up, it
// is the file's data set, unsaved; a file changed since, or a record naming
// no data file (a fifo, as a device would be), stays as it is, takes no
// lock, and the work opens without a file. Cancel keeps it for a later start, No discards it; a run
// killed while it is offered leaves it offered again.
TEST_F(ZorbMainEnd, WorkADeadRunLeftIsKeptAndOffered)
{
    const QString file = MakeDataFile("left.den", QString());
    const QString other = MakeDataFile("other.den", QString());
    // Ending at a question of the close road, every question before it answered "Да".
    enum TEnd { Killed, SessionEnd, AtClose, AtCloseNew, AtSaveElsewhere, InSaveDialog };
    // What else happens before the next start's question is answered.
    enum TMeanwhile { Nothing, SavedFirst, FileReplaced, RecordNamesAFifo, KilledWhileOffered };
    // What; how the run ended; SQL on the work left (a ledger that does not
    // hold); the answers to the question or notice (none: none shown);
    // whether the data set opened holds the work; the pieces kept after;
    // what is told; what else happens.
    struct TCase {
        const char *What;
        TEnd End;
        const char *Tamper;
        QStringList Answers;
        bool Taken;
        int Kept;
        const char *Told = "Открыть их";
        TMeanwhile Meanwhile = Nothing;
    };
    // A row of 15.03.2023: a transfer's sending leg alone, or a row of March booked in April.
#define ZORBEL_ROW "INSERT INTO Tb_Hist (Id_Account, Date_Real, Date_Create, Kind, Ct, Level1, Ref_Account, Yr, Mn) VALUES "
    const TCase cases[] = {
        {"unsaved, taken up", Killed, nullptr, {"Yes"}, true, 0},
        {"unsaved, kept for later", Killed, nullptr, {"Cancel"}, false, 1},
        {"unsaved, discarded", Killed, nullptr, {"No"}, false, 0},
        {"a balance off its rows", Killed, "UPDATE Tb_Account SET Rest = 5", {"OK"}, false, 1, "остаток"},
        {"a lone transfer leg", Killed, ZORBEL_ROW "(1, 45000, 45000.5, '1', 0, -1, 2, 2023, 3)", {"OK"}, false, 1,
         "переводов"},
        {"a month off its date", Killed, ZORBEL_ROW "(1, 45000, 45000.5, '1', 0, 0, NULL, 2023, 4)", {"OK"}, false, 1,
         "месяц"},
        {"saved before", Killed, nullptr, {}, true, 0, "", SavedFirst},
        {"a new data set at the session's end", SessionEnd, nullptr, {"Yes"}, true, 0},
        {"the session's end in the close road's save dialog", InSaveDialog, nullptr, {"Yes"}, true, 0},
        {"its file replaced since", Killed, nullptr, {"Yes", "OK"}, true, 0, "Открыть их", FileReplaced},
        {"its record edited to name a fifo", Killed, nullptr, {"Yes", "OK"}, true, 0, "Открыть их", RecordNamesAFifo},
        {"killed again while offered", Killed, nullptr, {"Yes"}, true, 0, "Открыть их", KilledWhileOffered},
        {"the session's end at the close road's first question: saved", AtClose, nullptr, {}, true, 0},
        {"the same with a new data set", AtCloseNew, nullptr, {"Yes"}, true, 0},
        {"the session's end when a file cannot be written", AtSaveElsewhere, nullptr, {"Yes"}, true, 0}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        const bool fresh = c.End == SessionEnd || c.End == AtCloseNew || c.End == InSaveDialog;
        const bool replaced = c.Meanwhile == FileReplaced, fifo = c.Meanwhile == RecordNamesAFifo;
        if (fresh)
            ForgetRecentFile();
        auto f = Start(fresh ? QStringList{} : QStringList{file});
        const QString work = f->WorkDir, folder = box.Path("data/zorbel/LeftWork/");
        AddAccount(*f, U("Оставлено"));
        if (c.Meanwhile == SavedFirst)
            f->mSaveClick(f.get());
        if (c.End == SessionEnd) {
            f->EndSession();
        } else if (c.End != Killed) { // in a copy of this process, which the session's end ends with 0
            EXPECT_TRUE(EndsWell([&] {
                test::TFaultEnv env;
                if (c.End == AtSaveElsewhere)
                    env.FailPath(box.Path("files"), EACCES, true);
                TSysEnvScope scope(env);
                const QString at = c.End == AtSaveElsewhere ? U("Сохранить данные в другой файл?")
                                   : c.End == InSaveDialog  ? QString()
                                                            : U("Закрыть программу?");
                TModalScript road;
                for (int i = 0; i < 3; ++i)
                    road.Then([&](TForm &form) {
                        if (!at.isEmpty() && Texts(road).last().contains(at))
                            f->EndSession();
                        PressButton(form, "Yes");
                    });
                if (c.End == InSaveDialog)
                    f->ExecuteSaveDialog = [&f](QString &) {
                        f->EndSession();
                        return false;
                    };
                Close(*f);
                return 3;
            })) << "the session did not end where meant";
        }
        f->WorkDir = box.Path("tmp/none"); // the work folder and its record stay as they are
        f->Dm->SetModified(false);
        f.reset();
        if (TDatabase left; c.Tamper) {
            left.SetParams({"PATH=" + work});
            left.Open();
            TSqliteStatement(left.Db(), QString::fromLatin1(c.Tamper)).Step();
        }
        if (replaced)
            QFile::copy(file, file + ".was"), QFile::remove(file), QFile::copy(other, file);
        const QString pipe = File("pipe.den");
        if (fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
            const QByteArray record = TSandbox::Read(work + ".ses");
            TSandbox::Write(work + ".ses", record.left(record.lastIndexOf('\n') + 1) + QFile::encodeName(pipe));
        }
        if (c.Meanwhile == KilledWhileOffered) { // a copy started, ended abruptly (no clean-up) with the question up
            EXPECT_TRUE(EndsWell([&] {
                TModalScript asked;
                asked.Then([](TForm &) { ::_exit(0); });
                Start();
                return 3;
            }));
        }
        const QByteArray before = TSandbox::Read(file);
        TModalScript answer;
        for (const QString &a : c.Answers)
            answer.Press(a);
        f = Start();
        ASSERT_TRUE(f->ReadyToRun());
        EXPECT_TRUE(answer.Finished()) << Texts(answer).join(" | ").toStdString();
        const QStringList kept = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        EXPECT_EQ(kept.size(), c.Kept);
        const QString told = Texts(answer).value(0);
        EXPECT_TRUE(c.Answers.isEmpty() || (told.contains(U(c.Told)) && (c.Kept == 0 || told.contains(folder + kept.value(0)))))
            << told.toStdString();
        EXPECT_EQ(HasAccount(*f, U("Оставлено")), c.Taken);
        // Taken up over a file changed since: the file stays, named to the user.
        EXPECT_EQ(f->Caption(), fresh || ((replaced || fifo) && c.Taken) ? QString() : file);
        EXPECT_EQ(TSandbox::Read(file), before);
        EXPECT_TRUE(!replaced || Texts(answer).value(1).contains(U("изменён после прерванного сеанса")));
        // A record naming no data file: refused before any lock is taken beside it.
        EXPECT_TRUE(!fifo || Texts(answer).value(1) == DataFileMessage(TDataFileState::NotReadable, pipe));
        EXPECT_FALSE(QFileInfo::exists(File(".pipe.den.lock")));
        EXPECT_EQ(f->Dm->Modified(), !c.Answers.isEmpty() && c.Taken);
        f->Dm->SetModified(false);
        f->mCloseNotSaveClick(f.get());
        for (const QString &name : kept)
            QDir(folder + name).removeRecursively();
        if (replaced)
            QFile::remove(file), QFile::rename(file + ".was", file);
        QFile::remove(pipe);
    }
}

// The work a protected file's dead run left: a cancelled password box asks
// the question again and Cancel keeps the work for later; once the file is
// renamed the question still names it and says the work lies without its
// password, and the work opened asks for a password of its own.
TEST_F(ZorbMainEnd, WorkOfAProtectedFileKeepsItsProtection)
{
    const QString file = MakeDataFile("secret.den", "xyz");
    const QString folder = box.Path("data/zorbel/LeftWork/");
    const auto kept = [&] { return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot); };
    for (const bool renamed : {false, true}) {
        SCOPED_TRACE(renamed);
        {
            TModalScript open;
            open.Then(Password("xyz"));
            auto f = Start({file});
            ASSERT_TRUE(f->ReadyToRun());
            AddAccount(*f, U("Тайное"));
            f->WorkDir = box.Path("tmp/none"); // killed
            f->Dm->SetModified(false);
        }
        ASSERT_TRUE(!renamed || QFile::rename(file, file + ".moved"));
        TModalScript offer;
        if (renamed) {
            offer.Press("OK").Press("Yes").Press("OK").Then(Password("new1")).Then(Password("new1")).Press("OK");
        } else { // the password box closed unanswered
            offer.Press("Yes").Then([](TForm &form) { form.SetModalResult(mrCancel); });
            offer.Press("OK").Press("Cancel").Then(Password("xyz"));
        }
        auto f = Start();
        ASSERT_TRUE(f->ReadyToRun());
        EXPECT_TRUE(offer.Finished()) << Texts(offer).join(" | ").toStdString();
        const QString question = Texts(offer).value(renamed ? 1 : 0); // after "Файл отсутствует!"
        EXPECT_TRUE(question.contains(file) && question.contains(U("хранятся без пароля"))) << question.toStdString();
        EXPECT_EQ(question.contains(U("больше нет")), renamed);
        EXPECT_EQ(HasAccount(*f, U("Тайное")), renamed);
        EXPECT_EQ(kept().size(), renamed ? 0 : 1);
        EXPECT_EQ(f->FilePassword, renamed ? QString("new1") : QString("xyz"));
        EXPECT_EQ(f->Caption(), renamed ? QString() : file);
        f->Dm->SetModified(false);
        f->mCloseNotSaveClick(f.get());
        for (const QString &name : kept())
            QDir(folder + name).removeRecursively();
    }
}

// Neither the session folder nor the private temporary folder can be used:
// a start makes one fresh folder and removes it at its end, and a folder a
// killed run left (with its decrypted work copy) goes at the next start.
// A person being typed whose row cannot be posted: saving and closing say
// so and wait, the typed name stays, and once it posts it is saved.
TEST_F(ZorbMainEnd, AnEditThatCannotBePostedIsReportedNeverDropped)
{
    const QString file = MakeDataFile("edit.den", QString());
    const QByteArray saved = TSandbox::Read(file);
    auto f = Start({file});
    ASSERT_TRUE(f->ReadyToRun());
    TTable &people = f->Dm->Tb_Person;
    bool refuse = true;
    people.BeforePost = [&refuse](TDataSet *) {
        if (refuse)
            throw EDatabaseError(QStringLiteral("injected failure"));
    };
    people.Append();
    people.FieldByName("Name")->SetAsString(U("Сидоров"));
    const QString posting = U("Изменение не записано: injected failure");
    {
        TModalScript save;
        save.Press("OK").Press("OK");
        f->mSaveClick(f.get());
        ASSERT_GE(Texts(save).size(), 1);
        EXPECT_TRUE(Texts(save)[0].startsWith(posting)) << Texts(save).join(" | ").toStdString();
    }
    EXPECT_EQ(TSandbox::Read(file), saved);
    EXPECT_EQ(people.State(), dsInsert);
    EXPECT_EQ(people.FieldByName("Name")->AsString(), U("Сидоров"));
    {
        TModalScript close;
        close.Press("OK");
        EXPECT_FALSE(Close(*f));
        EXPECT_TRUE(close.Finished()) << Texts(close).join(" | ").toStdString();
        EXPECT_TRUE(Texts(close).value(0).startsWith(posting));
    }
    EXPECT_EQ(people.FieldByName("Name")->AsString(), U("Сидоров"));
    refuse = false;
    {
        TModalScript close;
        close.Press("Yes");
        EXPECT_TRUE(Close(*f));
    }
    f.reset();
    auto again = Start({file});
    ASSERT_TRUE(again->ReadyToRun());
    EXPECT_TRUE(again->Dm->Tb_Person.Locate("Name", Variant(U("Сидоров")), {}));
    // Closing without saving, the user's choice: told, and the program ends.
    TTable &theirs = again->Dm->Tb_Person;
    theirs.BeforePost = [](TDataSet *) { throw EDatabaseError(QStringLiteral("injected failure")); };
    theirs.Append();
    theirs.FieldByName("Name")->SetAsString(U("Петров"));
    TModalScript close;
    close.Press("OK").Press("Yes").Press("Yes");
    again->CloseNotSave = true;
    EXPECT_TRUE(Close(*again));
    EXPECT_TRUE(Texts(close).value(0).startsWith(posting)) << Texts(close).join(" | ").toStdString();
    theirs.BeforePost = nullptr;
}

TEST_F(ZorbMainEnd, NoStartLeavesATemporaryFolderBehind)
{
    qunsetenv("XDG_RUNTIME_DIR");
    const QString prefix = "zorbel-" + QString::number(::getuid());
    // Someone else's link where the private temporary folder would be.
    ASSERT_EQ(::symlink("/tmp", QFile::encodeName(box.Path("tmp/" + prefix)).constData()), 0);
    const QString killed = FreshPrivateFolder(box.Path("tmp")).chopped(1);
    QDir().mkpath(killed + "/ZORB_DAT");
    TSandbox::Write(killed + "/ZORB_DAT/Zorbel.db", "decrypted tables");
    TSandbox::Write(killed + "/Ventaro_Zorbel.lock", "");
    const auto fresh = [&] { return QDir(box.Path("tmp")).entryList({prefix + "-*"}, QDir::Dirs | QDir::Hidden); };
    ASSERT_EQ(fresh().size(), 1);
    for (int run = 0; run < 2; ++run) {
        TModalScript none;
        EXPECT_EQ(ZorbelMain({}, false), 0);
        EXPECT_TRUE(fresh().isEmpty()) << fresh().join(" ").toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(killed));
    // Its work was kept first, and told (here refused: it is no database).
    EXPECT_EQ(QDir(box.Path("data/zorbel/LeftWork")).entryList({"*.refused"}, QDir::Dirs).size(), 1);
}

} // namespace
} // namespace zorbel
