// The settings values and their reading and writing (see ZorbSettings.h).
#include "core/ZorbSettings.h"

#include "platform/rtl/Exceptions.h"
#include "platform/system/Registry.h"

namespace zorbel {

namespace {

using S = TZorbSettings;
// With Keep, a missing or bad value leaves the field as the caller had it. With Default, the field
// is reset to the value of a default-constructed TZorbSettings.
constexpr TIfMissing Keep = TIfMissing::Keep;
constexpr TIfMissing Default = TIfMissing::Default;

// The ranges of the integer values.
constexpr TSettingRange Position{-MaxScreenCoord, MaxScreenCoord}; // a window's left or top
// Extent starts at 1, so a stored size of 0 or less counts as bad and is not applied.
constexpr TSettingRange Extent{1, MaxScreenCoord};                 // a window's or pane's width or height
constexpr TSettingRange PaneExtent{0, MaxScreenCoord};             // 0: the pane keeps its designed width
constexpr TSettingRange FontSize{MinFontSize, MaxFontSize};
// For example, Index(6) is {0, 5}, the six items of a box such as the digits boxes, and
// Length(255) allows strings of 0 to 255 characters.
constexpr TSettingRange Index(int count) { return {0, count - 1}; } // an item of a box of count items
constexpr TSettingRange Length(int most) { return {0, most}; }     // a string's length
constexpr TSettingRange Path = Length(MaxPathLength);
// Any value: one every one of which the window maps to one it can use
// (AddPack: PacketFromSetting).
constexpr TSettingRange Any{};
// A font colour: red, green and blue, or one of the system colours the
// windows draw (up to the tooltip background, index 24). Any other value
// would be drawn as some colour the user never chose, white on the white
// grid among them, and the ledger would look empty.
constexpr TSettingRange Colour{0, 0xFFFFFF, 24};

// name | field | missing value | range. In the order of writing; Recent_Catalog first.
const TSettingDef Defs[] = {
    {"Recent_Catalog", &S::Recent_Catalog, Default, Path},
    {"Left", &S::Left, Keep, Position}, {"Top", &S::Top, Keep, Position},
    {"Width", &S::Width, Keep, Extent}, {"Height", &S::Height, Keep, Extent},
    {"Wdt_Itm", &S::Wdt_Itm, Keep, Extent},
    {"MainMaxim", &S::MainMaxim},
    {"Sel_Per", &S::Sel_Per, Keep, {-1, 5}}, // -1: no period chosen
    {"Bar", &S::ShowBar}, {"Status", &S::ShowStatus},
    {"Mem_Sum", &S::Mem_Sum}, {"Mem_Price", &S::Mem_Price}, {"Mem_Quant", &S::Mem_Quant},
    {"Mem_Rate", &S::Mem_Rate}, {"Mem_Prs", &S::Mem_Prs}, {"Mem_Frm", &S::Mem_Frm}, {"Mem_Comm", &S::Mem_Comm},
    {"Format_Qnt", &S::Format_Qnt, Default, Index(6)}, {"Format_Prc", &S::Format_Prc, Default, Index(6)},
    {"Format_Rte", &S::Format_Rte, Default, Index(6)},
    {"Tree", &S::TreeFilter, Default, Index(6)}, {"AddPack", &S::LastPacket, Default, Any},
    {"FConfirm", &S::FConfirm}, {"Grp_Conf", &S::Grp_Conf}, {"Quant", &S::QuantDefault},
    {"AutoSum", &S::AutoSum}, {"Last_Date", &S::Last_Date}, {"Acc_Def", &S::Acc_Def},
    {"LimQuant", &S::LimQuant}, {"LimPlan", &S::LimPlan}, {"LimSum", &S::LimSum},
    {"LimFilter", &S::LimFilter, Default, Index(3)},
    {"DiffSum", &S::DiffSum}, {"DiffAcc", &S::DiffAcc}, {"Escape", &S::Escape},
    {"AutoCor", &S::AutoCor, Default, Index(4)},
    {"LimLev", &S::LimLev, Default, Index(4)}, {"DiffLev", &S::DiffLev, Default, Index(4)}, // 0: not chosen
    {"Day1", &S::Day1, Default, Index(3)}, {"Day2", &S::Day2, Default, Index(3)},
    {"CSV", &S::CSV}, {"Rem_Flag", &S::Rem_Flag}, {"Calc", &S::Calc, Default, Path},
    {"PathReserve", &S::PathReserve, Default, Path}, {"PathBak", &S::PathBak, Default, Path},
    {"SaveDir", &S::SaveDir, Default, Path},
    {"ImpList", &S::ImpList}, {"ImpDelims", &S::ImpDelims, Default, Length(255)},
    {"DateForm", &S::DateForm, Default, Length(MaxDateFormLength)},
    {"Res_Max", &S::Res_Max}, {"Res_Left", &S::Res_Left, Default, Position},
    {"Res_Width", &S::Res_Width, Default, Extent}, {"Res_Top", &S::Res_Top, Default, Position},
    {"Res_Height", &S::Res_Height, Default, Extent}, {"Res_Wdt", &S::Res_Wdt, Default, PaneExtent},
    {"Res_Ord", &S::Res_Ord, Default, Index(4)}, {"Res_Stat", &S::Res_Stat, Default, PaneExtent},
    {"Res_Bar", &S::Res_Bar}, {"Res_Desc", &S::Res_Desc}, {"Res_Legend", &S::Res_Legend},
    {"Res_LegBar", &S::Res_LegBar}, {"Res_Bars", &S::Res_Bars, Default, Index(3)},
    {"Res_Dyn", &S::Res_Dyn, Default, Index(13)}, {"Res_Diag", &S::Res_Diag, Default, Index(3)},
    {"Res_Day", &S::Res_Day, Default, Index(5)},
    {"Itm_Left", &S::Itm_Left, Default, Position}, {"Itm_Width", &S::Itm_Width, Default, Extent},
    {"Itm_Top", &S::Itm_Top, Default, Position}, {"Itm_Height", &S::Itm_Height, Default, Extent},
    {"Itm_Wdt", &S::Itm_Wdt, Default, Extent}, {"Itm_Max", &S::Itm_Max},
    {"Lim_Left", &S::Lim_Left, Default, Position}, {"Lim_Width", &S::Lim_Width, Default, Extent},
    {"Lim_Top", &S::Lim_Top, Default, Position}, {"Lim_Height", &S::Lim_Height, Default, Extent},
    {"Lim_Max", &S::Lim_Max},
    {"Bal_Left", &S::Bal_Left, Default, Position}, {"Bal_Width", &S::Bal_Width, Default, Extent},
    {"Bal_Top", &S::Bal_Top, Default, Position}, {"Bal_Height", &S::Bal_Height, Default, Extent},
    {"BalCur", &S::BalCur, Default, Index(2)}, {"BalSel", &S::BalSel, Default, Index(4)},
    {"BalYear", &S::BalYear, Default, {0, 9999}}, // 0: no year chosen
    {"BalEqv", &S::BalEqv, Default, Index(3)},
    {"Mrk_Left", &S::Mrk_Left, Default, Position}, {"Mrk_Width", &S::Mrk_Width, Default, Extent},
    {"Mrk_Top", &S::Mrk_Top, Default, Position}, {"Mrk_Height", &S::Mrk_Height, Default, Extent},
    {"Diff_Left", &S::Diff_Left, Default, Position}, {"Diff_Width", &S::Diff_Width, Default, Extent},
    {"Diff_Top", &S::Diff_Top, Default, Position}, {"Diff_Height", &S::Diff_Height, Default, Extent},
    {"Diff_Max", &S::Diff_Max},
    {"Acc_Left", &S::Acc_Left, Default, Position}, {"Acc_Width", &S::Acc_Width, Default, Extent},
    {"Acc_Top", &S::Acc_Top, Default, Position}, {"Acc_Height", &S::Acc_Height, Default, Extent},
    {"RstEd_Left", &S::RstEd_Left, Default, Position}, {"RstEd_Width", &S::RstEd_Width, Default, Extent},
    {"RstEd_Top", &S::RstEd_Top, Default, Position}, {"RstEd_Height", &S::RstEd_Height, Default, Extent},
    {"Days_Left", &S::Days_Left, Default, Position}, {"Days_Width", &S::Days_Width, Default, Extent},
    {"Days_Top", &S::Days_Top, Default, Position}, {"Days_Height", &S::Days_Height, Default, Extent},
    {"Card_Left", &S::Card_Left, Default, Position}, {"Card_Width", &S::Card_Width, Default, Extent},
    {"Card_Top", &S::Card_Top, Default, Position}, {"Card_Height", &S::Card_Height, Default, Extent},
    {"Com_Left", &S::Com_Left, Default, Position}, {"Com_Width", &S::Com_Width, Default, Extent},
    {"Com_Top", &S::Com_Top, Default, Position}, {"Com_Height", &S::Com_Height, Default, Extent},
    {"Sets_Height", &S::Sets_Height, Default, Extent}, {"Sets_Width", &S::Sets_Width, Default, Extent},
    {"AcRest_Width", &S::AcRest_Width, Keep, Extent},
    {"RestDt", &S::RestDt, Keep, {0, 7}}, // bits 1, 2 and 4
    {"F1_Name", &S::F1_Name, Keep, Length(MaxFontNameLength)}, {"F1_CharSet", &S::F1_CharSet, Keep, {0, 255}},
    {"F1_Size", &S::F1_Size, Keep, FontSize}, {"F1_Color", &S::F1_Color, Keep, Colour}, {"F1_Bold", &S::F1_Bold, Keep},
    {"F2_Name", &S::F2_Name, Keep, Length(MaxFontNameLength)}, {"F2_CharSet", &S::F2_CharSet, Keep, {0, 255}},
    {"F2_Size", &S::F2_Size, Keep, FontSize}, {"F2_Color", &S::F2_Color, Keep, Colour}, {"F2_Bold", &S::F2_Bold, Keep},
    {"Col_Pers", &S::Col_Pers}, {"Col_Fam", &S::Col_Fam}, {"Col_Log", &S::Col_Log},
    {"Col_Firm", &S::Col_Firm}, {"Col_PF", &S::Col_PF}, {"Col_Rst", &S::Col_Rst},
    {"Col_Mrk", &S::Col_Mrk}, {"Col_Lim", &S::Col_Lim}, {"Sum_Lim", &S::Sum_Lim},
    {"Col_Diff", &S::Col_Diff}, {"Col_Acc", &S::Col_Acc},
    {"Grid", &S::Grid, Keep},
};
// Adding or removing a setting means changing this count too, so no entry can be dropped from the
// table unnoticed.
static_assert(std::size(Defs) == 139);

// Sets the field of def in s to the same field of from.
void CopyField(const TSettingDef &def, TZorbSettings &s, const TZorbSettings &from)
{
    // Field is a variant of member pointers, and visit picks the one it holds, so both sides are
    // the same member of the same type.
    std::visit([&](auto member) { s.*member = from.*member; }, def.Field);
}

// Reads one present value into its field; raises on a value of another kind.
void ReadValue(const TRegistry &reg, const TSettingDef &def, TZorbSettings &s)
{
    // Each check throws before the field is assigned, so a bad value never reaches s, and
    // ReadSettings can still apply Keep or Default to that field.
    const QString name = QString::fromLatin1(def.Name);
    switch (def.Kind()) {
    case TSettingKind::String: {
        QString text = reg.ReadString(name);
        // The range bounds the string's length: Length(255), for example, accepts 255 characters
        // and rejects 256.
        if (!def.Range.Contains(int(text.size())))
            throw Exception(QStringLiteral("Range check error for '%1'").arg(name));
        // CSV and Rem_Flag keep only their first character, as TakeSetsChoice does; for example,
        // ";," becomes ";".
        if (name == QLatin1String("CSV") || name == QLatin1String("Rem_Flag"))
            text = text.left(1);
        s.*std::get<QString S::*>(def.Field) = text;
        break;
    }
    case TSettingKind::Integer: {
        const int value = reg.ReadInteger(name);
        if (!def.Range.Contains(value))
            throw Exception(QStringLiteral("Range check error for '%1'").arg(name));
        s.*std::get<int S::*>(def.Field) = value;
        break;
    }
    case TSettingKind::Boolean:
        // A boolean has no range to check.
        s.*std::get<bool S::*>(def.Field) = reg.ReadBool(name);
        break;
    case TSettingKind::Binary: {
        // A size of 0 or less reads as an empty block.
        const int size = reg.GetDataSize(name);
        QByteArray bytes(size > 0 ? size : 0, '\0');
        if (size > 0)
            reg.ReadBinaryData(name, bytes.data(), size);
        // An empty block is not applied.
        if (!bytes.isEmpty())
            s.*std::get<QByteArray S::*>(def.Field) = bytes;
        break;
    }
    }
}

} // namespace

// Exposes the table as a read-only view, in writing order.
std::span<const TSettingDef> SettingDefs() { return Defs; }

QString SettingsKey() { return QStringLiteral("Software\\Ventaro\\Zorbel"); }

// A trimmed text that is empty, or "calc.exe" in any case (for example " CALC.EXE "), names the
// program's own calculator. SetsChoiceOf shows such a value as an empty line.
bool IsOwnCalculator(const QString &Calc)
{
    const QString program = Calc.trimmed();
    return program.isEmpty() || program.compare(QStringLiteral("calc.exe"), Qt::CaseInsensitive) == 0;
}

// Walks every definition in order. A present value that reads and passes its range is applied, and
// the loop moves on. A bad one is listed in badValues, if given, and then treated as missing:
// Default fields take the default-constructed value, while Keep fields hold whatever s held before
// the call.
void ReadSettings(const TRegistry &reg, TZorbSettings &s, QStringList *badValues)
{
    // Built once per call and used only as the source for Default fields.
    const TZorbSettings defaults;
    for (const TSettingDef &def : Defs) {
        const QString name = QString::fromLatin1(def.Name);
        const bool present = reg.ValueExists(name);
        if (present) {
            try {
                ReadValue(reg, def, s);
                // The continue skips the missing-value handling, so a value that reads without
                // error never gets the default, even an empty binary block that is not applied.
                continue;
            } catch (const Exception &) {
                // One value of the wrong kind or out of its range (edited by
                // hand, or left by another version) counts as missing; the
                // rest still apply, and the program starts instead of failing
                // at its first window.
                if (badValues)
                    badValues->append(name);
            }
        }
        // Reached both for a missing value and for one that failed to read.
        if (def.IfMissing == TIfMissing::Default)
            CopyField(def, s, defaults);
    }
}

// Writes every definition in table order, except the two cases skipped below. These leave any
// value stored earlier in place.
void WriteSettings(TRegistry &reg, const TZorbSettings &s)
{
    for (const TSettingDef &def : Defs) {
        const QString name = QString::fromLatin1(def.Name);
        switch (def.Kind()) {
        case TSettingKind::String:
            reg.WriteString(name, s.*std::get<QString S::*>(def.Field));
            break;
        case TSettingKind::Integer: {
            const int value = s.*std::get<int S::*>(def.Field);
            // A RestDt of 0 or less is not written, so an earlier stored RestDt stays as it was.
            if (name == QLatin1String("RestDt") && value <= 0)
                break;
            reg.WriteInteger(name, value);
            break;
        }
        case TSettingKind::Boolean:
            reg.WriteBool(name, s.*std::get<bool S::*>(def.Field));
            break;
        case TSettingKind::Binary: {
            const QByteArray &bytes = s.*std::get<QByteArray S::*>(def.Field);
            // An empty block is not written, matching ReadValue, which does not apply one.
            if (!bytes.isEmpty())
                reg.WriteBinaryData(name, bytes.constData(), int(bytes.size()));
            break;
        }
        }
    }
}

} // namespace zorbel

