// Data-aware controls; see DBCtrls.h for the rules they share.
#include "platform/widgets/DBCtrls.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Money.h"
#include "platform/widgets/Forms.h"

#include <QScopedValueRollback>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>

namespace zorbel {

// ---- field data link ----

void TFieldDataLink::SetFieldName(const QString &name)
{
    // Setting the same name returns here, so it neither re-resolves the field nor clears a pending
    // change (modified_).
    if (fieldName_ == name)
        return;
    fieldName_ = name;
    UpdateField();
}

void TFieldDataLink::UpdateField()
{
    TDataSet *ds = DataSet();
    // A field is looked up only on an active link with a dataset and a non-empty name; in every
    // other case field_ is null, and the controls' DataChange then shows an empty value.
    field_ = Active() && ds && !fieldName_.isEmpty() ? ds->FindField(fieldName_) : nullptr;
    // Switching or re-resolving the field drops any pending value before the control shows the new
    // field.
    modified_ = false;
    if (OnDataChange)
        OnDataChange();
    // Fired after OnDataChange so that the control's read-only state follows the newly resolved
    // field.
    if (OnEditingChange)
        OnEditingChange();
}

// All three must hold; without a resolved field the control can never modify, whatever the flags
// say.
bool TFieldDataLink::CanModify() const { return !ReadOnly() && field_ && field_->CanModify(); }

bool TFieldDataLink::Edit()
{
    // The result is the link's Editing() state after the attempt, not whether this call started
    // the edit.
    if (CanModify())
        TDataLink::Edit();
    return Editing();
}

// A null field makes RecordChanged treat this as a change of every field: the control shows the
// field again and modified_ is cleared.
void TFieldDataLink::Reset() { RecordChanged(nullptr); }

void TFieldDataLink::ActiveChanged()
{
    // The field is re-resolved first, so OnActiveChange handlers already see the current Field().
    UpdateField();
    if (OnActiveChange)
        OnActiveChange();
}

void TFieldDataLink::EditingChanged()
{
    if (OnEditingChange)
        OnEditingChange();
}

// A layout change may add or remove fields, so the field is looked up again by name instead of
// keeping the old pointer.
void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::RecordChanged(TField *field)
{
    // A change to another field is ignored; a null field stands for the whole record.
    if (field && field != field_)
        return;
    if (OnDataChange)
        OnDataChange();
    // Cleared after the control has shown the field, so any pending user value is discarded.
    modified_ = false;
}

void TFieldDataLink::UpdateData()
{
    // Only a pending user change is written; a control the user never touched writes nothing, so a
    // record opened and left stays as stored.
    if (!modified_)
        return;
    // OnUpdateData runs only with a resolved field, which the controls' UpdateData methods rely on
    // when they call Field()->SetText and similar. modified_ is cleared only when this returns
    // normally, so a write that throws leaves the change pending.
    if (field_ && OnUpdateData)
        OnUpdateData();
    modified_ = false;
}

void TFieldDataLink::FocusControl(TField *field)
{
    // Only a focus request naming this link's own field reaches the control.
    if (field && field == field_ && OnFocusControl)
        OnFocusControl();
}

// ---- shared base ----

TDBControlBase::TDBControlBase() : link_(std::make_unique<TFieldDataLink>())
{
    // Record and field changes reach Show, requests for pending values reach UpdateData, and
    // editing-state changes reach EditingChange; OnActiveChange and OnFocusControl are left for
    // others to set.
    link_->OnDataChange = [this] { Show(); };
    link_->OnUpdateData = [this] { UpdateData(); };
    link_->OnEditingChange = [this] { EditingChange(); };
}

void TDBControlBase::SetReadOnly(bool readOnly)
{
    // The control's read-only state is recomputed at once from the new flag.
    link_->SetReadOnly(readOnly);
    EditingChange();
}

void TDBControlBase::Show()
{
    // While the control is being set from the field, or while BeginChange is starting an edit, a
    // second Show is skipped so the value on screen is not replaced.
    if (loading_)
        return;
    {
        // The rollback restores loading_ even if DataChange throws. Change signals raised by
        // DataChange's own setText and similar calls reach BeginChange while loading_ is true, and
        // it returns without starting an edit.
        const QScopedValueRollback<bool> busy(loading_, true);
        DataChange();
    }
    // A field's read-only flag may have changed with it.
    EditingChange();
}

bool TDBControlBase::BeginChange()
{
    // A nested call made while the control is loading reports success without asking the dataset
    // to edit again.
    if (loading_)
        return true;
    // Putting the dataset into edit mode announces a record change; the
    // control keeps the user's value meanwhile.
    loading_ = true;
    bool editing = false;
    // Starting the edit announces a record change; with loading_ set, Show returns early, so the
    // typed value survives. editing stays false if the lambda does not finish.
    DispatchEvent([&] { editing = link_->Edit(); });
    loading_ = false;
    if (!editing) {
        // The dataset refused to edit: the field's value is shown again and the user's change is
        // dropped.
        link_->Reset();
        return false;
    }
    // Set after Edit because the record change announced by Edit runs RecordChanged, which clears
    // modified_.
    link_->Modified();
    // A fresh change means the text is no longer the value that was refused.
    refused_ = false;
    return true;
}

bool TDBControlBase::CommitOnExit()
{
    // refused_ is the negation of DispatchEvent's result, so it is set exactly when the write did
    // not complete.
    refused_ = !DispatchEvent([&] {
        try {
            // This writes through the link's UpdateData, which acts only when the control holds a
            // pending change.
            link_->UpdateRecord();
        } catch (const EAbort &) {
            // An abort passes through unchanged and is not reported to OnInputRefused.
            throw;
        } catch (const Exception &e) {
            // Without an OnInputRefused handler the field's error propagates to DispatchEvent as
            // raised.
            if (!Application().OnInputRefused)
                throw;
            // The throw out of the write skips the link's clearing of modified_, so the refused
            // value stays pending and Refused() becomes true.
            Application().OnInputRefused(e);
            Abort(); // told: the dispatch reports the failure and shows nothing more
        }
    });
    return !refused_;
}

namespace {

// Focus leaving the control for another control of the window (not a popup
// or another window taking it for a while).
bool IsExit(QEvent *event)
{
    // Only a focus loss counts; the focus reason then tells a real exit from a temporary loss.
    if (event->type() != QEvent::FocusOut)
        return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

// Focus changes of a text control: entering shows the edit text, leaving
// writes the value and shows the display text. A value its field refused
// stays, and the control takes the focus back with the text selected, so
// that the person corrects it where it was typed (once the focus change
// under way is over).
template <class C> void FollowFocus(C *control, QEvent *event, const std::function<bool()> &commit,
                                    const std::function<void()> &show)
{
    // On entry, a pending or refused value stays as it is; otherwise the field is shown again,
    // which for an edit means the edit text.
    if (event->type() == QEvent::FocusIn && !control->DataLink().IsModified())
        show();
    else if (IsExit(event)) {
        if (!commit()) {
            // Queued, so the focus is taken back only after the focus change now under way has
            // finished.
            QMetaObject::invokeMethod(
                control,
                [control] {
                    control->setFocus(Qt::OtherFocusReason);
                    control->selectAll();
                },
                Qt::QueuedConnection);
        }
        // After a successful commit modified_ is clear and the display text is shown; a refused
        // value stays as typed.
        if (!control->DataLink().IsModified())
            show();
    }
}

bool IsEscape(QEvent *event)
{
    return event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
}

// An event whose handling by a text box may change its text as the user asks:
// typing, undoing or pasting by key, pasting by middle click, a drop, the
// context menu's commands.
bool IsUserInput(const QEvent *event)
{
    // Key presses and input-method text reach the box itself; mouse release, drop and context menu
    // reach the viewport (see TDBMemo).
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonRelease:
    case QEvent::Drop:
    case QEvent::ContextMenu: return true;
    default: return false;
    }
}

} // namespace

// findChildren searches at any depth, but only TDBEdit children count; memos and combos are not
// checked.
bool HoldsRefusedInput(const QWidget &Window)
{
    const auto edits = Window.findChildren<TDBEdit *>();
    return std::any_of(edits.begin(), edits.end(), [](const TDBEdit *e) { return e->Refused(); });
}

QStringList MoneyFigureTexts(const TFloatField &Field)
{
    // The widest figure's text, plus WidestMoney rendered by the field in both of its TextOf
    // modes.
    return {WidestMoneyText(), Field.TextOf(WidestMoney, true), Field.TextOf(WidestMoney, false)};
}

// ---- edit ----

TDBEdit::TDBEdit(QWidget *parent, const QString &name) : TEdit(parent, name)
{
    // textEdited: the user's typing, pasting, cutting or undoing, never setText.
    connect(this, &QLineEdit::textEdited, this, [this] { BeginChange(); });
}

bool TDBEdit::ControlEvent(QEvent *event)
{
    // On entry Reset makes the link show the field again; DataChange then picks the edit text
    // because the control has the focus.
    FollowFocus(this, event, [this] { return CommitOnExit(); }, [this] { link_->Reset(); });
    // Escape is consumed only when a change is pending; otherwise it goes on to TEdit.
    if (IsEscape(event) && link_->IsModified()) {
        link_->Reset();
        selectAll();
        return true;
    }
    return TEdit::ControlEvent(event);
}

void TDBEdit::DataChange()
{
    TField *field = Field();
    if (!field) {
        setText(QString());
        return;
    }
    // A maximum length is taken from the field's size only for string and fixed-char fields; any
    // other type sets 0.
    if (field->DataType() == ftString || field->DataType() == ftFixedChar)
        SetMaxLength(field->Size());
    else
        SetMaxLength(0);
    // A money field's widest figure shows whole.
    if (const auto *money = dynamic_cast<const TFloatField *>(field)) {
        // Starts empty, so the first figure always wins the first comparison; the widest text is
        // changed only when a wider figure differs from it.
        QString widest;
        for (const QString &figure : MoneyFigureTexts(*money))
            if (WidthFor(figure) > WidthFor(widest))
                widest = figure;
        if (widest != WidestText())
            SetWidestText(widest);
    }
    // A text shown again unchanged keeps its caret and selection; a focused
    // text wholly selected (entering selects it) stays wholly selected.
    const QString shown = hasFocus() && link_->CanModify() ? field->Text() : field->DisplayText();
    if (shown == text())
        return;
    // Worked out before setText, which replaces the text and with it the selection.
    const bool whole = hasFocus() && hasSelectedText() && selectedText() == text();
    setText(shown);
    if (whole)
        selectAll();
}

// Reached only through the link's OnUpdateData, which runs with a resolved field.
void TDBEdit::UpdateData() { Field()->SetText(text()); }

// Read-only whenever the link cannot modify: the control's flag, no field, or a field that cannot
// change.
void TDBEdit::EditingChange() { setReadOnly(!link_->CanModify()); }

// ---- memo ----

TDBMemo::TDBMemo(QWidget *parent, const QString &name) : TMemo(parent, name)
{
    // textChanged is also raised by setPlainText, so only changes made while handling the user's
    // input start an edit.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (userInput_)
            BeginChange();
    });
}

