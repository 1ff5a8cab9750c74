// Standard controls.
#include "platform/widgets/StdCtrls.h"

#include "platform/rtl/Collation.h"
#include "platform/rtl/Exceptions.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace zorbel {

namespace {

// Gives a control its Name at construction.
template <class T> void Init(T *control, const QString &name)
{
    // An empty name leaves the control with whatever name it already has.
    if (!name.isEmpty())
        control->SetName(name);
}

// Sets the background colour of an input control (its base role).
void SetBaseColor(QWidget *widget, TColor color)
{
    // The palette is copied, changed in the Base role only, and set back, so the other roles keep
    // their current colours.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, ColorToQColor(color));
    widget->setPalette(palette);
}

} // namespace

// ---- item lists ----

int TItems::Count() const { return model_->rowCount(); }

// The text lives in column 0's display role. An index outside the model gives an invalid model
// index, whose data is an empty string.
QString TItems::Strings(int index) const { return model_->index(index, 0).data(Qt::DisplayRole).toString(); }

void TItems::SetStrings(int index, const QString &text) { model_->setData(model_->index(index, 0), text, Qt::DisplayRole); }

std::int64_t TItems::Objects(int index) const
{
    // Objects live in the user role of column 0. A row whose object was never set reads back as 0.
    return std::int64_t(model_->index(index, 0).data(Qt::UserRole).toLongLong());
}

void TItems::SetObjects(int index, std::int64_t object)
{
    model_->setData(model_->index(index, 0), qlonglong(object), Qt::UserRole);
}

int TItems::Add(const QString &text, std::int64_t object)
{
    // The new item's index is the count before insertion, e.g. 3 items give index 3.
    const int index = Count();
    Insert(index, text, object);
    return index;
}

void TItems::Insert(int index, const QString &text, std::int64_t object)
{
    // Index Count() is allowed and appends; anything below 0 or above Count() throws EListError
    // before the model changes.
    if (index < 0 || index > Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    // The row is inserted first so that the index exists when its text and object are written into
    // it.
    model_->insertRow(index);
    SetStrings(index, text);
    SetObjects(index, object);
}

void TItems::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    model_->removeRow(index);
}

// On an empty list this removes zero rows starting at 0.
void TItems::Clear() { model_->removeRows(0, Count()); }

int TItems::IndexOf(const QString &text) const
{
    // A linear scan that reads each item's text through the model in turn. Equality is decided by
    // CompareRussian with its third argument true.
    for (int i = 0; i < Count(); ++i)
        if (CompareRussian(Strings(i), text, true) == 0)
            return i;
    return -1;
}

int TItems::IndexOfObject(std::int64_t object) const
{
    for (int i = 0; i < Count(); ++i)
        if (Objects(i) == object)
            return i;
    return -1;
}

QStringList TItems::ToStringList() const
{
    QStringList list;
    for (int i = 0; i < Count(); ++i)
        list << Strings(i);
    return list;
}

void TItems::Assign(const TStringList &list)
{
    // Existing items go first, so the list ends up holding exactly the source's texts and objects,
    // in order.
    Clear();
    for (int i = 0; i < list.Count(); ++i)
        Add(list.Strings(i), list.Objects(i));
}

QString TItems::Text() const
{
    QString text;
    for (int i = 0; i < Count(); ++i)
        text += Strings(i) + QStringLiteral("\r\n");
    return text;
}

void TItems::Assign(const QStringList &texts)
{
    Clear();
    for (const QString &t : texts)
        Add(t);
}

// ---- label ----

TLabel::TLabel(QWidget *parent, const QString &name) : QLabel(parent), TControl(this)
{
    Init(this, name);
    // Plain text, so a caption that looks like markup is shown literally.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TLabel::SetCaption(const QString &caption)
{
    // '&' marks the accelerator letter in the program's captions; "&&" is one
    // '&'. CR LF, CR and LF each break the line.
    QString shown;
    // Accelerator marks are removed and line ends normalised. "Save && &Exit" becomes "Save &
    // Exit": the first '&' is followed by '&' and yields one '&', while "&E" drops the '&' and
    // falls through to add 'E'. "A\r\nB" becomes "A\nB". A '&' as the last character has nothing
    // after it and is kept.
    for (int i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) {
            ++i;
            if (caption[i] == QLatin1Char('&')) {
                shown += QLatin1Char('&');
                continue;
            }
        }
        if (caption[i] == QLatin1Char('\r')) {
            shown += QLatin1Char('\n');
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('\n'))
                ++i;
            continue;
        }
        shown += caption[i];
    }
    setText(shown);
    Fit();
}

