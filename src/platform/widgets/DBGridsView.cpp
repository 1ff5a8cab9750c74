// The data grid's link, item model, cell delegate and item view: the Qt side
// of the grid, each step handed to the grid's own rules (DBGridsView.h).
#include "platform/widgets/DBGridsView.h"

#include <QPaintEvent>

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QWheelEvent>

namespace zorbel {

// ---- data link ----

void TDBGrid::TGridDataLink::UpdateData()
{
    // Reads whichever editor kind createEditor built: a line edit's text, or a combo's current
    // text. With no open editor, editor_ is null, both casts fail and nothing is written.
    if (auto *edit = qobject_cast<QLineEdit *>(grid_->editor_))
        grid_->WriteEditor(edit->text());
    else if (auto *combo = qobject_cast<QComboBox *>(grid_->editor_))
        grid_->WriteEditor(combo->currentText());
}

// ---- item model: the link's window ----

QVariant TDBGrid::TGridModel::data(const QModelIndex &index, int role) const
{
    // A tooltip is the grid's hint for the cell. An empty hint gives an invalid QVariant, so no
    // tooltip appears.
    if (role == Qt::ToolTipRole) {
        TColumn *column = grid_->ShownColumn(index.column());
        const QString hint = column ? grid_->CellHint(index.row(), column) : QString();
        return hint.isEmpty() ? QVariant() : QVariant(hint);
    }
    // Display and edit both give the cell text. Every other role is invalid, since the delegate
    // paints each cell through DrawCell.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // A view column with no shown column behind it gives an empty string rather than an invalid
    // value.
    TColumn *column = grid_->ShownColumn(index.column());
    return column ? grid_->CellText(index.row(), column) : QString();
}

bool TDBGrid::TGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // An editor's text goes only into the cell the grid has selected.
    if (role != Qt::EditRole || index.row() != grid_->link_->ActiveRecord() ||
        index.column() != grid_->ViewColumnOf(grid_->selectedIndex_))
        return false;
    // True tells the view the commit was taken. The value reaches WriteEditor as a string,
    // whatever the variant held.
    grid_->WriteEditor(value.toString());
    return true;
}

Qt::ItemFlags TDBGrid::TGridModel::flags(const QModelIndex &index) const
{
    // Every cell is enabled and selectable. Only the active record's row can be editable, and only
    // in a column CanEditColumn accepts.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // While DataWalkedByRun holds, no cell is editable.
    if (grid_->DataWalkedByRun())
        return f;
    if (index.row() == grid_->link_->ActiveRecord() && grid_->CanEditColumn(grid_->ShownColumn(index.column())))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TDBGrid::TGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the active record's row header shows the marker, and none while DataWalkedByRun holds.
    // Every other row header is empty.
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole && !grid_->DataWalkedByRun() && section == grid_->link_->ActiveRecord()
                   ? QStringLiteral("►")
                   : QVariant();
    TColumn *column = grid_->ShownColumn(section);
    if (!column)
        return {};
    switch (role) {
    case Qt::DisplayRole: return column->TitleCaption();
    case Qt::FontRole: return grid_->TitleFont();
    case Qt::ForegroundRole:
        // A title font colour of clDefault falls back to the grid's TitleFontColor.
        return ColorToQColor(column->Title().FontColor == clDefault ? grid_->TitleFontColor()
                                                                     : column->Title().FontColor);
    case Qt::BackgroundRole: return ColorToQColor(column->Title().Color);
    case Qt::TextAlignmentRole: {
        const TAlignment a = column->Title().Alignment;
        // Titles are always centred vertically. taCenter maps to AlignHCenter, taRightJustify to
        // AlignRight, and any other alignment to AlignLeft.
        return int(Qt::AlignVCenter | (a == taCenter         ? Qt::AlignHCenter
                                       : a == taRightJustify ? Qt::AlignRight
                                                             : Qt::AlignLeft));
    }
    default: return {};
    }
}

void TDBGrid::TGridModel::Update(int rows, int columns)
{
    // A change in either count resets the model, so the view asks for the new counts.
    if (rows != rows_ || columns != columns_) {
        beginResetModel();
        rows_ = rows;
        columns_ = columns;
        endResetModel();
    } else if (rows_ > 0 && columns_ > 0) {
        emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
        emit headerDataChanged(Qt::Vertical, 0, rows_ - 1);
    }
}

