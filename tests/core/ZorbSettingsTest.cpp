// The settings values: the table against the stored kinds, a full round trip
// through the settings store, missing values and values of the wrong kind.
#include "core/ZorbSettings.h"

#include "ZorbSandbox.h"
#include "platform/system/Registry.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

namespace zorbel {
namespace {

using S = TZorbSettings;

// A settings object whose every value differs from its default.
TZorbSettings Changed()
{
    TZorbSettings s;
    // n starts at 1000 and rises by one for each definition, so every integer and string gets its
    // own number: the first definition sees 1001, the second 1002.
    int n = 1000;
    for (const TSettingDef &def : SettingDefs()) {
        ++n;
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(s.*member)>;
                // A Boolean is flipped. An integer takes n if its range holds it. Otherwise it
                // takes the range's Min, or Max if it already equals Min: for a range of 0 to 3
                // with default 0, n = 1005 is outside, the value is Min, so it becomes 3. Strings
                // begin with a Cyrillic letter so the round trip carries text beyond Latin-1.
                if constexpr (std::is_same_v<T, bool>)
                    s.*member = !(s.*member);
                else if constexpr (std::is_same_v<T, int>)
                    s.*member = def.Range.Contains(n)             ? n
                                : s.*member != def.Range.Min ? def.Range.Min
                                                             : def.Range.Max;
                else if constexpr (std::is_same_v<T, QString>)
                    s.*member = QStringLiteral("Ж") + QString::number(n);
                else
                    s.*member = QByteArray("grid") + QByteArray::number(n);
            },
            def.Field);
    }
    // CSV and Rem_Flag keep only their first character when read, so a generated "Ж1005" would not
    // come back unchanged. The two charsets are fixed to values the read accepts; 255 is the top,
    // as 256 is reported bad below.
    s.CSV = QStringLiteral("t");
    s.Rem_Flag = QStringLiteral("!");
    s.F1_CharSet = 1;
    s.F2_CharSet = 255;
    return s;
}

// Compares only the one member the definition points to, with the == of its own type: bool, int,
// QString or QByteArray.
bool SameValue(const TSettingDef &def, const TZorbSettings &a, const TZorbSettings &b)
{
    return std::visit([&](auto member) { return a.*member == b.*member; }, def.Field);
}

TEST(ZorbSettings, TableHasEveryValueOnceWithItsKind)
{
    const auto defs = SettingDefs();
    // 139 = 32 + 83 + 23 + 1, the four kind counts checked below; counts is indexed by the kind's
    // integer value.
    ASSERT_EQ(defs.size(), 139u);
    int counts[4] = {};
    QSet<QString> names;
    for (const TSettingDef &def : defs) {
        // The set drops repeats, so a size of 139 shows that no name is used twice.
        names.insert(QString::fromLatin1(def.Name));
        ++counts[int(def.Kind())];
    }
    EXPECT_EQ(names.size(), 139);
    EXPECT_EQ(counts[int(TSettingKind::Boolean)], 32);
    EXPECT_EQ(counts[int(TSettingKind::Integer)], 83);
    EXPECT_EQ(counts[int(TSettingKind::String)], 23);
    EXPECT_EQ(counts[int(TSettingKind::Binary)], 1);
    // The first and last names pin the table's order, the order the values are written in.
    EXPECT_STREQ(defs.front().Name, "Recent_Catalog");
    EXPECT_STREQ(defs.back().Name, "Grid");
    // A few kinds the program relies on.
    auto kindOf = [&](const char *name) {
        for (const TSettingDef &def : defs)
            if (QLatin1String(def.Name) == QLatin1String(name))
                return def.Kind();
        // An unknown name fails the test and yields Binary, which none of the checks below
        // expects.
        ADD_FAILURE() << name;
        return TSettingKind::Binary;
    };
    EXPECT_EQ(kindOf("Bar"), TSettingKind::Boolean);
    EXPECT_EQ(kindOf("Tree"), TSettingKind::Integer);
    EXPECT_EQ(kindOf("F1_Bold"), TSettingKind::Boolean);
    EXPECT_EQ(kindOf("DateForm"), TSettingKind::String);
}

TEST(ZorbSettings, FirstStartGivesTheDefaults)
{
    TSandbox box;
    TRegistry reg;
    // Opening with create set gives an empty key. s starts with non-default values, so the read
    // must replace them. Missing values are not put in the bad list.
    ASSERT_TRUE(reg.OpenKey(SettingsKey(), true));
    TZorbSettings s;
    s.Mem_Sum = false;
    s.CSV = QStringLiteral("x");
    QStringList bad;
    ReadSettings(reg, s, &bad);
    EXPECT_TRUE(bad.isEmpty());
    EXPECT_TRUE(s.Mem_Sum && s.Mem_Price && s.Mem_Quant && s.Mem_Rate && s.Mem_Prs && s.Mem_Frm && s.Mem_Comm);
    EXPECT_EQ(s.CSV, QStringLiteral(";"));
    EXPECT_EQ(s.Calc, QStringLiteral("calc.exe"));
    EXPECT_EQ(s.DateForm, QStringLiteral("dd.mm.yy ddd"));
    EXPECT_EQ(s.Format_Prc, 3);
    EXPECT_EQ(s.Format_Rte, 3);
    EXPECT_EQ(s.Format_Qnt, 0);
    EXPECT_TRUE(s.FConfirm);
    EXPECT_TRUE(s.Acc_Def);
    EXPECT_EQ(s.Res_Diag, 1);
    EXPECT_EQ(s.Card_Left, 155);
    EXPECT_EQ(s.Days_Top, 80);
    EXPECT_EQ(s.Width, 804);
}

