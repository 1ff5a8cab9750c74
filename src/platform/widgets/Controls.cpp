// Control base: properties, mouse, focus, drag and align handling; canvas;
// key code translation; colours and shortcut texts.
#include "platform/widgets/Controls.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QSet>

#include <cmath>

namespace zorbel {

QFont FontToFit(const QFont &font, int width, const std::function<int(const QFontMetrics &)> &needed,
                double smallest)
{
    QFont f = font;
    const double size = f.pointSizeF();
    if (width <= 0 || size <= 0 || needed(QFontMetrics(f)) <= width || size <= smallest)
        return f; // not laid out yet, sized in pixels, fitting or as small as allowed: left as it is
    // The sizes size - k/2 for k = 1 .. steps, the last one smallest: a text
    // needs less room at a smaller size, so the largest that fits is found by
    // halving the steps (a few dozen measures from any size), never by
    // walking down them one by one.
    const auto sizeAt = [&](qint64 k) { return std::max(smallest, size - 0.5 * double(k)); };
    // ceil keeps the last step on smallest even when the gap is not a whole number of half points:
    // from 10.2 to 6, steps is ceil(8.4) = 9 and sizeAt(9) = max(6, 5.7) = 6.
    const qint64 steps = qint64(std::ceil((size - smallest) * 2));
    qint64 fits = steps, tooWide = 0; // needed(sizeAt(tooWide)) > width; sizeAt(fits) is the last resort
    // Example: size 10, smallest 6 gives steps 8. The first probe is k = 4 (8pt). If that fits,
    // fits becomes 4 and k = 2 (9pt) is tried next. If 9pt is too wide, tooWide becomes 2 and k =
    // 3 (8.5pt) settles it, after three measures.
    while (fits - tooWide > 1) {
        const qint64 k = tooWide + (fits - tooWide) / 2;
        f.setPointSizeF(sizeAt(k));
        if (needed(QFontMetrics(f)) <= width)
            fits = k;
        else
            tooWide = k;
    }
    // If no probe fits, fits is still steps and the font ends at smallest, whether or not the text
    // fits there.
    f.setPointSizeF(sizeAt(fits));
    return f;
}

namespace {

// Marks drags started by controls. Drag and drop events without this format are passed on by
// ControlEvent, so file drops and drags from other programs reach the widget untouched.
constexpr char kDragMime[] = "application/x-zorbel-control";
// One slot shared by every control: set by BeginDrag or NewDragMimeData, read by drop targets
// through DragSource, and cleared when the drag ends or the recorded control is destroyed.
TControl *dragSource = nullptr;

// Virtual keys of the Russian ЙЦУКЕН layout, letter by letter: the key that
// carries the letter on a standard keyboard.
struct CyrillicKey {
    char16_t Letter;
    WORD Key;
};
// Matched only against upper-case letters; VirtualKeyOf upper-cases the key first, so either case
// finds its entry.
constexpr CyrillicKey kCyrillicKeys[] = {
    {u'Й', 'Q'}, {u'Ц', 'W'}, {u'У', 'E'}, {u'К', 'R'}, {u'Е', 'T'}, {u'Н', 'Y'}, {u'Г', 'U'},
    {u'Ш', 'I'}, {u'Щ', 'O'}, {u'З', 'P'}, {u'Х', 219}, {u'Ъ', 221}, {u'Ф', 'A'}, {u'Ы', 'S'},
    {u'В', 'D'}, {u'А', 'F'}, {u'П', 'G'}, {u'Р', 'H'}, {u'О', 'J'}, {u'Л', 'K'}, {u'Д', 'L'},
    {u'Ж', 186}, {u'Э', 222}, {u'Я', 'Z'}, {u'Ч', 'X'}, {u'С', 'C'}, {u'М', 'V'}, {u'И', 'B'},
    {u'Т', 'N'}, {u'Ь', 'M'}, {u'Б', 188}, {u'Ю', 190}, {u'Ё', 192},
};

// Qt keys and the virtual keys they stand for (besides letters, digits and F-keys).
struct KeyPair {
    int Qt;
    WORD Vk;
};
// Both directions search in table order and take the first match. A virtual key listed twice
// therefore maps back to its first Qt key: VK_TAB to Key_Tab, VK_RETURN to Key_Return, VK_OEM_PLUS
// to Key_Equal.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB},       {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},  {Qt::Key_Enter, VK_RETURN},  {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},     {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},    {Qt::Key_PageUp, VK_PRIOR},  {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},        {Qt::Key_Home, VK_HOME},     {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},          {Qt::Key_Right, VK_RIGHT},   {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Insert, VK_INSERT},  {Qt::Key_Delete, VK_DELETE}, {Qt::Key_Equal, VK_OEM_PLUS},
    {Qt::Key_Plus, VK_OEM_PLUS},  {Qt::Key_Minus, VK_OEM_MINUS}, {Qt::Key_Backslash, VK_OEM_5},
    {Qt::Key_Comma, 188},         {Qt::Key_Period, 190},       {Qt::Key_Slash, 191},
    {Qt::Key_Semicolon, 186},     {Qt::Key_Apostrophe, 222},   {Qt::Key_BracketLeft, 219},
    {Qt::Key_BracketRight, 221},  {Qt::Key_QuoteLeft, 192},    {Qt::Key_Asterisk, VK_MULTIPLY},
};

// Names of keys in shortcut texts.
struct KeyName {
    WORD Vk;
    const char *Name;
};
// Only keys that have no letter, digit, F-key or numpad-digit name need an entry. A key found
// nowhere gets no text at all.
constexpr KeyName kKeyNames[] = {
    {VK_BACK, "BkSp"},   {VK_TAB, "Tab"},      {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"},
    {VK_SPACE, "Space"}, {VK_PRIOR, "PgUp"},   {VK_NEXT, "PgDn"},    {VK_END, "End"},
    {VK_HOME, "Home"},   {VK_LEFT, "Left"},    {VK_UP, "Up"},        {VK_RIGHT, "Right"},
    {VK_DOWN, "Down"},   {VK_INSERT, "Ins"},   {VK_DELETE, "Del"},   {VK_ADD, "Num +"},
    {VK_SUBTRACT, "Num -"}, {VK_MULTIPLY, "Num *"}, {VK_DIVIDE, "Num /"}, {VK_OEM_5, "\\"},
    {VK_OEM_PLUS, "="},  {VK_OEM_MINUS, "-"},
};

// Widgets whose aligned children are being laid out (guards re-entry).
QSet<QWidget *> &AligningParents()
{
    // A function-local static, made on first use and shared by all controls.
    static QSet<QWidget *> set;
    return set;
}

} // namespace

QString ShortCutToText(TShortCut shortcut)
{
    // Only the low twelve bits name the key; the modifier flags are tested separately below.
    const WORD key = shortcut & 0x0FFF;
    QString name;
    // Virtual keys for digits and upper-case letters equal their ASCII codes, so the code is its
    // own character.
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        name = QChar(key);
    else if (key >= VK_F1 && key <= VK_F1 + 23)
        name = QStringLiteral("F%1").arg(key - VK_F1 + 1);
    else if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9)
        name = QStringLiteral("Num %1").arg(key - VK_NUMPAD0);
    else
        for (const KeyName &k : kKeyNames)
            if (k.Vk == key)
                name = QString::fromLatin1(k.Name);
    // A key without a name gives an empty text even when modifiers are set.
    if (name.isEmpty())
        return {};
    // Modifiers are always written as Shift, then Ctrl, then Alt, for example "Shift+Ctrl+S".
    QString prefix;
    if (shortcut & scShift)
        prefix += QStringLiteral("Shift+");
    if (shortcut & scCtrl)
        prefix += QStringLiteral("Ctrl+");
    if (shortcut & scAlt)
        prefix += QStringLiteral("Alt+");
    return prefix + name;
}

