// The tree view: node structure and absolute indexes, Russian alphabetical
// sorting, hit tests, label editing with accept and refuse, owner drawing,
// right-click selection, moving nodes and dropping on nodes.
#include "platform/widgets/TreeView.h"

#include "platform/widgets/Forms.h"
#include "platform/widgets/ModalScript.h"
#include "support/ActiveWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMimeData>

namespace zorbel {
namespace {

// Builds a six-node tree on a shown form before each test. It keeps a pointer to each node so that
// tests can reach a node directly, whatever its current position or index.
struct TreeFixture : ::testing::Test {
    TForm form;
    TTreeView *tree = nullptr;
    TTreeNode *food = nullptr, *bread = nullptr, *milk = nullptr, *car = nullptr, *fuel = nullptr,
              *transfer = nullptr;

    // The window must be active before the focus, key and editing tests can see real focus
    // changes, so SetUp checks the activation as well as building the tree.
    void SetUp() override
    {
        form.resize(300, 300);
        tree = new TTreeView(&form, QStringLiteral("TvCt"));
        tree->SetAlign(TAlign::alClient);
        TTreeNodes &items = tree->Items();
        // The nodes are added between BeginUpdate and EndUpdate, so the view takes in the six
        // additions as one change.
        items.BeginUpdate();
        food = items.AddObject(nullptr, QStringLiteral("Питание"), 1);
        bread = items.AddChildObject(food, QStringLiteral("Хлеб"), 11);
        milk = items.AddChildObject(food, QStringLiteral("Молоко"), 12);
        // AddObject given an existing node adds a sibling at that node's level. Here that puts
        // Автомобиль at the root, after Питание and its children.
        car = items.AddObject(food, QStringLiteral("Автомобиль"), 2);
        fuel = items.AddChildObject(car, QStringLiteral("Бензин"), 21);
        // AddFirst puts the node first among food's siblings, which is the top of the root level,
        // so ПЕРЕВОД gets absolute index 0.
        transfer = items.AddFirst(food, QStringLiteral("ПЕРЕВОД"));
        // A Data of -1 marks the transfer node, and the owner-drawing test paints nodes with that
        // value green.
        transfer->SetData(-1);
        transfer->SetImageIndex(-1);
        items.EndUpdate();
        form.show();
        EXPECT_TRUE(test::ActivateWindow(&form));
    }
    // Collects node texts in absolute-index order: depth-first, each parent before its children.
    // Collapsed branches are included, as the six texts expected right after SetUp show.
    QStringList Texts() const
    {
        QStringList texts;
        for (int i = 0; i < tree->Items().Count(); ++i)
            texts << tree->Items()[i]->Text();
        return texts;
    }
};

TEST_F(TreeFixture, NodesByAbsoluteIndexAndTheirProperties)
{
    EXPECT_EQ(tree->Items().Count(), 6);
    EXPECT_EQ(Texts(), (QStringList{"ПЕРЕВОД", "Питание", "Хлеб", "Молоко", "Автомобиль", "Бензин"}));
    EXPECT_EQ(fuel->AbsoluteIndex(), 5);
    // An index one past the last node gives a null node rather than failing.
    EXPECT_EQ(tree->Items()[6], nullptr);
    EXPECT_EQ(milk->Level(), 1);
    EXPECT_EQ(milk->Parent(), food);
    EXPECT_EQ(milk->Index(), 1);
    EXPECT_EQ(transfer->Data(), -1);
    EXPECT_EQ(transfer->ImageIndex(), -1);
    EXPECT_EQ(bread->GetNextSibling(), milk);
    EXPECT_EQ(milk->GetNext(), car);
    // Insert places the new node before car, at car's level. With the root at ПЕРЕВОД(0),
    // Питание(1), Хлеб(2), Молоко(3), the new node takes index 4 and car moves down to 5.
    EXPECT_EQ(tree->Items().Insert(car, QStringLiteral("Жильё"))->AbsoluteIndex(), 4);

    tree->FullExpand();
    EXPECT_TRUE(food->Expanded() && car->Expanded());
    tree->FullCollapse();
    EXPECT_FALSE(food->Expanded() || car->Expanded());

    // Bread leaves food and becomes car's first child.
    bread->MoveTo(car, naAddChildFirst);
    EXPECT_EQ(car->GetFirstChild(), bread);
    // naInsert moves car before food at the root and takes its children (Хлеб, Бензин) along. This
    // gives ПЕРЕВОД, Автомобиль, Хлеб, Бензин, Питание, Молоко, Жильё.
    car->MoveTo(food, naInsert);
    EXPECT_EQ(Texts(), (QStringList{"ПЕРЕВОД", "Автомобиль", "Хлеб", "Бензин", "Питание", "Молоко", "Жильё"}));
    // A null target with naAdd sends the node to the end of the root level.
    milk->MoveTo(nullptr, naAdd);
    EXPECT_EQ(milk->Level(), 0);
    food->MoveTo(food, naAddChild);
    EXPECT_EQ(food->Level(), 0) << "a node cannot move into itself";
    // Deleting a node removes its whole subtree, so Хлеб and Бензин go with Автомобиль.
    car->Delete();
    EXPECT_EQ(Texts(), (QStringList{"ПЕРЕВОД", "Питание", "Жильё", "Молоко"}));
    tree->Items().Clear();
    EXPECT_EQ(tree->Items().Count(), 0);
}

TEST_F(TreeFixture, AlphabeticalSortFollowsTheRussianOrderAndKeepsState)
{
    TTreeNodes &items = tree->Items();
    items.AddChild(food, QStringLiteral("ёлочные игрушки"));
    items.AddChild(food, QStringLiteral("Еда"));
    items.AddChild(food, QStringLiteral("Яйца"));
    items.AddChild(food, QStringLiteral("жир"));
    food->SetExpanded(true);
    tree->SetSelected(milk);
    // The sort is case-insensitive and applies at every level. At the root, ПЕРЕВОД comes before
    // Питание because е sorts before и. Under food, ё falls between е and ж, which gives Еда,
    // ёлочные игрушки, жир.
    tree->AlphaSort();
    EXPECT_EQ(Texts(), (QStringList{"Автомобиль", "Бензин", "ПЕРЕВОД", "Питание", "Еда", "ёлочные игрушки", "жир",
                                    "Молоко", "Хлеб", "Яйца"}));
    EXPECT_TRUE(food->Expanded());
    EXPECT_EQ(tree->Selected(), milk);

    // With stText set, the order is kept on insertion as well. Арматура is added last but becomes
    // car's first child, ahead of Бензин.
    tree->SetSortType(TSortType::stText);
    items.AddChild(car, QStringLiteral("Арматура"));
    EXPECT_EQ(car->GetFirstChild()->Text(), QStringLiteral("Арматура"));
}

TEST_F(TreeFixture, HitTests)
{
    food->SetExpanded(true);
    // The rectangles are read only after the queued layout of the expansion has run; before that,
    // bread's row could have no place yet.
    QApplication::processEvents();
    // DisplayRect(true) is the label only and DisplayRect(false) the whole row. The hit tests
    // below probe points around the label.
    const QRect label = bread->DisplayRect(true);
    ASSERT_FALSE(label.isEmpty());
    const int y = label.center().y();
    EXPECT_EQ(tree->GetNodeAt(label.center().x(), y), bread);
    EXPECT_EQ(tree->GetHitTestInfoAt(label.center().x(), y), (THitTests{htOnItem, htOnLabel}));
    EXPECT_EQ(tree->GetHitTestInfoAt(label.right() + 20, y), THitTests{htOnRight});
    EXPECT_EQ(tree->GetNodeAt(label.right() + 20, y), bread) << "the whole row belongs to the node";
    // Just left of a leaf's label is plain indent. At the same offset, food, which has children,
    // shows its expand button instead.
    EXPECT_EQ(tree->GetHitTestInfoAt(label.left() - 4, y), THitTests{htOnIndent});
    const QRect foodLabel = food->DisplayRect(true);
    EXPECT_EQ(tree->GetHitTestInfoAt(foodLabel.left() - 4, foodLabel.center().y()), THitTests{htOnButton});

    // Fuel sits in the collapsed car branch, so its row rectangle is empty. In that case car's row
    // is the last one shown.
    const QRect last = fuel->DisplayRect(false).isEmpty() ? car->DisplayRect(false) : fuel->DisplayRect(false);
    EXPECT_EQ(tree->GetHitTestInfoAt(10, last.bottom() + 30), THitTests{htNowhere}) << "below the last node";
    EXPECT_EQ(tree->GetNodeAt(10, last.bottom() + 30), nullptr);
    // Contains is used because a point outside the viewport may carry other flags along with
    // htToRight or htAbove.
    EXPECT_TRUE(tree->GetHitTestInfoAt(tree->viewport()->width() + 5, y).Contains(htToRight));
    EXPECT_TRUE(tree->GetHitTestInfoAt(10, -3).Contains(htAbove));
}

TEST_F(TreeFixture, LabelEditingAsksAcceptsAndRefuses)
{
    QStringList log;
    bool allow = false;
    // OnEditing runs before any edit and decides through allowEdit whether the edit starts. Each
    // call is logged, including refused ones.
    tree->OnEditing = [&](TObject *, TTreeNode *node, bool &allowEdit) {
        log << QStringLiteral("editing ") + node->Text();
        allowEdit = allow;
    };
    // OnEdited gets the new text by reference and may change it. Here it trims the text and puts
    // back the old text when nothing is left.
    tree->OnEdited = [&](TObject *, TTreeNode *node, QString &s) {
        log << QStringLiteral("edited ") + node->Text() + QStringLiteral("->") + s;
        s = s.trimmed();
        if (s.isEmpty())
            s = node->Text(); // refuse: keep the old text
    };
    // With allow false, the edit is refused: EditText returns false and no editor opens, but the
    // request still shows in the log.
    EXPECT_FALSE(milk->EditText());
    EXPECT_FALSE(tree->IsEditing());

    allow = true;
    ASSERT_TRUE(milk->EditText());
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("Молоко"));
    editor->setText(QStringLiteral("  Кефир "));
    // EndEdit(false) ends the edit keeping the typed text, so it runs through OnEdited, which
    // trims "  Кефир " to "Кефир".
    milk->EndEdit(false);
    EXPECT_EQ(milk->Text(), QStringLiteral("Кефир"));

