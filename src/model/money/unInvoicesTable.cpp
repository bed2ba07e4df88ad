#include "model/money/unInvoicesTable.h"

#include "engine/fields/unTlmStringFields.h"

TTlmTable *InvoicesTable = nullptr;

void TInvoicesTable::Create()
{
    NeedModule(ModuleInvoices);
    SetImageIndex(71);
    SetImageIndex40(36);
    SetTableCaption(QStringLiteral("Счета"));
    SetTableDescription(QStringLiteral("Таблица содержит выставленные к оплате счета. Выставление "
                                       "счетов можно осуществлять через окно заказа."));
    SetSelectRecordOnFirstShowing(srfsLast);
    TTlmTable::Create();
}

void TInvoicesTable::CreateFields()
{
    FNumber = AddStringField(QStringLiteral("Number"), QStringLiteral("Номер счета"),
                             {foRequired, foFixed, foUseInFacadeSearch, foShowInEditFormCaption,
                              foWidthSmall, foShowInSelectForm});
    FNumber->SetDescription(
        QStringLiteral("Каждая организация может использовать свой формат номера счета."));
    FNumber->SetMacro(QStringLiteral("NUMBER"));
    SetDisplayNameField(FNumber);
    CreateOrderFields();
    AddNotesField();
}

void RegisterInvoicesTable()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    TableDescriptors().Add(&InvoicesTable, TableCreatorOf<TInvoicesTable>(),
                           etoAllowTune | etoUseMarksTable | etoArchiving | etoAttachedFiles |
                               etoUseInFacadeSearch,
                           QStringLiteral("Invoices"), QStringLiteral("V"));
}
