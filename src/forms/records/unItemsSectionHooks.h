#pragma once
// What the rooms section needs of the back office: the dialogs of a room and
// of a room category (the tables' executors), and the wizard that adds many
// rooms at once. The back office installs them at start; until then the
// section keeps the generated dialogs and shows no wizard.
#include "base/values/cuID.h"
#include "engine/tables/unAddFormParams.h"

#include <functional>

struct TItemsSectionHooks {
    TAddFormExecute ItemAdd;
    TEditFormExecute ItemEdit;
    TAddFormExecute ItemTypeAdd;
    TEditFormExecute ItemTypeEdit;
    // Shows the wizard under the caption; true with the rooms it added.
    std::function<bool(const QString &ACaption, TIDs &AAddedItems)> AddItems;
};
TItemsSectionHooks &ItemsSectionHooks();
