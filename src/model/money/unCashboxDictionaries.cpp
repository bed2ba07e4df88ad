/*
 * Defines the fields of the two dictionaries that classify cash box records, operations and their
 * subtypes. Both tables set captions, module and access item in Create, run the inherited Create,
 * and add their own fields in CreateGeneralFields after the inherited ones. Most of these fields
 * are flags saying where an entry is offered; a subtype can also be limited to some operations
 * through a mode and a list of references.
 */
#include "model/money/unCashboxDictionaries.h"

#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "model/money/unCustomCashboxTable.h"
#include "engine/tables/unTableLinks.h"

namespace
{

// With ADefault false no default is set at all, rather than an explicit false.
TTlmBooleanField *AddFlag(TTlmTable *ATable, const QString &AName, const QString &ACaption,
                          bool ADefault)
{
    TTlmBooleanField *field = ATable->AddBooleanField(AName, ACaption);
    if (ADefault)
        field->SetNewRecordDefaultValue(TVariant(true));
    return field;
}

} // namespace

void TCashboxOperationsTable::Create()
{
    NeedModule(ModuleCashbox);
    SetImageIndex(43);
    SetTableCaption(QStringLiteral("Операции"));
    SetTableDescription(QStringLiteral("Таблица-справочник видов поступления и расхода средств в "
                                       "кассе. Например, деньги для "
                                       "размена, регулярная выемка, авансы и т.п."));
    // Both dictionaries use the access item of the cash box itself, so one user right governs all
    // three tables.
    SetTableUserAccessItemName(QStringLiteral("Cashbox"));
    TTlmTableWithNamedPeriodRecords::Create();
}

void TCashboxOperationsTable::CreateGeneralFields()
{
    // The inherited fields come first; the flags are added behind them.
    TTlmTableWithNamedPeriodRecords::CreateGeneralFields();
    FShowInAddition = AddFlag(this, QStringLiteral("ShowInAddition"),
                              QStringLiteral("Показывать в приходе средств"), true);
    FShowInDeletion = AddFlag(this, QStringLiteral("ShowInDeletion"),
                              QStringLiteral("Показывать в расходе средств"), true);
    FShowInPayment = AddFlag(this, QStringLiteral("ShowInPayment"),
                             QStringLiteral("Показывать при оплате заказа"), true);
    // The one flag here that is not switched on for new operations: taking part in the budget has
    // to be chosen. It also depends on a module of its own.
    FUseInBudget = AddFlag(this, QStringLiteral("UseInBudget"),
                           QStringLiteral("Использовать в бюджете"), false);
    FUseInBudget->NeedModule(15);
    // Holds one fragment of a payment purpose per line, which lets several bank wordings lead to
    // the same operation.
    FImportNames = AddMemoField(QStringLiteral("ImportNames"),
                                QStringLiteral("Назначение платежа в импорте"), {foMinor});
    FImportNames->SetDescription(
        QStringLiteral("Это значение используется при импорте реестра платежей "
                       "из банка для определения того, "
                       "какую операцию присвоить платежу. Достаточно указать "
                       "часть значения. Можно указать "
                       "несколько значений (каждое на отдельной строке)."));
    // 16385 is the module of the bank register import, registered in unCashboxTables.cpp; the
    // field is of use only with it.
    FImportNames->NeedModule(16385);
}

void TCashboxSubtypesTable::Create()
{
    NeedModule(ModuleCashbox);
    SetImageIndex(43);
    SetTableCaption(QStringLiteral("Подвиды операций"));
    SetTableDescription(QStringLiteral("Таблица-справочник подвидов поступления средств, "
                                       "зависящих от способа оплаты. Например, "
                                       "какой тип карты при оплате банковской картой, какая "
                                       "платежная система при безналичном "
                                       "переводе и т.п."));
    SetTableUserAccessItemName(QStringLiteral("Cashbox"));
    TTlmTableWithNamedPeriodRecords::Create();
}

void TCashboxSubtypesTable::CreateGeneralFields()
{
    TTlmTableWithNamedPeriodRecords::CreateGeneralFields();
    // A new subtype starts with all three flags on, so it is offered for every way of paying until
    // someone narrows it.
    FShowForCash = AddFlag(this, QStringLiteral("ShowForCash"),
                           QStringLiteral("Показывать при наличной оплате"), true);
    FShowForCard = AddFlag(this, QStringLiteral("ShowForCard"),
                           QStringLiteral("Показывать при оплате банковской картой"), true);
    // The member and the field have different names: FShowForInvoice stands for the field
    // "ShowForNonCash". Code that finds the field by name must use the latter.
    FShowForInvoice = AddFlag(this, QStringLiteral("ShowForNonCash"),
                              QStringLiteral("Показывать при безналичном переводе"), true);
    // The mode tells how to read the list in Operations: as the operations allowed, as the ones
    // excluded, or not at all.
    FOperationsMode = AddEnumField(QStringLiteral("OperationsMode"),
                                   QStringLiteral("Соответствие операциям"), {foRequired});
    FOperationsMode->Enum().Add(somAny, -1, QStringLiteral("Любые"));
    FOperationsMode->Enum().Add(somListed, -1, QStringLiteral("Только указанные"));
    FOperationsMode->Enum().Add(somExcept, -1, QStringLiteral("Все, кроме указанных"));
    // A new subtype goes with every operation.
    FOperationsMode->SetNewRecordDefaultValue(TVariant(int(somAny)));
    // "CashboxDeletionTypes" is the name the operations table is registered under, though it holds
    // kinds of income too. If that table is not available FOperations stays null and only the mode
    // remains.
    if (TTlmTable *operations = LinkedTable(this, QStringLiteral("CashboxDeletionTypes")))
        FOperations = AddLookupArrField(QStringLiteral("Operations"), QStringLiteral("Операции"),
                                        {foRefsUnique, foRefsCheck}, operations)
                          ->IDs();
}