bool TDBMemo::event(QEvent *event)
{
    // The OR keeps the flag set for events nested inside a user input event; the rollback restores
    // it when the event is done.
    const QScopedValueRollback<bool> user(userInput_, userInput_ || IsUserInput(event));
    return TMemo::event(event);
}

bool TDBMemo::viewportEvent(QEvent *event)
{
    const QScopedValueRollback<bool> user(userInput_, userInput_ || IsUserInput(event));
    return TMemo::viewportEvent(event);
}

bool TDBMemo::ControlEvent(QEvent *event)
{
    // A memo shows the same text focused or not, so entering shows nothing anew.
    FollowFocus(this, event, [this] { return CommitOnExit(); }, [] {});
    if (IsEscape(event) && link_->IsModified()) {
        // Reset's setPlainText runs under Show's loading_, so even when the Escape key counts as
        // user input, BeginChange returns without starting an edit.
        link_->Reset();
        return true;
    }
    return TMemo::ControlEvent(event);
}

void TDBMemo::DataChange() { setPlainText(Field() ? Field()->AsString() : QString()); }

void TDBMemo::UpdateData() { Field()->SetAsString(toPlainText()); }

void TDBMemo::EditingChange() { setReadOnly(!link_->CanModify()); }

// ---- label ----

TDBText::TDBText(QWidget *parent, const QString &name) : TLabel(parent, name) { SetAutoSize(false); }

