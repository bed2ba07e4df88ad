/*
 * Defines the table of acts, from its fields and print template to numbering and macros. Create
 * prepares the settings and the template group, and CreateFields adds the references to an
 * agreement and an invoice along with the act's own date and number. For printing,
 * CurrentFillMacros adds the act's own macros and then one nested level for each of the two
 * references. A new number is worked out from the mask in the general settings and the numbers of
 * the existing acts. RegisterActsTable has to run before the table can be made by its descriptor.
 */
#include "model/money/unActsTable.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTemplates.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/money/unAgreementsTable.h"
#include "model/money/unDocumentNumbers.h"
#include "model/money/unInvoicesTable.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unModuleDescriptors.h"

TTlmTable *ActsTable = nullptr;

namespace
{

constexpr TLocalizedString sActsDate{u"Date", u"Дата"};
constexpr int kActImage = 178;
constexpr int kActImage40 = 52;

// One level of the act's macros: the macros of the record ARef names in its
// table (in the define mode, of the table's first record).
void ActFillLevel(TMacros *AMacros, TTlmRefField *ARef, const QString &APrefix,
                  const QString &ACaption)
{
    // A missing or inactive reference adds no level at all. Past this check BeginLevel is always
    // matched by EndLevel, even when nothing is filled in between.
    if (!ARef || !ARef->Active())
        return;
    auto *table = dynamic_cast<TTlmTable *>(ARef->RefTo());
    AMacros->BeginLevel(APrefix, ACaption);
    if (table && table->Active()) {
        const bool define = AMacros->FillMode() == mfmDefine;
        // The define mode needs no particular record, so the act's own reference is not read
        // there.
        const TID id = define ? TID() : ARef->Value();
        // Held while the current record of the other table is moved and its macros are read.
        TTableReadLock lock(table);
        if (define) {
            // The first record serves as a sample that supplies the macros; an empty table leaves
            // the level empty.
            table->First();
            // In the ordinary mode an empty reference, or one whose record is not found, likewise
            // leaves the level without macros.
            if (!table->Eof())
                table->CurrentFillMacros(AMacros);
        } else if (!id.isEmpty() && table->Locate(id)) {
            table->CurrentFillMacros(AMacros);
        }
    }
    AMacros->EndLevel();
}

} // namespace

void TActsTable::Create()
{
    NeedModule(ModuleActs);
    SetImageIndex(kActImage);
    SetImageIndex40(kActImage40);
    SetTableCaption(QStringLiteral("Акты"));
    SetTableDescription(QStringLiteral("Таблица содержит список актов."));
    SetSelectRecordOnFirstShowing(srfsLast);
    // Templates are set up only for a table that belongs to a database. The check by name keeps
    // "Act.doc" from being added twice when the group already has it.
    if (DataBase()) {
        TTemplateGroup *group = InitTemplateGroup(QStringLiteral("Act"));
        if (!group->TemplateByName(QStringLiteral("Act.doc")))
            group->AddTemplate(QStringLiteral("Act.doc"))->NeedModule(ModuleActs);
    }
    TTlmTable::Create();
    // Must follow the base Create: FDate and FNumber are null until CreateFields has run.
    SetSortFieldsByDefault({FDate, FNumber});
}