void TLabel::SetAutoSize(bool autoSize)
{
    autoSize_ = autoSize;
    Fit();
}

void TLabel::Fit()
{
    if (!autoSize_)
        return;
    // A wrapping label keeps its width and takes the height its text needs at that width;
    // otherwise both dimensions come from the size hint.
    if (wordWrap())
        resize(width(), heightForWidth(width()));
    else
        resize(sizeHint());
}

void TLabel::SetAlignment(TAlignment alignment)
{
    // Only the horizontal bits are replaced; the vertical bits of the current alignment are kept,
    // and SetLayout does the reverse.
    const Qt::Alignment vertical = this->alignment() & Qt::AlignVertical_Mask;
    setAlignment(vertical | (alignment == TAlignment::taCenter       ? Qt::AlignHCenter
                             : alignment == TAlignment::taRightJustify ? Qt::AlignRight
                                                                      : Qt::AlignLeft));
}

void TLabel::SetLayout(TTextLayout layout)
{
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    setAlignment(horizontal | (layout == TTextLayout::tlCenter   ? Qt::AlignVCenter
                               : layout == TTextLayout::tlBottom ? Qt::AlignBottom
                                                                 : Qt::AlignTop));
}

void TLabel::SetTransparent(bool transparent) { setAutoFillBackground(!transparent); }

void TLabel::SetColor(TColor color) { TControl::SetColor(color); }

bool TLabel::ControlEvent(QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        // A left release counts as a click only inside the label, so a press dragged off before
        // release does not click.
        if (me->button() == Qt::LeftButton && rect().contains(me->position().toPoint()))
            Click();
    }
    return TControl::ControlEvent(event);
}

// ---- button ----

TButton::TButton(QWidget *parent, const QString &name) : QPushButton(parent), TControl(this)
{
    Init(this, name);
    // With auto-default off, a focused button does not become the dialog's default, so Enter goes
    // only to the button marked by SetDefault.
    setAutoDefault(false);
    // One dispatch for the whole click, so a modal form ends only after
    // OnClick had its chance to clear ModalResult again.
    connect(this, &QPushButton::clicked, this, [this] {
        DispatchEvent([this] {
            SetParentModalResult(this, modalResult_);
            if (OnClick)
                OnClick(this);
        });
    });
}

void TButton::SetDefault(bool value)
{
    default_ = value;
    setDefault(value);
}

void TButton::Click() { click(); }

// ---- entering a text box ----

bool TEntrySelect::Entered(const QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    // Tab, Backtab, shortcuts and focus set from code count as entering, while a mouse click does
    // not and leaves the caret where it was clicked. Window activation counts only when the box
    // did not hold the focus as its window lost it.
    const bool entered = reason == Qt::OtherFocusReason || reason == Qt::TabFocusReason ||
                         reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason ||
                         (reason == Qt::ActiveWindowFocusReason && !kept_);
    // kept_ covers just the next focus-in. Example: the user switches away while the box is
    // focused, so Left sets kept_; on return, Entered sees kept_ and answers false, then clears
    // it.
    kept_ = false;
    return entered;
}

void TEntrySelect::Left(const QFocusEvent *event, const QWidget *box)
{
    // A window that closes takes its focus along: opened again, it is entered anew.
    kept_ = event->reason() == Qt::PopupFocusReason ||
            (event->reason() == Qt::ActiveWindowFocusReason && box->window()->isVisible());
}

// ---- edit ----

TEdit::TEdit(QWidget *parent, const QString &name) : QLineEdit(parent), TControl(this)
{
    Init(this, name);
    connect(this, &QLineEdit::textChanged, this, [this] { Fire(OnChange, this); });
}

void TEdit::SetText(const QString &text) { setText(text); }

void TEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // An existing selection is left as it is rather than widened to the whole text.
    if (entry_.Entered(event) && autoSelect_ && !hasSelectedText())
        selectAll();
}

void TEdit::focusOutEvent(QFocusEvent *event)
{
    entry_.Left(event, this);
    QLineEdit::focusOutEvent(event);
}

// With a selection, its start; without one, the caret position.
int TEdit::SelStart() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }

void TEdit::SetColor(TColor color)
{
    SetBaseColor(this, color);
    TControl::SetColor(color);
}

void TEdit::SetWidestText(const QString &text)
{
    widestText_ = text;
    // An empty text drops the minimum width back to 0.
    setMinimumWidth(text.isEmpty() ? 0 : WidthFor(text));
}

