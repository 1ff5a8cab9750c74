// The category tree's model and data steps (see ZorbCategories.h).
#include "core/ZorbCategories.h"

#include "platform/sqltable/Database.h"
#include "platform/sqltable/Sqlite.h"
#include "core/ZorbDm.h"
#include "core/ZorbText.h"
#include "platform/rtl/StrUtils.h"

#include <map>

namespace zorbel {

namespace {

// The bit of an alternative tree 1..5 in a category's A.
int TreeBit(int tree) { return 1 << (tree - 1); }

// A category belongs to alternative tree n when bit n-1 of A's first character is set; tree 3
// tests the bit of value 4. A filter outside 1..5, or an empty A, shows the category in every
// tree.
bool InTree(const QString &a, int treeFilter)
{
    if (treeFilter < 1 || treeFilter > 5 || a.isEmpty())
        return true;
    return (a.at(0).unicode() & TreeBit(treeFilter)) != 0;
}

// C is '+' for income, '-' for expense and '0' for both. The income tree hides only '-' and the
// expense tree only '+', so any other value shows in both.
bool KindShown(const QString &c, bool income) { return income ? c != u"-" : c != u"+"; }

// Binds a level of a path: a null level stays null.
void BindLevel(TQuery &q, const QString &name, int level)
{
    // NoLevel binds as SQL null, which the "is" comparisons match only against a null level.
    if (level == NoLevel)
        q.ParamByName(name)->Clear();
    else
        q.ParamByName(name)->SetAsSmallInt(level);
}

} // namespace

// Fills up to three levels from the front of Ids. Levels past its size keep their defaults, and
// ids after the third are ignored.
TCategoryPath PathOfIds(const std::vector<int> &Ids)
{
    TCategoryPath p;
    if (Ids.size() > 0)
        p.Level1 = Ids[0];
    if (Ids.size() > 1)
        p.Level2 = Ids[1];
    if (Ids.size() > 2)
        p.Level3 = Ids[2];
    return p;
}

// Walks the query's rows, each a path of up to three levels, and adds a node whenever a level's id
// differs from the last one seen at that level. Rows therefore need to come grouped by level1 and
// then level2. Each node's parent is an index into the returned vector, or -1 for a root.
std::vector<TCategoryNodeSpec> CategoryTreeNodes(TDataSet &Qtv, bool Income, int TreeFilter, bool WithTransfer,
                                                 int AccountCount)
{
    std::vector<TCategoryNodeSpec> nodes;
    TField *itm[3], *id[3], *c[3], *a[3];
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        itm[i] = Qtv.FieldByName(QStringLiteral("itm") + n);
        id[i] = Qtv.FieldByName(QStringLiteral("id") + n);
        c[i] = Qtv.FieldByName(QStringLiteral("c") + n);
        a[i] = Qtv.FieldByName(QStringLiteral("a") + n);
    }
    // The last id seen per level and the node of the current root and level 1.
    int last[3] = {NoLevel, NoLevel, NoLevel};
    int rootNode = -1, levelOneNode = -1;
    // Appends the current row's node at this level and returns its index; the image is -1 for a
    // category of both kinds.
    const auto add = [&](int level, int parent) {
        nodes.push_back({itm[level]->AsString(), id[level]->AsInteger(), level, parent,
                         c[level]->AsString() == u"0" ? -1 : 0});
        return int(nodes.size()) - 1;
    };
    for (Qtv.First(); !Qtv.Eof(); Qtv.Next()) {
        bool shown[3];
        for (int i = 0; i < 3; ++i)
            shown[i] = KindShown(c[i]->AsString(), Income) && InTree(a[i]->AsString(), TreeFilter);
        const int id1 = id[0]->AsInteger();
        if (shown[0] && id1 != last[0]) {
            last[0] = id1;
            // A new root resets the lower levels, so the same level-2 id under another root starts
            // a new node.
            last[1] = last[2] = NoLevel;
            levelOneNode = -1;
            // The transfer category is left out when there are fewer than two accounts or
            // WithTransfer is false. Its branches are then skipped because rootNode is -1.
            const bool leftOut = id1 == TransferCategory && (AccountCount < 2 || !WithTransfer);
            rootNode = leftOut ? -1 : add(0, -1);
        }
        if (!id[1]->IsNull() && shown[1] && id[1]->AsInteger() != last[1]) {
            last[1] = id[1]->AsInteger();
            last[2] = NoLevel;
            // A level-2 id is recorded even under a hidden root, so levelOneNode -1 also keeps its
            // level-3 rows out.
            levelOneNode = rootNode >= 0 && shown[0] ? add(1, rootNode) : -1;
        }
        if (!id[2]->IsNull() && shown[2] && id[2]->AsInteger() != last[2]) {
            last[2] = id[2]->AsInteger();
            if (levelOneNode >= 0 && shown[1] && shown[0])
                add(2, levelOneNode);
        }
    }
    return nodes;
}

