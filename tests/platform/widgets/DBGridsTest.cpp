// The data grid over a 100,000-row dataset: only the shown rows are read,
// moving and selecting go through the dataset, edits post, column layouts
// round-trip, and owner drawing sees exactly the shown cells.
// With ZORBEL_SCREENSHOTS set to a folder the grid is saved there as grid.png.
#include "LedgerDataSet.h"
#include "../dataset/DataSetTestSupport.h"

#include "platform/widgets/DBGrids.h"
#include "platform/widgets/Forms.h"
#include "platform/widgets/ModalScript.h"
#include "platform/widgets/StdCtrls.h"
#include "support/ActiveWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QWheelEvent>
#include <set>

namespace zorbel {
namespace {

using test::TLedgerDataSet;

// Record count of the ledger dataset. A page step must not read anything near this many rows, and
// the vertical bar's maximum is this value minus one.
constexpr int Rows = 100000;

// Each test gets a 520x300 form with a client-aligned grid bound through a data source to the open
// ledger. Members are destroyed in reverse order, so the form goes before the source and the data
// it points at. The grid is created with the form as its parent, and the fixture never deletes it.
struct GridFixture : ::testing::Test {
    TLedgerDataSet data{Rows};
    TDataSource source{&data};
    TForm form;
    TKDBGrid *grid = nullptr;

    // The data source is set before Open, so the grid is already bound when the dataset opens.
    // Processing events after show lets layout and the first paint run, so VisibleRowCount matches
    // the real grid height.
    void SetUp() override
    {
        form.resize(520, 300);
        grid = new TKDBGrid(&form, QStringLiteral("DBG"));
        grid->SetAlign(TAlign::alClient);
        grid->SetDataSource(&source);
        data.Open();
        form.show();
        QApplication::processEvents();
    }
    // Returns the current record's ID. The tests rely on the ledger numbering IDs from 1 by
    // position, so Id() == n means the n-th record is current.
    int Id() const { return data.FieldByName(QStringLiteral("ID"))->AsInteger(); }
    // Ids of the rows the grid shows, top to bottom.
    std::vector<int> ShownIds() const
    {
        // Reads column 0 of the grid's model, which is ID in the default column order. The model
        // has one row per shown row, so the vector's size equals the window height, not the
        // dataset size.
        std::vector<int> ids;
        QAbstractItemModel *model = grid->View()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            ids.push_back(model->index(r, 0).data().toInt());
        return ids;
    }
    // Sends the key to the grid's view, where a real keystroke lands. The text argument carries
    // the character for keys that type, such as letters or digits.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {})
    {
        SendKey(grid->View(), key, modifiers, text);
    }
    // The row and column are positions in the shown window, not record numbers. The press and
    // release go to the cell centre, are delivered synchronously, and both carry the modifiers so
    // Ctrl and Shift selection sees them.
    void ClickRow(int row, int column = 0, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QRect r = grid->View()->visualRect(grid->View()->model()->index(row, column));
        QMouseEvent press(QEvent::MouseButtonPress, r.center(), grid->View()->viewport()->mapToGlobal(r.center()),
                          Qt::LeftButton, Qt::LeftButton, modifiers);
        QApplication::sendEvent(grid->View()->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, r.center(),
                            grid->View()->viewport()->mapToGlobal(r.center()), Qt::LeftButton, Qt::NoButton,
                            modifiers);
        QApplication::sendEvent(grid->View()->viewport(), &release);
    }
    // The delta is in eighths of a degree, so 120 is one notch; negative moves toward later
    // records. The point near the viewport's top left is always over the cells.
    void Wheel(int delta)
    {
        QWidget *vp = grid->View()->viewport();
        QWheelEvent wheel(QPointF(20, 20), vp->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &wheel);
    }
};

TEST_F(GridFixture, ShowsOnlyTheRowsThatFitAndFollowsTheDataset)
{
    // The count comes from the 300 px height and the font. The bounds only check that it is a sane
    // number.
    const int visible = grid->VisibleRowCount();
    EXPECT_GT(visible, 5);
    EXPECT_LT(visible, 40);
    // The model holds just the shown page, not all 100,000 rows.
    EXPECT_EQ(grid->View()->model()->rowCount(), visible);
    EXPECT_EQ(grid->View()->model()->columnCount(), 5);
    std::vector<int> expected(static_cast<size_t>(visible));
    for (int i = 0; i < visible; ++i)
        expected[size_t(i)] = i + 1;
    EXPECT_EQ(ShownIds(), expected);

    // The fetch counter is zeroed so only the reads caused by the page step are measured.
    data.ResetFetches();
    // PageDown from record 1 moves one page, to record 1+visible. The window scrolls so that
    // record becomes the bottom shown row.
    Key(Qt::Key_PageDown);
    EXPECT_EQ(Id(), 1 + visible);
    EXPECT_EQ(ShownIds().back(), Id());
    EXPECT_LE(data.Fetches(), 2 * visible) << "a page step reads about one page";
    // The bar follows the zero-based record position, not the window. Its value is visible for
    // record 1+visible, and its maximum is Rows-1.
    EXPECT_EQ(grid->VerticalBar()->value(), visible);
    EXPECT_EQ(grid->VerticalBar()->maximum(), Rows - 1);

    // Ctrl+End goes to the last record. The window still holds a full page, ending at that record.
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Id(), Rows);
    EXPECT_EQ(ShownIds().back(), Rows);
    EXPECT_EQ(int(ShownIds().size()), visible);
    EXPECT_EQ(grid->VerticalBar()->value(), Rows - 1);