int LineEditWidthFor(const QLineEdit &Edit, const QString &Text)
{
    // The line edit's own layout: the style's frame around the contents, the
    // text margins, two pixels each side of the text and one for the caret.
    constexpr int sideMargin = 2, caret = 1;
    const QFontMetrics metrics(Edit.font());
    const QMargins margins = Edit.textMargins(), contents = Edit.contentsMargins();
    // For example, a text advance of 50 with no text or contents margins gives an inner width of
    // 50 + 4 + 1 = 55; the style then adds its frame around that.
    const int inner = metrics.horizontalAdvance(Text) + 2 * sideMargin + caret + margins.left() + margins.right() +
                      contents.left() + contents.right();
    // The frame option as the line edit fills it for its style.
    QStyleOptionFrame option;
    option.initFrom(&Edit);
    option.rect = Edit.contentsRect();
    // A frameless edit gets a zero line width, so the style adds no frame width.
    option.lineWidth = Edit.hasFrame() ? Edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &Edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    return Edit.style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, metrics.height()), &Edit).width();
}

bool TEdit::ControlEvent(QEvent *event)
{
    // The needed width depends on the font's metrics and the style's frame, so it is measured
    // again when either changes.
    if ((event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) && !widestText_.isEmpty())
        setMinimumWidth(WidthFor(widestText_));
    return TControl::ControlEvent(event);
}

// ---- memo ----

TMemo::TMemo(QWidget *parent, const QString &name) : QPlainTextEdit(parent), TControl(this)
{
    Init(this, name);
    // Tab moves to the next control instead of inserting a tab character; scroll bars stay off
    // until SetScrollBars turns them on.
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { Fire(OnChange, this); });
}

void TMemo::SetText(const QString &text)
{
    QString t = text;
    // Only CR LF pairs are turned into LF here.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    setPlainText(t);
}

QStringList TMemo::Lines() const
{
    // Splitting an empty text would give one empty line, so an empty memo reports no lines.
    if (toPlainText().isEmpty())
        return {};
    return toPlainText().split(QLatin1Char('\n'));
}

void TMemo::SetScrollBars(TScrollStyle style)
{
    const bool v = style == TScrollStyle::ssVertical || style == TScrollStyle::ssBoth;
    const bool h = style == TScrollStyle::ssHorizontal || style == TScrollStyle::ssBoth;
    setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TMemo::SetColor(TColor color)
{
    SetBaseColor(this, color);
    TControl::SetColor(color);
}

// ---- check box, radio button, group box ----

TCheckBox::TCheckBox(QWidget *parent, const QString &name) : QCheckBox(parent), TControl(this)
{
    Init(this, name);
    // toggled is emitted for changes from code as well as from the user, so SetChecked also fires
    // OnClick.
    connect(this, &QCheckBox::toggled, this, [this] { Fire(OnClick, this); });
}

// Check boxes and radio buttons fill their background with the Button role
// (Qt's default for buttons), which the styles draw in the window colour; the
// control's own colour goes into the Window role, so that role fills it.
void TCheckBox::SetColor(TColor color)
{
    TControl::SetColor(color);
    setBackgroundRole(QPalette::Window);
}

void TRadioButton::SetColor(TColor color)
{
    TControl::SetColor(color);
    setBackgroundRole(QPalette::Window);
}

TRadioButton::TRadioButton(QWidget *parent, const QString &name) : QRadioButton(parent), TControl(this)
{
    Init(this, name);
    // Only the button that turns on fires, so moving the choice between two radio buttons fires
    // once, not also for the one going off.
    connect(this, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            Fire(OnClick, this);
    });
}

TGroupBox::TGroupBox(QWidget *parent, const QString &name) : QGroupBox(parent), TControl(this)
{
    Init(this, name);
}

// ---- radio group ----

TRadioGroup::TRadioGroup(QWidget *parent, const QString &name) : QGroupBox(parent), TControl(this)
{
    Init(this, name);
}

void TRadioGroup::SetItems(const QStringList &items)
{
    items_ = items;
    Rebuild();
}

void TRadioGroup::SetColumns(int columns)
{
    // Columns below 1 are raised to 1, so Arrange never divides by zero.
    columns_ = std::max(1, columns);
    Arrange();
}

void TRadioGroup::Rebuild()
{
    // The old buttons are deleted and a new set is built from items_, each checked if its position
    // equals the current index. An index past the new list matches no button and is then reset to
    // -1.
    qDeleteAll(buttons_);
    buttons_.clear();
    for (int i = 0; i < items_.size(); ++i) {
        auto *button = new QRadioButton(items_[i], this);
        button->setChecked(i == itemIndex_);
        // A click goes through SetItemIndex, which fires OnClick only when the choice actually
        // changes.
        connect(button, &QRadioButton::clicked, this, [this, i] { SetItemIndex(i); });
        button->show();
        buttons_ << button;
    }
    if (itemIndex_ >= items_.size())
        itemIndex_ = -1;
    Arrange();
}

