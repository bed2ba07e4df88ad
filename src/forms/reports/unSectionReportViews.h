#pragma once
// The report sections under "Отчеты" beside the money ones: "Звонки"
// (TPhoneReportView) and the sections the later units of this folder add.
#include "forms/reports/unReportSubForm.h"
#include "shell/unViews.h"

class TPhoneReportView : public TView
{
public:
    void CreateNodes() override;
};

// Registers the views, once.
void RegisterSectionReportViews();
