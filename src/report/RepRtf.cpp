// Reader of the rich text format into a QTextDocument.
//
// A single pass over the bytes with a stack of group states (the character
// and paragraph properties, the destination being read and the \uc count).
// Text is gathered while the character format stays the same and written to
// the document through a cursor; \par ends a paragraph with the alignment in
// force at that point, as the format defines.
#include "report/RepRtf.h"

#include "platform/rtl/CodePages.h"

#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <vector>

namespace zorbel {

namespace {

// Rounds half away from zero, so the 1.5-pixel halfway case becomes 2.
int Round(double v) { return int(std::lround(v)); }

// Where the current group's text goes. It is part of the group state, so it returns to the outer
// value when the group closes.
enum class TRtfDest : uint8_t {
    Text,       // document text
    FontTable,  // \fonttbl: names end with ';'
    ColorTable, // \colortbl: \red \green \blue, entries end with ';'
    Skip        // anything not shown
};

// Properties of one group. A '{' pushes a copy and a '}' restores it, so changes made inside a
// group end with it.
struct TRtfState {
    int Font = 0;
    // Font size in half points: the default 24 is 12 pt.
    int HalfPoints = 24;
    bool Bold = false, Italic = false, Underline = false, Strike = false;
    int Color = 0;
    Qt::Alignment Align = Qt::AlignLeft;
    int Uc = 1;
    TRtfDest Dest = TRtfDest::Text;
};

struct TRtfFont {
    QString Name;
    // The default 1 matches neither 204 nor 0, so Byte falls back to the document's code page for
    // such a font.
    int Charset = 1;
};

class TRtfReader {
public:
    // Holds a reference to bytes, which must outlive the reader.
    TRtfReader(const QByteArray &bytes, QTextDocument &doc) : in_(bytes), cursor_(&doc) {}
    bool Read();

private:
    void ControlWord(const QByteArray &word, bool hasParam, int param);
    void ControlSymbol(char c);
    void Char(char16_t c);
    void Byte(unsigned char b);
    void Flush();
    void EndParagraph();
    QTextCharFormat Format() const;
    QTextBlockFormat BlockFormat() const;
    bool Skipping() { return skip_ > 0 ? (--skip_, true) : false; }