// The label never writes, so it shows the display text only.
void TDBText::DataChange() { SetCaption(Field() ? Field()->DisplayText() : QString()); }

// ---- check box ----

TDBCheckBox::TDBCheckBox(QWidget *parent, const QString &name) : TCheckBox(parent, name)
{
    // clicked: a click or the space bar, never setChecked.
    connect(this, &QCheckBox::clicked, this, [this] { BeginChange(); });
}

void TDBCheckBox::SetValueChecked(const QString &value)
{
    valueChecked_ = value;
    // The field is shown again so that the box follows the new checked value.
    link_->Reset();
}

void TDBCheckBox::SetValueUnchecked(const QString &value)
{
    valueUnchecked_ = value;
    link_->Reset();
}

bool TDBCheckBox::ControlEvent(QEvent *event)
{
    // Leaving commits a pending click; unlike the edits, a refusal does not take the focus back.
    if (IsExit(event))
        CommitOnExit();
    return TCheckBox::ControlEvent(event);
}

void TDBCheckBox::DataChange()
{
    TField *field = Field();
    bool checked = false;
    if (field && !field->IsNull()) {
        // A Boolean field is read directly; for any other type the text is matched against each
        // listed value. A null field or no field leaves the box unchecked.
        if (field->DataType() == ftBoolean) {
            checked = field->AsBoolean();
        } else {
            // Example: ValueChecked "Yes; Y" splits into "Yes" and " Y"; a field text of "y"
            // matches the trimmed "Y" without regard to case, so the box is checked.
            const QString text = field->Text();
            for (const QString &v : valueChecked_.split(QLatin1Char(';')))
                checked = checked || text.compare(v.trimmed(), Qt::CaseInsensitive) == 0;
        }
    }
    setChecked(checked);
}

