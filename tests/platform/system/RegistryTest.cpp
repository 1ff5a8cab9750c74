// The settings store: value kinds, keys, the file's privacy, and failed or interrupted writes.
#include "platform/system/Registry.h"

#include "ChildProcess.h"
#include "platform/system/SysNames.h"
#include "support/FaultEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

using namespace zorbel;

namespace {

// A backslash-separated key path; KeyExists also accepts it with a leading backslash.
const QString ZorbelKey = QStringLiteral("Software\\Ventaro\\Zorbel");

class RegistryTest : public testing::Test {
protected:
    // The cfg folder does not exist at first; the store creates it on its first write.
    QString Path() const { return dir_.filePath(QStringLiteral("cfg/registry.json")); }

    QByteArray FileBytes() const
    {
        QFile file(Path());
        // A missing or unreadable file gives an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Names in the settings folder other than the settings file itself.
    QStringList Strays() const
    {
        // Hidden is included so that leftovers whose names start with a dot also count.
        QStringList names = QDir(dir_.filePath(QStringLiteral("cfg"))).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("registry.json"));
        return names;
    }

    // A settings file holding Left = 93 and Recent_Catalog.
    void WriteBaseline()
    {
        // The values reach the file when CloseKey writes it.
        TRegistry reg(Path());
        ASSERT_TRUE(reg.OpenKey(ZorbelKey, true));
        reg.WriteInteger(QStringLiteral("Left"), 93);
        reg.WriteString(QStringLiteral("Recent_Catalog"), QStringLiteral("/home/ivan/деньги.den"));
        reg.CloseKey();
    }

    QTemporaryDir dir_;
};

// Expects the call to raise ERegistryException with exactly this message.
template <typename F> void ExpectRegistryError(F call, const QString &message)
{
    // An exception of any other type escapes and fails the test as unexpected.
    try {
        call();
        ADD_FAILURE() << "no exception, expected: " << message.toStdString();
    } catch (const ERegistryException &e) {
        EXPECT_EQ(e.Message(), message);
    }
}

} // namespace

TEST(Registry, DefaultFileLivesInTheXdgConfigFolder)
{
    // The variable is restored after the check; EXPECT does not abort, so the restore runs even
    // when the check fails.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/home/ivan/.cfg");
    EXPECT_EQ(TRegistry::DefaultFileName(), QStringLiteral("/home/ivan/.cfg/zorbel/registry.json"));
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}

TEST_F(RegistryTest, EveryKindSurvivesTheFile)
{
    // The explicit size keeps everything after the leading zero byte; without it the array would
    // end at that byte.
    const QByteArray grid("\x00\x01\xff\x80grid", 8);
    {
        TRegistry reg(Path());
        ASSERT_TRUE(reg.OpenKey(ZorbelKey, true));
        reg.WriteString(QStringLiteral("Calc"), QStringLiteral("calc.exe"));
        reg.WriteString(QStringLiteral("DateForm"), QStringLiteral("dd.mm.yy ddd «Ёё»"));
        // A null QString is stored as an existing empty value, not as an absent one.
        reg.WriteString(QStringLiteral("CSV"), QString());
        reg.WriteInteger(QStringLiteral("Left"), -93);
        reg.WriteInteger(QStringLiteral("Min"), INT_MIN);
        reg.WriteInteger(QStringLiteral("Max"), INT_MAX);
        reg.WriteBool(QStringLiteral("Bar"), true);
        reg.WriteBool(QStringLiteral("Status"), false);
        reg.WriteBinaryData(QStringLiteral("Grid"), grid.constData(), int(grid.size()));
        reg.CloseKey();
    }
    // A new instance reads only what the first one wrote to the file.
    TRegistry reg(Path());
    ASSERT_TRUE(reg.OpenKey(ZorbelKey, false));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Calc")), QStringLiteral("calc.exe"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("DateForm")), QStringLiteral("dd.mm.yy ddd «Ёё»"));
    EXPECT_TRUE(reg.ValueExists(QStringLiteral("CSV")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("CSV")), QString());
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Left")), -93);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Min")), INT_MIN);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Max")), INT_MAX);
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("Bar")));
    EXPECT_FALSE(reg.ReadBool(QStringLiteral("Status")));
    ASSERT_EQ(reg.GetDataSize(QStringLiteral("Grid")), 8);
    QByteArray read(8, '?');
    EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("Grid"), read.data(), 8), 8);
    EXPECT_EQ(read, grid);
    EXPECT_EQ(reg.GetDataSize(QStringLiteral("Left")), 4);
    // Strings report their UTF-16 size including a terminator: the 8 characters of calc.exe plus
    // 1, times 2, give 18.
    EXPECT_EQ(reg.GetDataSize(QStringLiteral("Calc")), 18);
    // -1 marks a missing value.
    EXPECT_EQ(reg.GetDataSize(QStringLiteral("Top")), -1);
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("Top")));
}

