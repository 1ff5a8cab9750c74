// The words of the platform's failures as a user reads them: every failure a
// user's action, a damaged file or a fault can raise in the runtime, the
// tables, the engine, the settings store or the standard library reaches the
// program's error box in Russian, under the program's name.
#include "platform/rtl/NoticeText.h"

#include "platform/dataset/FilterExpr.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Variant.h"
#include "platform/sqltable/Sqlite.h"
#include "platform/system/Registry.h"
#include "platform/system/SysFiles.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/Forms.h"
#include "platform/widgets/ModalScript.h"
#include "../dataset/VectorDataSet.h"
#include "support/FaultEnv.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace zorbel::test {
namespace {

// The Latin words of a text, but the names of the engine's language that a
// Russian text names too.
QStringList LatinWords(const QString &text)
{
    QStringList words;
    // The pattern is static, so it is compiled once. Only runs of two or more Latin letters count,
    // so single letters pass.
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured();
        if (w != QLatin1String("SQL") && w != QLatin1String("NULL") && w != QLatin1String("IN"))
            words << w;
    }
    return words;
}

// A data set with one integer field x is enough for the table failures below.
class OneField : public TVectorDataSet {
public:
    OneField() { FieldDefs().Add(QStringLiteral("x"), ftInteger); }
};

// Each action runs inside DispatchEvent with a scripted modal box. The test checks that exactly
// one box appears, that its text without the user's argument is not empty and has no Latin words,
// and that its caption is the application title.
TEST(NoticeText, EveryPlatformFailureReachesTheErrorBoxInRussian)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString text = folder + QStringLiteral("/счёт");
    // This file is read by the failing-read case and overwritten by the full-disk case.
    SaveFileAtomically(text, TNamedBy::User, QByteArray(100000, 'x'));
    const QString notADatabase = folder + QStringLiteral("/данные.db");
    // The file exists but holds filler bytes, not a database.
    SaveFileAtomically(notADatabase, TNamedBy::User, QByteArray(4096, 'z'));

    // What fails, and the argument its message may carry (a name of the
    // user's, which is not checked).
    struct TFailure {
        const char *What;
        QString Argument;
        std::function<void()> Raise;
    };
    // Cases with an empty argument must produce a message that contains no user text at all.
    const std::vector<TFailure> failures = {
        {"a missing file", folder, [&] { TFileStream f(folder + QStringLiteral("/нет"), fmOpenRead); }},
        {"a folder", folder, [&] { TFileStream f(folder, fmOpenRead); }},
        {"a file in a missing folder", folder,
         [&] { TFileStream f(folder + QStringLiteral("/нет/новый"), fmCreate); }},
        {"a read that fails", folder,
         [&] {
             TFileStream f(text, fmOpenRead);
             TFaultEnv env;
             // The stream opens before the fault is installed, so it is Read that meets the first
             // failing read call, with EIO.
             env.FailCall(TSysOp::Read, 1, EIO);
             TSysEnvScope scope(env);
             char buffer[16];
             f.Read(buffer, sizeof buffer);
         }},
        {"a full disk", folder,
         [&] {
             TFaultEnv env;
             // The first write call reports a full disk while the file is being saved.
             env.FailCall(TSysOp::Write, 1, ENOSPC, true);
             TSysEnvScope scope(env);
             SaveFileAtomically(text, TNamedBy::User, QByteArray(1000, 'y'));
         }},
        {"a typed number", QStringLiteral("12,3x"), [] { StrToFloat(QStringLiteral("12,3x")); }},
        {"a typed whole number", QStringLiteral("7.5"), [] { StrToInt(QStringLiteral("7.5")); }},
        {"a typed date", QStringLiteral("30.02.2024"), [] { StrToDate(QStringLiteral("30.02.2024")); }},
        {"a date past the calendar", {}, [] { IncMonth(EncodeDate(9999, 12, 1), 1); }},
        {"an empty value as a number", {}, [] { Variant::Null().AsDouble(); }},
        {"a file that is no database", folder,
         [&] {
             TSqliteDb db;
             db.Open(notADatabase);
         }},
        {"a key stored twice", {},
         [&] {
             TSqliteDb db;
             db.Open(folder + QStringLiteral("/ключи.db"));
             db.Exec(QStringLiteral("create table t(a integer primary key); insert into t values(1); "
                                    "insert into t values(1)"));
         }},
        {"a setting of another kind", QStringLiteral("Left"),
         [&] {
             TRegistry reg(folder + QStringLiteral("/registry.json"));
             reg.OpenKey(QStringLiteral("Software\\Ventaro\\Zorbel"), true);
             reg.WriteString(QStringLiteral("Left"), QStringLiteral("x"));
             // The value is stored as a string and then read as an integer, which is the mismatch
             // this case raises.
             reg.ReadInteger(QStringLiteral("Left"));
         }},
        {"a closed table", {},
         [] {
             OneField ds;
             ds.First();
         }},
        {"a field that is not there", QStringLiteral("нет"),
         [] {
             OneField ds;
             ds.Open();
             ds.FieldByName(QStringLiteral("нет"));
         }},
        {"a row not stored", {},
         [] {
             OneField ds;
             ds.Open();
             ds.Append();
             ds.Post();
             const TBookmark row = ds.GetBookmark();
             ds.Delete();
             // The bookmark still names the posted row after that row is deleted, so going back to
             // it finds nothing.
             ds.GotoBookmark(row);
         }},
        {"a malformed filter", {},
         [] {
             OneField ds;
             ds.Open();
             // The unclosed parenthesis makes the parser fail inside its constructor.
             TExprParser parser(&ds, QStringLiteral("(x = 1"));
         }},
        {"a list index", {},
         [] {
             TStringList list;
             list.Delete(5);
         }},
        {"memory that ran out", {}, [] { throw std::bad_alloc(); }},
        {"the standard library's own failure", {}, [] { throw std::out_of_range("vector::_M_range_check"); }},
        {"something that is no exception", {}, [] { throw 42; }},
    };
    for (const TFailure &f : failures) {
        SCOPED_TRACE(f.What);
        TModalScript script;
        // A press of OK is queued for the box, so the run does not wait on it.
        script.Press(QStringLiteral("OK"));
        // False means the handler failed, which is what each case must do.
        EXPECT_FALSE(DispatchEvent(f.Raise)) << "nothing failed";
        ASSERT_EQ(script.Seen().size(), 1u);
        const TModalScript::TSeen &box = script.Seen()[0];
        QString words = box.Text;
        // The argument is the user's own text and may hold any letters, so it is cut out before
        // the Latin-word check.
        if (!f.Argument.isEmpty())
            words.remove(f.Argument);
        EXPECT_FALSE(words.isEmpty());
        EXPECT_TRUE(LatinWords(words).isEmpty()) << box.Text.toStdString();
        // The box carries the program's name, also before its title is set.
        EXPECT_EQ(box.Caption, Application().Title());
        EXPECT_FALSE(box.Caption.isEmpty());
    }
}

} // namespace
} // namespace zorbel::test