    Key(Qt::Key_Up);
    EXPECT_EQ(Id(), Rows - 1);
    EXPECT_EQ(ShownIds().back(), Rows) << "the window does not move while the current row is inside it";

    // ScrollTo takes a zero-based position, so 49999 makes ID 50000 current, somewhere inside the
    // window.
    grid->ScrollTo(49999);
    EXPECT_EQ(Id(), 50000);
    const std::vector<int> shown = ShownIds();
    EXPECT_NE(std::find(shown.begin(), shown.end(), 50000), shown.end());

    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(Id(), 1);
    EXPECT_EQ(ShownIds().front(), 1);
}

TEST_F(GridFixture, WheelMovesByTheSetNumberOfRowsOrIsSwallowed)
{
    // With three rows per notch, one notch down from ID 1 gives ID 4, and one notch up returns to
    // ID 1.
    grid->SetWheelLinesMany(3);
    Wheel(-120);
    EXPECT_EQ(Id(), 4);
    Wheel(120);
    EXPECT_EQ(Id(), 1);
    // Lines mode takes the system's wheel lines per notch. Two notches (-240) from ID 1 therefore
    // give 1 + 2 x lines.
    grid->SetWheelLinesMode(true);
    Wheel(-240);
    EXPECT_EQ(Id(), 1 + 2 * QApplication::wheelScrollLines());
    const int before = Id();
    // A handler that sets handled swallows the wheel, so the current record does not move.
    grid->OnMouseWheel = [](TObject *, TShiftState, int, QPoint, bool &handled) { handled = true; };
    Wheel(-120);
    EXPECT_EQ(Id(), before);
}

TEST_F(GridFixture, ClicksSelectRowsAndBookmarks)
{
    // Row select plus multi-select lets Ctrl and Shift clicks build a list of bookmarks.
    grid->SetOptions(grid->Options() + TDBGridOptions{dgRowSelect, dgMultiSelect});
    std::vector<std::string> downs;
    // Records the current ID at each mouse down. This shows whether the event comes before or
    // after the grid moves.
    grid->OnMouseDown = [&](TObject *, TMouseButton, TShiftState, int, int) {
        downs.push_back(std::to_string(Id()));
    };
    // Window row 3, column 2 is ID 4 in the NAME column. A plain click moves there but adds
    // nothing to the selection.
    ClickRow(3, 2);
    EXPECT_EQ(Id(), 4);
    EXPECT_EQ(grid->SelectedIndex(), 2);
    EXPECT_EQ(grid->SelectedField()->FieldName(), QStringLiteral("NAME"));
    EXPECT_EQ(downs, std::vector<std::string>{"1"}) << "OnMouseDown fires before the grid moves";
    EXPECT_EQ(grid->SelectedRows().Count(), 0);

    // The two Ctrl+clicks add IDs 6 and 2, and leave ID 2 current and selected.
    ClickRow(5, 0, Qt::ControlModifier);
    ClickRow(1, 0, Qt::ControlModifier);
    EXPECT_EQ(grid->SelectedRows().Count(), 2);
    EXPECT_TRUE(grid->SelectedRows().CurrentRowSelected());
    // Clicking ID 6 again makes it current and removes it from the list, leaving only ID 2.
    ClickRow(5, 0, Qt::ControlModifier);
    EXPECT_EQ(grid->SelectedRows().Count(), 1) << "a second Ctrl+click takes the row out";

    // Shift+click chooses the rows from the current one (id 6) to the clicked one.
    ClickRow(3, 0, Qt::ShiftModifier);
    EXPECT_EQ(Id(), 4);
    EXPECT_EQ(grid->SelectedRows().Count(), 4);
    // The position is kept so that walking the bookmarks leaves the test on the record it started
    // from.
    const TBookmark here = data.Bookmark();
    std::vector<int> ids;
    // Each bookmark is visited in list order and its ID read. This proves the order {2, 4, 5, 6},
    // not the order of the clicks.
    for (int i = 0; i < grid->SelectedRows().Count(); ++i) {
        data.GotoBookmark(grid->SelectedRows()[i]);
        ids.push_back(Id());
    }
    EXPECT_EQ(ids, (std::vector<int>{2, 4, 5, 6})) << "kept in dataset order";
    data.GotoBookmark(here);

    // Shift+Up from ID 4 extends the range to ID 3, giving the five rows 2 to 6.
    Key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(grid->SelectedRows().Count(), 5);
    EXPECT_EQ(Id(), 3);
    ClickRow(0);
    EXPECT_EQ(grid->SelectedRows().Count(), 0) << "a plain click clears the choice";

    // The column is chosen by its field. SUM is index 3 in the default order ID, DATE_REAL, NAME,
    // SUM, KIND.
    grid->SetSelectedField(data.FieldByName(QStringLiteral("SUM")));
    EXPECT_EQ(grid->SelectedIndex(), 3);
}

TEST_F(GridFixture, EditInPlacePostsWhenTheRowChanges)
{
    // NAME is selected, record 2 made current, and F2 opens the editor holding that record's text.
    grid->SetSelectedField(data.FieldByName(QStringLiteral("NAME")));
    Key(Qt::Key_Down);
    Key(Qt::Key_F2);
    auto *edit = qobject_cast<QLineEdit *>(grid->InplaceEditor());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("Запись 2"));
    edit->setText(QStringLiteral("Хлеб"));
    // Return closes the editor and writes its text to the field. The dataset stays in edit state
    // and only posts once the row changes, which the Down checks.
    SendKey(edit, Qt::Key_Return);
    EXPECT_EQ(grid->InplaceEditor(), nullptr);
    EXPECT_EQ(data.State(), dsEdit);
    Key(Qt::Key_Down);
    EXPECT_EQ(data.State(), dsBrowse);
    Key(Qt::Key_Up);
    EXPECT_EQ(data.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Хлеб"));

    // Typing opens the editor with the typed letter; Escape twice drops it all.
    Key(0x416, Qt::NoModifier, QStringLiteral("Ж"));
    edit = qobject_cast<QLineEdit *>(grid->InplaceEditor());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("Ж"));
    // Return writes the letter into the record, still unposted. One Escape on the view then
    // cancels the edit and restores the posted text.
    SendKey(edit, Qt::Key_Return);
    EXPECT_EQ(data.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Ж"));
    Key(Qt::Key_Escape);
    EXPECT_EQ(data.State(), dsBrowse);
    EXPECT_EQ(data.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Хлеб"));

    // In a read-only grid F2 opens no editor.
    grid->SetReadOnly(true);
    Key(Qt::Key_F2);
    EXPECT_EQ(grid->InplaceEditor(), nullptr);
}

// Tab and Shift+Tab walk the cells of a grid edited in place, from the open
// editor too, whose text stays in its own column; past the last column the
// walk goes on in the next record. A row-select grid leaves Tab to the focus.
TEST_F(GridFixture, TabWalksTheCellsAndTheEditorsTextStaysInItsColumn)
{
    TField *name = data.FieldByName(QStringLiteral("NAME"));
    TField *sum = data.FieldByName(QStringLiteral("SUM"));
    grid->SetSelectedField(name);
    Key(Qt::Key_F2);
    auto *edit = qobject_cast<QLineEdit *>(grid->InplaceEditor());
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("Хлеб"));
    // Tab from the open editor writes NAME, closes the editor and moves to SUM. Processing events
    // runs any queued part of the move.
    SendKey(edit, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(grid->SelectedField(), sum);
    EXPECT_EQ(grid->InplaceEditor(), nullptr);
    EXPECT_EQ(name->AsString(), QStringLiteral("Хлеб"));
    // SUM still holds record 1's stored 1.5, so the editor's text did not follow the move into the
    // new column.
    EXPECT_DOUBLE_EQ(sum->AsFloat(), 1.5);

    // Typing in the next cell and tabbing on writes that cell only.
    Key(0x35, Qt::NoModifier, QStringLiteral("5"));
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    SendKey(grid->InplaceEditor(), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(grid->SelectedField(), data.FieldByName(QStringLiteral("KIND")));
    EXPECT_DOUBLE_EQ(sum->AsFloat(), 5);
    EXPECT_EQ(name->AsString(), QStringLiteral("Хлеб"));

    // Backtab goes back to SUM and Tab returns to KIND, the last column. One more Tab wraps to
    // record 2's ID column and posts record 1, leaving browse state.
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(grid->SelectedField(), sum);
    Key(Qt::Key_Tab);
    Key(Qt::Key_Tab); // past the last column: the next record, first column
    EXPECT_EQ(Id(), 2);
    EXPECT_EQ(grid->SelectedField(), data.FieldByName(QStringLiteral("ID")));
    EXPECT_EQ(data.State(), dsBrowse);
    // Backtab from the first column of record 2 wraps to the last column of record 1, where the
    // posted NAME is still there.
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Id(), 1);
    EXPECT_EQ(grid->SelectedField(), data.FieldByName(QStringLiteral("KIND")));
    EXPECT_EQ(name->AsString(), QStringLiteral("Хлеб"));

    // With row select on, Tab is not used by the grid, so the selected field stays KIND.
    grid->SetOptions({dgTitles, dgIndicator, dgTabs, dgRowSelect});
    Key(Qt::Key_Tab);
    EXPECT_EQ(grid->SelectedField(), data.FieldByName(QStringLiteral("KIND")));
}

TEST_F(GridFixture, EllipsisButtonOfADateColumnFires)
{
    // A layout has one "FIELD=width" per line, joined by CRLF. Applying it with true reads it into
    // the columns, and a date field's column gets an ellipsis button.
    QString layout = QStringLiteral("ID=40\r\nDATE_REAL=80\r\nNAME=100\r\nSUM=60\r\nKIND=20");
    ApplyColumnLayout(grid, true, layout);
    ASSERT_EQ(grid->Columns()[1]->ButtonStyle(), TColumnButtonStyle::cbsEllipsis);
    int clicks = 0;
    grid->OnEditButtonClick = [&](TObject *) { ++clicks; };
    // Column 1 is DATE_REAL. Its open editor holds the button as a QAction child named
    // EllipsisButton, and triggering it must raise OnEditButtonClick exactly once.
    grid->SetSelectedIndex(1);
    grid->SetEditorMode(true);
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    auto *button = grid->InplaceEditor()->findChild<QAction *>(QStringLiteral("EllipsisButton"));
    ASSERT_NE(button, nullptr);
    button->trigger();
    EXPECT_EQ(clicks, 1);
}

TEST_F(GridFixture, ColumnsWithoutAWidthTakeTheirFieldsDisplayWidth)
{
    // Columns listed in code with no width of their own are as wide as their
    // field's display width in digits (or their title, when wider), not all
    // one narrow default that cuts names and dates short.
    grid->Columns().Clear();
    // Four code-made columns; NOSUCH has no field behind it.
    for (const char *name : {"NAME", "KIND", "DATE_REAL", "NOSUCH"})
        grid->Columns().Add()->SetFieldName(QString::fromLatin1(name));
    data.FieldByName(QStringLiteral("NAME"))->SetDisplayWidth(30);
    data.FieldByName(QStringLiteral("KIND"))->SetDisplayLabel(QStringLiteral("Плановая операция"));
    // The width and label are changed after the columns exist, so events are processed to let the
    // grid size them again.
    QApplication::processEvents();
    const QFontMetrics cells(grid->View()->font()), titles(grid->TitleFont());
    TDBGridColumns &c = grid->Columns();
    // Thirty advances of '0' in the cell font, plus 4 px. For example, a 7 px digit gives 214.
    EXPECT_EQ(c[0]->Width(), 30 * cells.horizontalAdvance(QLatin1Char('0')) + 4);
    // KIND's title is wider than its field, so the title font's advance plus 4 px wins.
    EXPECT_EQ(c[1]->Width(), titles.horizontalAdvance(QStringLiteral("Плановая операция")) + 4);
    EXPECT_GE(c[2]->Width(), cells.horizontalAdvance(QStringLiteral("01.01.2024")));
    EXPECT_EQ(c[3]->Width(), 64) << "no field: the grid's default";
    // The header section mirrors the column's width.
    EXPECT_EQ(grid->View()->horizontalHeader()->sectionSize(0), c[0]->Width());
    // A width set by code or by the user stays.
    c[0]->SetWidth(55);
    data.FieldByName(QStringLiteral("NAME"))->SetDisplayWidth(40);
    EXPECT_EQ(c[0]->Width(), 55);
    // Dragging a header section is modelled by resizeSection, and it sets the column's width.
    grid->View()->horizontalHeader()->resizeSection(1, 77);
    EXPECT_EQ(c[1]->Width(), 77);
}

TEST_F(GridFixture, ColumnLayoutRoundTrip)
{
    // Writing (false) fills the string from the grid: one line per default column, in column
    // order, starting with ID.
    QString stored;
    ApplyColumnLayout(grid, false, stored);
    EXPECT_EQ(stored.split(QStringLiteral("\r\n")).size(), 5);
    EXPECT_TRUE(stored.startsWith(QStringLiteral("ID=")));

    // Every visible field needs a positive width; a hidden one may have none.
    QString zero = QStringLiteral("sum=70\r\nname=150\r\nDATE_REAL=0\r\nid=30\r\nKIND=15");
    ApplyColumnLayout(grid, true, zero);
    EXPECT_EQ(grid->Columns().State(), TDBGridColumnsState::csDefault);
    // Once DATE_REAL is hidden the same text applies. Columns follow the line order, and the
    // hidden field's 0 becomes 20.
    data.FieldByName(QStringLiteral("DATE_REAL"))->SetVisible(false);
    QString layout = zero;
    ApplyColumnLayout(grid, true, layout);
    ASSERT_EQ(grid->Columns().Count(), 5);
    EXPECT_EQ(grid->Columns()[0]->Field(), data.FieldByName(QStringLiteral("SUM")));
    EXPECT_EQ(grid->Columns()[1]->Width(), 150);
    EXPECT_EQ(grid->Columns()[2]->Width(), 20) << "a width of 0 becomes 20";
    EXPECT_EQ(grid->View()->horizontalHeader()->sectionSize(1), 150);
    // Model column 1 now shows NAME, so record 1's name appears there.
    EXPECT_EQ(grid->View()->model()->index(0, 1).data().toString(), QStringLiteral("Запись 1"));

    QString back;
    ApplyColumnLayout(grid, false, back);
    // The layout is written back in the fields' own case, with DATE_REAL's width as stored (20).
    EXPECT_EQ(back, QStringLiteral("SUM=70\r\nNAME=150\r\nDATE_REAL=20\r\nID=30\r\nKIND=15"));
    // A hostile layout: a field repeated without end, widths no screen has.
    QString repeated = layout + QStringLiteral("\r\nname=2147483647").repeated(100000);
    repeated.replace(QStringLiteral("sum=70"), QStringLiteral("sum=99999999"));
    // The repeated NAME lines add no columns and keep the first NAME width, 150. The oversized SUM
    // width is clamped to MaxColumnWidth.
    ApplyColumnLayout(grid, true, repeated);
    ASSERT_EQ(grid->Columns().Count(), 5);
    EXPECT_EQ(grid->Columns()[0]->Width(), MaxColumnWidth);
    EXPECT_EQ(grid->Columns()[1]->Width(), 150);
    // Restores the valid layout before the next cases.
    ApplyColumnLayout(grid, true, layout);

    // A layout lacking one visible field changes nothing.
    data.FieldByName(QStringLiteral("DATE_REAL"))->SetVisible(true);
    QString incomplete = QStringLiteral("ID=10\r\nNAME=10\r\nSUM=10\r\nKIND=10");
    ApplyColumnLayout(grid, true, incomplete);
    EXPECT_EQ(grid->Columns()[0]->FieldName(), QStringLiteral("SUM"));
    // A line naming no field brings the default columns back.
    QString unknown = back + QStringLiteral("\r\nNOSUCH=40");
    ApplyColumnLayout(grid, true, unknown);
    EXPECT_EQ(grid->Columns().State(), TDBGridColumnsState::csDefault);
    EXPECT_EQ(grid->Columns()[0]->FieldName(), QStringLiteral("ID"));

    // A grid of one column stores one line per visible field.
    grid->Columns().Add()->SetFieldName(QStringLiteral("NAME"));
    ASSERT_EQ(grid->Columns().Count(), 1);
    QString all;
    ApplyColumnLayout(grid, false, all);
    EXPECT_EQ(grid->Columns().Count(), 5);
    EXPECT_TRUE(all.startsWith(QStringLiteral("ID="))) << all.toStdString();
    EXPECT_EQ(all.count(QStringLiteral("\r\n")), 4);
}

TEST_F(GridFixture, OwnerDrawingSeesOnlyTheShownCellsOfTheirOwnRow)
{
    // Row select with default drawing off makes the handler draw every cell; Down makes ID 2
    // current.
    grid->SetOptions(grid->Options() + TDBGridOptions{dgRowSelect});
    grid->SetDefaultDrawing(false);
    Key(Qt::Key_Down);
    grid->View()->setFocus();
    std::set<int> ids;
    int cells = 0, selected = 0;
    std::vector<std::string> errors;
    // While the handler runs the dataset sits on the drawn cell's record, so Id() and KIND read
    // that row. Only the current row, ID 2, may come marked gdSelected.
    grid->OnDrawColumnCell = [&](TObject *, const QRect &rect, int, TColumn *column, TGridDrawState state) {
        ++cells;
        ids.insert(Id());
        if (state & gdSelected) {
            ++selected;
            if (Id() != 2)
                errors.push_back("selected row " + std::to_string(Id()));
        }
        // Paint the planned rows blue, as the ledger does.
        TField *kind = data.FieldByName(QStringLiteral("KIND"));
        // The font colour is set on the canvas before default drawing, so that drawing uses it.
        grid->Canvas().FontColor = kind->AsString() == QStringLiteral("2") ? clBlue : clBlack;
        grid->DefaultDrawColumnCell(rect, column->Index(), column, state);
    };
    // The paint is synchronous. One paint gives visible rows x 5 columns cells, IDs 1 to visible,
    // and 5 selected cells, which is one row.
    grid->View()->viewport()->repaint();
    const int visible = grid->VisibleRowCount();
    EXPECT_EQ(cells, visible * 5);
    EXPECT_EQ(int(ids.size()), visible);
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), visible);
    EXPECT_EQ(selected, 5);
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(Id(), 2) << "drawing leaves the current record alone";

