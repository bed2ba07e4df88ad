#pragma once
// Reference binds on the system's edit: the edit shows the display names of
// the selected records; typing a name selects the record of that name.
#include "forms/binds/unBindClasses.h"

#include "base/values/cuID.h"
#include "forms/pickers/unGridFormRules.h"

class TImageList;
class TTlmCustomRefField;

// The edit's drop-down items: the display names of every record of ATable.
void FillRefEditItems(TComEdit *AEdit, TTlmTable *ATable);
// The record whose display name is the edit's whole text, or empty.
TID GetRefEditID(TComEdit *AEdit, TTlmTable *ATable);
// The records named by the comma-separated parts of the text, in order.
TIDs GetRefEditIDs(TComEdit *AEdit, TTlmTable *ATable);
// The names of the records (the placeholder for missing ones), comma-joined,
// and the first record's image.
void SetRefEditIDs(TComEdit *AEdit, TTlmTable *ATable, const TIDs &AIDs);
void SetRefEditIDText(TComEdit *AEdit, TTlmTable *ATable, const TID &AID);

// The images of a table's records in edits and lists: the shared 16-pixel
// list (nullptr before the global data module exists).
TImageList *RecordImagesOf(TTlmTable *ATable);

// A reference in the system's edit: the ellipsis button opens the selected
// record (or the picker when none is selected or the table has no window);
// a double click opens the picker; names follow the referenced table.
class TCustomRefBind : public TBindOf<TTlmCustomRefField, TComEdit>
{
public:
    TCustomRefBind(TTlmCustomRefField *AField, TCustomWrap *AWrap, TComEdit *AControl,
                   TBindOptions AOptions, TDateTime AActualOnDate);
    ~TCustomRefBind() override;

    // The options of the record picker.
    TGridFormData &SelectFormData() { return FSelectFormData; }
    // Opens the picker (not when read-only); true when the choice changed
    // the selection.
    bool Pick();
    void ButtonClick();

    TDateTime ActualOnDate() const { return FActualOnDate; }
    const TIDs &SelectedRecords() const { return FSelectedRecords; }
    // The referenced table (none when it is no table of records).
    TTlmTable *RefTable() const;

    void ApplyValue() override;
    void CheckValue() override;
    void ShowValue(bool AIsRecordCopy) override;

protected:
    TVariant GetAsVariant() override;
    void SetAsVariantValue(const TVariant &AValue) override;
    virtual bool Multiple() const = 0;
    // The selection and the edit's text, without counting as typing.
    void SetSelection(const TIDs &AIDs);

private:
    void ControlTextEdited();
    void TableNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1, NativeInt AParam2);

    // The referenced table's changes, while both the bind and the table live.
    TItfListening FTableListening;
    TGridFormData FSelectFormData;
    TDateTime FActualOnDate;
    TIDs FSelectedRecords;
    int FValueSetting = 0;
};

class TRefInEditBind : public TCustomRefBind
{
public:
    using TCustomRefBind::TCustomRefBind;
    TID SelectedRecord() const
    {
        return SelectedRecords().isEmpty() ? TID() : SelectedRecords().first();
    }

protected:
    bool Multiple() const override { return false; }
};

class TRefsInEditBind : public TCustomRefBind
{
public:
    using TCustomRefBind::TCustomRefBind;

protected:
    bool Multiple() const override { return true; }
};