void TDBCheckBox::UpdateData()
{
    TField *field = Field();
    if (field->DataType() == ftBoolean)
        field->SetAsBoolean(isChecked());
    else
        field->SetText((isChecked() ? valueChecked_ : valueUnchecked_).section(QLatin1Char(';'), 0, 0).trimmed());
}

// ---- combo box ----

TDBComboBox::TDBComboBox(QWidget *parent, const QString &name) : TComboBox(parent, name)
{
    // activated: a choice from the list by mouse, keys or wheel; typing marks
    // the line modified, which setText, setEditText and a new list do not.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this] {
        // activated also fires when the shown entry is picked again; that starts an edit only with
        // a pending change, no field, or a text that differs from the field's.
        if (link_->IsModified() || !Field() || currentText() != Field()->Text())
            BeginChange();
    });
    connect(this, &QComboBox::editTextChanged, this, [this] {
        // isModified is set by typing, not by SetText or a new list, so only typing starts an edit
        // here.
        if (lineEdit() && lineEdit()->isModified())
            BeginChange();
    });
}

bool TDBComboBox::ControlEvent(QEvent *event)
{
    if (IsExit(event))
        CommitOnExit();
    return TComboBox::ControlEvent(event);
}

void TDBComboBox::DataChange() { SetText(Field() ? Field()->Text() : QString()); }

void TDBComboBox::UpdateData() { Field()->SetText(currentText()); }

// ---- radio group ----

TDBRadioGroup::TDBRadioGroup(QWidget *parent, const QString &name) : TRadioGroup(parent, name) {}