// ---- control ----

// Routes the widget's own events to its control. A scroll area (list, memo,
// grid) gets its mouse, context-menu and drag events from its viewport (the
// client area) and the rest from itself, so none arrives twice.
class TControl::EventFilter : public QObject {
public:
    explicit EventFilter(TControl *control) : control_(control) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool hasViewport = qobject_cast<QAbstractScrollArea *>(control_->Widget()) != nullptr;
        // For a scroll area, client events are taken only from the viewport and all others only
        // from the widget. A mouse press seen on the widget itself gives true != false, so it is
        // let through unhandled.
        if (hasViewport && ClientEvent(event->type()) != (watched != control_->Widget()))
            return false;
        // The result decides whether Qt stops the event. ControlEvent returns true only for the
        // drag events it handles, the move that starts a drag, and a context menu ShowPopupMenu
        // claims.
        return control_->ControlEvent(event);
    }

private:
    static bool ClientEvent(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop: return true;
        default: return false;
        }
    }
    TControl *control_;
};

// The control owns its filter. Drops are enabled on both the widget and a scroll area's viewport
// so that drag events reach the filter from either.
TControl::TControl(QWidget *self) : self_(self), filter_(std::make_unique<EventFilter>(this))
{
    self_->installEventFilter(filter_.get());
    if (auto *area = qobject_cast<QAbstractScrollArea *>(self_)) {
        area->viewport()->installEventFilter(filter_.get());
        area->viewport()->setAcceptDrops(true);
    }
    self_->setAcceptDrops(true);
}

