#pragma once
// The own companies: their list in the administration cell of the main
// window, added and edited with the person card, and the picker that
// document printing offers when it asks which of them prints.
#include "engine/tables/unAddFormParams.h"
#include "shell/unViews.h"

// "Добавление собственной организации": the card of a new company.
bool OwnCompanyFormExecuteAdd(TAddFormParams &AParams);
// "Собственная организация": the card of an existing one.
bool OwnCompanyFormExecuteEdit(TEditFormParams &AParams);
// "Выберите собственную организацию": one record of the own companies, no
// new ones from the picker; true with the choice in AID.
bool SelectOwnCompany(TID &AID);

class TOwnCompaniesView : public TView
{
public:
    void FillAccessItems(TAccessItems &AItems) override;
    void CreateNodes() override;
};

// Registers the view and fills the printing's own-company picker (once).
void RegisterOwnCompaniesView();
