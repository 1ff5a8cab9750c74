// Reading of delimited import files, without any window: the 14 column names
// and the remembered column map, the parsing settings, the split of a line
// into fields, dates, amounts, the category path held in one field, and the
// decoding of the file's bytes into lines.
//
// A line is a sequence of fields joined by one separator character. A field
// that opens with a double quote runs to its closing quote (a doubled quote
// inside stands for one quote), so a separator inside quotes does not split;
// the enclosing quotes are not part of the field. Any other field runs to the
// next separator as it stands. A record is a line, or several while a quote
// is open (ImportQuoteOpenAfter).
//
// Failures never raise here: a value that cannot be read comes back as 0 (no
// value) with the reason, so that the preview can mark it.
#pragma once

#include "platform/rtl/DateTime.h"
#include "platform/system/SysRead.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <vector>

namespace zorbel {

// Index of a column name in ImportFieldNames (the remembered map stores it).
enum TImportColumn : int {
    icDate = 0, icItem1, icItem2, icItem3, icIncome, icExpense, icPrice,
    icQtyIn, icQtyOut, icNote, icPerson, icFirm, icRate, icSkip, icColumnCount
};

// The column names, by TImportColumn. "---" marks a field that is skipped.
extern const std::array<QString, icColumnCount> ImportFieldNames;

// Order of the date parts (the items of the date-order list).
enum TImportDateOrder : int { idoDayMonthYear = 0, idoYearMonthDay = 1, idoMonthDayYear = 2 };

// The parsing settings, each one character (null: the box was empty).
struct TImportFormat {
    QChar FieldSep = u';';   // 't' in the box stands for TAB
    QChar DecimalChar = u',';
    QChar DateSep = u'.';
    int DateOrder = idoDayMonthYear;
    QChar ItemSep = u':';

    // From the texts of the edit boxes (the first character counts).
    static TImportFormat FromTexts(const QString &csv, const QString &num, const QString &date, int order,
                                   const QString &itm);
};

// Whether a quote opened at a field's start is still open at the end of
// line, given whether one was open at its start. A record of the file runs
// on over the next line while its quote is open, as a spreadsheet writes a
// cell holding a line break; ReadField then reads each break inside the
// quotes as one blank.
bool ImportQuoteOpenAfter(QStringView line, QChar sep, bool open);

// Field N (from 1) of a line; empty beyond the line's end or with no separator.
QString SplitImportField(int N, QStringView line, QChar sep);
// All fields of a line in order (at least one).
void SplitImportFields(QStringView line, QChar sep, std::vector<QString> &fields);

// The date of a field, 0 when the field is empty or the date cannot be read.
// Unreadable (optional) is set when the field is not empty and gives no date:
// not exactly three numeric parts, a day or month out of range, an
// impossible day, a time after the date that is no time of day. A time of
// day after a blank or an ISO 'T' is checked and dropped. A year below 1000
// is taken as 2000 + year (05 = 2005).
TDateTime ParseImportDate(QStringView text, QChar sep, int order, bool *unreadable = nullptr);

// What one figure cell holds, read as a person reads it. A cell holds one
// figure: digits with at most one decimal character, the integer digits
// grouped or not (groups of three after a lead of one to three digits, the
// lead not 0, every group separator of one kind: blanks of any width, an
// apostrophe, or the point or comma that is not the decimal character),
// and around it at most one sign (a minus, hyphen or dash before or after
// the figure, a plus before it, or brackets around it), currency words and
// signs ("RUB", "руб.", "$", "12,50р"), blanks and quotes. Anything else is
// no figure a person would take at one reading, and it is never guessed at:
// "12-50", "12 50", "0.500" (decimal ','), "1ОО" with Cyrillic letters, a
// letter or a second figure inside, two signs, a bracket without its pair.
struct TImportFigure {
    double Value = 0;       // never negative
    bool Digits = false;    // the cell holds a digit (a value, 0 perhaps)
    bool Negative = false;  // written with a sign of its own that makes it negative
    int Decimals = 0;       // digits after the decimal character, trailing zeros left out
    QString Why;            // not empty: the cell cannot be read as one figure; why, in Russian
    bool Unreadable() const { return !Why.isEmpty(); }
};

// Reads a figure cell with the decimal character of the settings (null: the
// box is empty, and a cell with digits is unreadable). A blank cell or a
// placeholder without any digit ("-", "—", "н/д", "n/a") holds no value and
// is not unreadable; a word ("сто") or digits of another script ("１２") are
// unreadable. A figure the
// money arithmetic cannot hold (MoneyInRange) is unreadable.
TImportFigure ReadImportFigure(QStringView text, QChar decimalChar);

// Splits a category path held in one of the three names (exactly one
// non-empty) at sep into levels 1, 2 and 3 (level 3 keeps further
// separators). One leading separator is ignored; a name without a separator
// stays as it is. Nothing happens when sep is null.
void SplitItemPath(std::array<QString, 3> &names, QChar sep);

// ---- the remembered layout ----

// The column names of an ImpList text ("0;13;5;1"): the listed names, then
// every name of indices 0..12 not yet listed, in table order. A field is
// listed once (a repeat is dropped; only the skipped column repeats) and the
// list holds at most MaxImportColumns names, far more than an import file's
// columns, so a settings file cannot fill the window's list without end.
inline constexpr int MaxImportColumns = 256;
QStringList ImportListNames(const QString &impList);
// The ImpList text of the names in order (names not in the table are left out).
QString ImportListText(const QStringList &names);
// The first position (from 0) of a name in the list, -1 when absent.
int FindColumnPosition(const QStringList &names, const QString &name);

// The ImpDelims text: decimal character, date separator, date order and
// category separator joined by #1.
struct TImportDelims {
    QString Num = QStringLiteral(",");
    QString Date = QStringLiteral(".");
    int DateOrder = 0;
    QString Itm = QStringLiteral(":");
};
// Applies the pieces present in text over the defaults in delims.
void ParseImportDelims(const QString &text, TImportDelims &delims);
QString ImportDelimsText(const TImportDelims &delims);

// ---- the file ----

enum class TImportEncoding { Win1251, Utf8, Utf16 };

constexpr qsizetype MaxImportFileBytes = ReadBound::ImportFile;
constexpr qsizetype MaxImportLineLength = 65536;

struct TImportText {
    QStringList Lines;
    TImportEncoding Encoding = TImportEncoding::Win1251;
    int Damaged = 0; // lines holding ImportDamageMark
    QString Error;   // not empty: the file is not loaded, this says why (in Russian)
};

// Stands in a line for each character that a delimited text cannot hold.
constexpr char16_t ImportDamageMark = 0xFFFD;

// Decodes a file's bytes into lines: UTF-16 (little- or big-endian) or UTF-8
// when it starts with that byte-order mark (dropped), UTF-8 when it is valid
// UTF-8 holding non-ASCII bytes, Windows-1251 otherwise. Lines end at LF,
// CR LF or CR. In a damaged line (NUL bytes or other control characters but
// TAB, bytes the encoding cannot read) each such character becomes
// ImportDamageMark; a line of only blanks and control characters becomes
// empty. A file too large, with a line longer than MaxImportLineLength, or
// not a text (no fewer damaged lines than readable ones, and a quarter of
// its characters damaged) gives an Error and no lines.
TImportText DecodeImportFile(const QByteArray &bytes);

} // namespace zorbel