TEST(ZorbSettings, AllValuesRoundTripInOrder)
{
    TSandbox box;
    const TZorbSettings written = Changed();
    {
        TRegistry reg;
        reg.OpenKey(SettingsKey(), true);
        WriteSettings(reg, written);
        reg.CloseKey();
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsKey(), false));
    TZorbSettings read;
    QStringList bad;
    ReadSettings(reg, read, &bad);
    EXPECT_TRUE(bad.isEmpty()) << bad.join(u',').toStdString();
    for (const TSettingDef &def : SettingDefs()) {
        // Every value exists here because Changed leaves Grid non-empty and RestDt non-zero; the
        // last test shows both are skipped otherwise.
        EXPECT_TRUE(reg.ValueExists(QString::fromLatin1(def.Name))) << def.Name;
        EXPECT_TRUE(SameValue(def, read, written)) << def.Name;
    }
    // Booleans are stored as Booleans: reading one as a string fails.
    EXPECT_THROW(reg.ReadString(QStringLiteral("Bar")), ERegistryException);
    // Left is an integer, and reading it as a string throws as well.
    EXPECT_THROW(reg.ReadString(QStringLiteral("Left")), ERegistryException);
}

TEST(ZorbSettings, MissingValuesTakeDefaultsOrKeepTheDesign)
{
    TSandbox box;
    TRegistry reg;
    reg.OpenKey(SettingsKey(), true);
    // An older key: a few values only.
    reg.WriteInteger(QStringLiteral("Format_Prc"), 1);
    reg.WriteString(QStringLiteral("CSV"), QStringLiteral(",;"));
    reg.WriteString(QStringLiteral("Rem_Flag"), QString());
    reg.WriteInteger(QStringLiteral("Left"), 7);
    TZorbSettings s;
    s.Top = 99;        // a control's current state stays
    s.LimLev = 2;      // an option takes its default
    s.Grid = "old";    // the grid keeps its columns without a stored Grid
    ReadSettings(reg, s, nullptr);
    EXPECT_EQ(s.Format_Prc, 1);
    EXPECT_EQ(s.CSV, QStringLiteral(","));
    EXPECT_EQ(s.Rem_Flag, QString());
    EXPECT_EQ(s.Left, 7);
    EXPECT_EQ(s.Top, 99);
    EXPECT_EQ(s.LimLev, 0);
    EXPECT_EQ(s.Grid, QByteArray("old"));
    EXPECT_EQ(s.Format_Rte, 3);
}

TEST(ZorbSettings, WrongKindsAndRangesReadAsDefaults)
{
    TSandbox box;
    TRegistry reg;
    reg.OpenKey(SettingsKey(), true);
    // Each value is stored with a kind other than its own, or outside its range (256 for a
    // charset). A wrong kind for Format_Prc, Calc and Mem_Sum gives the default, while F1_CharSet
    // and Grid keep what s held. Day1 and AutoSum are not reported: a Boolean reads as the integer
    // 1, and the integer 3 reads as true.
    reg.WriteString(QStringLiteral("Format_Prc"), QStringLiteral("2"));
    reg.WriteInteger(QStringLiteral("Calc"), 5);
    reg.WriteString(QStringLiteral("Mem_Sum"), QStringLiteral("0"));
    reg.WriteInteger(QStringLiteral("F1_CharSet"), 256);
    reg.WriteInteger(QStringLiteral("Grid"), 1);
    reg.WriteBool(QStringLiteral("Day1"), true); // a Boolean is a double word too
    reg.WriteInteger(QStringLiteral("AutoSum"), 3);
    TZorbSettings s;
    s.F1_CharSet = 204;
    s.Grid = "cols";
    QStringList bad;
    ReadSettings(reg, s, &bad);
    EXPECT_EQ(s.Format_Prc, 3);
    EXPECT_EQ(s.Calc, QStringLiteral("calc.exe"));
    EXPECT_TRUE(s.Mem_Sum);
    EXPECT_EQ(s.F1_CharSet, 204);
    EXPECT_EQ(s.Grid, QByteArray("cols")); // as if missing: the grid keeps its columns
    EXPECT_EQ(s.Day1, 1);
    EXPECT_TRUE(s.AutoSum);
    // Sorted so the report's order does not matter.
    bad.sort();
    EXPECT_EQ(bad, (QStringList{"Calc", "F1_CharSet", "Format_Prc", "Grid", "Mem_Sum"}));
}