// Returns an empty string when the move is allowed, else the message to show. Mode can be changed
// from beside to child along the way.
QString CheckCategoryMove(const TCategoryNodeInfo &Source, const TCategoryNodeInfo &Target, int &Mode)
{
    if (Source.HasChildren)
        return U("Перемещаемая статья не должна иметь ответвлений!");
    if (Source.Id == TransferCategory || Target.Id == TransferCategory)
        return U("Перемещения, связанные с зелёной статьёй, не поддерживаются!");
    const QString pointless = U("Нет смысла в перемещении!");
    if (Mode == MoveAsChild) {
        // Level 2 is the deepest, so nothing can go under a level-2 target.
        if (Target.Level >= 2)
            return U("Невозможно переместить статью на более правый уровень!");
        if (Source.Level > 0 && Source.ParentId == Target.Id)
            return pointless;
    } else {
        if (Source.Level == 0 && Target.Level == 0)
            return pointless;
        // Beside a sibling under the same parent nothing would change: a level-1 source becomes a
        // move under that sibling, while a level-2 source is refused.
        if (Source.Level == Target.Level && Source.ParentId == Target.ParentId) {
            if (Source.Level == 1)
                Mode = MoveAsChild;
            else if (Source.Level == 2)
                return pointless;
        }
    }
    return {};
}

void MoveCategoryRow(TDm &dm, int Id, int NewLevel, int NewParent, const TCategoryPath &OldPath,
                     const TCategoryPath &NewPath)
{
    // The row and its operations are written by two statements in one
    // transaction, so a failure leaves the tree and the ledger agreeing. The
    // levels go in as bound parameters, "is" matching a null level as an equal
    // one: a path read from the data file is never pasted into SQL text.
    TQuery &q = dm.Qtemp;
    try {
        TTransactionScope tx(dm.Db);
        q.Close();
        q.SQL() = QStringList{QStringLiteral("update tb_items set lev=:lev, id_ref=:ref where id_itm=:id")};
        q.ParamByName(QStringLiteral("lev"))->SetAsSmallInt(NewLevel);
        BindLevel(q, QStringLiteral("ref"), NewParent);
        q.ParamByName(QStringLiteral("id"))->SetAsSmallInt(Id);
        q.ExecSQL();
        // "is" matches a null level as well as an equal one.
        q.SQL() = QStringList{QStringLiteral("update tb_hist set level1=:n1, level2=:n2, level3=:n3"),
                              QStringLiteral("where level1 is :o1 and level2 is :o2 and level3 is :o3")};
        BindLevel(q, QStringLiteral("n1"), NewPath.Level1);
        BindLevel(q, QStringLiteral("n2"), NewPath.Level2);
        BindLevel(q, QStringLiteral("n3"), NewPath.Level3);
        BindLevel(q, QStringLiteral("o1"), OldPath.Level1);
        BindLevel(q, QStringLiteral("o2"), OldPath.Level2);
        BindLevel(q, QStringLiteral("o3"), OldPath.Level3);
        q.ExecSQL();
        tx.Commit();
    } catch (...) {
        q.Close();
        dm.Tb_Items.Refresh();
        throw;
    }
    q.Close();
    dm.Tb_Items.Refresh();
    // Tb_Hist is refreshed only when open, so the rewritten paths show in the ledger.
    if (dm.Tb_Hist.Active())
        dm.Tb_Hist.Refresh();
}

// Reads the level, the parent, and whether any row names this one as parent, in one statement.
// Returns false when no row has this id, leaving Info as it was.
bool CategoryRowInfo(TDm &dm, int Id, TCategoryNodeInfo &Info)
{
    TSqliteStatement row(dm.Db.Db(), QStringLiteral("select lev, id_ref, exists(select 1 from tb_items b "
                                                    "where b.id_ref = a.id_itm) from tb_items a where id_itm = ?"));
    row.BindInt(1, Id);
    if (!row.Step())
        return false;
    Info = {Id, int(row.ColumnInt(0)), row.IsNull(1) ? NoLevel : int(row.ColumnInt(1)), row.ColumnInt(2) != 0};
    return true;
}

std::set<int> CategoriesInNoTree(TDm &dm, int ChangedId, const QString &ChangedKind)
{
    struct TRow {
        int Parent, Lev;
        QString Kind;
    };
    std::map<int, TRow> rows;
    TSqliteStatement all(dm.Db.Db(), QStringLiteral("select id_itm, id_ref, lev, c from tb_items"));
    while (all.Step()) {
        const int id = int(all.ColumnInt(0));
        // A null level becomes -1, which the chain walk never accepts, so such a row counts as
        // lost.
        rows[id] = {all.IsNull(1) ? NoLevel : int(all.ColumnInt(1)), all.IsNull(2) ? -1 : int(all.ColumnInt(2)),
                    id == ChangedId ? ChangedKind : all.ColumnText(3)};
    }
    std::set<int> lost;
    for (const auto &[id, row] : rows) {
        // Up the chain to a root, each level one below its parent's; a tree
        // shows the category when every link of the chain passes its kind.
        bool expense = true, income = true, rooted = false;
        const TRow *r = &row;
        // The walk stops at a missing parent or at a parent whose level is not one less, and
        // either case leaves rooted false. For example, a level-2 '+' under a level-1 '0' under a
        // root '-' passes neither tree and is lost.
        for (int level = row.Lev; level >= 0 && r && r->Lev == level; --level) {
            expense = expense && KindShown(r->Kind, false);
            income = income && KindShown(r->Kind, true);
            if (level == 0) {
                rooted = r->Parent == NoLevel;
                break;
            }
            const auto parent = rows.find(r->Parent);
            r = parent == rows.end() ? nullptr : &parent->second;
        }
        if (!rooted || (!expense && !income))
            lost.insert(id);
    }
    return lost;
}