// A recent-file name whose bytes are not UTF-8 comes back byte-exact; the
// file stays readable JSON, and a file written before reads the same.
TEST_F(RegistryTest, AFileNameWithBytesThatAreNotUtf8SurvivesTheFile)
{
    // DecodeSystemName turns raw file-name bytes into a QString; these bytes are not valid UTF-8.
    const QString odd = DecodeSystemName("/home/u/p\xe0\xef\xea\xe0/non\xff\xfeutf8.den");
    {
        TRegistry reg(Path());
        ASSERT_TRUE(reg.OpenKey(ZorbelKey, true));
        reg.WriteString(QStringLiteral("Recent_Catalog"), odd);
        reg.WriteString(QStringLiteral("Plain"), QStringLiteral("/home/u/счёт.den"));
        reg.CloseKey();
    }
    const QByteArray text = FileBytes();
    EXPECT_TRUE(text.contains("non\xef\xbf\xbd\xef\xbf\xbdutf8.den")) << text.toStdString(); // shown readably
    EXPECT_FALSE(text.contains("non\xff")) << "the file is UTF-8 text";
    {
        TRegistry reg(Path());
        ASSERT_TRUE(reg.OpenKey(ZorbelKey, false));
        // Encoding back gives the original bytes, so the store keeps them apart from the readable
        // text.
        EXPECT_EQ(EncodeSystemName(reg.ReadString(QStringLiteral("Recent_Catalog"))),
                  QByteArray("/home/u/p\xe0\xef\xea\xe0/non\xff\xfeutf8.den"));
        EXPECT_EQ(reg.ReadString(QStringLiteral("Plain")), QStringLiteral("/home/u/счёт.den"));
        // Written back unchanged, it stays so.
        reg.WriteInteger(QStringLiteral("Left"), 1);
        reg.CloseKey();
    }
    TRegistry again(Path());
    ASSERT_TRUE(again.OpenKey(ZorbelKey, false));
    EXPECT_EQ(again.ReadString(QStringLiteral("Recent_Catalog")), odd);

    // A settings file of an earlier version: strings as they were, and a
    // damaged "bytes" member falls back to the text.
    QDir().mkpath(dir_.filePath(QStringLiteral("cfg")));
    QFile file(Path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // An earlier layout: Recent_Catalog has no bytes member, and Odd's bytes member cannot be
    // decoded.
    file.write(R"({"format": "zorbel-registry 1", "keys": {"Software\\Ventaro\\Zorbel": {)"
               R"("Recent_Catalog": {"kind": "string", "data": "/home/u/Семья.den"},)"
               R"("Odd": {"kind": "string", "data": "a\ufffd.den", "bytes": "!!not base64"}}}})");
    file.close();
    TRegistry old(Path());
    ASSERT_TRUE(old.OpenKey(ZorbelKey, false));
    EXPECT_EQ(old.ReadString(QStringLiteral("Recent_Catalog")), QStringLiteral("/home/u/Семья.den"));
    // The undecodable bytes member is ignored, and the stored text is returned, replacement
    // character included.
    EXPECT_EQ(old.ReadString(QStringLiteral("Odd")), QString::fromUtf8("a\uFFFD.den"));
}

TEST_F(RegistryTest, ReadingAnotherKindRaisesButDoubleWordsAreInterchangeable)
{
    TRegistry reg(Path());
    ASSERT_TRUE(reg.OpenKey(ZorbelKey, true));
    reg.WriteString(QStringLiteral("Left"), QStringLiteral("93"));
    reg.WriteInteger(QStringLiteral("Top"), 2);
    reg.WriteBool(QStringLiteral("Bar"), true);
    reg.WriteBinaryData(QStringLiteral("Grid"), "ab", 2);
    char buffer[8];

    // There is no conversion between kinds: a string holding "93" is not read as an integer.
    ExpectRegistryError([&] { reg.ReadInteger(QStringLiteral("Left")); }, QStringLiteral("Invalid data type for 'Left'"));
    ExpectRegistryError([&] { reg.ReadBool(QStringLiteral("Left")); }, QStringLiteral("Invalid data type for 'Left'"));
    ExpectRegistryError([&] { reg.ReadBinaryData(QStringLiteral("Left"), buffer, 8); },
                        QStringLiteral("Invalid data type for 'Left'"));
    ExpectRegistryError([&] { reg.ReadString(QStringLiteral("Top")); }, QStringLiteral("Invalid data type for 'Top'"));
    ExpectRegistryError([&] { reg.ReadString(QStringLiteral("Grid")); }, QStringLiteral("Invalid data type for 'Grid'"));
    ExpectRegistryError([&] { reg.ReadInteger(QStringLiteral("Grid")); }, QStringLiteral("Invalid data type for 'Grid'"));
    // A boolean cannot be read as binary data, although booleans and integers share a kind.
    ExpectRegistryError([&] { reg.ReadBinaryData(QStringLiteral("Bar"), buffer, 8); },
                        QStringLiteral("Invalid data type for 'Bar'"));

    // Booleans and integers are both double words.
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("Top")));
    // true reads back as the integer 1.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Bar")), 1);
}

