#pragma once
// The acts section and the act dialog: agreement and invoice, number and
// date (a new act is numbered by the settings' mask), printing by the acts'
// templates, marks and notes.
#include "forms/edit/unEditForm.h"
#include "shell/unViews.h"

class TActForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    using TSimpleEditForm::TSimpleEditForm;
    void Build(TTlmTable *ATable);
    TCustomWrap *NumberRow() const { return FNumber; }
    TCustomWrap *DateRow() const { return FDate; }

protected:
    void DoNewRecord() override;

private:
    TCustomWrap *FNumber = nullptr;
    TCustomWrap *FDate = nullptr;
};

bool ActFormExecuteAdd(TAddFormParams &AParams);
bool ActFormExecuteEdit(TEditFormParams &AParams);

class TActsView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
};

void RegisterActsView();