int CountPathOperations(TDm &dm, const TCategoryPath &Path)
{
    // The path is bound, not pasted, as in MoveCategoryRow: the count finds
    // the operations whose stored levels equal the path, nulls included.
    TQuery &q = dm.Qtemp;
    // Shares Qtemp with MoveCategoryRow and replaces its text on each call.
    q.Close();
    q.SQL() = QStringList{QStringLiteral("select count(*) from tb_hist"),
                          QStringLiteral("where level1 is :l1 and level2 is :l2 and level3 is :l3")};
    BindLevel(q, QStringLiteral("l1"), Path.Level1);
    BindLevel(q, QStringLiteral("l2"), Path.Level2);
    BindLevel(q, QStringLiteral("l3"), Path.Level3);
    q.Open();
    const int count = q.IsEmpty() ? 0 : q.Fields()[0]->AsInteger();
    q.Close();
    return count;
}

bool CategoryNameExists(TDm &dm, int ExcludeId, const QString &Name)
{
    // Qdup's text is set elsewhere: it takes an :id parameter and returns names in its first
    // column. Each name is compared trimmed and lower-cased, so "Еда " matches "еда", and the loop
    // stops at the first match.
    const QString wanted = Trim(Name).toLower();
    TQuery &q = dm.Qdup;
    q.Close();
    q.ParamByName(QStringLiteral("id"))->SetAsSmallInt(ExcludeId);
    q.Open();
    bool found = false;
    for (q.First(); !q.Eof() && !found; q.Next())
        found = Trim(q.Fields()[0]->AsString()).toLower() == wanted;
    q.Close();
    return found;
}

} // namespace zorbel

namespace zorbel {

// The tree bits are the low five bits of A's first character; an empty A has none.
int TreeBits(const QString &A) { return A.isEmpty() ? 0 : int(A.at(0).unicode()) & 31; }

QString TreesText(const QString &A)
{
    // Lists the trees by number: bits 5 (binary 101) give "1,3".
    const int bits = TreeBits(A);
    QStringList trees;
    for (int tree = 1; tree <= 5; ++tree)
        if (bits & (1 << (tree - 1)))
            trees << QString::number(tree);
    return trees.join(u',');
}

QString TreeMembership(int Bits)
{
    // The inverse of TreeBits: no trees or all five are stored as an empty A, which InTree shows
    // in every tree. Any other set is one character whose code is the bits.
    Bits &= 31;
    if (Bits == 0 || Bits == 31)
        return {};
    return QString(QChar(char16_t(Bits)));
}

QString CategoryDialogCaption(int Mode, bool Income)
{
    // The caption joins the action and the kind with the ending "а", as in "Добавление статьи
    // расхода".
    const char *head = Mode == CatAddBeside   ? "Добавление статьи "
                       : Mode == CatAddBranch ? "Ответвление статьи "
                                              : "Изменение статьи ";
    return QString::fromUtf8(head) + QString::fromUtf8(Income ? "приход" : "расход") + QString::fromUtf8("а");
}

QString CategoryDialogLabel(int Mode, const QStringList &LevelTitles, const TCategoryNodeInfo *Node,
                            const QString &NodeName, const QString &ParentName)
{
    const auto title = [&LevelTitles](int level) {
        return level >= 0 && level < LevelTitles.size() ? LevelTitles.at(level) : QString();
    };
    const auto quoted = [](const QString &name) { return QStringLiteral(" \"") + name + u'"'; };
    // With no node, only the level-0 title is shown. Adding beside a root gives the root title
    // with "...", and beside a deeper node the parent level's title and the parent's name. A
    // branch or an edit gives the node's own level title and name.
    if (!Node)
        return title(0);
    const int level = Node->Level;
    if (Mode == CatAddBeside) {
        if (level == 0)
            return title(0) + QStringLiteral(" ...");
        return title(level - 1) + quoted(ParentName);
    }
    return title(level) + quoted(NodeName);
}

TCategoryPlace NewCategoryPlace(int Mode, const TCategoryNodeInfo *Node)
{
    TCategoryPlace place;
    // With no node, TCategoryPlace's defaults are returned. A branch goes one level below the node
    // with the node as its parent; a sibling takes the node's level and, below the top level, the
    // node's parent.
    if (!Node)
        return place;
    if (Mode == CatAddBranch) {
        place.Lev = Node->Level + 1;
        place.IdRef = Node->Id;
    } else {
        place.Lev = Node->Level;
        if (Node->Level > 0)
            place.IdRef = Node->ParentId;
    }
    return place;
}

} // namespace zorbel