TControl::~TControl()
{
    // A control destroyed while recorded as the drag source is forgotten, so DragSource no longer
    // returns it.
    if (dragSource == this)
        dragSource = nullptr;
}

void TControl::SetName(const QString &name)
{
    // The name is stored in the component and in the widget; Name reads it back from the widget's
    // objectName.
    TComponent::SetName(name);
    self_->setObjectName(name);
}

QString TControl::Name() const { return self_->objectName(); }

int TControl::Left() const { return self_->x(); }
int TControl::Top() const { return self_->y(); }
int TControl::Width() const { return self_->width(); }
int TControl::Height() const { return self_->height(); }

void TControl::SetBounds(int left, int top, int width, int height)
{
    // Negative sizes become 0. An aligned control then re-lays out its parent, which overrides the
    // bounds on the aligned side: an alTop control keeps only its height.
    self_->setGeometry(left, top, std::max(0, width), std::max(0, height));
    if (align_ != TAlign::alNone && self_->parentWidget())
        AlignChildren(self_->parentWidget());
}

void TControl::SetAlign(TAlign align)
{
    // Setting alNone leaves the control where it is; only the other values trigger a layout.
    align_ = align;
    if (align_ != TAlign::alNone && self_->parentWidget())
        AlignChildren(self_->parentWidget());
}

void TControl::SetVisible(bool visible)
{
    self_->setVisible(visible);
    // AlignChildren skips hidden children, so showing or hiding an aligned control moves its
    // siblings.
    if (align_ != TAlign::alNone && self_->parentWidget())
        AlignChildren(self_->parentWidget());
}

void TControl::SetHint(const QString &hint)
{
    hint_ = hint;
    // Only the text before the first '|' becomes the tooltip, while the whole string stays in
    // hint_: "Save|Saves the file" shows "Save".
    self_->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
}

TColor TControl::FontColor() const { return QColorToColor(self_->palette().color(QPalette::WindowText)); }

void TControl::SetFontColor(TColor color)
{
    QPalette palette = self_->palette();
    const QColor c = ColorToQColor(color);
    // All three text roles get the colour, so labels, edits and buttons all show it.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, c);
    self_->setPalette(palette);
}

void TControl::SetColor(TColor color)
{
    color_ = color;
    if (color == clDefault || color == clNone) {
        // No colour of its own: the parent shows through.
        self_->setAutoFillBackground(false);
        return;
    }
    QPalette palette = self_->palette();
    palette.setColor(QPalette::Window, ColorToQColor(color));
    self_->setPalette(palette);
    // Without auto-fill, Qt does not paint the Window role behind the widget.
    self_->setAutoFillBackground(true);
}