// Hostile files, every integer at once and every string too long: the
// positions and sizes of every window, its panes and its fonts come out
// within what a screen and the windows' layouts can take, and each value
// outside its range is reported and taken as missing.
TEST(ZorbSettings, HostileValuesAreReadWithinWhatTheWindowsCanUse)
{
    const TZorbSettings defaults;
    // One character longer than MaxPathLength.
    const QString tooLong(MaxPathLength + 1, u'd');
    // Zero, a negative, values past 16 bits and both int extremes; each gets a fresh sandbox.
    for (const int hostile : {0, -5, 100000, 32768, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        TSandbox box;
        TRegistry reg;
        reg.OpenKey(SettingsKey(), true);
        for (const TSettingDef &def : SettingDefs()) {
            const QString name = QString::fromLatin1(def.Name);
            // Boolean and Binary values are left unwritten, so they read as missing.
            if (def.Kind() == TSettingKind::Integer)
                reg.WriteInteger(name, hostile);
            else if (def.Kind() == TSettingKind::String)
                reg.WriteString(name, tooLong);
        }
        TZorbSettings s;
        QStringList bad;
        ReadSettings(reg, s, &bad);
        const std::string at = " at " + std::to_string(hostile);
        for (const TSettingDef &def : SettingDefs()) {
            const QString name = QString::fromLatin1(def.Name);
            if (def.Kind() == TSettingKind::Integer) {
                const int value = s.*std::get<int S::*>(def.Field);
                // An integer is reported exactly when it does not come back as written, and then
                // it must equal its default.
                EXPECT_EQ(bad.contains(name), value != hostile) << def.Name << at;
                if (value != hostile) {
                    EXPECT_EQ(value, defaults.*std::get<int S::*>(def.Field)) << def.Name << at;
                }
                // Every position and size, whatever window it belongs to.
                static const QRegularExpression bounds(QStringLiteral("^(Left|Top)$|_(Left|Top)$"));
                static const QRegularExpression sizes(QStringLiteral("^(Width|Height)$|_(Width|Height)$|Wdt"));
                if (bounds.match(name).hasMatch()) {
                    // Widened to qint64 first, since the abs of the smallest int overflows an int.
                    EXPECT_LE(std::abs(qint64(value)), MaxScreenCoord) << def.Name << at;
                } else if (sizes.match(name).hasMatch()) {
                    EXPECT_TRUE(value >= 0 && value <= MaxScreenCoord) << def.Name << at;
                } else if (name.endsWith(u"_Color")) { // red, green and blue, or the first system colour
                    // Casting to unsigned turns negatives into large numbers, so they fail both
                    // bounds.
                    EXPECT_TRUE(unsigned(value) <= 0xFFFFFF || unsigned(value) == 0x80000000) << def.Name << at;
                }
            } else if (def.Kind() == TSettingKind::String && name != u"CSV" && name != u"Rem_Flag") {
                const QString value = s.*std::get<QString S::*>(def.Field);
                EXPECT_EQ(bad.contains(name), value != tooLong) << def.Name;
            }
        }
        // Both font sizes stay between MinFontSize and MaxFontSize even when 0 or the int extremes
        // were stored.
        EXPECT_TRUE(s.F1_Size >= MinFontSize && s.F1_Size <= MaxFontSize && s.F2_Size >= MinFontSize &&
                    s.F2_Size <= MaxFontSize)
            << s.F1_Size << " " << s.F2_Size << at;
        // Too-long strings are replaced: DateForm and F1_Name by their defaults, while PathBak
        // reads as empty.
        EXPECT_EQ(s.DateForm, defaults.DateForm);
        EXPECT_EQ(s.F1_Name, defaults.F1_Name);
        EXPECT_TRUE(s.PathBak.isEmpty());
    }
    // A pane never hides the view beside it, nor itself.
    EXPECT_EQ(PaneWidth(185, 800, 455), 185);
    EXPECT_EQ(PaneWidth(MaxScreenCoord, 800, 455), 800 - MinPaneWidth);
    EXPECT_EQ(PaneWidth(0, 800, 455), 455);
    EXPECT_EQ(PaneWidth(MaxScreenCoord, 150, 455), MinPaneWidth);
}

TEST(ZorbSettings, RestDtAndAnEmptyGridAreNotWritten)
{
    TSandbox box;
    TRegistry reg;
    reg.OpenKey(SettingsKey(), true);
    // A RestDt of 0 is not written, so the stored 5 survives. The default Grid is empty, so no
    // Grid value appears. A RestDt of 6 replaces the stored value.
    reg.WriteInteger(QStringLiteral("RestDt"), 5);
    TZorbSettings s;
    s.RestDt = 0;
    WriteSettings(reg, s);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("RestDt")), 5);
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("Grid")));
    s.RestDt = 6;
    WriteSettings(reg, s);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("RestDt")), 6);
}

} // namespace
} // namespace zorbel