    // The screenshot is saved only when the variable names a folder.
    const QString dir = qEnvironmentVariable("ZORBEL_SCREENSHOTS");
    if (!dir.isEmpty())
        form.grab().save(QDir(dir).filePath(QStringLiteral("grid.png")));
}

// A number wider than its cell is drawn whole: in a font reduced a little
// where that fits, else its column widens (right-aligned, it lost its
// leading digits at the cell's left edge, or shrank to 6 pt in a 16 pt
// row); a text keeps the grid's font and is cut as before.
TEST_F(GridFixture, NumbersWiderThanTheirCellAreDrawnWhole)
{
    // Thousands separators and a 16 pt font make the sums far wider than the 40 px given to SUM
    // and NAME.
    data.FieldByName(QStringLiteral("SUM"))->SetDisplayFormat(QStringLiteral("#,##0.00"));
    QFont big = grid->View()->font();
    big.setPointSize(16);
    grid->SetFont(big);
    TColumn *sum = nullptr;
    for (int i = 0; i < grid->Columns().Count(); ++i) {
        const QString name = grid->Columns()[i]->FieldName();
        if (name == QStringLiteral("SUM") || name == QStringLiteral("NAME"))
            grid->Columns()[i]->SetWidth(40);
        if (name == QStringLiteral("SUM"))
            sum = grid->Columns()[i];
    }
    ASSERT_NE(sum, nullptr);
    int numbers = 0, texts = 0;
    std::vector<std::string> errors;
    // Reports each cell's drawn text and the canvas font. A SUM text must be its full display
    // text, fit the cell less 4 px, and be no smaller than FigureFontShare of the grid's size.
    // NAME must keep the grid's size.
    grid->OnCellTextDrawn = [&](TObject *, TColumn *column, const QRect &cell, const QRect &, const QString &text) {
        const QFontMetrics fm(grid->Canvas().Font);
        if (column->FieldName() == QStringLiteral("SUM")) {
            ++numbers;
            if (text != column->Field()->DisplayText() || fm.horizontalAdvance(text) > cell.width() - 4)
                errors.push_back("cut: " + text.toStdString());
            if (grid->Canvas().Font.pointSizeF() < grid->View()->font().pointSizeF() * TDBGrid::FigureFontShare)
                errors.push_back("reduced too far: " + text.toStdString());
        } else if (column->FieldName() == QStringLiteral("NAME")) {
            ++texts;
            if (grid->Canvas().Font.pointSizeF() != grid->View()->font().pointSizeF())
                errors.push_back("text reduced: " + text.toStdString());
        }
    };
    grid->View()->viewport()->repaint();
    QApplication::processEvents(); // the column widens after the paint
    EXPECT_GT(sum->Width(), 40);
    grid->View()->viewport()->repaint();
    EXPECT_GT(numbers, 0);
    EXPECT_GT(texts, 0);
    EXPECT_TRUE(errors.empty()) << errors.front();
    // The widening is the figures', not the column's: a stored layout keeps
    // the column's own width (it kept 591 px of a 72 pt font at 8 pt).
    const int wide = sum->Width();
    QString layout;
    ApplyColumnLayout(grid, false, layout);
    // The stored layout holds the column's own 40, not its widened width.
    EXPECT_TRUE(layout.contains(QStringLiteral("SUM=40"))) << layout.toStdString();

    // Back at a small font the column narrows to what its widest figure
    // needs there, or to its own width where they fit that.
    const auto widest = [&](const QFont &font) {
        int need = 0;
        data.DisableControls();
        for (data.First(); !data.Eof(); data.Next())
            need = std::max(need, QFontMetrics(font).horizontalAdvance(data.FieldByName("SUM")->DisplayText()) + 4);
        data.First();
        data.EnableControls();
        return need;
    };
    // At each size the width must lie between the column's own 40 and what the widest figure
    // needs, on whichever side that need falls. The 6 pt and 28 pt sizes test both directions.
    for (int points : {8, 6, 28, 9}) {
        QFont font = grid->View()->font();
        font.setPointSize(points);
        grid->SetFont(font);
        grid->View()->viewport()->repaint();
        QApplication::processEvents();
        grid->View()->viewport()->repaint(); // a paint after a widening draws the figures
        QApplication::processEvents();
        const int need = widest(font);
        EXPECT_GE(sum->Width(), std::min(need, 40)) << points;
        EXPECT_LE(sum->Width(), std::max(need, 40)) << points << " pt: " << sum->Width() << " > " << need;
        EXPECT_TRUE(errors.empty()) << points << " pt: " << errors.front();
        if (points == 28) {
            EXPECT_GT(sum->Width(), wide / 2) << "widened again for the larger font";
        }
    }
    // None of the font changes touched the column's own width.
    EXPECT_EQ(sum->OwnWidth(), 40);

    // A record being edited widens the column while shown; given up, it leaves the width before.
    const int before = sum->Width();
    for (const bool post : {false, true}) {
        data.Edit();
        data.FieldByName(QStringLiteral("SUM"))->SetAsFloat(99999999999.99);
        for (int pass = 0; pass < 4; ++pass) {
            grid->View()->viewport()->repaint();
            QApplication::processEvents();
            if (pass == 1)
                post ? data.Post() : data.Cancel();
            EXPECT_TRUE(pass == 1 || (sum->Width() > before) == (pass == 0 || post)) << pass << post;
        }
    }

    // A width the user drags is the user's and stays, at any font.
    const int shown = grid->View()->horizontalHeader()->visualIndex(sum->Index());
    grid->View()->horizontalHeader()->resizeSection(shown, 300);
    EXPECT_EQ(sum->OwnWidth(), 300);
    QFont small = grid->View()->font();
    small.setPointSize(7);
    grid->SetFont(small);
    grid->View()->viewport()->repaint();
    QApplication::processEvents();
    EXPECT_EQ(sum->Width(), 300);
    ApplyColumnLayout(grid, false, layout);
    EXPECT_TRUE(layout.contains(QStringLiteral("SUM=300"))) << layout.toStdString();
}