namespace zorbel {

// Takes the stored width, or Fallback when the stored one is 0 or less, and limits it so at least
// MinPaneWidth of the client stays beside the pane. When the client is too narrow for that, the
// pane still gets MinPaneWidth, or its own width if that is smaller. With M for MinPaneWidth, a
// wanted 3M in a client of 2M gives M, and a wanted 2M in a client of 4M stays 2M.
int PaneWidth(int Stored, int ClientWidth, int Fallback)
{
    const int width = Stored > 0 ? Stored : Fallback;
    return std::max(std::min(width, ClientWidth - MinPaneWidth), std::min(MinPaneWidth, width));
}

QRect ClampWindowBounds(const QRect &Wanted, const QList<QRect> &Areas, const QSize &Fallback)
{
    // A width or height of 0 or less takes Fallback's.
    int width = Wanted.width() > 0 ? Wanted.width() : Fallback.width();
    int height = Wanted.height() > 0 ? Wanted.height() : Fallback.height();
    // With no areas there is nothing to fit into: the position is kept and only the size may
    // change.
    if (Areas.isEmpty())
        return QRect(Wanted.left(), Wanted.top(), width, height);
    // The area the window overlaps most.
    QRect area = Areas.first();
    // best starts at 0, so a window that overlaps no area falls back to the first one.
    qint64 best = 0;
    for (const QRect &a : Areas) {
        const QRect common = a.intersected(QRect(Wanted.left(), Wanted.top(), width, height));
        const qint64 overlap = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (overlap > best) {
            best = overlap;
            area = a;
        }
    }
    // The window first shrinks to fit the area, then moves inside it; with the size no larger than
    // the area, each clamp's upper bound is never below its lower. Example: area (0, 0, 1920,
    // 1080) and wanted (1800, 100, 400, 300) give (1520, 100, 400, 300).
    width = std::min(width, area.width());
    height = std::min(height, area.height());
    const int left = std::clamp(Wanted.left(), area.left(), area.left() + area.width() - width);
    const int top = std::clamp(Wanted.top(), area.top(), area.top() + area.height() - height);
    return QRect(left, top, width, height);
}

} // namespace zorbel
