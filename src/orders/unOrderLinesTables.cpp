/*
 * Defines the line tables of orders and enters them in the table descriptors, which get a creator
 * and the address of a global pointer for each. A table sets its caption in Create before the
 * inherited Create runs, and its fields are added in the overridden field methods. The promo-code
 * base leaves open which table owns its lines; the derived class settles that in GetOrdersTable.
 */
#include "orders/unOrderLinesTables.h"

#include "base/cuLocalization.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "model/settings/unLookupFields.h"
#include "model/money/unPromoCodesTables.h"
#include "model/settings/unTableLinks.h"

#include <limits>

TTlmTable *OrderServicesTable = nullptr;
TTlmTable *OrderPromoCodesTable = nullptr;

namespace
{

constexpr TLocalizedString sOrderLinesName{u"Name", u"Наименование"};
constexpr TLocalizedString sOrderLinesMeasure{u"Measure", u"Единица измерения"};

} // namespace

// ---------------------------------------------------------------- promo-code lines

TCustomPromoCodeJobsTable::TCustomPromoCodeJobsTable()
{
    SetImageIndex(140);
}

void TCustomPromoCodeJobsTable::Create()
{
    NeedModule(ModulePromoCodes);
    SetTableCaption(QStringLiteral("Промокоды в заказах"));
    TCustomJobsTable::Create();
}

void TCustomPromoCodeJobsTable::GetOrderFieldParams(QString &AName, QString &ACaption,
                                                    TTlmFieldOptions &AOptions)
{
    // Adds one option to those passed in; the name and the caption stay as given.
    AOptions = AOptions + foLinkToOwnerTableNoArchiveByOwner;
}

void TCustomPromoCodeJobsTable::CreateOrderFields()
{
    CreateOrderField();
    TTlmTable *codes = LinkedTable(this, QStringLiteral("PromoCodes"));
    const TLookupOrRef code =
        AddLookupOrRef(this, QStringLiteral("PromoCode"), QStringLiteral("Промокод"),
                       {foRequired}, codes);
    FPromoCode = code.ID;
    // The name is looked up through FPromoCode, so that field has to exist first. Without a codes
    // table or its name field a plain string field of the same name is made instead, so FFullName
    // is set on both paths before it is used below.
    if (codes && codes->NameField())
        FFullName = AddLookupStringField(QStringLiteral("FullName"), LoadLocalizedString(sOrderLinesName),
                                         {foWidthLong}, FPromoCode, codes->NameField());
    else
        FFullName =
            AddStringField(QStringLiteral("FullName"), LoadLocalizedString(sOrderLinesName), {foWidthLong});
    FFullName->SetMacro(QStringLiteral("NAME"));
    SetDisplayNameField(FFullName);
    FMeasure = AddStringField(QStringLiteral("Measure"), LoadLocalizedString(sOrderLinesMeasure),
                              {foWidthSmall, foAlignCenter});
    FMeasure->SetMacro(QStringLiteral("MEASURE"));
    // The source list is empty because the value is a constant and depends on no other field.
    FMeasure->InitCalcByEvent({}, [this] { FMeasure->SetValue(QStringLiteral("промокод")); });
}

// ---------------------------------------------------------------- order lines

void TOrderServicesTable::Create()
{
    SetTableCaption(QStringLiteral("Услуги и товары в заказах"));
    TCustomServiceJobsTable::Create();
    LockLogging();
}

void TOrderServicesTable::CreateFields()
{
    TCustomServiceJobsTable::CreateFields();
    // The limits span the whole qint32 range, so they do not narrow the values the field takes.
    FAddMode = AddIntegerField(QStringLiteral("AddMode"), QString(), {foRequired},
                               std::numeric_limits<qint32>::min(),
                               std::numeric_limits<qint32>::max());
}

TTlmTable *TOrderServicesTable::GetOrdersTable()
{
    return LinkedTable(this, QStringLiteral("Orders"));
}

TTlmTable *TOrderPromoCodesTable::GetOrdersTable()
{
    return LinkedTable(this, QStringLiteral("Orders"));
}

void RegisterOrderLinesTables()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before the descriptors are touched, so a second call returns at once and neither table
    // is added twice.
    registered = true;
    TTlmTableDescriptors &descriptors = TableDescriptors();
    descriptors.Add(&OrderServicesTable, TableCreatorOf<TOrderServicesTable>(), etoArchiving,
                    QStringLiteral("OrderServices"), QStringLiteral("O2"));
    descriptors.Add(&OrderPromoCodesTable, TableCreatorOf<TOrderPromoCodesTable>(), {},
                    QStringLiteral("OrderPromoCodes"), QStringLiteral("O4"));
}