// A note's line break or tab is a blank in its one-line cell; it was
// dropped ("молоко\nи хлеб" read "молокои хлеб").
TEST_F(GridFixture, ALineBreakOrATabInATextIsDrawnAsABlank)
{
    data.First();
    data.Edit();
    // The text holds a line feed, a tab and a CRLF. The drawn text is expected to turn each of
    // them, CRLF included, into one blank.
    data.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("молоко\nи\tхлеб\r\nбатон"));
    data.Post();
    QStringList drawn;
    grid->OnCellTextDrawn = [&](TObject *, TColumn *column, const QRect &, const QRect &, const QString &text) {
        if (column->FieldName() == QStringLiteral("NAME"))
            drawn << text;
    };
    grid->View()->viewport()->repaint();
    EXPECT_TRUE(drawn.contains(QStringLiteral("молоко и хлеб батон"))) << drawn.join(u'|').toStdString();
}

TEST_F(GridFixture, TitleClickAndColumnMove)
{
    QStringList titles;
    grid->OnTitleClick = [&](TObject *, TColumn *column) { titles << column->FieldName(); };
    std::pair<int, int> moved{-1, -1};
    grid->OnColumnMoved = [&](TObject *, int from, int to) { moved = {from, to}; };
    // Emitting sectionClicked stands in for a click on the title of section 2, NAME.
    emit grid->View()->horizontalHeader()->sectionClicked(2);
    EXPECT_EQ(titles, QStringList{QStringLiteral("NAME")});
    // Moving header section 0 to 3 reorders the grid's Columns so ID is column 3. The header is
    // then realigned so visual and logical indexes agree, and the model's titles follow.
    grid->View()->horizontalHeader()->moveSection(0, 3);
    EXPECT_EQ(moved, std::make_pair(0, 3));
    EXPECT_EQ(grid->Columns()[3]->FieldName(), QStringLiteral("ID"));
    EXPECT_EQ(grid->View()->horizontalHeader()->visualIndex(0), 0);
    EXPECT_EQ(grid->View()->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("ID"));

    // The columns are now DATE_REAL, NAME, SUM, ID, KIND. Hiding DATE_REAL drops it from the
    // model, so NAME becomes header 0.
    grid->Columns()[0]->SetVisible(false);
    EXPECT_EQ(grid->View()->model()->columnCount(), 4);
    EXPECT_EQ(grid->View()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("NAME"));
}