void TRadioGroup::Arrange()
{
    if (buttons_.isEmpty())
        return;
    // The content area is inset by 8 on the left, by one font height at the top for the title, and
    // by 4 on the right and bottom.
    const QRect r = contentsRect().adjusted(8, fontMetrics().height(), -4, -4);
    // The buttons fill columns top to bottom. Example: 5 items in 2 columns give 3 rows; items 0
    // to 2 go in column 0 and items 3 and 4 in column 1, since the column is i / rows and the row
    // is i % rows.
    const int rows = (int(buttons_.size()) + columns_ - 1) / columns_;
    const int w = r.width() / columns_, h = std::max(1, r.height() / rows);
    for (int i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setGeometry(r.left() + (i / rows) * w, r.top() + (i % rows) * h, w, std::min(h, buttons_[i]->sizeHint().height() + 4));
}

void TRadioGroup::SetItemIndex(int index)
{
    // Any index outside -1 to items_.size() - 1 is treated as -1.
    if (index < -1 || index >= items_.size())
        index = -1;
    const bool changed = index != itemIndex_;
    itemIndex_ = index;
    for (int i = 0; i < buttons_.size(); ++i) {
        // Auto-exclusive buttons cannot be unchecked, so exclusivity is lifted while the checks
        // are set; this lets index -1 clear every button.
        buttons_[i]->setAutoExclusive(false);
        buttons_[i]->setChecked(i == index);
        buttons_[i]->setAutoExclusive(true);
    }
    if (changed)
        Fire(OnClick, this);
}

bool TRadioGroup::ControlEvent(QEvent *event)
{
    // The buttons are laid out again for the new size.
    if (event->type() == QEvent::Resize)
        Arrange();
    return TControl::ControlEvent(event);
}

// ---- combo box ----

TComboBox::TComboBox(QWidget *parent, const QString &name)
    : QComboBox(parent), TControl(this), items_(model())
{
    Init(this, name);
    // The box starts in pick-or-type style. NoInsert keeps typed text from being added to the
    // items when Enter is pressed.
    setEditable(true);
    setInsertPolicy(NoInsert);
    // activated comes from the user's pick, which fires OnClick and then OnChange.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this] {
        Fire(OnClick, this);
        Fire(OnChange, this);
    });
    connect(this, &QComboBox::editTextChanged, this, [this] {
        // The edit text also changes when code sets it, so only changes made while the line edit
        // has the focus fire OnChange.
        if (lineEdit() && lineEdit()->hasFocus())
            Fire(OnChange, this);
    });
}

void TComboBox::focusInEvent(QFocusEvent *event)
{
    QComboBox::focusInEvent(event);
    if (entry_.Entered(event) && lineEdit() && !lineEdit()->hasSelectedText())
        lineEdit()->selectAll();
}

void TComboBox::focusOutEvent(QFocusEvent *event)
{
    entry_.Left(event, this);
    QComboBox::focusOutEvent(event);
}

void TComboBox::SetStyle(TComboBoxStyle style)
{
    // The shown text is saved before the switch and put back when the box becomes editable.
    const QString text = currentText();
    setEditable(style == TComboBoxStyle::csDropDown);
    if (isEditable())
        setEditText(text);
}

void TComboBox::SetItemIndex(int index)
{
    // An index out of range clears the choice.
    setCurrentIndex(index >= -1 && index < count() ? index : -1);
}

void TComboBox::SetText(const QString &text)
{
    if (isEditable()) {
        // A matching item is chosen if there is one; the edit text is then set to the exact text
        // given, even when the item's case differs.
        const int index = findText(text, Qt::MatchFixedString);
        if (index >= 0)
            setCurrentIndex(index);
        setEditText(text);
    } else {
        // A drop-down list with no matching item gets index -1, which clears the choice.
        setCurrentIndex(findText(text, Qt::MatchFixedString));
    }
}

void TComboBox::SetMaxLength(int length)
{
    if (lineEdit())
        lineEdit()->setMaxLength(length <= 0 ? 32767 : length);
}

void TComboBox::SetColor(TColor color)
{
    SetBaseColor(this, color);
    TControl::SetColor(color);
}

void TComboBox::showPopup()
{
    // OnDropDown runs before the list opens, so its handler can still change the items that will
    // be shown.
    Fire(OnDropDown, this);
    QComboBox::showPopup();
}

// ---- list box ----