void TControl::SetCursor(TCursor cursor)
{
    cursor_ = cursor;
    if (cursor == crDefault)
        self_->unsetCursor();
    else
        self_->setCursor(CursorShape(cursor));
}

// StrongFocus includes tab focus and ClickFocus does not, so turning TabStop off still lets a
// click focus the widget.
bool TControl::TabStop() const { return self_->focusPolicy() & Qt::TabFocus; }

void TControl::SetTabStop(bool tabStop)
{
    self_->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool TControl::CanFocus() const
{
    return self_->isVisible() && self_->isEnabled() && self_->focusPolicy() != Qt::NoFocus;
}

bool TControl::Focused() const
{
    QWidget *focus = self_->window()->focusWidget();
    // Focus on a widget that has this one as focus proxy, or on any descendant (such as an editor
    // inside a composite control), counts as focus here.
    return focus && (focus == self_ || focus->focusProxy() == self_ || self_->isAncestorOf(focus));
}

void TControl::SetFocus() { self_->setFocus(Qt::OtherFocusReason); }

TControl *TControl::ParentControl() const
{
    // A top-level window has no parent control.
    return self_->isWindow() ? nullptr : FindControl(self_->parentWidget());
}

TControl *FindControl(QWidget *widget)
{
    for (; widget; widget = widget->parentWidget()) {
        // The walk starts at the widget itself, so a widget that is a control finds itself. It
        // stops at a window so that a dialog's widgets never reach their owner's controls.
        if (auto *control = dynamic_cast<TControl *>(widget))
            return control;
        if (widget->isWindow())
            break;
    }
    return nullptr;
}

void TControl::AlignChildren(QWidget *parent)
{
    // A handler fired by a child's resize below may call SetBounds, SetAlign or SetVisible, which
    // would lay out this parent again in the middle of the pass; the set turns that call into a
    // no-op.
    if (!parent || AligningParents().contains(parent))
        return;
    AligningParents().insert(parent);
    // r starts as the parent's area inside its margins, and each edge-aligned child cuts its strip
    // off it.
    QRect r = parent->contentsRect();
    // Example: parent 400x300, a top bar 30 high, a left panel 100 wide, and a client child. The
    // bar gets (0,0,400,30), the panel (0,30,100,270), and the client child (100,30,300,270).
    // Within a pass, children go in children() order.
    for (TAlign pass : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) {
        for (QObject *child : parent->children()) {
            auto *w = qobject_cast<QWidget *>(child);
            auto *c = w ? dynamic_cast<TControl *>(w) : nullptr;
            if (!c || c->align_ != pass || w->isHidden() || w->isWindow())
                continue;
            const int h = w->height(), wd = w->width();
            switch (pass) {
            case TAlign::alTop:
                w->setGeometry(r.left(), r.top(), r.width(), h);
                r.setTop(r.top() + h);
                break;
            case TAlign::alBottom:
                // QRect::bottom is top + height - 1, hence the +1 that puts the child's last row
                // on r's last row; alRight does the same horizontally.
                w->setGeometry(r.left(), r.bottom() - h + 1, r.width(), h);
                r.setBottom(r.bottom() - h);
                break;
            case TAlign::alLeft:
                w->setGeometry(r.left(), r.top(), wd, r.height());
                r.setLeft(r.left() + wd);
                break;
            case TAlign::alRight:
                w->setGeometry(r.right() - wd + 1, r.top(), wd, r.height());
                r.setRight(r.right() - wd);
                break;
            default:
                // Each alClient child gets the same remaining rectangle. Its size is clamped at 0
                // when the edge children have taken more than the parent has.
                w->setGeometry(r.left(), r.top(), std::max(0, r.width()), std::max(0, r.height()));
            }
        }
    }
    AligningParents().remove(parent);
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    TShiftState s = 0;
    if (modifiers & Qt::ShiftModifier) s |= ssShift;
    if (modifiers & Qt::ControlModifier) s |= ssCtrl;
    if (modifiers & Qt::AltModifier) s |= ssAlt;
    if (buttons & Qt::LeftButton) s |= ssLeft;
    if (buttons & Qt::RightButton) s |= ssRight;
    if (buttons & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

namespace {
TMouseButton ButtonOf(Qt::MouseButton button)
{
    // Any button other than right or middle, extra buttons included, is reported as left.
    return button == Qt::RightButton ? TMouseButton::mbRight
           : button == Qt::MiddleButton ? TMouseButton::mbMiddle
                                        : TMouseButton::mbLeft;
}
} // namespace

bool TControl::ControlEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *me = static_cast<QMouseEvent *>(event);
        const QPoint p = me->position().toPoint();
        TShiftState shift = ShiftStateOf(me->modifiers(), me->buttons());
        // A double click fires OnDblClick first, then OnMouseDown with ssDouble added.
        if (event->type() == QEvent::MouseButtonDblClick) {
            shift |= ssDouble;
            Fire(OnDblClick, this);
        }
        if (OnMouseDown)
            DispatchEvent([&] { OnMouseDown(this, ButtonOf(me->button()), shift, p.x(), p.y()); });
        // Only a left press in automatic mode arms a drag; the release below disarms it.
        if (me->button() == Qt::LeftButton && dragMode_ == TDragMode::dmAutomatic) {
            dragArmed_ = true;
            dragStart_ = p;
        }
        // The press still reaches the widget, so its own handling keeps working.
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(event);
        const QPoint p = me->position().toPoint();
        dragArmed_ = false;
        if (OnMouseUp)
            DispatchEvent([&] {
                OnMouseUp(this, ButtonOf(me->button()), ShiftStateOf(me->modifiers(), me->buttons()), p.x(), p.y());
            });
        return false;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        const QPoint p = me->position().toPoint();
        if (OnMouseMove)
            DispatchEvent([&] { OnMouseMove(this, ShiftStateOf(me->modifiers(), me->buttons()), p.x(), p.y()); });
        // The drag starts once the pointer has moved startDragDistance in Manhattan distance since
        // the press. That move is then consumed.
        if (dragArmed_ && (p - dragStart_).manhattanLength() >= QApplication::startDragDistance()) {
            dragArmed_ = false;
            BeginDrag();
            return true;
        }
        return false;
    }
    case QEvent::FocusIn: {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Focus changes caused by window activation or by a popup fire no OnEnter or OnExit, so
        // switching windows or opening a menu does not count as entering or leaving.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            Fire(OnEnter, this);
        return false;
    }
    case QEvent::FocusOut: {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            Fire(OnExit, this);
        return false;
    }
    case QEvent::Resize:
        // Own aligned children are laid out before OnResize, so the handler sees their final
        // geometry.
        AlignChildren(self_);
        Fire(OnResize, this);
        return false;
    case QEvent::Show:
    case QEvent::Hide:
        // An aligned control's visibility changes the room its siblings get. On Show it also lays
        // out its own children, which may have changed while it was hidden.
        if (align_ != TAlign::alNone && !self_->isWindow() && self_->parentWidget())
            AlignChildren(self_->parentWidget());
        if (event->type() == QEvent::Show)
            AlignChildren(self_);
        return false;
    case QEvent::ContextMenu: {
        auto *ce = static_cast<QContextMenuEvent *>(event);
        return ShowPopupMenu(ce->pos(), ce->globalPos());
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *de = static_cast<QDragMoveEvent *>(event);
        if (!de->mimeData()->hasFormat(QLatin1String(kDragMime)))
            return false;
        bool accept = false;
        if (OnDragOver) {
            const QPoint p = de->position().toPoint();
            const TDragState state = event->type() == QEvent::DragEnter ? TDragState::dsDragEnter
                                                                        : TDragState::dsDragMove;
            // accept starts true, so a handler refuses by clearing it; with no handler the drag is
            // refused.
            accept = true;
            DispatchEvent([&] { OnDragOver(this, dragSource, p.x(), p.y(), state, accept); });
        }
        if (accept)
            de->acceptProposedAction();
        else
            de->ignore();
        // Returns true even when refusing, so the widget's own drop handling never sees a control
        // drag.
        return true;
    }
    case QEvent::DragLeave:
        // Leave goes only to a drag between controls, with -1,-1 as its position; the handler's
        // accept value is ignored.
        if (dragSource && OnDragOver) {
            bool ignored = false;
            DispatchEvent([&] { OnDragOver(this, dragSource, -1, -1, TDragState::dsDragLeave, ignored); });
        }
        return false;
    case QEvent::Drop: {
        auto *de = static_cast<QDropEvent *>(event);
        if (!de->mimeData()->hasFormat(QLatin1String(kDragMime)))
            return false;
        const QPoint p = de->position().toPoint();
        if (OnDragDrop)
            DispatchEvent([&] { OnDragDrop(this, dragSource, p.x(), p.y()); });
        // The drop is accepted whether or not OnDragDrop is set.
        de->acceptProposedAction();
        return true;
    }
    default:
        return false;
    }
}