TEST_F(RegistryTest, MissingValuesAndMissingKeys)
{
    TRegistry reg(Path());
    // Without the create flag, a missing key is not made.
    EXPECT_FALSE(reg.OpenKey(ZorbelKey, false));
    EXPECT_FALSE(reg.KeyExists(ZorbelKey));
    // With no key open, a write fails with the error for that value's name.
    ExpectRegistryError([&] { reg.WriteInteger(QStringLiteral("Left"), 1); },
                        QString::fromUtf8("Не удалось записать значение «Left»"));

    ASSERT_TRUE(reg.OpenKey(ZorbelKey, true));
    EXPECT_EQ(reg.CurrentPath(), ZorbelKey);
    // A missing string reads as empty, while missing integers and booleans throw.
    EXPECT_EQ(reg.ReadString(QStringLiteral("SaveDir")), QString());
    ExpectRegistryError([&] { reg.ReadInteger(QStringLiteral("Left")); },
                        QString::fromUtf8("Не удалось прочитать значение «Left»"));
    ExpectRegistryError([&] { reg.ReadBool(QStringLiteral("Bar")); }, QString::fromUtf8("Не удалось прочитать значение «Bar»"));
    reg.WriteBinaryData(QStringLiteral("Grid"), "abcd", 4);
    char small[3];
    // A 3-byte buffer cannot take the 4 stored bytes, so the read fails instead of truncating.
    ExpectRegistryError([&] { reg.ReadBinaryData(QStringLiteral("Grid"), small, 3); },
                        QString::fromUtf8("Не удалось прочитать значение «Grid»"));
    reg.CloseKey();
    // After CloseKey no key is open, so value lookups find nothing.
    EXPECT_TRUE(reg.CurrentPath().isEmpty());
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("Grid")));

    // A key created without values is kept, and its parents exist.
    TRegistry again(Path());
    // A leading backslash is accepted, and the parent key exists although it holds no values.
    EXPECT_TRUE(again.KeyExists(QStringLiteral("\\Software\\Ventaro")));
    // A name prefix is not a key: Vent does not match Ventaro.
    EXPECT_FALSE(again.KeyExists(QStringLiteral("Software\\Vent")));
    EXPECT_TRUE(again.OpenKey(ZorbelKey, false));
}