TEST_F(GridFixture, EnterAndExitIgnoreTheGridsOwnEditor)
{
    // A second control gives focus somewhere to leave to. The window is activated so focus changes
    // take effect, and the log is cleared so only the grid's own entry counts.
    auto *other = new TEdit(&form, QStringLiteral("Other"));
    other->SetAlign(TAlign::alTop);
    other->show();
    EXPECT_TRUE(test::ActivateWindow(&form));
    QStringList log;
    grid->OnEnter = [&](TObject *) { log << QStringLiteral("enter"); };
    grid->OnExit = [&](TObject *) { log << QStringLiteral("exit"); };
    other->SetFocus();
    log.clear();
    grid->SetFocus();
    EXPECT_TRUE(grid->Focused());
    // Opening the editor moves focus into it without logging an exit, and closing it logs no
    // enter.
    grid->SetEditorMode(true);
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    EXPECT_TRUE(grid->InplaceEditor()->hasFocus());
    grid->SetEditorMode(false);
    other->SetFocus();
    EXPECT_EQ(log, (QStringList{"enter", "exit"}));
}

TEST_F(GridFixture, ClosingTheDatasetEmptiesTheGrid)
{
    // After Close the model is empty and the bookmarks are gone. Reopening fills one page again.
    grid->SetOptions(grid->Options() + TDBGridOptions{dgMultiSelect});
    ClickRow(2, 0, Qt::ControlModifier);
    EXPECT_EQ(grid->SelectedRows().Count(), 1);
    data.Close();
    EXPECT_EQ(grid->View()->model()->rowCount(), 0);
    EXPECT_EQ(grid->SelectedRows().Count(), 0);
    data.Open();
    EXPECT_EQ(grid->View()->model()->rowCount(), grid->VisibleRowCount());
}


