// The grid's columns: a column's own settings with the field's as defaults,
// the column set (default or customised), and the remembered column layouts
// the windows store as text.
#include "platform/widgets/DBGrids.h"

#include <QHash>
#include <QHeaderView>
#include <algorithm>

namespace zorbel {

// Changed(true) rebuilds the grid's layout unless the grid is updating, since the field a column
// shows decides its default width, alignment and caption.
void TColumn::SetFieldName(const QString &name)
{
    fieldName_ = name;
    Changed(true);
}

// The field is looked up by name on every call, so it follows the dataset the link has now; there
// is no field without a dataset or with an empty name.
TField *TColumn::Field() const
{
    TDataSet *ds = grid_->DataLink().DataSet();
    return ds && !fieldName_.isEmpty() ? ds->FindField(fieldName_) : nullptr;
}

// A linear search of the grid's column set; -1 for a column that is not in it.
int TColumn::Index() const { return grid_->Columns().IndexOf(this); }

QString TColumn::TitleCaption() const
{
    if (!title_.Caption.isEmpty())
        return title_.Caption;
    // Without a field of that name, the stored field name itself is the caption.
    TField *field = Field();
    return field ? field->DisplayLabel() : fieldName_;
}

void TColumn::SetTitleCaption(const QString &caption)
{
    title_.Caption = caption;
    Changed(false);
}

void TColumn::SetTitleColor(TColor color)
{
    title_.Color = color;
    Changed(false);
}

void TColumn::SetTitleFontColor(TColor color)
{
    title_.FontColor = color;
    Changed(false);
}

// The widest of the four needs wins. For example, own 60, figures 85, no editor and no title need
// gives 85.
int TColumn::Width() const { return std::max({OwnWidth(), figureWidth_, editorWidth_, grid_->TitleNeed(this)}); }

void TColumn::SetWidth(int width)
{
    // A negative width unsets the own width, so OwnWidth falls back to DefaultWidth.
    // ApplyColumnWidths is called directly, not through Changed, so it runs even while the grid is
    // updating.
    width_ = width;
    grid_->ApplyColumnWidths();
}

int TColumn::DefaultWidth() const
{
    TField *field = Field();
    if (!field)
        return 64;
    // Digits use the cell font and the caption uses the title font. For example, DisplayWidth 10
    // and a '0' of 7 pixels give 74; a caption of 50 gives 54; the result is 74.
    const QFontMetrics cells(grid_->View()->font()), titles(grid_->TitleFont());
    return std::max(field->DisplayWidth() * cells.horizontalAdvance(QLatin1Char('0')) + 4,
                    titles.horizontalAdvance(TitleCaption()) + 4);
}

void TColumn::SetVisible(bool visible)
{
    visible_ = visible;
    Changed(true);
}

TAlignment TColumn::Alignment() const
{
    if (alignmentSet_)
        return alignment_;
    TField *field = Field();
    return field ? field->Alignment() : taLeftJustify;
}

void TColumn::SetAlignment(TAlignment alignment)
{
    alignment_ = alignment;
    alignmentSet_ = true;
    Changed(false);
}

void TColumn::SetColor(TColor color)
{
    color_ = color;
    Changed(false);
}

void TColumn::SetFontColor(TColor color)
{
    fontColor_ = color;
    Changed(false);
}

void TColumn::Changed(bool layout)
{
    // While the grid is updating, the grid itself catches up afterwards, so single changes are not
    // passed on.
    if (grid_->updating_)
        return;
    if (layout)
        grid_->LayoutChanged();
    else {
        // A change of look only repaints the cells and the titles; the columns and their widths
        // stay.
        grid_->View()->viewport()->update();
        grid_->View()->horizontalHeader()->viewport()->update();
    }
}

TColumn *TDBGridColumns::Add()
{
    // The first Add on a default set throws the default columns away, so the grid then shows only
    // the added ones.
    if (state_ == TDBGridColumnsState::csDefault) {
        items_.clear();
        state_ = TDBGridColumnsState::csCustomized;
    }
    items_.push_back(std::make_unique<TColumn>(grid_));
    grid_->LayoutChanged();
    return items_.back().get();
}

void TDBGridColumns::Clear()
{
    items_.clear();
    state_ = TDBGridColumnsState::csDefault;
    grid_->LayoutChanged();
}

void TDBGridColumns::Delete(int index)
{
    // The state is left as it is: a customised set stays customised.
    items_.erase(items_.begin() + index);
    grid_->LayoutChanged();
}

void TDBGridColumns::Move(int from, int to)
{
    // Same, negative or out-of-range indexes do nothing.
    if (from == to || from < 0 || to < 0 || from >= Count() || to >= Count())
        return;
    // A moved default column makes the set the grid's own.
    state_ = TDBGridColumnsState::csCustomized;
    auto column = std::move(items_[size_t(from)]);
    items_.erase(items_.begin() + from);
    // to indexes the list after the removal. With four columns, Move(0, 3) leaves three, then
    // inserts at 3, which is the end.
    items_.insert(items_.begin() + to, std::move(column));
    grid_->LayoutChanged();
}

// Clearing returns the set to default, and LayoutChanged then builds the default columns again.
void TDBGridColumns::RebuildColumns() { Clear(); }

int TDBGridColumns::IndexOf(const TColumn *column) const
{
    for (int i = 0; i < Count(); ++i)
        if (items_[size_t(i)].get() == column)
            return i;
    return -1;
}

void TDBGridColumns::BuildDefault()
{
    // The fields are written directly rather than through the setters, so building fires no layout
    // change or width update. The set is empty when there is no dataset or the link is inactive.
    items_.clear();
    TDataSet *ds = grid_->DataLink().DataSet();
    if (!ds || !grid_->DataLink().Active())
        return;
    const QFontMetrics cells(grid_->View()->font()), titles(grid_->TitleFont());
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TField *field = ds->Fields()[i];
        if (!field->Visible())
            continue;
        auto column = std::make_unique<TColumn>(grid_);
        column->fieldName_ = field->FieldName();
        // The own width is fixed here from the fonts at build time.
        column->width_ = std::max(field->DisplayWidth() * cells.horizontalAdvance(QLatin1Char('0')) + 4,
                                  titles.horizontalAdvance(field->DisplayLabel()) + 4);
        items_.push_back(std::move(column));
    }
}