void TDBRadioGroup::SetItems(const QStringList &items)
{
    // Setting the items creates new buttons, so each needs the click connection again; then the
    // choice is shown from the field.
    TRadioGroup::SetItems(items);
    // The buttons are new; the group's own handler (connected first) has
    // chosen the item when ButtonClicked runs.
    for (QRadioButton *button : findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly))
        connect(button, &QAbstractButton::clicked, this, [this] { ButtonClicked(); });
    link_->Reset();
}

void TDBRadioGroup::SetValues(const QStringList &values)
{
    values_ = values;
    link_->Reset();
}

QString TDBRadioGroup::Value() const
{
    // Example: Items "Yes", "No", "Maybe" with Values "Y", "N": index 1 gives "N"; index 2 has no
    // value and gives the caption "Maybe"; no choice gives "".
    const int index = ItemIndex();
    if (index < 0)
        return {};
    return index < values_.size() ? values_[index] : Items().value(index);
}

// Writes only when the field exists, the chosen value differs from the field's text and an edit
// could be started.
void TDBRadioGroup::ButtonClicked()
{
    // The choice is written at once: a group's buttons, not the group, hold
    // the focus, so there is no leaving of the group to wait for.
    if (Field() && Field()->Text() != Value() && BeginChange())
        CommitOnExit();
}

void TDBRadioGroup::DataChange()
{
    // With Values set, only they are matched. Example: Values "Y", "N" and a field text of "N"
    // give index 1; a value not listed gives -1, so no button is chosen.
    const QString value = Field() ? Field()->Text() : QString();
    const QStringList &choices = values_.isEmpty() ? Items() : values_;
    SetItemIndex(Field() ? int(choices.indexOf(value)) : -1);
}

void TDBRadioGroup::UpdateData() { Field()->SetText(Value()); }

// ---- lookup combo ----

class TDBLookupComboBox::TListLink : public TDataLink {
public:
    explicit TListLink(TDBLookupComboBox *owner) : owner_(owner) {}

protected:
    // Every change to the list dataset except scrolling marks the list stale and shows the key
    // again; scrolling alone does not change the rows.
    void ActiveChanged() override { owner_->ListChanged(); }
    void DataSetChanged() override { owner_->ListChanged(); }
    void DataSetScrolled(int) override {}
    void LayoutChanged() override { owner_->ListChanged(); }
    void RecordChanged(TField *) override { owner_->ListChanged(); }

private:
    TDBLookupComboBox *owner_;
};

TDBLookupComboBox::TDBLookupComboBox(QWidget *parent, const QString &name)
    : QComboBox(parent), TControl(this), listLink_(std::make_unique<TListLink>(this)), ownKey_(Variant::Null())
{
    SetName(name);
    setEditable(false);
    setMaxVisibleItems(7);
    // activated: a choice by mouse, keys or wheel (typed letters choose
    // through Search); the row already shown is no change.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        // Ignored while the index is set by code, while the list is filling, for an index outside
        // keys_, and for the row whose key is already the value.
        if (!settingIndex_ && !filling_ && index >= 0 && index < int(keys_.size()) &&
            !(keys_[size_t(index)] == KeyValue()))
            Choose(index);
    });
}

TDBLookupComboBox::~TDBLookupComboBox()
{
    // Both links are released here, while the control's members are still alive; ListChanged
    // returns early once link_ is null.
    listLink_.reset();
    link_.reset();
}

TDataSource *TDBLookupComboBox::ListSource() const { return listLink_->DataSource(); }

void TDBLookupComboBox::SetListSource(TDataSource *source)
{
    listLink_->SetDataSource(source);
    ListChanged();
}

void TDBLookupComboBox::SetKeyField(const QString &name)
{
    keyField_ = name;
    ListChanged();
}

void TDBLookupComboBox::SetListField(const QString &name)
{
    listField_ = name;
    ListChanged();
}