    ASSERT_TRUE(milk->EditText());
    ASSERT_NE(qobject_cast<QLineEdit *>(QApplication::focusWidget()), nullptr);
    // Spaces only trim to empty, so the handler hands back Кефир and the node keeps it.
    qobject_cast<QLineEdit *>(QApplication::focusWidget())->setText(QStringLiteral("   "));
    milk->EndEdit(false);
    EXPECT_EQ(milk->Text(), QStringLiteral("Кефир")) << "the handler refused";

    // Escape drops the edit without asking; F2 starts one.
    tree->SetSelected(bread);
    tree->setFocus();
    SendKey(tree, Qt::Key_F2);
    ASSERT_TRUE(tree->IsEditing());
    QWidget *f2editor = QApplication::focusWidget();
    ASSERT_NE(f2editor, nullptr);
    SendKey(f2editor, Qt::Key_Escape);
    EXPECT_FALSE(tree->IsEditing());
    EXPECT_EQ(bread->Text(), QStringLiteral("Хлеб"));
    // No "edited Хлеб" entry appears, which shows that the Escape-cancelled F2 edit never reached
    // OnEdited.
    EXPECT_EQ(log, (QStringList{"editing Молоко", "editing Молоко", "edited Молоко->  Кефир ", "editing Кефир",
                                "edited Кефир->   ", "editing Хлеб"}));

