#pragma once
// The pickers of persons that other dialogs open: clients, employees,
// partners.
#include "base/values/cuID.h"

// The clients' record picker captioned "Выберите клиента", AID proposed;
// true with the picked client in AID.
bool SelectClient(TID &AID);
// The employees' record picker "Выберите сотрудника", AID proposed; true with
// the picked employee in AID.
bool SelectEmployee(TID &AID);
// The partners' record picker "Выберите партнера", AID proposed; true with the
// picked partner in AID.
bool SelectPartner(TID &AID);
// The employees' multi-record picker "Выберите сотрудников", AIDs proposed;
// true with the picked employees in AIDs.
bool SelectEmployees(TIDs &AIDs);