void TDBLookupComboBox::ListChanged()
{
    // Notifications raised by FillList's own moving through the dataset are ignored.
    if (filling_)
        return;
    // The list is refilled lazily, by FillList called from ShowKey.
    listValid_ = false;
    if (!link_)
        return;
    ShowKey(KeyValue());
}

void TDBLookupComboBox::RefreshList()
{
    // Forces a re-read even of a list marked valid.
    listValid_ = false;
    FillList();
}

void TDBLookupComboBox::FillList()
{
    if (listValid_ || filling_)
        return;
    TDataSet *ds = listLink_->Active() ? listLink_->DataSet() : nullptr;
    // Reading the list moves its dataset, so it waits while that is editing.
    if (ds && ds->State() != dsBrowse)
        return;
    // Without a dataset or with either field missing, the list is cleared and left empty, yet
    // marked valid.
    TField *key = ds ? ds->FindField(keyField_) : nullptr;
    TField *list = ds ? ds->FindField(listField_) : nullptr;
    filling_ = true;
    clear();
    keys_.clear();
    if (key && list) {
        // The current row is remembered so that it can be restored after the walk.
        const TBookmark mark = ds->BookmarkAvailable() ? ds->Bookmark() : TBookmark();
        // Other controls on the list dataset do not follow each step of the walk.
        ds->DisableControls();
        try {
            for (ds->First(); !ds->Eof(); ds->Next()) {
                // keys_ and the combo items stay parallel: item i shows the row whose key is
                // keys_[i].
                keys_.push_back(key->Value());
                addItem(list->DisplayText());
            }
            if (!mark.isEmpty() && ds->BookmarkValid(mark))
                ds->GotoBookmark(mark);
        } catch (...) {
            ds->EnableControls();
            filling_ = false;
            throw;
        }
        ds->EnableControls();
    }
    filling_ = false;
    listValid_ = true;
}

Variant TDBLookupComboBox::KeyValue() const
{
    // With a field, the field's value wins; ownKey_ serves only a control without one.
    if (Field())
        return Field()->Value();
    return ownKey_;
}

void TDBLookupComboBox::SetKeyValue(const Variant &key)
{
    ownKey_ = key;
    ShowKey(key);
}

void TDBLookupComboBox::ShowKey(const Variant &key)
{
    FillList();
    int index = -1;
    // A clear key, or one not in the list, leaves index -1 and shows no row; otherwise the first
    // matching row is shown.
    if (!VarIsClear(key))
        for (size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i] == key) {
                index = int(i);
                break;
            }
    // Marks the index as set by code, so the activated handler does not write it.
    settingIndex_ = true;
    setCurrentIndex(index);
    settingIndex_ = false;
}

void TDBLookupComboBox::DataChange() { ShowKey(KeyValue()); }

// The lookup has no read-only display to update.
void TDBLookupComboBox::EditingChange() {}

void TDBLookupComboBox::Choose(int index)
{
    // Ignored while the control is being set from the field.
    if (loading_ || index < 0 || index >= int(keys_.size()))
        return;
    const Variant key = keys_[size_t(index)];
    if (TField *field = Field()) {
        if (!BeginChange()) {
            // The edit was refused, so the row of the stored key is shown again.
            ShowKey(field->Value());
            return;
        }
        // The key is written at once rather than on leaving, so the shown row is the field's value
        // right away.
        DispatchEvent([&] { field->SetValue(key); });
        // Marked pending after the write, because the record change announced by BeginChange's
        // Edit had cleared modified_.
        link_->Modified();
        ShowKey(field->Value());
    } else {
        ownKey_ = key;
    }
    // OnChange fires whether the key went to the field or only to the control.
    Fire(OnChange, this);
}

bool TDBLookupComboBox::Search(const QString &text)
{
    // Example: with items "Apple", "Banana", "Berry", "b" picks Banana and "be" then picks Berry;
    // a match already shown is not chosen again, but the search still succeeds.
    FillList();
    for (int i = 0; i < count(); ++i)
        if (itemText(i).startsWith(text, Qt::CaseInsensitive)) {
            if (i != currentIndex()) {
                settingIndex_ = true;
                setCurrentIndex(i);
                settingIndex_ = false;
                Choose(i);
            }
            return true;
        }
    return false;
}