// ---- column layout ----

void ApplyColumnLayout(TDBGrid *grid, bool apply, QString &layout)
{
    TDataSet *ds = grid && grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
    // Without a grid or a dataset, neither direction touches the grid or layout.
    if (!grid || !ds)
        return;
    TDBGridColumns &columns = grid->Columns();
    if (!apply) {
        if (columns.Count() <= 1) {
            // Too few columns to describe a layout: the grid takes one column
            // per visible field first.
            columns.Clear();
            for (int i = 0; i < ds->FieldCount(); ++i) {
                TField *field = ds->Fields()[i];
                if (!field->Visible())
                    continue;
                const QFontMetrics metrics(grid->View()->font());
                TColumn *column = columns.Add();
                column->SetFieldName(field->FieldName());
                // Both parts are measured in the cell font, unlike DefaultWidth, which measures
                // the caption in the title font.
                column->SetWidth(std::max(field->DisplayWidth() * metrics.horizontalAdvance(QLatin1Char('0')) + 4,
                                          metrics.horizontalAdvance(field->DisplayLabel()) + 4));
            }
        }
        // With a single visible field the set still has one column, so layout is left as it was.
        if (columns.Count() > 1) {
            QStringList lines;
            for (int i = 0; i < columns.Count(); ++i)
                // The own width: a width only a figure at this font needed
                // would stay too wide at a smaller one.
                if (columns[i]->OwnWidth() > 0)
                    lines << columns[i]->FieldName() + QLatin1Char('=') + QString::number(columns[i]->OwnWidth());
            // The reader splits on '\n' and trims each line, so the '\r' does not end up in names
            // or widths.
            layout = lines.join(QStringLiteral("\r\n"));
        }
        return;
    }
    if (layout.isEmpty())
        return;
    // The lines in order, each name once (its first line), and their widths
    // by name: a layout of any length is read in one pass.
    QList<std::pair<QString, int>> lines;
    QHash<QString, int> widths;
    for (const QString &raw : layout.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        const int eq = line.indexOf(QLatin1Char('='));
        if (line.isEmpty())
            continue;
        bool ok = false;
        // A line without '=' or with a width that is not a number counts as width 0. For example,
        // "Name" and "Name=abc" both give 0.
        const int width = eq < 0 ? 0 : line.mid(eq + 1).trimmed().toInt(&ok);
        const QString name = eq < 0 ? line : line.left(eq).trimmed();
        // Names compare without case, and only the first line of a name counts.
        if (widths.contains(name.toLower()))
            continue;
        widths.insert(name.toLower(), ok ? width : 0);
        lines.append({name, ok ? width : 0});
    }
    // Every visible field needs a positive width in the layout, otherwise the grid keeps its
    // columns unchanged. Lines for other names may still carry 0, which becomes 20 below.
    for (int i = 0; i < ds->FieldCount(); ++i)
        if (ds->Fields()[i]->Visible() && widths.value(ds->Fields()[i]->FieldName().toLower()) <= 0)
            return;
    columns.Clear();
    for (const auto &[name, width] : lines) {
        TField *field = ds->FindField(name);
        if (!field) {
            // A name the dataset lacks abandons the layout and leaves the default columns.
            columns.Clear();
            return;
        }
        TColumn *column = columns.Add();
        column->SetFieldName(field->FieldName());
        // For example, 0 becomes 20 and 40000 becomes 32767.
        column->SetWidth(std::min(width > 0 ? width : 20, MaxColumnWidth));
        // The field's entry kind picks the column's extras: picked fields get the ellipsis button
        // and stamped fields are read-only.
        switch (FieldEntryOf(field->DataType())) {
        case TFieldEntry::fePicked: column->SetButtonStyle(TColumnButtonStyle::cbsEllipsis); break;
        case TFieldEntry::feStamped: column->SetReadOnly(true); break;
        case TFieldEntry::feTyped: break;
        }
    }
}

} // namespace zorbel
