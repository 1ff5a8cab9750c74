// TDataSet: construction, fields and their binding to the definitions,
// opening and closing, states, and the data events sent to the sources.
// Buffers and navigation are in DataSetBuffers.cpp, editing in
// DataSetEdit.cpp, the filter and calculated-field passes in DataSetCalc.cpp.
// See DataSet.h for the ring's layout.
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSetPrivate.h"

#include "platform/dataset/DBConsts.h"
#include "platform/dataset/DataSource.h"
#include "platform/rtl/Exceptions.h"

#include <algorithm>

namespace zorbel {

namespace {

// Field types a data field may bind to a definition of (a string field
// serves a fixed-char column and so on: one value kind, one family).
int TypeFamily(TFieldType type)
{
    // Field types in one family bind to each other's definitions; for example, an ftString field
    // binds to an ftFixedChar column, but an ftInteger field on an ftFloat definition fails
    // BindFields.
    switch (type) {
    case ftString: case ftFixedChar: case ftWideString: return 1;
    case ftInteger: case ftAutoInc: return 2;
    case ftFloat: case ftCurrency: return 3;
    case ftBlob: case ftGraphic: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary:
    case ftOraBlob: return 4;
    case ftMemo: case ftFmtMemo: case ftOraClob: return 5;
    // An unlisted type gets a value of its own, so it binds only to a definition of the very same
    // type.
    default: return 100 + static_cast<int>(type);
    }
}

} // namespace

void DatabaseError(const QString &message) { throw EDatabaseError(message); }

// The definitions get a callback into InitFieldDefs, so they can have this dataset read them.
TDataSet::TDataSet() : fieldDefs_([this] { InitFieldDefs(); }), fields_(this) {}

void TDataSet::InitFieldDefs()
{
    if (!Active())
        InternalInitFieldDefs();
}

TDataSet::~TDataSet()
{
    // Sources forget this dataset, so their links go inactive.
    const std::vector<TDataSource *> sources = dataSources_;
    for (TDataSource *source : sources)
        source->SetDataSet(nullptr);
    // Each ref's pointer is cleared directly rather than through Set, so refs_ is not changed
    // while it is being walked.
    for (TDataSetRef *ref : refs_)
        ref->dataSet_ = nullptr;
}

// Moves this ref's registration from the old dataset's refs_ to the new one's; setting the same
// dataset returns early, which keeps refs_ free of duplicates.
void TDataSetRef::Set(TDataSet *dataSet)
{
    if (dataSet == dataSet_)
        return;
    if (dataSet_) {
        std::vector<TDataSetRef *> &refs = dataSet_->refs_;
        refs.erase(std::remove(refs.begin(), refs.end(), this), refs.end());
    }
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->refs_.push_back(this);
}

void TDataSet::CloseForDestroy()
{
    // Set before closing, so SetActive skips BeforeClose and AfterClose.
    destroying_ = true;
    SetActive(false);
}

// ---- Fields ----

void TDataSet::AddFieldObject(std::unique_ptr<TField> field, const QString &name, TFieldKind kind)
{
    CheckInactive();
    // On a duplicate name the throw leaves the unique_ptr parameter to free the new field, and the
    // list is unchanged.
    if (FindField(name))
        DatabaseError(DBConsts::SDuplicateFieldName.arg(name));
    field->fieldName_ = name;
    field->fieldKind_ = kind;
    fields_.Add(std::move(field));
}

void TDataSet::RemoveField(TField *field)
{
    CheckInactive();
    fields_.Remove(field);
}

QStringList TDataSet::GetFieldNames() const
{
    QStringList names;
    for (int i = 0; i < fields_.Count(); ++i)
        names.append(fields_[i]->FieldName());
    return names;
}

std::vector<TField *> TDataSet::GetFieldList(const QString &fieldNames) const
{
    std::vector<TField *> list;
    // One plain name (what lookups and calculated fields ask per record)
    // needs no splitting.
    if (!fieldNames.isEmpty() && !fieldNames.contains(u';') && !fieldNames.front().isSpace() &&
        !fieldNames.back().isSpace()) {
        list.push_back(FieldByName(fieldNames));
        return list;
    }
    for (const QString &name : SplitFieldNames(fieldNames))
        list.push_back(FieldByName(name));
    return list;
}

void TDataSet::CreateFields()
{
    for (int i = 0; i < fieldDefs_.Count(); ++i)
        fieldDefs_[i]->CreateField(this);
}

void TDataSet::DestroyFields() { fields_.Clear(); }

void TDataSet::BindFields(bool binding)
{
    // The totals restart on each pass, so binding again does not add up the sizes twice.
    calcFieldsSize_ = 0;
    internalCalcFields_ = false;
    for (int i = 0; i < fields_.Count(); ++i) {
        TField *field = fields_[i];
        if (!binding) {
            // Unbinding zeroes the numbers of data fields only; computed fields keep -1.
            if (!IsComputedKind(field->FieldKind()))
                field->fieldNo_ = 0;
            continue;
        }
        if (IsComputedKind(field->FieldKind())) {
            // Each computed slot takes one null byte plus its value; for example, fields of
            // DataSize 4 and 8 get offsets 0 and 5, and CalcFieldsSize becomes 14.
            field->fieldNo_ = -1;
            field->offset_ = calcFieldsSize_;
            calcFieldsSize_ += field->DataSize() + 1;
            // A lookup field needs its lookup dataset, its key fields, the lookup key fields and
            // the result field.
            if (field->FieldKind() == fkLookup &&
                (!field->LookupDataSet() || field->KeyFields().isEmpty() ||
                 field->LookupKeyFields().isEmpty() || field->LookupResultField().isEmpty()))
                DatabaseError(DBConsts::SLookupInfoError.arg(field->DisplayName()));
            continue;
        }
        const int defIndex = fieldDefs_.IndexOf(field->FieldName());
        if (defIndex < 0)
            DatabaseError(DBConsts::SFieldNotFound.arg(field->DisplayName()));
        const TFieldDef *def = fieldDefs_[defIndex];
        if (TypeFamily(def->DataType()) != TypeFamily(field->DataType()))
            DatabaseError(DBConsts::SFieldTypeMismatch.arg(field->DisplayName(),
                                                           FieldTypeName(field->DataType()),
                                                           FieldTypeName(def->DataType())));
        field->fieldNo_ = def->FieldNo();
        // A single definition that is computed internally is enough to set the flag for the whole
        // dataset.
        if (def->InternalCalcField())
            internalCalcFields_ = true;
    }
}

// ---- Opening and closing ----

void TDataSet::SetActive(bool value)
{
    // Setting the current state again does nothing, and no events are sent.
    if (Active() == value)
        return;
    if (value) {
        DoBeforeOpen();
        try {
            OpenCursor();
        } catch (...) {
            // A failed open leaves no cursor and no default fields behind, so
            // the next open starts afresh.
            state_ = dsInactive;
            try {
                CloseCursor();
            } catch (const Exception &) {
                // The open's own failure is the one passed on.
            }
            // Fields created by this failed open are freed, so the next open creates them again
            // from the definitions.
            if (defaultFields_)
                DestroyFields();
            // Rethrows the open's original exception.
            throw;
        }
        // The sources see the browse state before AfterOpen; AfterScroll runs only when a record
        // exists.
        SetState(dsBrowse);
        DoAfterOpen();
        if (!IsEmpty())
            DoAfterScroll();
    } else {
        if (!destroying_)
            DoBeforeClose();
        // The sources learn of the inactive state before the cursor and buffers are released.
        SetState(dsInactive);
        CloseCursor();
        if (!destroying_)
            DoAfterClose();
    }
}

// Unlike Close, this sends no Before/AfterClose events, and it does nothing when the dataset is
// already closed.
void TDataSet::CloseAfterFailure()
{
    if (!Active())
        return;
    SetState(dsInactive);
    CloseCursor();
}

void TDataSet::OpenCursor()
{
    // Decided at each open: with no persistent fields, the descendant creates default fields, and
    // the close or a failed open destroys them.
    defaultFields_ = fields_.Count() == 0;
    InternalOpen();
    // Set only once InternalOpen returns; after a failure, CloseCursor calls InternalClose only if
    // IsCursorOpen reports a cursor.
    internalOpenComplete_ = true;
    UpdateBufferCount();
    bof_ = true;
}

void TDataSet::CloseCursor()
{
    // Block reading ends before the buffer list is emptied.
    if (blockReadSize_ != 0)
        SetBlockReadSize(0);
    SetBufListSize(0);
    bufferCount_ = 0;
    ClearBuffers();
    if (internalOpenComplete_ || IsCursorOpen())
        InternalClose();
    internalOpenComplete_ = false;
    calcBuffer_ = nullptr;
    filterBuffer_ = nullptr;
}

void TDataSet::CheckActive() const
{
    if (state_ == dsInactive)
        DatabaseError(DBConsts::SDataSetClosed);
}

void TDataSet::CheckInactive() const
{
    if (state_ != dsInactive)
        DatabaseError(DBConsts::SDataSetOpen);
}

void TDataSet::SetState(TDataSetState value)
{
    if (state_ == value)
        return;
    state_ = value;
    // Every real state change clears Modified and tells the sources.
    modified_ = false;
    DataEvent(deUpdateState);
}

TDataSetState TDataSet::SetTempState(TDataSetState value)
{
    const TDataSetState old = state_;
    state_ = value;
    // The extra disable count keeps DataEvent silent while the temporary state lasts; pass the
    // returned state to RestoreState to balance it.
    ++disableCount_;
    return old;
}

void TDataSet::RestoreState(TDataSetState value)
{
    state_ = value;
    --disableCount_;
}

// ---- Controls and data events ----

void TDataSet::DisableControls()
{
    if (disableCount_ == 0) {
        // Only the outermost disable records the state, and it resets the pending event to a
        // dataset change.
        disableState_ = state_;
        enableEvent_ = deDataSetChange;
    }
    ++disableCount_;
}

void TDataSet::EnableControls()
{
    // An enable without a matching disable is ignored.
    if (disableCount_ == 0)
        return;
    if (--disableCount_ != 0)
        return;
    if (disableState_ != state_)
        DataEvent(deUpdateState);
    // For example, a dataset disabled while in browse that ends in edit gets deUpdateState and
    // then the pending event; one that was closed, or opened, in between gets no dataset-change
    // event.
    if (disableState_ != dsInactive && state_ != dsInactive)
        DataEvent(enableEvent_);
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info)
{
    // Events are held back while controls are disabled or while block reading.
    bool notify = !(ControlsDisabled() || state_ == dsBlockRead);
    switch (event) {
    case deFieldChange: {
        auto *field = reinterpret_cast<TField *>(info);
        // Only data and internal-calc fields mark the record as modified.
        if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc)
            modified_ = true;
        if (state_ != dsSetKey) {
            // With AutoCalcFields on, a change to a data field recomputes the active record's
            // calculated fields before the field's change handler runs.
            if (calcFieldsSize_ != 0 && autoCalcFields_ && field->FieldKind() == fkData)
                GetCalcFields(ActiveBuffer());
            field->Change();
        }
        break;
    }
    case deLayoutChange:
        // A layout change while disabled makes the outermost EnableControls send deLayoutChange
        // instead of deDataSetChange.
        if (ControlsDisabled())
            enableEvent_ = deLayoutChange;
        break;
    case deUpdateState:
        if (ControlsDisabled()) {
            // A state change still reaches the sources while disabled, as deDisabledStateChange
            // with info 1 for active and 0 for inactive.
            event = deDisabledStateChange;
            info = state_ != dsInactive ? 1 : 0;
            notify = true;
            if (info == 0)
                disableState_ = dsInactive;
        }
        break;
    default:
        break;
    }
    if (!notify)
        return;
    // A copy is walked, so a source handler may register or unregister sources safely during the
    // loop.
    const std::vector<TDataSource *> sources = dataSources_;
    for (TDataSource *source : sources)
        source->DataEvent(event, info);
}