void TDBLookupComboBox::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    const bool printable = !text.isEmpty() && text[0].isPrint();
    // Non-printable keys other than Backspace, such as arrows, go to the combo box; Escape also
    // starts a new search.
    if (!printable && event->key() != Qt::Key_Backspace) {
        if (event->key() == Qt::Key_Escape)
            searchText_.clear();
        QComboBox::keyPressEvent(event);
        return;
    }
    event->accept();
    // The key is consumed but does nothing when a field is bound and cannot change.
    if (Field() && !link_->CanModify())
        return;
    // A gap over 2000 ms starts a new search: "b", then "e" three seconds later, searches "e", not
    // "be".
    if (!searchTimer_.isValid() || searchTimer_.elapsed() > 2000)
        searchText_.clear();
    searchTimer_.start();
    if (event->key() == Qt::Key_Backspace) {
        // Backspace clears the whole search rather than removing one letter.
        searchText_.clear();
        return;
    }
    // A letter that matches no row is not kept, so the letters typed before it still count.
    if (Search(searchText_ + text))
        searchText_ += text;
}

bool TDBLookupComboBox::ControlEvent(QEvent *event)
{
    // Leaving the control ends the current search.
    if (event->type() == QEvent::FocusOut)
        searchText_.clear();
    return TControl::ControlEvent(event);
}

// ---- navigator ----

class TDBNavigator::TNavLink : public TDataLink {
public:
    explicit TNavLink(TDBNavigator *owner) : owner_(owner) {}

protected:
    // Every dataset notification except a record change updates the buttons.
    void ActiveChanged() override { owner_->UpdateButtons(); }
    void DataSetChanged() override { owner_->UpdateButtons(); }
    void DataSetScrolled(int) override { owner_->UpdateButtons(); }
    void EditingChanged() override { owner_->UpdateButtons(); }
    void RecordChanged(TField *) override {}

private:
    TDBNavigator *owner_;
};

namespace {

// Button glyphs (as text) and hints, in TNavigateBtn order.
constexpr const char16_t *NavGlyphs[10] = {u"|◄", u"◄", u"►", u"►|", u"+", u"−", u"▲", u"✓", u"✗", u"↻"};
// The hints are given in TNavigateBtn order, like the glyphs, so index i serves button i.
constexpr const char16_t *NavHints[10] = {u"Первая запись",     u"Предыдущая запись", u"Следующая запись",
                                          u"Последняя запись",  u"Вставить запись",   u"Удалить запись",
                                          u"Изменить запись",   u"Сохранить изменения",
                                          u"Отменить изменения", u"Обновить данные"};

// The question before a delete: "Удалить запись?" with OK and Cancel.
bool AskDeleteRecord()
{
    // The dialog lives on the stack; the label and buttons are its children and go with it.
    TForm box;
    box.SetName(QStringLiteral("DeleteQuestion"));
    box.SetCaption(Application().Title());
    box.SetBorderStyle(TFormBorderStyle::bsDialog);
    box.SetPosition(TPosition::poScreenCenter);
    auto *message = new TLabel(&box, QStringLiteral("Message"));
    message->SetCaption(QStringLiteral("Удалить запись?"));
    message->SetBounds(16, 16, 160, 20);
    auto *ok = new TButton(&box, QStringLiteral("OK"));
    ok->SetCaption(QStringLiteral("OK"));
    ok->SetModalResult(mrOk);
    ok->SetDefault(true);
    ok->SetBounds(16, 48, 75, 25);
    auto *cancel = new TButton(&box, QStringLiteral("Cancel"));
    cancel->SetCaption(QStringLiteral("Отмена"));
    cancel->SetModalResult(mrCancel);
    cancel->SetCancel(true);
    cancel->SetBounds(100, 48, 75, 25);
    box.SetClientWidth(192);
    box.SetClientHeight(86);
    // Only OK answers yes; Cancel, Escape or closing the dialog give false.
    return box.ShowModal() == mrOk;
}

} // namespace

