#pragma once
// The pickers of clients (and partners) that other dialogs open.
#include "base/cuID.h"

// The clients' record picker captioned "Выберите клиента", AID proposed;
// true with the picked client in AID.
bool SelectClient(TID &AID);
