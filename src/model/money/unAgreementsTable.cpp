/*
 * Builds the contracts table and what is derived from a contract: its picture by state, its
 * display name, its macros and the next free number. CreateFields keeps pointers to the state,
 * date, number and counterparty fields, and the Current... methods read them for the row under the
 * cursor. Numbering gathers the existing numbers and leaves the choice to NextDocumentNumber,
 * which also gets the mask from the general settings and today's date.
 */
#include "model/money/unAgreementsTable.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLayerImageIndexes.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFieldCalc.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTemplates.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unCounterparties.h"
#include "model/money/unDocumentNumbers.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unModuleDescriptors.h"

TTlmTable *AgreementsTable = nullptr;

namespace
{

constexpr TLocalizedString sAgreementsDate{u"Date", u"Дата"};
// The base picture serves the table, the module descriptor and the states; the two overlays are
// drawn over it for drafts and closed contracts.
constexpr int kAgrImage = 146;
constexpr int kAgrDraftOverlay = 179;
constexpr int kAgrClosedOverlay = 204;

} // namespace

void TAgreementsTable::Create()
{
    NeedModule(ModuleAgreements);
    SetImageIndex(kAgrImage);
    SetImageIndex40(85);
    SetTableCaption(QStringLiteral("Договоры"));
    SetTableDescription(
        QStringLiteral("Таблица содержит заключенные договоры, а также проекты договоров."));
    SetSelectRecordOnFirstShowing(srfsLast);
    // The template group is set up only when the table has a database.
    if (DataBase()) {
        TTemplateGroup *group = InitTemplateGroup(QStringLiteral("Agreement"));
        // Added only when the group lacks it, so creating the table again does not make a second
        // template of that name.
        if (!group->TemplateByName(QStringLiteral("Agreement.doc")))
            group->AddTemplate(QStringLiteral("Agreement.doc"))->NeedModule(ModuleAgreements);
    }
    TTlmTable::Create();
    // FDate and FNumber are still null before the base Create has had the fields made, so the sort
    // order has to be set after it.
    SetSortFieldsByDefault({FDate, FNumber});
}

void TAgreementsTable::CreateFields()
{
    FState = AddEnumField(QStringLiteral("State"), QStringLiteral("Статус"),
                          {foHideByDefault, foRequired, foFilter});
    // The pictures come from GetImageIndexEx, the function that CurrentImageIndex uses too, so a
    // state looks the same in the list of values and on a row.
    FState->Enum().Add(asDraft, GetImageIndexEx(asDraft), QStringLiteral("Черновик"));
    FState->Enum().Add(asActive, GetImageIndexEx(asActive), QStringLiteral("Действующий"));
    FState->Enum().Add(asClosed, GetImageIndexEx(asClosed), QStringLiteral("Закрыт"));
    FState->SetMacro(QStringLiteral("STATE"));
    FState->SetDescription(QStringLiteral("Текущий статус договора."));
    // New contracts start as drafts, whereas a record with a null state is pictured as active in
    // CurrentImageIndex.
    FState->SetNewRecordDefaultValue(TVariant(int(asDraft)));
    FDate = AddDateField(QStringLiteral("Date"), LoadLocalizedString(sAgreementsDate),
                         {foRequired, foFixed, foFillNewByNow, foFilter, foShowInSelectForm}, true);
    FDate->SetMacro(QStringLiteral("DATE"));
    FDate->SetDescription(QStringLiteral("Дата заключения договора."));
    FNumber = AddStringField(QStringLiteral("Number"), QStringLiteral("Номер договора"),
                             {foRequired, foFixed, foUseInFacadeSearch, foShowInEditFormCaption,
                              foWidthSmall, foShowInSelectForm});
    FNumber->SetMacro(QStringLiteral("NUMBER"));
    FNumber->SetDescription(
        QStringLiteral("Каждая организация может использовать свой формат номера договора."));
    SetDisplayNameField(FNumber);
    // Moves the marks right behind the number and the mark names behind the marks: with Number at
    // index 5 they get 6 and 7. Either field may be absent, and the names are moved only when
    // there are marks.
    if (Marks()) {
        Marks()->SetFieldIndex(FNumber->FieldIndex() + 1);
        if (MarkNames())
            MarkNames()->SetFieldIndex(Marks()->FieldIndex() + 1);
    }
    // One call makes the four counterparty fields; they are kept separately because
    // CurrentFillMacros passes them on again. The macros CLIENT and PARTNER are set here for the
    // two references.
    const TCounterpartyFields counterparty =
        AddCounterpartyFields(this, QStringLiteral("Контрагент - клиент"), QStringLiteral("Contractor"),
                              QStringLiteral("Контрагент"), QStringLiteral("CONTRACTOR"));
    FClientID = counterparty.ClientID;
    FClientID->SetMacro(QStringLiteral("CLIENT"));
    FPartnerID = counterparty.PartnerID;
    FPartnerID->SetMacro(QStringLiteral("PARTNER"));
    FIsClient = counterparty.IsClient;
    FContractor = counterparty.Name;
    AddUserDataFields(QStringLiteral("114"));
    AddNotesField();
}