TDBNavigator::TDBNavigator(QWidget *parent, const QString &name)
    : QWidget(parent), TControl(this), link_(std::make_unique<TNavLink>(this))
{
    SetName(name);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Buttons are made in enum order, so index i is button TNavigateBtn(i) throughout this class.
    for (int i = 0; i < 10; ++i) {
        auto *button = new QToolButton(this);
        button->setText(QString::fromUtf16(NavGlyphs[i]));
        button->setToolTip(QString::fromUtf16(NavHints[i]));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        connect(button, &QToolButton::clicked, this, [this, i] { BtnClick(TNavigateBtn(i)); });
        layout->addWidget(button);
        buttons_[i] = button;
    }
    // All ten buttons start visible.
    SetVisibleButtons({nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh});
    SetBounds(0, 0, 240, 25);
}

// The link is released first, while the buttons it updates still exist.
TDBNavigator::~TDBNavigator() { link_.reset(); }

TDataSource *TDBNavigator::DataSource() const { return link_->DataSource(); }

void TDBNavigator::SetDataSource(TDataSource *source)
{
    link_->SetDataSource(source);
    UpdateButtons();
}

void TDBNavigator::SetVisibleButtons(TNavButtonSet buttons)
{
    visible_ = buttons;
    for (int i = 0; i < 10; ++i)
        buttons_[i]->setVisible(buttons.Contains(TNavigateBtn(i)));
    UpdateButtons();
}

bool TDBNavigator::ButtonEnabled(TNavigateBtn button) const { return buttons_[int(button)]->isEnabled(); }

void TDBNavigator::UpdateButtons()
{
    TDataSet *ds = link_->Active() ? link_->DataSet() : nullptr;
    const bool active = ds != nullptr;
    const bool editing = active && link_->Editing();
    // With no dataset, canModify is false, so the delete entry below never calls Bof or Eof on a
    // null dataset.
    const bool canModify = active && ds->CanModify() && !link_->ReadOnly();
    const bool up = active && !ds->Bof() && !editing;
    const bool down = active && !ds->Eof() && !editing;
    // Example: a browsing, modifiable dataset on its first record gives First and Prior off, Next
    // and Last on, Post and Cancel off; an empty dataset (Bof and Eof both true) disables Delete.
    const bool enabled[10] = {up,
                              up,
                              down,
                              down,
                              canModify,
                              canModify && !(ds->Bof() && ds->Eof()),
                              canModify && !editing,
                              canModify && editing,
                              canModify && editing,
                              active && !editing};
    for (int i = 0; i < 10; ++i)
        buttons_[i]->setEnabled(enabled[i]);
}

void TDBNavigator::BtnClick(TNavigateBtn button)
{
    TDataSet *ds = link_->Active() ? link_->DataSet() : nullptr;
    // Without an active dataset a click does nothing and fires no events.
    if (!ds)
        return;
    // BeforeAction runs inside the dispatch, so raising EAbort there skips both the action and
    // OnNavClick.
    DispatchEvent([&] {
        if (BeforeAction)
            BeforeAction(this, button);
        switch (button) {
        case nbFirst: ds->First(); break;
        case nbPrior: ds->Prior(); break;
        case nbNext: ds->Next(); break;
        case nbLast: ds->Last(); break;
        case nbInsert: ds->Insert(); break;
        case nbEdit: ds->Edit(); break;
        case nbPost: ds->Post(); break;
        case nbCancel: ds->Cancel(); break;
        case nbRefresh: ds->Refresh(); break;
        case nbDelete:
            // A declined confirmation returns from the lambda: nothing is deleted and OnNavClick
            // does not fire.
            if (confirmDelete_ && !AskDeleteRecord())
                return;
            ds->Delete();
            break;
        }
        if (OnNavClick)
            OnNavClick(this, button);
    });
}

} // namespace zorbel