// Paints an owner-drawn list item through OnDrawItem.
class TListBoxDelegate : public QStyledItemDelegate {
public:
    explicit TListBoxDelegate(TListBox *list) : QStyledItemDelegate(list), list_(list) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Standard painting is used unless the list is owner-drawn and has a handler.
        if (list_->style_ != TListBoxStyle::lbOwnerDrawFixed || !list_->OnDrawItem) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        TOwnerDrawState state = 0;
        if (option.state & QStyle::State_Selected) state |= odSelected;
        if (option.state & QStyle::State_HasFocus) state |= odFocused;
        if (!(option.state & QStyle::State_Enabled)) state |= odDisabled;
        TCanvas &canvas = list_->canvas_;
        canvas.Font = list_->font();
        const bool selected = state & odSelected;
        // A selected item gets the highlight colours; otherwise the brush takes the list's colour,
        // or clWindow when the list has none.
        canvas.Brush.Color = selected ? clHighlight : (list_->Color() == clDefault ? clWindow : list_->Color());
        canvas.Brush.Style = TBrushStyle::bsSolid;
        canvas.FontColor = selected ? clHighlightText : clWindowText;
        // The canvas draws on this painter only for the duration of the handler. The painter's
        // state is saved and restored around it so the handler's changes do not carry over to the
        // next item, and the canvas is then detached.
        canvas.Begin(painter);
        painter->save();
        DispatchEvent([&] { list_->OnDrawItem(list_, index.row(), option.rect, state); });
        painter->restore();
        canvas.Begin(nullptr);
    }

private:
    TListBox *list_;
};

TListBox::TListBox(QWidget *parent, const QString &name) : QListWidget(parent), TControl(this), items_(model())
{
    Init(this, name);
    // The delegate is constructed with the list as its parent.
    setItemDelegate(new TListBoxDelegate(this));
    connect(this, &QListWidget::currentRowChanged, this, [this] {
        if (!settingIndex_)
            Fire(OnClick, this);
    });
}

void TListBox::SetItemIndex(int index)
{
    // currentRowChanged is handled synchronously, so the flag set around setCurrentRow is what
    // keeps this change from firing OnClick.
    settingIndex_ = true;
    setCurrentRow(index >= 0 && index < count() ? index : -1);
    settingIndex_ = false;
}

bool TListBox::Selected(int index) const
{
    // item() gives no item for an index out of range, which reads as not selected; SetSelected
    // then does nothing.
    const QListWidgetItem *i = item(index);
    return i && i->isSelected();
}

void TListBox::SetSelected(int index, bool selected)
{
    if (QListWidgetItem *i = item(index))
        i->setSelected(selected);
}

// Multi-select uses extended selection, so Shift and Ctrl extend or toggle the selection.
void TListBox::SetMultiSelect(bool multi) { setSelectionMode(multi ? ExtendedSelection : SingleSelection); }

void TListBox::SetColor(TColor color)
{
    SetBaseColor(this, color);
    TControl::SetColor(color);
}

int TListBox::ItemAtPos(QPoint pos) const
{
    const QModelIndex index = indexAt(pos);
    // -1 when the point is not over an item.
    return index.isValid() ? index.row() : -1;
}

TCheckListBox::TCheckListBox(QWidget *parent, const QString &name) : TListBox(parent, name)
{
    connect(model(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        // Each new row is made checkable and unchecked with settingCheck_ set, so the check-state
        // change this causes does not fire OnClickCheck.
        settingCheck_ = true;
        for (int i = first; i <= last; ++i)
            if (QListWidgetItem *it = item(i)) {
                it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
                it->setCheckState(Qt::Unchecked);
            }
        settingCheck_ = false;
    });
    connect(model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                // Only changes to the check-state role that are not made by this class fire
                // OnClickCheck.
                if (!settingCheck_ && roles.contains(Qt::CheckStateRole))
                    Fire(OnClickCheck, this);
            });
}

bool TCheckListBox::Checked(int index) const
{
    const QListWidgetItem *i = item(index);
    return i && i->checkState() == Qt::Checked;
}

void TCheckListBox::SetChecked(int index, bool checked)
{
    if (QListWidgetItem *i = item(index)) {
        // Setting a check from code sets the flag for the duration, so it fires nothing.
        settingCheck_ = true;
        i->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        settingCheck_ = false;
    }
}

// ---- scroll bar ----

TScrollBar::TScrollBar(QWidget *parent, const QString &name) : QScrollBar(Qt::Horizontal, parent), TControl(this)
{
    Init(this, name);
    // valueChanged is emitted for SetPosition from code as well as for the user's scrolling.
    connect(this, &QScrollBar::valueChanged, this, [this] { Fire(OnChange, this); });
}

} // namespace zorbel