TEST_F(RegistryTest, DeleteKeyRemovesItWithEverythingBelowAndWritesAtOnce)
{
    {
        TRegistry reg(Path());
        // ZorbelX shares Zorbel's prefix and Lumvara is a sibling; neither may go with the deleted
        // subtree.
        for (const char *key : {"Software\\Ventaro\\Zorbel", "Software\\Ventaro\\Zorbel\\Sub",
                                "Software\\Ventaro\\ZorbelX", "Software\\Ventaro\\Lumvara"}) {
            ASSERT_TRUE(reg.OpenKey(QLatin1String(key), true));
            reg.WriteInteger(QStringLiteral("Left"), 1);
        }
        reg.CloseKey();
    }
    TRegistry reg(Path());
    // The open key lies inside the key about to be deleted.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Ventaro\\Zorbel\\Sub"), false));
    EXPECT_TRUE(reg.DeleteKey(ZorbelKey));
    EXPECT_TRUE(reg.CurrentPath().isEmpty()); // the open key went with it
    // A second delete reports false because nothing is left to remove.
    EXPECT_FALSE(reg.DeleteKey(ZorbelKey));

    // No CloseKey has run, so what fresh reads proves that DeleteKey wrote the file at once.
    TRegistry fresh(Path()); // sees the file before `reg` is closed
    EXPECT_FALSE(fresh.KeyExists(ZorbelKey));
    EXPECT_FALSE(fresh.KeyExists(QStringLiteral("Software\\Ventaro\\Zorbel\\Sub")));
    EXPECT_TRUE(fresh.KeyExists(QStringLiteral("Software\\Ventaro\\ZorbelX")));
    ASSERT_TRUE(fresh.OpenKey(QStringLiteral("Software\\Ventaro\\Lumvara"), false));
    EXPECT_EQ(fresh.ReadInteger(QStringLiteral("Left")), 1);
}

TEST_F(RegistryTest, FailedWriteLeavesTheOldFileAndKeepsChangesPending)
{
    WriteBaseline();
    const QByteArray before = FileBytes();
    ASSERT_FALSE(before.isEmpty());

    TRegistry reg(Path());
    ASSERT_TRUE(reg.OpenKey(ZorbelKey, true));
    reg.WriteInteger(QStringLiteral("Left"), 500);
    {
        test::TFaultEnv env;
        env.FailCall(TSysOp::Write, 1, ENOSPC, true); // the disk is full
        TSysEnvScope scope(env);
        ExpectRegistryError([&] { reg.CloseKey(); },
                            QString::fromUtf8("Не удаётся записать файл «%1». Нет места на диске.").arg(Path()));
        // The old bytes stay in place.
        EXPECT_EQ(FileBytes(), before);
        // No temporary file is left beside the settings file.
        EXPECT_EQ(Strays(), QStringList());
    }
    // The pending change survived the failure; with the fault gone, this CloseKey writes it.
    reg.CloseKey();
    TRegistry after(Path());
    ASSERT_TRUE(after.OpenKey(ZorbelKey, false));
    EXPECT_EQ(after.ReadInteger(QStringLiteral("Left")), 500);
}