// Only proposes a number: nothing is written to the table, so the number is not reserved, and a
// second call before a contract is saved starts from the same list.
QString TAgreementsTable::GenerateNextAgreementNumber()
{
    TGenTable *gen = Gen();
    // The mask is empty when there is no settings table or it has no such field;
    // NextDocumentNumber is called in that case too.
    const QString mask = gen && gen->AgreementNumber() ? gen->AgreementNumber()->Value() : QString();
    TDocumentNumbers numbers;
    {
        // The inner block ends the lock as soon as the numbers are copied, before the next one is
        // worked out.
        TTableReadLock lock(this);
        ForEachRead([&] { numbers.Add(FNumber->Value()); }, feoNoSetWaitCursor);
    }
    const QString result = NextDocumentNumber(mask, numbers, LocalDateToday());
    LogInfo(QStringLiteral("Agreements.GenerateNextAgreementNumber ") + result);
    return result;
}

int TAgreementsTable::GetImageIndexEx(int AState)
{
    switch (AState) {
    case asDraft:
        return ImageIndexWithOver16(kAgrImage, kAgrDraftOverlay, locTopLeft);
    case asClosed:
        return ImageIndexWithOver16(kAgrImage, kAgrClosedOverlay, locTopLeft);
    // Covers asActive and also values outside the enumeration, which get the plain picture.
    default:
        return kAgrImage;
    }
}

int TAgreementsTable::CurrentImageIndex()
{
    // A record without a state is treated as active, so it carries no overlay.
    return GetImageIndexEx(FState->IsNull() ? asActive : FState->Value());
}

// Gives "15 от <date> с <contractor>" for number 15; the last part is left out when the
// contractor's name is empty.
QString TAgreementsTable::CurrentDisplayName()
{
    QString name = FNumber->Value() + QStringLiteral(" от ") + FDate->AsDisplayText();
    const QString contractor = FContractor->Value();
    if (!contractor.isEmpty())
        name += QStringLiteral(" с ") + contractor;
    return name;
}

TDateTime TAgreementsTable::CurrentDataFileDate()
{
    // The date of the contract itself is used, which may differ from the day the record was
    // entered.
    return FDate->Value();
}

void TAgreementsTable::CurrentFillMacros(TMacros *AMacros)
{
    // The base macros go in first, then those of the counterparty under the prefix "CONTRACTOR.".
    // The four fields are passed by position, so their order here matters.
    TTlmTable::CurrentFillMacros(AMacros);
    FillCounterpartyMacros(AMacros, QStringLiteral("CONTRACTOR."), QStringLiteral("Контрагент"),
                           {FClientID, FPartnerID, FIsClient, FContractor});
}

void RegisterAgreementsTable()
{
    static bool registered = false;
    // Keeps the module and the table from being added twice when several callers register them.
    if (registered)
        return;
    registered = true;
    ModuleDescriptors().Add(0, ModuleAgreements, 458, kAgrImage, QStringLiteral("Договоры"),
                            QStringLiteral("Создание и учет договоров. Обычно используется "
                                           "совместно с модулями Счета и Акты."),
                            QString(), {}, &AgreementsTable);
    TableDescriptors().Add(&AgreementsTable, TableCreatorOf<TAgreementsTable>(),
                           etoAllowTune | etoUseMarksTable | etoArchiving | etoAttachedFiles |
                               etoUseInFacadeSearch,
                           QStringLiteral("Agreements"), QStringLiteral("V3"));
}