// ---- cell delegate: editors ----

QWidget *TDBGrid::TGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                              const QModelIndex &index) const
{
    TColumn *column = grid_->ShownColumn(index.column());
    TField *field = column ? column->Field() : nullptr;
    QWidget *editor;
    // A lookup field whose lookup dataset is active gets a drop-down of its result values. Every
    // other case gets a line edit.
    if (field && field->Lookup() && field->LookupDataSet() && field->LookupDataSet()->Active()) {
        auto *combo = new QComboBox(parent);
        combo->addItems(LookupValues(field));
        // Picking an item marks the editor modified, as typing does in the line edit.
        QObject::connect(combo, &QComboBox::activated, grid_, [g = grid_] { g->EditorModified(); });
        editor = combo;
    } else {
        auto *edit = new QLineEdit(parent);
        edit->setFrame(false);
        // The first change the user makes puts the record into edit mode, so
        // a post or a move from elsewhere takes the text (UpdateData).
        QObject::connect(edit, &QLineEdit::textEdited, grid_, [g = grid_] { g->EditorModified(); });
        // String and fixed-char fields cap the text at the field's Size. A size of 0 leaves the
        // line edit's own limit.
        if (field && (field->DataType() == ftString || field->DataType() == ftFixedChar) && field->Size() > 0)
            edit->setMaxLength(field->Size());
        // A money field's editor shows its widest figure whole: its column
        // widens once the editor is placed.
        if (const int need = grid_->EditorFigureWidth(column); column && column->Width() < need) {
            column->editorWidth_ = need;
            // The column keeps the needed width in editorWidth_. ApplyColumnWidths runs later from
            // the event loop, after the view has placed the editor.
            QMetaObject::invokeMethod(grid_, [g = grid_] { g->ApplyColumnWidths(); }, Qt::QueuedConnection);
        }
        if (column && column->ButtonStyle() == TColumnButtonStyle::cbsEllipsis) {
            QAction *button = edit->addAction(QIcon(), QLineEdit::TrailingPosition);
            button->setText(QStringLiteral("..."));
            button->setObjectName(QStringLiteral("EllipsisButton"));
            // The "..." button fires the grid's OnEditButtonClick with the grid as sender.
            QObject::connect(button, &QAction::triggered, grid_, [g = grid_] { Fire(g->OnEditButtonClick, g); });
        }
        editor = edit;
    }
    editor->setFont(grid_->View()->font());
    // The grid records the open editor and the record it was opened on. destroyEditor and
    // UpdateData both work through editor_.
    grid_->editor_ = editor;
    grid_->editorBookmark_ = grid_->EditedRecord();
    return editor;
}

void TDBGrid::TGridDelegate::destroyEditor(QWidget *editor, const QModelIndex &index) const
{
    // editor_ is cleared only if it still points at this editor, since a newer editor may already
    // have replaced it.
    if (grid_->editor_ == editor)
        grid_->editor_ = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

void TDBGrid::TGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    TColumn *column = grid_->ShownColumn(index.column());
    TField *field = column ? column->Field() : nullptr;
    // Loaded once: the view reloads an open editor on every change of its
    // cell, which would drop what the user typed.
    if (!field || editor->property("loaded").toBool())
        return;
    // The flag lives on the editor widget, so each new editor loads exactly once.
    editor->setProperty("loaded", true);
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // findText gives -1 when no item matches the field's display text, which leaves the combo
        // with no current item.
        combo->setCurrentIndex(combo->findText(field->DisplayText()));
    } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        // An editor opened by a key press keeps the key's text instead of the field's. The flag is
        // cleared, so the next editor loads normally.
        if (!grid_->editorFromKey_)
            edit->setText(field->Text());
        grid_->editorFromKey_ = false;
    }
}

void TDBGrid::TGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // Both editor kinds go through the model's setData, which refuses every cell but the selected
    // one.
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        model->setData(index, combo->currentText(), Qt::EditRole);
    else if (auto *edit = qobject_cast<QLineEdit *>(editor))
        model->setData(index, edit->text(), Qt::EditRole);
}

