#pragma once
// Reference binds on the system's edit: the edit shows the display names of
// the selected records; typing a name selects the record of that name.
#include "forms/binds/unBindClasses.h"

#include "base/cuID.h"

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

class TCustomRefBind : public TBindOf<TTlmCustomRefField, TComEdit>
{
public:
    TCustomRefBind(TTlmCustomRefField *AField, TCustomWrap *AWrap, TComEdit *AControl,
                   TBindOptions AOptions, TDateTime AActualOnDate);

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
