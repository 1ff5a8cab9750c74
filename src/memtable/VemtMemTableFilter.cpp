// Filters of the memory table: the Filter text is parsed once into a tree
// (TExprParser) and evaluated here for every record under test.
//
// Values are Variants of the kinds empty, null, integer, real, currency,
// string, boolean, date and array. Two non-null values are compared and
// combined in the mode that their kinds select (kComparePairs). Null and
// empty operands:
//   comparisons, LIKE, IN, compare nodes   false
//   NOT                                    null
//   AND                                    false when a known side is false, else null
//   OR                                     the known side's truth value; both null: null
//   arithmetic, negation, string functions null
// and a null result of the whole expression hides the record without raising.
#include "memtable/VemtMemTable.h"

#include "platform/dataset/DBConsts.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StrUtils.h"

#include <array>
#include <cmath>
#include <vector>

namespace zorbel {

namespace {

// EvaluateList keeps at most this many values; list elements, and items of array values, beyond
// the 51st are dropped without an error.
constexpr int kListSize = 51;  // elements of an argument or value list
// CompileMask raises InvalidMask at the 31st '*' of a mask, reporting the 1-based position of that
// star.
constexpr int kMaxMaskStars = 30;

// Kinds of non-null values, and the modes in which a pair is compared.
enum Kind { kInt, kReal, kCurr, kStr, kBool, kDate };
// Modes pick the conversion that CompareKnown and Arithmetic apply to both operands. There is no
// date mode, so dates take part as their double value.
enum Mode { mInt, mReal, mCurr, mStr, mBool };

// Mode of a (left, right) pair of kinds.
//                                      int    real   curr   str    bool   date
constexpr Mode kComparePairs[6][6] = {{mInt, mReal, mCurr, mReal, mInt, mReal},    // int
                                      {mReal, mReal, mCurr, mReal, mReal, mReal},  // real
                                      {mCurr, mCurr, mCurr, mCurr, mCurr, mReal},  // currency
                                      {mReal, mReal, mCurr, mStr, mBool, mReal},   // string
                                      {mInt, mReal, mCurr, mBool, mBool, mReal},   // boolean
                                      {mReal, mReal, mReal, mReal, mReal, mReal}}; // date

// Null and empty are treated alike everywhere in evaluation, so an absent node (empty) behaves as
// a null operand.
bool Clear(const Variant &v) { return v.IsNull() || v.IsEmpty(); }

// Variant types not listed, doubles among them, fall to kReal, so they are compared and combined
// as doubles.
Kind KindOf(const Variant &v)
{
    switch (v.VarType()) {
    case varSmallint: case varInteger: case varInt64: return kInt;
    case varCurrency: return kCurr;
    case varString: return kStr;
    case varBoolean: return kBool;
    case varDate: return kDate;
    default: return kReal;
    }
}

// Rows are the left kind, columns the right. For example int against string gives mReal, so 5 =
// '5' converts both sides with AsDouble; string against boolean gives mBool.
Mode PairMode(const Variant &a, const Variant &b) { return kComparePairs[KindOf(a)][KindOf(b)]; }

template <typename T> int Sign(T a, T b) { return a < b ? -1 : (a > b ? 1 : 0); }

// -1, 0 or 1 for two non-null values.
int CompareKnown(const Variant &a, const Variant &b)
{
    // The result is -1, 0 or 1 in every mode, so callers test only its sign or zero.
    switch (PairMode(a, b)) {
    case mInt: return Sign(a.AsInteger(), b.AsInteger());
    case mCurr: return Sign(a.AsCurrencyUnits(), b.AsCurrencyUnits());
    case mBool: return Sign(int(a.AsBoolean()), int(b.AsBoolean()));
    // CompareStr may return any magnitude; Sign reduces it to -1, 0 or 1.
    case mStr: {
        const int c = CompareStr(a.AsString(), b.AsString());
        return Sign(c, 0);
    }
    case mReal: break;
    }
    // Reached for mReal, which also covers every pair with a date side.
    return Sign(a.AsDouble(), b.AsDouble());
}

// Truth value of a non-null value.
bool Truth(const Variant &v)
{
    // Strings fall to the default branch and are converted with AsBoolean.
    switch (KindOf(v)) {
    case kInt: return v.AsInt64() != 0;
    case kReal: case kDate: return v.AsDouble() != 0;
    case kCurr: return v.AsCurrencyUnits() != 0;
    default: return v.AsBoolean();
    }
}

// Keeps a 32-bit integer Variant while the value fits; 3000000000 becomes a 64-bit value instead.
Variant IntegerResult(std::int64_t value)
{
    if (value >= INT32_MIN && value <= INT32_MAX)
        return Variant(static_cast<int>(value));
    return Variant(static_cast<long long>(value));
}

// Only coADD, coSUB, coMUL, coDIV, coMOD and coREM reach this function. A null or empty side makes
// the result null.
Variant Arithmetic(TCanOp op, const Variant &a, const Variant &b)
{
    if (Clear(a) || Clear(b))
        return Variant::Null();
    // Two strings joined by '+' are concatenated: 'ab' + 'cd' gives 'abcd'.
    if (op == coADD && KindOf(a) == kStr && KindOf(b) == kStr)
        return Variant(a.AsString() + b.AsString());
    // Division always converts to doubles, so 7 / 2 gives 3.5 even for two integers.
    if (op == coDIV)
        return Variant(a.AsDouble() / b.AsDouble());
    // Both operands are converted to 64-bit integers and C++ % truncates toward zero, so 7 mod 3
    // is 1 and -7 mod 3 is -1.
    if (op == coMOD || op == coREM) {
        const std::int64_t divisor = b.AsInt64();
        if (divisor == 0)
            return Variant::Null(); // no value rather than a fault
        return IntegerResult(a.AsInt64() % divisor);
    }
    // A string pair in any operation other than '+' is computed as doubles, so '2' * '3' gives
    // 6.0.
    Mode mode = PairMode(a, b);
    if (mode == mStr)
        mode = mReal;
    // Division and the remainders have already returned, so in each branch an operation that is
    // neither add nor subtract is a multiply.
    switch (mode) {
    case mInt: case mBool: {
        const std::int64_t x = a.AsInt64();
        const std::int64_t y = b.AsInt64();
        return IntegerResult(op == coADD ? x + y : (op == coSUB ? x - y : x * y));
    }
    // Multiplication goes through AsCurrency values; add and subtract work on whole currency
    // units, so they do no rounding.
    case mCurr: {
        if (op == coMUL)
            return Variant::FromCurrency(a.AsCurrency() * b.AsCurrency());
        const std::int64_t x = a.AsCurrencyUnits();
        const std::int64_t y = b.AsCurrencyUnits();
        return Variant::FromCurrencyUnits(op == coADD ? x + y : x - y);
    }
    default: {
        const double x = a.AsDouble();
        const double y = b.AsDouble();
        return Variant(op == coADD ? x + y : (op == coSUB ? x - y : x * y));
    }
    }
}

// Null or empty gives null. Integers and booleans are negated as 64-bit integers, currency in
// units, dates as dates, and everything else (strings included) as a double.
Variant Negate(const Variant &v)
{
    if (Clear(v))
        return Variant::Null();
    switch (KindOf(v)) {
    case kInt: case kBool: return IntegerResult(-v.AsInt64());
    case kCurr: return Variant::FromCurrencyUnits(-v.AsCurrencyUnits());
    case kDate: return Variant::FromDate(-v.AsDate());
    default: return Variant(-v.AsDouble());
    }
}

// ---- Masks (LIKE) ----

QChar FoldLatin(QChar c) { return (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 32) : c; }

// One compiled mask item. Literal characters and Set ranges are stored folded by FoldLatin, so
// matching compares folded characters on both sides.
struct MaskElement {
    enum Type { Literal, AnyChar, Star, Set } type = Literal;
    QChar ch;                                     // Literal
    bool negate = false;                          // Set
    std::vector<std::pair<QChar, QChar>> ranges;  // Set, folded
};

// The position in the message is 1-based.
[[noreturn]] void InvalidMask(const QString &mask, int position)
{
    throw Exception(QStringLiteral("'%1' is an invalid mask at (%2)").arg(mask).arg(position));
}

// Example: "[a-c]x*" compiles to a Set with range (A, C), a Literal X and a Star.
std::vector<MaskElement> CompileMask(const QString &mask)
{
    std::vector<MaskElement> elements;
    int stars = 0;
    for (int i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        MaskElement e;
        if (c == u'*') {
            if (++stars > kMaxMaskStars)
                InvalidMask(mask, i + 1);
            e.type = MaskElement::Star;
        } else if (c == u'?') {
            e.type = MaskElement::AnyChar;
        } else if (c == u'[') {
            // Remembered so that an unclosed set reports the position of its '['.
            const int open = i;
            e.type = MaskElement::Set;
            ++i;
            // A '!' directly after '[' makes the set match characters outside all of its ranges.
            if (i < mask.size() && mask[i] == u'!') {
                e.negate = true;
                ++i;
            }
            bool closed = false;
            for (; i < mask.size(); ++i) {
                if (mask[i] == u']') {
                    closed = true;
                    break;
                }
                // A set item that starts with '-' raises, as in "[-a]".
                if (mask[i] == u'-')
                    InvalidMask(mask, i + 1); // a range without its first character
                QChar first = FoldLatin(mask[i]);
                QChar last = first;
                // A range needs a character, '-' and a character other than ']'. In "[a-]" the 'a'
                // becomes a single-character item, and the '-' that follows then raises at the
                // check above.
                if (i + 2 < mask.size() && mask[i + 1] == u'-' && mask[i + 2] != u']') {
                    last = FoldLatin(mask[i + 2]);
                    i += 2;
                }
                e.ranges.emplace_back(first, last);
            }
            if (!closed)
                InvalidMask(mask, open + 1);
        } else {
            e.ch = FoldLatin(c);
        }
        elements.push_back(std::move(e));
    }
    return elements;
}

// Stars never reach this function from MatchesMask; the default branch returns false for them.
bool ElementMatches(const MaskElement &e, QChar c)
{
    const QChar f = FoldLatin(c);
    switch (e.type) {
    case MaskElement::AnyChar: return true;
    case MaskElement::Literal: return e.ch == f;
    case MaskElement::Set: {
        bool in = false;
        for (const auto &[first, last] : e.ranges)
            in = in || (f >= first && f <= last);
        // For a negated set, the result is true exactly when the character lies in none of the
        // ranges.
        return in != e.negate;
    }
    default: return false;
    }
}

// Whether the whole text matches the whole mask.
bool MatchesMask(const QString &text, const QString &mask)
{
    // The mask is compiled again on every call, so an invalid mask raises during evaluation.
    const std::vector<MaskElement> elements = CompileMask(mask);
    // reachable[j]: the characters read so far are matched by elements[0..j).
    const size_t n = elements.size();
    // Before any character is read, only the empty prefix of the mask, extended through any
    // leading stars, matches.
    std::vector<char> reachable(n + 1, 0);
    reachable[0] = 1;
    // Example: the mask "**a" gives reachable = [1, 1, 1, 0].
    for (size_t j = 1; j <= n; ++j)
        reachable[j] = reachable[j - 1] && elements[j - 1].type == MaskElement::Star;
    std::vector<char> next(n + 1, 0);
    for (const QChar c : text) {
        // No mask prefix of length zero can match text that is not empty.
        next[0] = 0;
        for (size_t j = 1; j <= n; ++j) {
            const MaskElement &e = elements[j - 1];
            // A star either matches nothing after the elements before it matched up to this
            // character (next[j - 1]), or it also takes this character (reachable[j]).
            if (e.type == MaskElement::Star)
                next[j] = next[j - 1] || reachable[j];
            else
                next[j] = reachable[j - 1] && ElementMatches(e, c);
        }
        // Trace: text "ab" with mask "a*" gives [1,0,0], then [0,1,1] after 'a', then [0,0,1]
        // after 'b', so the text matches.
        reachable.swap(next);
    }
    // For empty text this is true only when the mask is empty or made only of stars.
    return reachable[n] != 0;
}

// A null or empty text or mask gives false, not null, so "x like 'a%'" hides a record whose x is
// null.
bool Like(const Variant &text, const Variant &mask)
{
    if (Clear(text) || Clear(mask))
        return false;
    return MatchesMask(text.AsString(), mask.AsString());
}

// Passed to TExprParser: currency is treated as float, autoinc as integer and fixed or wide
// strings as string. The listed types become ftUnknown, and every blob type becomes ftBlob.
TFieldType MapFieldType(TFieldType type)
{
    switch (type) {
    case ftCurrency: return ftFloat;
    case ftAutoInc: return ftInteger;
    case ftFixedChar: case ftWideString: return ftString;
    case ftCursor: case ftReference: case ftDataSet: case ftVariant: case ftInterface:
    case ftIDispatch: case ftGuid:
        return ftUnknown;
    default:
        return TVemtCommon::IsBlobType(type) ? ftBlob : type;
    }
}

// A constant node of any other type raises "Unknown fieldtype" in EvaluateNode.
bool IsConstantType(TFieldType type)
{
    switch (type) {
    case ftString: case ftFixedChar: case ftSmallint: case ftWord: case ftInteger: case ftAutoInc:
    case ftFloat: case ftCurrency: case ftBoolean: case ftBCD: case ftDate: case ftTime: case ftDateTime:
        return true;
    default:
        return false;
    }
}

// The message holds the operator's numeric value.
[[noreturn]] void NotSupported(TCanOp op)
{
    throw EMemTableFilterError(QStringLiteral("Operator not supported (%1).").arg(static_cast<int>(op)));
}

// Converts text to a date or time with one format setting replaced for the
// time of the conversion.
TDateTime ConvertWithFormat(QString TFormatSettings::*setting, const QString &format, const QString &text,
                            TDateTime (*convert)(const QString &))
{
    // The shared format setting is changed through a member pointer and restored both on return
    // and on exception, so a failed conversion leaves the setting as it was.
    QString &slot = FormatSettings().*setting;
    const QString saved = slot;
    slot = format;
    try {
        const TDateTime value = convert(text);
        slot = saved;
        return value;
    } catch (...) {
        slot = saved;
        throw;
    }
}

} // namespace

// ---- Setting the filter ----

void TVemtCustomMemTable::SetFilterText(const QString &text)
{
    // The base class stores the text first. Any previous tree is dropped on every change, so a
    // tree never outlives its text. While closed, no tree is built here.
    TDataSet::SetFilterText(text);
    filterTree_.reset();
    if (!cursorOpen_ || !Active())
        return;
    BuildFilterTree(text, FilterOptions());
    if (Filtered()) {
        // Only a filtered table moves to its first record; an unfiltered one keeps its position.
        First();
        Refresh();
    }
}

void TVemtCustomMemTable::SetFiltered(bool value)
{
    TDataSet::SetFiltered(value);
    if (!cursorOpen_ || !Active())
        return;
    // Turning the filter on with no tree but a non-blank text parses that text through
    // SetFilterText, which also moves to the first record and refreshes; returning here avoids
    // doing that twice.
    if (value && !filterTree_ && !Filter().trimmed().isEmpty()) {
        SetFilterText(Filter());
        return;
    }
    // In every other case the cursor moves to the first record and the view is refreshed, so the
    // shown records match the new setting.
    First();
    Refresh();
}

void TVemtCustomMemTable::BuildFilterTree(const QString &text, TFilterOptions options)
{
    filterTree_.reset();
    // A blank text leaves no tree, so IsFilterActive then depends only on OnFilterRecord.
    const QString trimmed = Trim(text);
    if (trimmed.isEmpty())
        return;
    // The tree has already been reset, so a parse error that propagates leaves the table with no
    // tree.
    TExprParser parser(this, trimmed, options, {poExtSyntax}, MapFieldType);
    filterTree_ = parser.TakeRoot();
}

bool TVemtCustomMemTable::IsFilterActive() const
{
    // Filtered with a blank text and no handler counts as inactive, and AcceptRecord then accepts
    // every record.
    return Filtered() && (filterTree_ || OnFilterRecord());
}

bool TVemtCustomMemTable::AcceptRecord(TVemtRecord *record, bool force)
{
    // Without force, an inactive filter accepts at once without switching state.
    if (!force && !IsFilterActive())
        return true;
    // The previous record under test and state are saved, so a nested test restores the outer one.
    TVemtRecord *savedRecord = recordUnderTest_;
    const TDataSetState savedState = SetTempState(dsFilter);
    recordUnderTest_ = record;
    bool accept = true;
    try {
        // Calculated fields are computed before the handler and the tree read them.
        if (recalcOnIndex_)
            CalcRecordFields(record);
        if (force || Filtered()) {
            // The handler runs first; the tree is evaluated only when the handler left accept
            // true.
            if (OnFilterRecord())
                OnFilterRecord()(this, accept);
            if (accept && filterTree_)
                accept = EvaluateFilter(record);
        }
    } catch (...) {
        // The record under test and the state are restored before rethrowing, exactly as on the
        // normal path.
        recordUnderTest_ = savedRecord;
        RestoreState(savedState);
        throw;
    }
    recordUnderTest_ = savedRecord;
    RestoreState(savedState);
    return accept;
}

bool TVemtCustomMemTable::EvaluateFilter(TVemtRecord *record)
{
    if (!filterTree_)
        return true;
    // Field reads go to the record under test in the filter state.
    TVemtRecord *saved = recordUnderTest_;
    // When AcceptRecord has already switched to dsFilter, the state is neither switched nor
    // restored here.
    const bool switchState = State() != dsFilter;
    const TDataSetState savedState = switchState ? SetTempState(dsFilter) : State();
    recordUnderTest_ = record;
    Variant result;
    try {
        result = EvaluateNode(filterTree_.get());
    } catch (...) {
        recordUnderTest_ = saved;
        if (switchState)
            RestoreState(savedState);
        throw;
    }
    recordUnderTest_ = saved;
    if (switchState)
        RestoreState(savedState);
    // A null or empty result hides the record. For example "amount > 5" gives false for a null
    // amount, and a bare null field gives null, which is also hidden.
    return !Clear(result) && Truth(result);
}

// ---- Evaluation ----

Variant TVemtCustomMemTable::EvaluateNode(const TExprNode *node)
{
    // An absent child evaluates to empty, which the operators treat as null.
    if (!node)
        return Variant();
    switch (node->NodeClass) {
    case nodeFIELD: {
        if (node->Operator != coFIELD2)
            throw EMemTableFilterError(
                QStringLiteral("Unknown operator (%1)").arg(static_cast<int>(node->Operator)));
        // In the filter state, the field's value is read from the record under test.
        return FieldByName(node->FieldName)->AsVariant();
    }
    case nodeCONST:
        // A constant node with any other operator yields empty.
        if (node->Operator != coCONST2)
            return Variant();
        if (!IsConstantType(node->DataType))
            throw EMemTableFilterError(
                QStringLiteral("Unknown fieldtype (%1)").arg(static_cast<int>(node->DataType)));
        return node->Value;
    case nodeUNARY: {
        const Variant v = EvaluateNode(node->Left.get());
        switch (node->Operator) {
        case coISBLANK: return Variant(Clear(v));
        case coNOTBLANK: return Variant(!Clear(v));
        // A null or empty operand gives false, so "not x" hides a record whose x is null.
        case coNOT: return Clear(v) ? Variant(false) : Variant(!Truth(v));
        case coMINUS: return Negate(v);
        case coUPPER: return Clear(v) ? Variant::Null() : Variant(UpperCase(v.AsString()));
        case coLOWER: return Clear(v) ? Variant::Null() : Variant(LowerCase(v.AsString()));
        default: return Variant();
        }
    }
    case nodeBINARY: {
        // Both sides are always evaluated before the operator is chosen, with no short circuit: an
        // error on the right raises even when the left side already decides an "and".
        const Variant a = EvaluateNode(node->Left.get());
        const Variant b = EvaluateNode(node->Right.get());
        switch (node->Operator) {
        case coEQ: case coNE: case coGT: case coLT: case coGE: case coLE: {
            // Any null or empty side gives false, so "x <> 5" also hides a record whose x is null.
            if (Clear(a) || Clear(b))
                return Variant(false);
            const int c = CompareKnown(a, b);
            switch (node->Operator) {
            case coEQ: return Variant(c == 0);
            case coNE: return Variant(c != 0);
            case coGT: return Variant(c > 0);
            case coLT: return Variant(c < 0);
            case coGE: return Variant(c >= 0);
            default: return Variant(c <= 0);
            }
        }
        case coAND: case coOR: {
            // Three-valued, as VemtMemTable.h says why: a record that passes
            // one side of an "or" stays shown when the other side is null.
            const bool andOp = node->Operator == coAND;
            if (Clear(a) && Clear(b))
                return Variant::Null();
            // Examples: null or true gives true, null or false gives false, null and false gives
            // false, null and true gives null.
            if (Clear(a) || Clear(b)) {
                const bool known = Truth(Clear(a) ? b : a);
                if (andOp)
                    return known ? Variant::Null() : Variant(false);
                return Variant(known);
            }
            // Two integers are combined bitwise: 1 and 2 gives 0, so false, although both are true
            // one by one.
            if (KindOf(a) == kInt && KindOf(b) == kInt) {
                const std::int64_t x = a.AsInt64();
                const std::int64_t y = b.AsInt64();
                return Variant((andOp ? (x & y) : (x | y)) != 0);
            }
            return Variant(andOp ? (Truth(a) && Truth(b)) : (Truth(a) || Truth(b)));
        }
        case coADD: case coSUB: case coMUL: case coDIV: case coMOD: case coREM:
            return Arithmetic(node->Operator, a, b);
        // The right operand is the mask, matched against the whole left text.
        case coLIKE:
            return Variant(Like(a, b));
        case coIN: {
            if (Clear(a) || Clear(b))
                return Variant(false);
            // A right side that is not an array means plain equality.
            if (!b.IsArray())
                return Variant(CompareKnown(a, b) == 0);
            // The scan stops at the first empty item, which is where the unused slots of
            // EvaluateList's fixed-size array begin; null items are skipped.
            for (int i = 0; i <= b.ArrayHighBound() && !b[i].IsEmpty(); ++i)
                if (!b[i].IsNull() && CompareKnown(a, b[i]) == 0)
                    return Variant(true);
            return Variant(false);
        }
        default:
            NotSupported(node->Operator);
        }
    }
    // Both sides are compared as strings. A null or empty side gives false for every operator.
    case nodeCOMPARE: {
        const Variant a = EvaluateNode(node->Left.get());
        const Variant b = EvaluateNode(node->Right.get());
        if (Clear(a) || Clear(b))
            return Variant(false);
        QString x = a.AsString();
        QString y = b.AsString();
        if (node->CaseInsensitive) {
            x = AnsiUpperCase(x);
            y = AnsiUpperCase(y);
        }
        // For example, PartialLength 3 makes 'Abcd' equal 'Abcx'.
        if (node->PartialLength > 0) {
            x = x.left(node->PartialLength);
            y = y.left(node->PartialLength);
        }
        switch (node->Operator) {
        case coEQ: return Variant(x == y);
        case coNE: return Variant(x != y);
        case coLIKE:
            // LIKE evaluates both children again and matches their values, not the upper-cased and
            // shortened strings above; Like itself folds only a to z.
            return Variant(Like(EvaluateNode(node->Left.get()), EvaluateNode(node->Right.get())));
        default: NotSupported(node->Operator);
        }
    }
    // Only coFUNC2 is accepted; any other operator raises.
    case nodeFUNC:
        if (node->Operator != coFUNC2)
            NotSupported(node->Operator);
        return EvaluateFunction(node);
    case nodeLISTELEM:
        return EvaluateList(node);
    default:
        return Variant();
    }
}

Variant TVemtCustomMemTable::EvaluateList(const TExprNode *node)
{
    if (!node)
        return Variant();
    if (node->Operator != coLISTELEM2)
        NotSupported(node->Operator);
    // The list always holds kListSize slots; slots left unfilled stay empty.
    std::vector<Variant> items(kListSize);
    int position = 0;
    int count = 0;
    // count counts list elements, not values: an element that yields an array adds its items up to
    // the first empty one.
    for (const auto &element : node->Elements) {
        if (position >= kListSize)
            break;
        const Variant v = EvaluateNode(element.get());
        ++count;
        if (v.IsArray()) {
            for (int i = 0; i <= v.ArrayHighBound() && !v[i].IsEmpty() && position < kListSize; ++i)
                items[size_t(position++)] = v[i];
        } else {
            items[size_t(position++)] = v;
        }
    }
    // With fewer than two elements the result is the first value converted to a string, or null. A
    // single element that was an array yields only its first item, and an empty list gives null.
    if (count < 2) {
        const Variant &single = items[0];
        return Clear(single) ? Variant::Null() : Variant(single.AsString());
    }
    // Even a two-element list becomes a 51-element array whose tail is empty.
    return VarArrayOf(items);
}

Variant TVemtCustomMemTable::EvaluateFunction(const TExprNode *node)
{
    // Function names are matched without regard to case.
    const QString name = AnsiUpperCase(node->FunctionName);
    // GETDATE evaluates no arguments.
    if (name == QLatin1String("GETDATE"))
        return Variant::FromDate(Now());
    const Variant args = EvaluateList(node->Left.get());
    // With a single argument, args is that value already converted to a string.
    const Variant first = args.IsArray() ? args[0] : args;
    auto text = [](const Variant &v) { return v.AsString(); };
    if (name == QLatin1String("UPPER") || name == QLatin1String("LOWER") || name == QLatin1String("TRIM") ||
        name == QLatin1String("TRIMLEFT") || name == QLatin1String("TRIMRIGHT")) {
        // A null or empty first argument gives null for each of these functions.
        if (Clear(first))
            return Variant::Null();
        const QString s = text(first);
        if (name == QLatin1String("UPPER"))
            return Variant(UpperCase(s));
        if (name == QLatin1String("LOWER"))
            return Variant(LowerCase(s));
        if (name == QLatin1String("TRIM"))
            return Variant(Trim(s));
        return Variant(name == QLatin1String("TRIMLEFT") ? TrimLeft(s) : TrimRight(s));
    }
    if (name == QLatin1String("SUBSTRING")) {
        // At least two arguments are required; with one argument, SUBSTRING raises.
        if (!args.IsArray())
            throw EMemTableFilterError(QStringLiteral("Invalid or missing parameter for function %1").arg(name));
        if (Clear(first))
            return Variant::Null();
        const QString s = text(first);
        QString fromText = text(args[1]);
        // A missing third argument is an empty slot, which gives length 0.
        int length = Clear(args[2]) ? 0 : args[2].AsInteger();
        // Where no length argument is given, a start text such as '2,3' supplies both the start
        // and the length.
        const int comma = fromText.indexOf(u',');
        if (comma >= 0) {
            if (length == 0)
                length = StrToInt(fromText.mid(comma + 1).trimmed());
            fromText = fromText.left(comma);
        }
        const int from = StrToInt(fromText.trimmed());
        // Start is 1-based and values below 1 count as 1. SUBSTRING('Hello', 2, 3) gives mid(1,
        // 3), which is 'ell'; length 0 takes the rest of the text.
        return Variant(length > 0 ? s.mid(std::max(from, 1) - 1, length) : s.mid(std::max(from, 1) - 1));
    }
    if (name == QLatin1String("YEAR") || name == QLatin1String("MONTH") || name == QLatin1String("DAY") ||
        name == QLatin1String("HOUR") || name == QLatin1String("MINUTE") || name == QLatin1String("SECOND")) {
        if (Clear(first))
            return Variant::Null();
        // The date and time parts both come from the same date value; HOUR, MINUTE and SECOND read
        // the time of day.
        const TDateTime value = first.AsDate();
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
        DecodeDate(value, year, month, day);
        DecodeTime(value, hour, minute, second, msec);
        if (name == QLatin1String("YEAR"))
            return Variant(year);
        if (name == QLatin1String("MONTH"))
            return Variant(month);
        if (name == QLatin1String("DAY"))
            return Variant(day);
        if (name == QLatin1String("HOUR"))
            return Variant(hour);
        return Variant(name == QLatin1String("MINUTE") ? minute : second);
    }
    if (name == QLatin1String("DATE")) {
        // With two arguments, the first is parsed as a date using the second as ShortDateFormat
        // for that one conversion.
        if (args.IsArray())
            return Variant::FromDate(
                ConvertWithFormat(&TFormatSettings::ShortDateFormat, text(args[1]), text(first), StrToDate));
        // With one argument, the date value is cut to whole days and returned as an integer.
        return Variant(static_cast<int>(std::trunc(first.AsDate())));
    }
    if (name == QLatin1String("TIME")) {
        if (args.IsArray())
            return Variant::FromDate(
                ConvertWithFormat(&TFormatSettings::ShortTimeFormat, text(args[1]), text(first), StrToTime));
        const double value = first.AsDate();
        // The fraction of a day: a value of 2.75 gives 0.75.
        return Variant(value - std::trunc(value));
    }
    // Any other name raises, after its arguments have been evaluated.
    throw EMemTableFilterError(QStringLiteral("Invalid function name %1").arg(name));
}

} // namespace zorbel