void TActsTable::CreateFields()
{
    // The call returns two parts: ID is the reference kept in the member and used for macros, and
    // Cell is the part that is tied to the agreements module.
    const TLookupOrRef agreement =
        AddLookupOrRef(this, QStringLiteral("Agreement"), QStringLiteral("Договор"),
                       {foWidthLonger}, LinkedTable(this, QStringLiteral("Agreements")));
    FAgreement = agreement.ID;
    FAgreement->SetMacro(QStringLiteral("AGREEMENT"));
    agreement.Cell->NeedModule(ModuleAgreements);

    // Built like the agreement, with its own macro name and the invoices module as the condition
    // of its cell.
    const TLookupOrRef invoice =
        AddLookupOrRef(this, QStringLiteral("Invoice"), QStringLiteral("Счет"), {foWidthLonger},
                       LinkedTable(this, QStringLiteral("Invoices")));
    FInvoice = invoice.ID;
    FInvoice->SetMacro(QStringLiteral("INVOICE"));
    invoice.SetDescription(QStringLiteral(
        "Счет, связанный с этим актом. Акт необязательно должен быть привязан к конкретному "
        "счету, но многие организации для удобства ведут делопроизводство в формате один "
        "счет - один акт."));
    invoice.Cell->NeedModule(ModuleInvoices);

    FDate = AddDateField(QStringLiteral("Date"), LoadLocalizedString(sActsDate),
                         {foRequired, foFixed, foFillNewByNow, foFilter, foShowInSelectForm}, true);
    FDate->SetMacro(QStringLiteral("DATE"));
    FDate->SetDescription(QStringLiteral("Дата формирования акта."));
    FNumber = AddStringField(QStringLiteral("Number"), QStringLiteral("Номер акта"),
                             {foFixed, foUseInFacadeSearch, foShowInEditFormCaption, foWidthSmall,
                              foShowInSelectForm});
    FNumber->SetMacro(QStringLiteral("NUMBER"));
    FNumber->SetDescription(
        QStringLiteral("Каждая организация может использовать свой формат номера акта."));
    // The number alone names an act here, while CurrentDisplayName adds the date to it.
    SetDisplayNameField(FNumber);
    // Moves the marks directly behind the number, and the mark names behind the marks. With the
    // number at index 5 they get 6 and 7. The marks must be moved first, because the second line
    // reads their new index. Both are checked because a table may have no marks.
    if (Marks()) {
        Marks()->SetFieldIndex(FNumber->FieldIndex() + 1);
        if (MarkNames())
            MarkNames()->SetFieldIndex(Marks()->FieldIndex() + 1);
    }
    AddNotesField();
}

QString TActsTable::GenerateNextActNumber()
{
    // The other overload takes the day as an argument, so a number can also be made for a day
    // other than today.
    return GenerateNextActNumber(LocalDateToday());
}

QString TActsTable::GenerateNextActNumber(TDateTime AToday)
{
    TGenTable *gen = Gen();
    // The mask is empty when the general settings or their field are absent, and is passed on as
    // such.
    const QString mask = gen && gen->ActNumber() ? gen->ActNumber()->Value() : QString();
    TDocumentNumbers numbers;
    {
        // The inner block limits the lock to the collecting of numbers; it is released before the
        // next number is computed and logged. The result is not stored in an act here, so it
        // counts as used only once an act carrying it is in the table.
        TTableReadLock lock(this);
        ForEachRead([&] { numbers.Add(FNumber->Value()); }, feoNoSetWaitCursor);
    }
    const QString result = NextDocumentNumber(mask, numbers, AToday);
    LogInfo(QStringLiteral("Acts.GenerateNextActNumber ") + result);
    return result;
}

QString TActsTable::CurrentDisplayName()
{
    // An act numbered 15 is shown as "15 от " followed by its date in display form.
    return FNumber->Value() + QStringLiteral(" от ") + FDate->AsDisplayText();
}

TDateTime TActsTable::CurrentDataFileDate()
{
    // Files are dated by the act itself, not by the day they are added.
    return FDate->Value();
}

void TActsTable::CurrentFillMacros(TMacros *AMacros)
{
    // The base class fills the act's own fields first; the two levels then add the linked records
    // under their prefixes, so equal macro names in the three tables stay apart.
    TTlmTable::CurrentFillMacros(AMacros);
    ActFillLevel(AMacros, FAgreement, QStringLiteral("AGR."), QStringLiteral("Договор"));
    ActFillLevel(AMacros, FInvoice, QStringLiteral("INV."), QStringLiteral("Счет"));
}

void RegisterActsTable()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before the registrations, so a second call adds nothing.
    registered = true;
    // CreateFields looks the invoices up by table name, so their registration is made sure of
    // first.
    RegisterInvoicesTable();
    ModuleDescriptors().Add(0, ModuleActs, 462, kActImage, QStringLiteral("Акты"),
                            QStringLiteral("Формирование и учет актов. Обычно используется "
                                           "совместно с модулями Договоры и Счета."),
                            QString(), {}, &ActsTable);
    TableDescriptors().Add(&ActsTable, TableCreatorOf<TActsTable>(),
                           etoAllowTune | etoUseMarksTable | etoArchiving | etoAttachedFiles |
                               etoUseInFacadeSearch,
                           QStringLiteral("Acts"), QStringLiteral("V5"));
}