TEST_F(RegistryTest, CrashWhileWritingLeavesTheOldFileReadable)
{
    WriteBaseline();
    const QByteArray before = FileBytes();
    // The process ends before the data is written, before it is synced, and
    // before the new file is renamed over the old one.
    for (TSysOp crashAt : {TSysOp::Write, TSysOp::Flush, TSysOp::Rename}) {
        // Each crash happens in a child process, so the exit does not end the test.
        const int code = test::RunInChild([&] {
            TRegistry reg(Path());
            reg.OpenKey(ZorbelKey, true);
            reg.WriteInteger(QStringLiteral("Left"), 7);
            test::TFaultEnv env;
            // _exit ends the child at once and skips destructors, so the store gets no later
            // chance to finish or retry.
            env.AtCall(crashAt, 1, [] { ::_exit(42); });
            TSysEnvScope scope(env);
            reg.CloseKey();
            return 0;
        });
        // Code 42 shows that the crash hook fired before the write completed.
        ASSERT_EQ(code, 42);
        EXPECT_EQ(FileBytes(), before);
    }
    TRegistry reg(Path());
    ASSERT_TRUE(reg.OpenKey(ZorbelKey, false));
    // The baseline value 93 remains, not 7.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Left")), 93);
}

TEST_F(RegistryTest, UnwritableLocationIsReported)
{
    QFile blocker(dir_.filePath(QStringLiteral("cfg")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    {
        TRegistry reg(Path());
        ASSERT_TRUE(reg.OpenKey(ZorbelKey, true));
        reg.WriteBool(QStringLiteral("Bar"), true);
        // Closing has to write the file, which fails because cfg is a file.
        EXPECT_THROW(reg.CloseKey(), ERegistryException);
        // The key is still held in memory after the failed write.
        EXPECT_TRUE(reg.OpenKey(ZorbelKey, false));
        // Deleting writes at once, so it fails too and reports false.
        EXPECT_FALSE(reg.DeleteKey(ZorbelKey));
        EXPECT_TRUE(reg.KeyExists(ZorbelKey)); // the failed delete changed nothing
    } // the destructor's silent retry fails as well and must not throw
    // A settings file that is a link: the failure names the file it leads to,
    // whose folder is the one to mend.
    const QString link = dir_.filePath(QStringLiteral("linked.json"));
    // The target lies under cfg, which is a file, so the target cannot be created.
    const QString target = dir_.filePath(QStringLiteral("cfg/real.json"));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    TRegistry reg(link);
    ASSERT_TRUE(reg.OpenKey(ZorbelKey, true));
    reg.WriteBool(QStringLiteral("Bar"), true);
    try {
        reg.CloseKey();
        ADD_FAILURE() << "no exception";
    } catch (const ERegistryException &e) {
        // The message names the link's target, not the link itself; more text follows the first
        // sentence.
        EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8("Не удаётся создать файл «%1».").arg(target)))
            << e.Message().toStdString();
    }
}