    const QByteArray &in_;
    qsizetype pos_ = 0;
    QTextCursor cursor_;
    std::vector<TRtfState> stack_;
    TRtfState st_;
    int overflow_ = 0; // braces past the depth limit, read as plain grouping
    int skip_ = 0;     // replacement characters still to drop after \u
    // Replaced by \ansicpg when the header gives one.
    int codePage_ = 1251;
    std::map<int, TRtfFont> fonts_;
    // The table entry that the latest \f inside \fonttbl named. Text and \fcharset in the table go
    // to it.
    int fontBeingDefined_ = 0;
    std::vector<QColor> colors_;
    int red_ = 0, green_ = 0, blue_ = 0;
    // A colour entry with no \red, \green or \blue (such as the leading ";" of a table) becomes
    // black.
    bool colorTouched_ = false;
    // Text gathered under pendingFormat_ and not yet inserted.
    QString pending_;
    QTextCharFormat pendingFormat_;
    bool destinationNext_ = false; // after \*
};

QTextCharFormat TRtfReader::Format() const
{
    QTextCharFormat f;
    // Used when \f names no table entry or an entry with an empty name.
    QFont font(QStringLiteral("Liberation Sans"));
    if (auto it = fonts_.find(st_.Font); it != fonts_.end() && !it->second.Name.isEmpty())
        font.setFamily(it->second.Name);
    // Half points to pixels at 96 per inch: \fs24 is 12 pt, so 12 * 96 / 72 = 16 px. \fs2 gives
    // 1.33, which rounds to 1.
    font.setPixelSize(std::max(1, Round(st_.HalfPoints / 2.0 * 96 / 72)));
    font.setBold(st_.Bold);
    font.setItalic(st_.Italic);
    font.setUnderline(st_.Underline);
    font.setStrikeOut(st_.Strike);
    f.setFont(font);
    // Index 0 (\cf0) and any index past the table give black.
    if (st_.Color > 0 && st_.Color < int(colors_.size()))
        f.setForeground(colors_[size_t(st_.Color)]);
    else
        f.setForeground(Qt::black);
    return f;
}

QTextBlockFormat TRtfReader::BlockFormat() const
{
    QTextBlockFormat b;
    b.setAlignment(st_.Align);
    return b;
}

void TRtfReader::Flush()
{
    if (pending_.isEmpty())
        return;
    cursor_.insertText(pending_, pendingFormat_);
    pending_.clear();
}

void TRtfReader::Char(char16_t c)
{
    if (c < 0x20 && c != u'\t')
        return; // control characters carry no text
    if (st_.Dest == TRtfDest::FontTable) {
        // The ';' ends the entry's name, and trimming removes the space that usually follows
        // \fcharset.
        if (c == u';')
            fonts_[fontBeingDefined_].Name = fonts_[fontBeingDefined_].Name.trimmed();
        else
            fonts_[fontBeingDefined_].Name += QChar(c);
        return;
    }
    if (st_.Dest == TRtfDest::ColorTable) {
        if (c == u';') {
            // Each component keeps only its low byte: \red300 gives 300 & 255 = 44.
            colors_.push_back(colorTouched_ ? QColor(red_ & 255, green_ & 255, blue_ & 255) : QColor(Qt::black));
            red_ = green_ = blue_ = 0;
            colorTouched_ = false;
        }
        return;
    }
    if (st_.Dest != TRtfDest::Text)
        return;
    const QTextCharFormat f = Format();
    // Keeps one format per pending run. In "ab\b c", "ab" is inserted plain, then "c" is gathered
    // bold.
    if (!pending_.isEmpty() && f != pendingFormat_)
        Flush();
    pendingFormat_ = f;
    pending_ += QChar(c);
}

void TRtfReader::Byte(unsigned char b)
{
    // The current font's \fcharset picks the code page: 204 gives 1251 and 0 gives 1252. Any other
    // value, or an unknown font, keeps codePage_.
    int cp = codePage_;
    if (auto it = fonts_.find(st_.Font); it != fonts_.end())
        cp = it->second.Charset == 204 ? 1251 : it->second.Charset == 0 ? 1252 : cp;
    // Windows-1251 is what the program's texts hold; other single-byte code
    // pages are read as Latin-1.
    Char(cp == 1251 ? CodePageCharToUnicode(TCodePage::Win1251, b) : char16_t(b));
}

void TRtfReader::EndParagraph()
{
    if (st_.Dest != TRtfDest::Text)
        return;
    Flush();
    // Sets the ending paragraph's alignment. QTextCursor::insertBlock copies the current block
    // format, so the new paragraph starts with the same alignment until its own \par sets it.
    cursor_.setBlockFormat(BlockFormat());
    cursor_.insertBlock();
}

void TRtfReader::ControlSymbol(char c)
{
    switch (c) {
    case '\\': case '{': case '}': Char(char16_t(c)); break;
    case '~': Char(u'\u00A0'); break;
    case '_': Char(u'\u2011'); break;
    case '*': destinationNext_ = true; break;
    // A backslash before a line break of the file ends a paragraph, like \par.
    case '\n': case '\r': EndParagraph(); break;
    default: break; // \- optional hyphen, \| and others show nothing
    }
}

void TRtfReader::ControlWord(const QByteArray &w, bool hasParam, int param)
{
    // A switch with no parameter or a nonzero one turns on; \b0 turns off.
    const bool on = !hasParam || param != 0;
    // Destinations.
    if (w == "fonttbl") { st_.Dest = TRtfDest::FontTable; return; }
    if (w == "colortbl") { st_.Dest = TRtfDest::ColorTable; return; }
    static const char *const kSkipped[] = {"stylesheet", "info", "pict", "object", "header", "footer", "headerl",
                                           "headerr", "footerl", "footerr", "fldinst", "listtable",
                                           "listoverridetable", "rsidtbl", "generator", "themedata",
                                           "colorschememapping", "latentstyles", "datastore", "xmlnstbl",
                                           "mmathPr", "footnote", "bkmkstart", "bkmkend", "revtbl", "filetbl"};
    for (const char *s : kSkipped)
        if (w == s) {
            st_.Dest = TRtfDest::Skip;
            return;
        }
    // \* followed by a word not listed above hides that group's text. Inside a table, the flag is
    // simply cleared and the word is read normally.
    if (destinationNext_ && st_.Dest == TRtfDest::Text) {
        st_.Dest = TRtfDest::Skip; // an optional destination we do not know
        destinationNext_ = false;
        return;
    }
    destinationNext_ = false;
    if (w == "ansicpg" && hasParam) codePage_ = param;
    else if (w == "f" && hasParam) {
        if (st_.Dest == TRtfDest::FontTable)
            fontBeingDefined_ = param;
        else
            st_.Font = param;
    } else if (w == "fcharset" && hasParam) {
        if (st_.Dest == TRtfDest::FontTable)
            fonts_[fontBeingDefined_].Charset = param;
    } else if (w == "red" && hasParam) { red_ = param; colorTouched_ = true; }
    else if (w == "green" && hasParam) { green_ = param; colorTouched_ = true; }
    else if (w == "blue" && hasParam) { blue_ = param; colorTouched_ = true; }
    else if (w == "fs" && hasParam) st_.HalfPoints = std::clamp(param, 2, 3276);
    else if (w == "b") st_.Bold = on;
    else if (w == "i") st_.Italic = on;
    else if (w == "ul") st_.Underline = on;
    else if (w == "ulnone") st_.Underline = false;
    else if (w == "strike") st_.Strike = on;
    else if (w == "cf" && hasParam) st_.Color = param;
    else if (w == "plain") {
        const TRtfState keep = st_;
        st_ = TRtfState();
        st_.Align = keep.Align;
        st_.Uc = keep.Uc;
        st_.Dest = keep.Dest;
    } else if (w == "pard") st_.Align = Qt::AlignLeft;
    else if (w == "ql") st_.Align = Qt::AlignLeft;
    else if (w == "qr") st_.Align = Qt::AlignRight;
    else if (w == "qc") st_.Align = Qt::AlignHCenter;
    else if (w == "qj") st_.Align = Qt::AlignJustify;
    else if (w == "par") EndParagraph();
    else if (w == "line") Char(u'\u2028');
    else if (w == "tab") Char(u'\t');
    else if (w == "uc" && hasParam) st_.Uc = std::clamp(param, 0, 16);
    else if (w == "u" && hasParam) {
        Char(char16_t(param < 0 ? param + 65536 : param));
        // Returns before clearing destinationNext_; the replacement characters that follow are
        // then dropped by Skipping.
        skip_ = st_.Uc;
        return;
    } else if (w == "emdash") Char(u'\u2014');
    else if (w == "endash") Char(u'\u2013');
    else if (w == "bullet") Char(u'\u2022');
    else if (w == "lquote") Char(u'\u2018');
    else if (w == "rquote") Char(u'\u2019');
    else if (w == "ldblquote") Char(u'\u201C');
    else if (w == "rdblquote") Char(u'\u201D');
}

bool TRtfReader::Read()
{
    const qsizetype n = in_.size();
    // The header opens the outermost group.
    if (!IsRtf(in_))
        return false;
    int depth = 0;
    bool closed = false;
    // Stops at the end of the bytes or once the outermost group closes; anything after that is
    // ignored.
    while (pos_ < n && !closed) {
        const char c = in_[pos_++];
        if (c == '{') {
            destinationNext_ = false;
            // Past the depth limit no state is pushed. The matching '}' only lowers overflow_, so
            // changes made inside such groups stay in force.
            if (int(stack_.size()) >= kMaxRtfDepth)
                ++overflow_;
            else
                stack_.push_back(st_);
            ++depth;
            skip_ = 0;
        } else if (c == '}') {
            if (overflow_ > 0)
                --overflow_;
            else if (!stack_.empty()) {
                // Inserts the text gathered so far before the outer group's state comes back.
                if (st_.Dest == TRtfDest::Text)
                    Flush();
                st_ = stack_.back();
                stack_.pop_back();
            }
            skip_ = 0;
            // depth counts every brace, overflowed ones included, so closed is true only for the
            // header's own group.
            closed = --depth == 0;
        } else if (c == '\\') {
            // A backslash as the last byte ends reading.
            if (pos_ >= n)
                break;
            const char d = in_[pos_];
            if (d == '\'') {
                // \'xx: one byte in the code page.
                ++pos_;
                int v = 0, digits = 0;
                while (digits < 2 && pos_ < n && std::isxdigit(static_cast<unsigned char>(in_[pos_]))) {
                    // Accumulates up to two hex digits: \'e0 gives 14 * 16 + 0 = 224.
                    v = v * 16 + QByteArray(1, in_[pos_]).toInt(nullptr, 16);
                    ++pos_;
                    ++digits;
                }
                if (!Skipping() && digits > 0)
                    Byte(static_cast<unsigned char>(v));
            } else if (std::isalpha(static_cast<unsigned char>(d))) {
                QByteArray word;
                // Control words stop at 32 letters.
                while (pos_ < n && std::isalpha(static_cast<unsigned char>(in_[pos_])) && word.size() < 32)
                    word += in_[pos_++];
                bool neg = false, hasParam = false;
                long long param = 0;
                if (pos_ < n && in_[pos_] == '-') {
                    neg = true;
                    ++pos_;
                }
                int digits = 0;
                while (pos_ < n && std::isdigit(static_cast<unsigned char>(in_[pos_]))) {
                    // Digits past the tenth are read but left out of the value; ten digits still
                    // fit in a long long, and the clamp below keeps the int cast in range.
                    if (digits < 10)
                        param = param * 10 + (in_[pos_] - '0');
                    ++digits;
                    ++pos_;
                }
                hasParam = digits > 0;
                // A single space after a control word only delimits it and is not text.
                if (pos_ < n && in_[pos_] == ' ')
                    ++pos_;
                param = std::clamp(neg ? -param : param, -2147483647LL, 2147483647LL);
                if (word == "bin") {
                    // \binN: the next N bytes are binary data (a picture's),
                    // never syntax or text; a replacement character of \u.
                    pos_ += hasParam && param > 0 ? std::min<qsizetype>(param, n - pos_) : 0;
                    // Counts the whole binary block as one replacement character.
                    Skipping();
                } else if (!Skipping())
                    ControlWord(word, hasParam, int(param));
            } else {
                // Consumes the symbol's character, so "\{" is a literal brace rather than a group.
                ++pos_;
                if (!Skipping())
                    ControlSymbol(d);
            }
        } else if (c == '\r' || c == '\n') {
            // Line breaks of the file carry no meaning.
        } else if (!Skipping())
            Byte(static_cast<unsigned char>(c));
    }
    // Text read before a file that ends inside a skipped group is kept too.
    Flush();
    // Gives the last paragraph, which has no \par after it, the alignment in force at the end.
    cursor_.setBlockFormat(BlockFormat());
    return closed;
}

} // namespace

// Case-sensitive and exact at the first byte: leading spaces or a byte-order mark give false.
bool IsRtf(const QByteArray &bytes) { return bytes.startsWith("{\\rtf"); }

// False when the bytes lack the header, which leaves the document empty, or when they end before
// the outermost group closes; the document then keeps the text read so far.
bool ReadRtf(const QByteArray &rtf, QTextDocument &doc)
{
    doc.clear();
    // No margin, so the lines begin at the layout rectangle's edge.
    doc.setDocumentMargin(0);
    TRtfReader reader(rtf, doc);
    return reader.Read();
}

} // namespace zorbel