void TDataSet::RegisterDataSource(TDataSource *source)
{
    dataSources_.push_back(source);
    // A new source may bring links that need more record buffers.
    UpdateBufferCount();
}

void TDataSet::UnregisterDataSource(TDataSource *source)
{
    dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), source),
                       dataSources_.end());
}

// ---- Event steps ----

void TDataSet::DoAfterOpen() { CallEvent(AfterOpen); }
// Each step calls its handler only when one is set.
void TDataSet::DoBeforeOpen() { CallEvent(BeforeOpen); }
void TDataSet::DoAfterClose() { CallEvent(AfterClose); }
void TDataSet::DoBeforeClose() { CallEvent(BeforeClose); }
void TDataSet::DoBeforeInsert() { CallEvent(BeforeInsert); }
void TDataSet::DoAfterInsert() { CallEvent(AfterInsert); }
void TDataSet::DoBeforeEdit() { CallEvent(BeforeEdit); }
void TDataSet::DoAfterEdit() { CallEvent(AfterEdit); }
void TDataSet::DoBeforePost() { CallEvent(BeforePost); }
void TDataSet::DoAfterPost() { CallEvent(AfterPost); }
void TDataSet::DoBeforeCancel() { CallEvent(BeforeCancel); }
void TDataSet::DoAfterCancel() { CallEvent(AfterCancel); }
void TDataSet::DoBeforeDelete() { CallEvent(BeforeDelete); }
void TDataSet::DoAfterDelete() { CallEvent(AfterDelete); }
void TDataSet::DoBeforeScroll() { CallEvent(BeforeScroll); }
void TDataSet::DoAfterScroll() { CallEvent(AfterScroll); }
void TDataSet::DoBeforeRefresh() { CallEvent(BeforeRefresh); }
void TDataSet::DoAfterRefresh() { CallEvent(AfterRefresh); }
void TDataSet::DoOnNewRecord() { CallEvent(OnNewRecord); }
void TDataSet::DoOnCalcFields() { CallEvent(OnCalcFields); }

} // namespace zorbel