// A settings file past any size the program writes (a valid one, padded
// with a huge value) is neither read nor written back whole: it is set aside
// unread, once, and the store starts empty; one just within the bound reads.
TEST_F(RegistryTest, ASettingsFilePastTheBoundIsSetAsideUnread)
{
    // Builds a valid store file of exactly size bytes: head, then x padding inside Pad's string,
    // then a tail that closes the JSON.
    const auto write = [&](qint64 size) {
        const QByteArray head = R"({"format":"zorbel-registry 1","keys":{"Software\\Ventaro\\Zorbel":{)"
                                R"("Left":{"kind":"integer","data":93},"Pad":{"kind":"string","data":")";
        const QByteArray tail = "\"}}}}";
        QDir().mkpath(QFileInfo(Path()).path());
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The padding is size minus head and tail, so the total is exactly size.
        file.write(head + QByteArray(size - head.size() - tail.size(), 'x') + tail);
    };
    // A file of exactly MaxFileSize bytes is still read.
    write(TRegistry::MaxFileSize);
    {
        TRegistry reg(Path());
        ASSERT_TRUE(reg.OpenKey(ZorbelKey, false));
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("Left")), 93);
    }
    // Nothing is set aside for a file within the bound.
    EXPECT_TRUE(TRegistry::TakeOversizedCopies().isEmpty());
    write(TRegistry::MaxFileSize + 1);
    {
        TRegistry reg(Path());
        // The oversized file is not read, so the store starts empty.
        EXPECT_FALSE(reg.KeyExists(ZorbelKey));
        ASSERT_TRUE(reg.OpenKey(ZorbelKey, true));
        reg.WriteInteger(QStringLiteral("Top"), 5);
        reg.CloseKey();
    }
    // One copy is reported, named after the settings file with a .too-large- suffix.
    const QStringList kept = TRegistry::TakeOversizedCopies();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(kept[0].startsWith(Path() + ".too-large-"));
    // The copy keeps every original byte.
    EXPECT_EQ(QFileInfo(kept[0]).size(), TRegistry::MaxFileSize + 1);
    // The write replaced the oversized file with a small one.
    EXPECT_LT(QFileInfo(Path()).size(), 1024) << "the new store holds only what was written";
    // Taking the list empties it, so each copy is reported only once.
    EXPECT_TRUE(TRegistry::TakeOversizedCopies().isEmpty());
    // An oversized file is not counted as damaged.
    EXPECT_TRUE(TRegistry::TakeDamagedCopies().isEmpty());
    QFile::remove(kept[0]);
}

TEST_F(RegistryTest, FileIsPrivateAndForeignContentIsKeptAsideAndReadsAsEmpty)
{
    WriteBaseline();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(Path()).constData(), &st), 0);
    // Only the owner may read and write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // One text that is not JSON and one well-formed store with the wrong format name.
    for (const char *content : {"not a store", "{\"format\":\"other\",\"keys\":{\"Software\\\\Ventaro\\\\Zorbel\":{}}}"}) {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        TRegistry reg(Path());
        EXPECT_FALSE(reg.KeyExists(ZorbelKey)) << content;
        // The unreadable file is kept aside, once, for the user to see.
        const QStringList kept = TRegistry::TakeDamagedCopies();
        // The copy holds the content byte for byte.
        ASSERT_EQ(kept.size(), 1) << content;
        EXPECT_TRUE(kept[0].startsWith(Path() + ".damaged-"));
        QFile copy(kept[0]);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), QByteArray(content));
        copy.close();
        copy.remove();
        // The unreadable file is gone from its place, and reading did not create a new one.
        EXPECT_FALSE(QFileInfo::exists(Path()));
        EXPECT_TRUE(TRegistry::TakeDamagedCopies().isEmpty());
    }

    // Values in a form the store never writes are skipped one by one.
    QFile file(Path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Each value breaks a rule of its kind: 1.5 is not whole, 4294967296 is 2^32 and outside 32
    // bits, Bar's boolean is a number, and Grid's data cannot be read. Width is valid.
    file.write(R"({"format":"zorbel-registry 1","keys":{"Software\\Ventaro\\Zorbel":{
        "Left":{"kind":"integer","data":1.5}, "Top":{"kind":"integer","data":4294967296},
        "Bar":{"kind":"boolean","data":1}, "Grid":{"kind":"binary","data":"@@"},
        "Width":{"kind":"integer","data":804}}}})");
    file.close();
    TRegistry reg(Path());
    ASSERT_TRUE(reg.OpenKey(ZorbelKey, false));
    for (const char *name : {"Left", "Top", "Bar", "Grid"})
        EXPECT_FALSE(reg.ValueExists(QLatin1String(name))) << name;
    // The one valid value still reads, so the file was not set aside as a whole.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Width")), 804);
}