    tree->SetReadOnly(true);
    EXPECT_FALSE(bread->EditText());
}

// Enter and Escape in the label editor end the edit and nothing else: the
// tree's key events (the main window starts an operation on Enter) and the
// form's default and cancel buttons never see them.
TEST_F(TreeFixture, EnterAndEscapeInTheLabelEditorOnlyEndTheEdit)
{
    auto *ok = new TButton(&form, QStringLiteral("ButOk"));
    ok->SetDefault(true);
    auto *cancel = new TButton(&form, QStringLiteral("ButCancel"));
    cancel->SetCancel(true);
    QStringList log;
    ok->OnClick = [&](TObject *) { log << QStringLiteral("ok"); };
    cancel->OnClick = [&](TObject *) { log << QStringLiteral("cancel"); };
    // Logging the tree's key handlers shows whether Return or Escape leaked out of the editor. The
    // button logs show whether the default or cancel button fired.
    tree->OnKeyDown = [&](TObject *, WORD &key, TShiftState) { log << QStringLiteral("down %1").arg(key); };
    tree->OnKeyPress = [&](TObject *, QChar &key) { log << QStringLiteral("press %1").arg(key.unicode()); };
    form.show();
    tree->setFocus();

    ASSERT_TRUE(milk->EditText());
    QWidget *editor = QApplication::focusWidget();
    ASSERT_NE(qobject_cast<QLineEdit *>(editor), nullptr);
    qobject_cast<QLineEdit *>(editor)->setText(QStringLiteral("Кефир"));
    SendKey(editor, Qt::Key_Return);
    // The queued close must run before IsEditing is checked, or the edit would still look open.
    QApplication::processEvents(); // the view closes its editor by a queued call
    EXPECT_FALSE(tree->IsEditing());
    EXPECT_EQ(milk->Text(), QStringLiteral("Кефир"));

    ASSERT_TRUE(bread->EditText());
    editor = QApplication::focusWidget();
    ASSERT_NE(qobject_cast<QLineEdit *>(editor), nullptr);
    qobject_cast<QLineEdit *>(editor)->setText(QStringLiteral("Батон"));
    SendKey(editor, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(tree->IsEditing());
    EXPECT_EQ(bread->Text(), QStringLiteral("Хлеб"));
    EXPECT_TRUE(log.isEmpty()) << log.join(u',').toStdString();

    // Outside an edit the tree has its keys as before.
    ok->SetDefault(false);
    tree->setFocus();
    SendKey(tree, Qt::Key_Return);
    EXPECT_EQ(log, (QStringList{QStringLiteral("down %1").arg(VK_RETURN), QStringLiteral("press 13")}));
}

TEST_F(TreeFixture, LabelEditorTakingTheFocusIsNoExit)
{
    auto *other = new TEdit(&form, QStringLiteral("Other"));
    other->SetAlign(TAlign::alBottom);
    other->show();
    QStringList log;
    tree->OnEnter = [&](TObject *) { log << QStringLiteral("enter"); };
    tree->OnExit = [&](TObject *) {
        log << QStringLiteral("exit");
        if (TTreeNode *node = tree->Selected())
            node->EndEdit(false); // as the main window does: leaving ends the edit, accepting it
    };
    // Other takes the focus first, so the tree's setFocus is a real entry and fires OnEnter.
    // Clearing the log drops anything logged earlier.
    other->SetFocus();
    log.clear();
    tree->setFocus();
    // The editor taking the focus from the tree fires no OnExit; the log ends up with a single
    // exit.
    ASSERT_TRUE(milk->EditText());
    qobject_cast<QLineEdit *>(QApplication::focusWidget())->setText(QStringLiteral("Сливки"));
    EXPECT_TRUE(tree->IsEditing());
    // Moving the focus to another control fires OnExit once, and that handler accepts the edit. No
    // OnEdited is set, so the text is kept as typed.
    other->SetFocus();
    EXPECT_FALSE(tree->IsEditing());
    EXPECT_EQ(milk->Text(), QStringLiteral("Сливки"));
    EXPECT_EQ(log, (QStringList{"enter", "exit"}));
}

// A click on the selected node starts its label edit once the double-click
// interval has passed; a double-click does not, neither while its handler
// runs (the main window shows the operation card modally there) nor after.
TEST_F(TreeFixture, ADoubleClickOnTheSelectedNodeStartsNoLabelEdit)
{
    // Runs the event loop for the given number of milliseconds, at most 10 ms per pass, so the
    // view's timers and queued calls can fire while the test waits.
    const auto wait = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    // Sends one synthetic mouse event at the centre of milk's row in viewport coordinates. The
    // event's button is always left, and buttons is the state after the event, so a release passes
    // NoButton.
    const auto mouse = [this](QEvent::Type type, Qt::MouseButtons buttons) {
        const QPoint p = tree->visualItemRect(milk).center();
        QWidget *port = tree->viewport();
        QMouseEvent e(type, p, port->mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(port, &e);
    };
    const auto click = [&] {
        mouse(QEvent::MouseButtonPress, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, Qt::NoButton);
    };
    const int oldInterval = QApplication::doubleClickInterval();
    // A 100 ms double-click interval with 250 ms waits means each wait covers a whole interval. A
    // single click's pending edit can therefore start, and a double click is not cut short by the
    // clock.
    QApplication::setDoubleClickInterval(100);
    const int interval = 250;
    tree->setFocus();
    tree->SetSelected(milk);

    click();
    wait(interval);
    ASSERT_TRUE(tree->IsEditing()) << "a click on the selected node edits its label";
    milk->EndEdit(true);
    ASSERT_FALSE(tree->IsEditing());
    wait(interval); // a press just after an edit ends is not taken as a click on the node

    bool editingInHandler = true;
    int doubleClicks = 0;
    tree->OnDblClick = [&](TObject *) {
        ++doubleClicks;
        // The handler itself spins the loop for a full interval, as a modal window would.
        // IsEditing is read inside it, after any pending edit timer has had its chance to fire.
        wait(interval); // a modal window's loop
        editingInHandler = tree->IsEditing();
    };
    // This sequence of press, release, press, double-click and release is what the platform
    // delivers for a real double click.
    click();
    mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    mouse(QEvent::MouseButtonDblClick, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, Qt::NoButton);
    wait(interval);
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_FALSE(editingInHandler);
    EXPECT_FALSE(tree->IsEditing());
    EXPECT_EQ(milk->Text(), QStringLiteral("Молоко"));

    // The next click on the selected node edits again.
    click();
    wait(interval);
    EXPECT_TRUE(tree->IsEditing());
    milk->EndEdit(true);
    // Restores the application-wide interval so that later tests see the normal value.
    QApplication::setDoubleClickInterval(oldInterval);
}

TEST_F(TreeFixture, OwnerDrawingSeesEveryShownNodeWithItsState)
{
    food->SetExpanded(true);
    tree->SetSelected(milk);
    tree->setFocus();
    // The map is keyed by label text, so each entry holds the state the node had in its last
    // drawing.
    std::map<QString, TCustomDrawState> seen;
    tree->OnCustomDrawItem = [&](TObject *, TTreeNode *node, TCustomDrawState state, bool &) {
        seen[node->Text()] = state;
        // The program's colours: transfer green, selection without a bar.
        if (node->Data() == -1)
            tree->Canvas().FontColor = RGB(0, 128, 0);
        // The exact comparisons cover selected alone and selected with focus; other state
        // combinations keep the default colours.
        if (state == cdsSelected || state == (cdsSelected | cdsFocused)) {
            tree->Canvas().Brush.Color = clWindow;
            tree->Canvas().FontColor = clWindowText;
        }
    };
    // Grabbing the viewport paints it and so calls OnCustomDrawItem for each shown row. The image
    // is then read pixel by pixel below.
    const QImage image = tree->viewport()->grab().toImage();
    const QString dir = qEnvironmentVariable("ZORBEL_SCREENSHOTS");
    if (!dir.isEmpty())
        image.save(dir + QStringLiteral("/tree.png"));
    // The five shown rows are ПЕРЕВОД, Питание, Хлеб, Молоко and Автомобиль.
    EXPECT_EQ(seen.size(), 5u) << "Бензин is inside a collapsed branch";
    EXPECT_FALSE(seen.count(QStringLiteral("Бензин")));
    EXPECT_TRUE(seen[QStringLiteral("Молоко")] & cdsSelected);
    EXPECT_FALSE(seen[QStringLiteral("Хлеб")] & cdsSelected);
    // No highlight colour anywhere in the selected row.
    const QRect row = milk->DisplayRect(false);
    const QColor highlight = ColorToQColor(clHighlight);
    // Samples every third pixel along the middle line of milk's row.
    for (int x = 0; x < row.right(); x += 3)
        ASSERT_NE(image.pixelColor(x, row.center().y()), highlight) << x;
    // With the bar painted away, the focused node is still framed by a
    // dotted line along its label's top edge; an unfocused node is not.
    const auto topEdgeDots = [&](TTreeNode *node) {
        const QRect r = node->DisplayRect(true);
        int dark = 0;
        // Counts black pixels over 38 columns of the label's top edge. A solid line would fill
        // nearly all of them; the bounds of 10 to 28 allow a dotted one.
        for (int x = r.left() + 2; x < r.left() + 40; ++x)
            dark += image.pixelColor(x, r.top()) == QColor(Qt::black);
        return dark;
    };
    ASSERT_TRUE(seen[QStringLiteral("Молоко")] & cdsFocused);
    EXPECT_GE(topEdgeDots(milk), 10);
    EXPECT_LE(topEdgeDots(milk), 28) << "a dotted line, not a solid one";
    EXPECT_EQ(topEdgeDots(bread), 0);
    // The transfer node's text is green somewhere in its label.
    const QRect label = transfer->DisplayRect(true);
    bool green = false;
    // The scan stops at the first pixel of exactly (0, 128, 0), which is the colour the handler
    // set for Data -1.
    for (int x = label.left(); x <= label.right() && !green; ++x)
        for (int y = label.top(); y <= label.bottom() && !green; ++y)
            green = image.pixelColor(x, y) == QColor(0, 128, 0);
    EXPECT_TRUE(green);
}

TEST_F(TreeFixture, RightClickSelectsAndDropsKnowTheirTarget)
{
    food->SetExpanded(true);
    QApplication::processEvents();
    tree->SetSelected(food);
    // Right-click selection is off by default, so food stays selected.
    SendClick(tree->viewport(), milk->DisplayRect(true).center(), Qt::RightButton);
    EXPECT_EQ(tree->Selected(), food) << "off by default";
    tree->SetRightClickSelect(true);
    SendClick(tree->viewport(), milk->DisplayRect(true).center(), Qt::RightButton);
    EXPECT_EQ(tree->Selected(), milk);

    TTreeNode *target = nullptr;
    QPoint at;
    // Only drags that come from this tree are accepted.
    tree->OnDragOver = [&](TObject *, TObject *source, int, int, TDragState, bool &accept) {
        accept = source == tree;
    };
    tree->OnDragDrop = [&](TObject *sender, TObject *source, int x, int y) {
        EXPECT_EQ(sender, tree);
        EXPECT_EQ(source, tree);
        target = tree->DropTarget();
        at = QPoint(x, y);
    };
    const QPoint p = car->DisplayRect(true).center();
    // The same mime data is used by both events and is deleted only after the drop has been
    // handled.
    QMimeData *data = NewDragMimeData(tree);
    // As a drag does: enter (the node under the point becomes the drop target), then drop.
    QDragEnterEvent enter(p, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(tree->DropTarget(), car);
    // The drop is sent at the same point as the enter. OnDragDrop receives that point as x and y,
    // and the drop target is cleared once the drop has been handled.
    QDropEvent drop(QPointF(p), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &drop);
    EXPECT_EQ(target, car);
    EXPECT_EQ(at, p);
    EXPECT_EQ(tree->DropTarget(), nullptr);
    delete data;
}

} // namespace
} // namespace zorbel
