#pragma once
// The window of a message template of either channel: its name, the macro
// menu, the subject (e-mail), the body in the body editor (e-mail: plain
// text, HTML code, RTF and formatted text; SMS: plain text), and on a second
// page the recipient groups, the accounts mark (e-mail), the delay, marks
// and notes. Applying stores the body in the form the editor holds: RTF and
// formatted text keep their source and prepared HTML, every other format
// clears both.
//
//   templates->SetAddFormExecute(&MessagingTemplateFormExecuteAdd);
//   templates->SetEditFormExecute(&MessagingTemplateFormExecuteEdit);
#include "forms/edit/unEditForm.h"

class TEditWrap;
class TMessagingTemplatesTable;
class TRichEditSubForm;

class TMessagingTemplateForm : public TSimpleEditForm
{
    Q_OBJECT
public:
    using TSimpleEditForm::TSimpleEditForm;
    void Build(TMessagingTemplatesTable *ATable);

    TRichEditSubForm *BodySubForm() const { return FBodySubForm; }
    TCustomWrap *Subject() const { return FSubject; }

protected:
    void DoShowValues(bool AIsRecordCopy) override;
    void DoApplyValues() override;

private:
    TMessagingTemplatesTable *FTable = nullptr;
    TCustomWrap *FSubject = nullptr;
    TRichEditSubForm *FBodySubForm = nullptr;
};

bool MessagingTemplateFormExecuteAdd(TAddFormParams &AParams);
bool MessagingTemplateFormExecuteEdit(TEditFormParams &AParams);

// The macro menu's item of message bodies and subjects.
QString MessagingDestNameMacroItem();