// While a run on another thread walks the dataset, painting, the model's
// texts and a resize leave it alone (its active record, its buffers, its
// fetches); when the run ends and its controls come back, the grid shows
// the rows again, sized for the new height.
TEST_F(GridFixture, ARunWalkingTheDatasetIsNotDisturbedByPaintingOrResizing)
{
    // ID 3 becomes current. The link's active record and buffer count are saved to compare during
    // the run.
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    int drawn = 0;
    grid->OnDrawColumnCell = [&](TObject *, const QRect &, int, TColumn *, TGridDrawState) { ++drawn; };
    const int active = grid->DataLink().ActiveRecord();
    const int buffers = grid->DataLink().BufferCount();

    // Controls are disabled and the run begins. After the counters are zeroed, a paint, a grow to
    // 500 px and a second paint must read nothing, draw nothing and keep the buffers. The model
    // yields only 0 IDs meanwhile.
    data.DisableControls();
    data.BeginRunWalk();
    data.ResetFetches();
    grid->ResetPaintedCells();
    grid->View()->viewport()->repaint();
    form.resize(520, 500);
    QApplication::processEvents();
    grid->View()->viewport()->repaint();
    const std::vector<int> shownDuringRun = ShownIds();
    EXPECT_EQ(drawn, 0) << "owner drawing reads the dataset's fields";
    EXPECT_EQ(grid->PaintedCells(), 0);
    EXPECT_EQ(grid->DataLink().ActiveRecord(), active);
    EXPECT_EQ(data.Fetches(), 0);
    EXPECT_EQ(grid->DataLink().BufferCount(), buffers) << "a resize changed the dataset's buffers";
    EXPECT_TRUE(std::all_of(shownDuringRun.begin(), shownDuringRun.end(), [](int id) { return id == 0; }));

    // Ending the run and enabling controls refreshes the grid. The buffer count now matches the
    // taller window, which still starts at ID 1 with ID 3 current.
    data.EndRunWalk();
    data.EnableControls();
    QApplication::processEvents();
    grid->View()->viewport()->repaint();
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(Id(), 3);
    EXPECT_EQ(grid->DataLink().BufferCount(), grid->VisibleRowCount());
    EXPECT_GT(grid->VisibleRowCount(), buffers);
    EXPECT_EQ(ShownIds().front(), 1);
}
TEST(GridLookupTest, InPlaceLookupDropDownWritesTheKeyField)
{
    // Persons has IDs 1 and 2. The operations dataset has a key PersonId and a 10-character lookup
    // field Person, resolved from PersonId through persons.ID to Name. Its one record points at
    // person 1.
    test::People persons;
    persons.Open();
    persons.AddRow(1, QStringLiteral("Анна"), 0);
    persons.AddRow(2, QStringLiteral("Борис"), 0);
    persons.First();
    test::TVectorDataSet ops;
    ops.FieldDefs().Add(QStringLiteral("PersonId"), ftSmallint);
    TField *personId = ops.AddField<TSmallintField>(QStringLiteral("PersonId"));
    auto *person = ops.AddField<TStringField>(QStringLiteral("Person"), fkLookup, 10);
    person->SetLookupDataSet(&persons);
    person->SetKeyFields(QStringLiteral("PersonId"));
    person->SetLookupKeyFields(QStringLiteral("ID"));
    person->SetLookupResultField(QStringLiteral("Name"));
    ops.Open();
    ops.Append();
    personId->SetAsInteger(1);
    ops.Post();
    TDataSource source(&ops);
    TForm form;
    form.resize(300, 200);
    auto *grid = new TDBGrid(&form, QStringLiteral("DBGTab"));
    grid->SetAlign(TAlign::alClient);
    grid->SetDataSource(&source);
    form.show();
    EXPECT_EQ(grid->View()->model()->index(0, 1).data().toString(), QStringLiteral("Анна"));

    // The lookup column's editor is a combo with both names, set to the current key's name.
    // Picking index 1 and pressing Return writes key 2 into PersonId, and the looked-up name
    // follows after the post.
    grid->SetSelectedField(person);
    grid->SetEditorMode(true);
    auto *combo = qobject_cast<QComboBox *>(grid->InplaceEditor());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Анна"));
    combo->setCurrentIndex(1);
    SendKey(combo, Qt::Key_Return);
    EXPECT_EQ(grid->InplaceEditor(), nullptr);
    EXPECT_EQ(personId->AsInteger(), 2);
    ops.Post();
    EXPECT_EQ(person->AsString(), QStringLiteral("Борис"));
    EXPECT_EQ(persons.FieldByName(QStringLiteral("ID"))->AsInteger(), 1) << "the list leaves its dataset's cursor";
}