void TControl::BeginDrag()
{
    auto *mime = new QMimeData; // owned by the drag
    mime->setData(QLatin1String(kDragMime), Name().toUtf8());
    QDrag drag(self_);
    drag.setMimeData(mime);
    dragSource = this;
    // exec runs its own event loop until the drop or cancel, with dragSource set throughout so
    // targets can read it. OnEndDrag fires before the slot is cleared.
    drag.exec(Qt::MoveAction | Qt::CopyAction);
    Fire(OnEndDrag, this);
    dragSource = nullptr;
}

TControl *TControl::DragSource() { return dragSource; }

// For a widget that starts its own drag: the caller hands the result to a QDrag. The source stays
// recorded until a BeginDrag ends, another call here replaces it, or the control is destroyed.
QMimeData *NewDragMimeData(TControl *source)
{
    auto *mime = new QMimeData;
    mime->setData(QLatin1String(kDragMime), source ? source->Name().toUtf8() : QByteArray());
    dragSource = source;
    return mime;
}

WORD VirtualKeyOf(int qtKey)
{
    // Qt's codes for digits and Latin capitals equal their ASCII codes, as the virtual keys do, so
    // they pass through unchanged.
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return WORD(qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return WORD(VK_F1 + (qtKey - Qt::Key_F1));
    for (const KeyPair &k : kKeys)
        if (k.Qt == qtKey)
            return k.Vk;
    // Last resort: the code is taken as a UTF-16 unit and upper-cased, so a Cyrillic letter in
    // either case finds its key. Anything still unknown gives 0.
    const QChar upper = QChar(char16_t(qtKey)).toUpper();
    for (const CyrillicKey &k : kCyrillicKeys)
        if (k.Letter == upper.unicode())
            return k.Key;
    return 0;
}

int QtKeyOf(WORD vk)
{
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return vk;
    // VK_F1 + 23 maps to Key_F24, matching the twenty-four names in ShortCutToText.
    if (vk >= VK_F1 && vk <= VK_F1 + 23)
        return Qt::Key_F1 + (vk - VK_F1);
    // The numpad plus and minus keys are not in kKeys, so they are answered before the table is
    // searched.
    if (vk == VK_ADD)
        return Qt::Key_Plus;
    if (vk == VK_SUBTRACT)
        return Qt::Key_Minus;
    for (const KeyPair &k : kKeys)
        if (k.Vk == vk)
            return k.Qt;
    return 0;
}

// crSizeWE and crHSplit share the split cursor, and any cursor not listed gets the arrow.
QCursor CursorShape(TCursor cursor)
{
    switch (cursor) {
    case crHourGlass: return QCursor(Qt::WaitCursor);
    case crHandPoint: return QCursor(Qt::PointingHandCursor);
    case crIBeam: return QCursor(Qt::IBeamCursor);
    case crCross: return QCursor(Qt::CrossCursor);
    case crSizeWE:
    case crHSplit: return QCursor(Qt::SplitHCursor);
    case crDrag: return QCursor(Qt::DragMoveCursor);
    case crNo: return QCursor(Qt::ForbiddenCursor);
    default: return QCursor(Qt::ArrowCursor);
    }
}

} // namespace zorbel
