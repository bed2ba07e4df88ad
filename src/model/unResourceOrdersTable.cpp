/*
 * Defines the table of resource orders and its registration. Registration ties the global table
 * variable to a creator; Create then sets the module and captions before handing over to the base,
 * and CreateFields adds the display name and the notes.
 */
#include "model/unResourceOrdersTable.h"

#include "base/cuLocalization.h"
#include "engine/unTlmStringFields.h"

TTlmTable *ResourceExecutionTable = nullptr;

namespace
{

constexpr TLocalizedString sOrders{u"Orders", u"Заказы"};
constexpr TLocalizedString sName{u"Name", u"Наименование"};

} // namespace

void TResourceExecutionsTable::Create()
{
    NeedModule(ModuleResources);
    SetImageIndex(55);
    SetTableCaption(QStringLiteral("Заказы ресурсов"));
    SetTableDescription(QStringLiteral("Таблица содержит расписание заказанных ресурсов."));
    SetViewNodeCaption(LoadLocalizedString(sOrders));
    TTlmTable::Create();
}

void TResourceExecutionsTable::CreateFields()
{
    // Read-only for the user; it also serves as the record's display name.
    FFullName = AddStringField(QStringLiteral("FullName"), LoadLocalizedString(sName),
                               {foReadOnly, foWidthLong});
    SetDisplayNameField(FFullName);
    AddNotesField();
}

void RegisterResourceOrdersTable()
{
    static bool registered = false;
    // The flag makes repeated calls harmless: the descriptor is added once per run.
    if (registered)
        return;
    registered = true;
    TableDescriptors().Add(&ResourceExecutionTable, TableCreatorOf<TResourceExecutionsTable>(),
                           etoAllowTune | etoArchiving | etoAttachedFiles,
                           QStringLiteral("ResourceExecution"), QStringLiteral("E"));
}