TEST(GridLayoutTest, AppliedLayoutLetsDatesBePickedAndKeepsStampsFromTyping)
{
    // A date, a date-time and a string field, with a single record holding a date-time stamp.
    test::TVectorDataSet ops;
    ops.FieldDefs().Add(QStringLiteral("DATE_REAL"), ftDate);
    ops.FieldDefs().Add(QStringLiteral("DATE_CREATE"), ftDateTime);
    ops.FieldDefs().Add(QStringLiteral("Comment"), ftString, 20);
    ops.Open();
    ops.Append();
    ops.FieldByName(QStringLiteral("DATE_CREATE"))->SetAsDateTime(43831.5);
    ops.Post();
    TDataSource source(&ops);
    TForm form;
    form.resize(300, 200);
    auto *grid = new TDBGrid(&form, QStringLiteral("DBG"));
    grid->SetAlign(TAlign::alClient);
    grid->SetDataSource(&source);
    form.show();

    QString layout = QStringLiteral("Comment=90\r\nDATE_CREATE=80\r\nDATE_REAL=70");
    // The applied layout gives the date-only column an ellipsis button. The date-time column is
    // made read-only with an automatic button, and the string column stays editable.
    ApplyColumnLayout(grid, true, layout);
    ASSERT_EQ(grid->Columns().Count(), 3);
    EXPECT_EQ(grid->Columns()[0]->ButtonStyle(), TColumnButtonStyle::cbsAuto);
    EXPECT_FALSE(grid->Columns()[0]->ReadOnly());
    EXPECT_TRUE(grid->Columns()[1]->ReadOnly()) << "a date-time is a stamp";
    EXPECT_EQ(grid->Columns()[1]->ButtonStyle(), TColumnButtonStyle::cbsAuto);
    EXPECT_EQ(grid->Columns()[2]->ButtonStyle(), TColumnButtonStyle::cbsEllipsis);
    EXPECT_FALSE(grid->Columns()[2]->ReadOnly());

    // Editor mode on the read-only stamp column opens no editor. A typed "7" leaves the dataset
    // browsing and the stamp's value unchanged.
    grid->SetSelectedIndex(1);
    grid->SetEditorMode(true);
    EXPECT_EQ(grid->InplaceEditor(), nullptr);
    SendKey(grid->View(), 0, Qt::NoModifier, QStringLiteral("7"));
    EXPECT_EQ(ops.State(), dsBrowse);
    EXPECT_DOUBLE_EQ(ops.FieldByName(QStringLiteral("DATE_CREATE"))->AsDateTime(), 43831.5);
}
} // namespace
} // namespace zorbel