QStringList TDBGrid::TGridDelegate::LookupValues(TField *field)
{
    QStringList values;
    TDataSet *ds = field->LookupDataSet();
    TField *result = ds->FindField(field->LookupResultField());
    // Without the lookup result field, the list stays empty.
    if (!result)
        return values;
    // The whole dataset is walked with its controls off. The dataset returns to the saved bookmark
    // inside the block, before TControlsOff ends. With an empty or invalid bookmark, it stays at
    // its end.
    const TBookmark mark = ds->Bookmark();
    {
        TControlsOff off(*ds);
        for (ds->First(); !ds->Eof(); ds->Next())
            values << result->DisplayText();
        if (!mark.isEmpty() && ds->BookmarkValid(mark))
            ds->GotoBookmark(mark);
    }
    return values;
}

// ---- the item view ----

TDBGrid::TGridView::TGridView(TDBGrid *grid) : QTableView(grid), grid_(grid)
{
    // The view's own scrolling, selection, edit triggers and Tab moves are all off, because the
    // grid drives each of them.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setAutoScroll(false);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The row header is fixed at 12 pixels, wide enough for the active-record marker.
    verticalHeader()->setMinimumWidth(12);
    verticalHeader()->setMaximumWidth(12);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
}

namespace {

// True for a key press of Tab or Backtab without Ctrl or Alt. back is set for Backtab or
// Shift+Tab, and left untouched when the result is false.
bool IsTabKey(const QEvent *event, bool &back)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *ke = static_cast<const QKeyEvent *>(event);
    if ((ke->key() != Qt::Key_Tab && ke->key() != Qt::Key_Backtab) ||
        (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    back = ke->key() == Qt::Key_Backtab || (ke->modifiers() & Qt::ShiftModifier);
    return true;
}

} // namespace

bool TDBGrid::TGridDelegate::eventFilter(QObject *object, QEvent *event)
{
    bool back = false;
    // A Tab in the open editor is always consumed, whether or not the grid takes it, so the view's
    // own move to the next cell never runs.
    if (IsTabKey(event, back) && object == grid_->editor_) {
        if (!grid_->TabKey(back)) {
            // Not the grid's key: the text is kept and the focus moves on.
            grid_->CloseEditor(true);
            // !back moves forward for Tab and backward for Shift+Tab or Backtab.
            static_cast<TGridView *>(grid_->View())->MoveFocus(!back);
        }
        return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

bool TDBGrid::TGridView::event(QEvent *event)
{
    bool back = false;
    // A Tab the grid takes is accepted before QTableView sees it. Any other event, including a Tab
    // the grid refuses, goes to the base class.
    if (IsTabKey(event, back) && grid_->TabKey(back)) {
        event->accept();
        return true;
    }
    return QTableView::event(event);
}

void TDBGrid::TGridView::keyPressEvent(QKeyEvent *event)
{
    // KeyDown returns true when the grid handled the key. Only otherwise does QTableView's default
    // handling run.
    if (!grid_->KeyDown(event->key(), event->modifiers(), event->text()))
        QTableView::keyPressEvent(event);
}

void TDBGrid::TGridView::wheelEvent(QWheelEvent *event)
{
    // The wheel position is mapped into grid coordinates. Only the vertical delta goes to
    // DoMouseWheel.
    const QPoint pos = grid_->mapFromGlobal(event->globalPosition().toPoint());
    if (grid_->DoMouseWheel(ShiftStateOf(event->modifiers(), event->buttons()), event->angleDelta().y(), pos))
        event->accept();
    else
        QTableView::wheelEvent(event);
}

void TDBGrid::TGridView::paintEvent(QPaintEvent *event)
{
    // PaintStarts and PaintEnds bracket the base paint with the dirty rectangle, so every DrawCell
    // of this paint falls between them.
    grid_->PaintStarts(event->rect());
    QTableView::paintEvent(event);
    grid_->PaintEnds();
}

void TDBGrid::TGridView::updateGeometries()
{
    QTableView::updateGeometries();
    // Once layout has settled, a differing row count resizes the link's window, but only while the
    // link is active. For example, a viewport grown from 10 to 12 visible rows with 10 buffered
    // records calls UpdateRowCount.
    if (grid_->link_->Active() && grid_->link_->BufferCount() != grid_->VisibleRowCount())
        grid_->UpdateRowCount();
}

void TDBGrid::TGridView::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    // On focus gain, the whole viewport repaints, so DrawCell redraws every visible cell.
    viewport()->update();
}

void TDBGrid::TGridView::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    // On focus loss, the whole viewport repaints as well.
    viewport()->update();
}

} // namespace zorbel
