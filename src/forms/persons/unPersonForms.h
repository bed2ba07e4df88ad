#pragma once
// The person card as the clients, partners and employees open it: their add
// and edit executors, with the captions of each table, installed on those
// tables at start (RegisterPersonForms), so that every add or edit of a
// client, partner or employee anywhere opens the card.
#include "engine/tables/unAddFormParams.h"

#include <QString>

// A client: the initial values that apply (IsCompany when AAsCompany; the
// texts when not empty); "Добавление клиента". True when stored.
bool ClientFormExecuteAddEx(const TAddFormParams &AParams, bool AAsCompany, const QString &AName,
                            const QString &AEmail, const QString &APhone);
bool ClientFormExecuteEdit(TEditFormParams &AParams);
bool PartnerFormExecuteAddEx(const TAddFormParams &AParams, bool AAsCompany,
                             const QString &AName);
bool PartnerFormExecuteEdit(TEditFormParams &AParams);
bool EmployeeFormExecuteAddEx(const TAddFormParams &AParams, const QString &AName);
bool EmployeeFormExecuteEdit(TEditFormParams &AParams);

// "Реквизиты" of the administration cell: the own organisation's requisites
// (general values) in the card of a company, once only (an open card comes to
// the front). Each new card reads the general values anew.
void OwnCompanyRequisitesExecute();

// Installs the executors above for the clients, partners and employees
// tables made from now on, and the requisites command of the administration
// cell (once).
void RegisterPersonForms();
