#pragma once
// Binds on the larger editors of a record dialog: a multi-reference field as
// a check list or as the references panel, and an image field in the image
// panel.
#include "base/values/cuPeriods.h"
#include "engine/services/unMarksTable.h"
#include "forms/binds/unBindClasses.h"

#include <memory>
#include <vector>

class QTreeWidgetItem;
class TImageSubForm;
class TRefsSubForm;
class TTlmImageField;
class TTlmRefsField;
class TTreeViewEx;

// The data of one record in a references check list.
class TCheckRefIDObject : public TIDObject
{
public:
    using TIDObject::TIDObject;
    TDatePeriod ActualPeriod; // validity start and end, 0 = open
    TMarksStyle MarksStyle;
    bool UserHasWriteAccess = true;
};

// A multi-reference as a list of the referenced records with check boxes:
// records valid on the actual-on date (and those the value holds), for a
// marks table only the manual marks, sorted by name with numbers in order.
class TRefsInCheckListBoxBind : public TBindOf<TTlmRefsField, TTreeViewEx>
{
public:
    TRefsInCheckListBoxBind(TTlmRefsField *AField, TCustomWrap *AWrap, TTreeViewEx *AControl,
                            TBindOptions AOptions, TDateTime AActualOnDate);
    ~TRefsInCheckListBoxBind() override;

    TDateTime ActualOnDate() const { return FActualOnDate; }
    TIDs CheckedRecords() const;
    // The node of a record, nullptr when it is not listed.
    QTreeWidgetItem *NodeOf(const TID &AID) const;
    const TCheckRefIDObject *NodeData(const QTreeWidgetItem *ANode) const;

    void ApplyValue() override;
    void CheckValue() override;
    void ShowValue(bool AIsRecordCopy) override;

protected:
    TVariant GetAsVariant() override;
    void SetAsVariantValue(const TVariant &AValue) override;

private:
    TTlmTable *RefTable() const;
    // Lists the records, with AAlso listed whatever their validity.
    void Fill(const TIDs &AAlso);
    void SetChecked(const TIDs &AIDs);
    QTreeWidgetItem *AddNode(TTlmTable *ATable, const TID &AID);

    TDateTime FActualOnDate;
    int FValueSetting = 0;
    std::vector<std::unique_ptr<TCheckRefIDObject>> FObjects;
};

// A multi-reference in the references panel.
class TRefsInRefSubFormBind : public TBindOf<TTlmRefsField, TRefsSubForm>
{
public:
    TRefsInRefSubFormBind(TTlmRefsField *AField, TCustomWrap *AWrap, TRefsSubForm *AControl,
                          TBindOptions AOptions);
    ~TRefsInRefSubFormBind() override;

    void ApplyValue() override;
    void CheckValue() override;
    void ShowValue(bool AIsRecordCopy) override;

protected:
    TVariant GetAsVariant() override;
    void SetAsVariantValue(const TVariant &AValue) override;

private:
    int FValueSetting = 0;
};

// An image field in the image panel, which reads and writes the field itself.
class TImageInImageSubFormBind : public TBindOf<TTlmImageField, TImageSubForm>
{
public:
    TImageInImageSubFormBind(TTlmImageField *AField, TCustomWrap *AWrap, TImageSubForm *AControl,
                             TBindOptions AOptions);
    ~TImageInImageSubFormBind() override;

    void ApplyValue() override;
    void CheckValue() override;
    void ShowValue(bool AIsRecordCopy) override;

protected:
    TVariant GetAsVariant() override { return {}; }
    void SetAsVariantValue(const TVariant &) override {}
};
