/*
 * Keeps a register of numbered forms and parses their typed numbers. SplitBSONumber reports a bad
 * number by its result, while RaiseInvalidBSONumber turns one into an error for the user. In the
 * table, the Order text is calculated from the references in FOrders, which CreateLinkFields fills
 * in a derived class; with an empty list there is nothing to take the text from. A cancelled form
 * changes the colouring of its whole row.
 */
#include "model/money/unBSOTable.h"

#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "model/settings/unModuleDescriptors.h"
#include "model/money/unMoneyTransaction.h"
#include "engine/tables/unTableLinks.h"

TTlmTable *BSOTable = nullptr;

// "KX123456" gives series "KX" and number 123456. "K123456" is long enough and fills both outputs,
// but the result is false because the series has one character. On the earlier exits ANumber is
// left untouched, so read the outputs only after true.
bool SplitBSONumber(const QString &AText, QString &ASeries, int &ANumber)
{
    ASeries.clear();
    constexpr int NumberLength = 6;
    if (AText.size() < NumberLength + 1)
        return false;
    const QString digits = AText.right(NumberLength);
    // Only plain decimal digits: "+12345" or " 12345" is no form number.
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    // Six digits fit an int with ease. Leading zeros are lost: "AB000123" gives 123, so the text
    // cannot be rebuilt without padding to six digits.
    ANumber = digits.toInt();
    ASeries = AText.left(AText.size() - NumberLength);
    return ASeries.size() >= 2;
}

void RaiseInvalidBSONumber(const QString &AText)
{
    // The message spells out the rule that SplitBSONumber checks; change the two together.
    throw Exception(QStringLiteral("Некорректный ввод номера БСО: \"") + AText +
                    QStringLiteral("\"\r\n\r\nДолжно быть введено две или более букв или цифр "
                                   "серии и 6 цифр номера (без пробелов)."));
}

void TBSOTable::Create()
{
    NeedModule(ModuleBSO);
    SetImageIndex(12);
    SetImageIndex40(65);
    SetTableCaption(QStringLiteral("БСО"));
    SetTableDescription(QStringLiteral("Внимание, модуль бланков строгой отчетности устарел и "
                                       "используется только для обратной совместимости."));
    SetFacadeSearchOrder(200);
    TTlmTable::Create();
}

void TBSOTable::CreateFields()
{
    FDate = AddDateField(QStringLiteral("Date"), QStringLiteral("Дата внесения"),
                         {foRequired, foFillNewByNow, foFilter}, true);
    // Without a Persons table the field is not made and Employee() returns null.
    if (TTlmTable *persons = LinkedTable(this, QStringLiteral("Persons")))
        FEmployee = AddLookupField(QStringLiteral("UserEmployee"), QStringLiteral("Сотрудник"),
                                   {foHideByDefault, foReadOnly, foFilter}, persons);
    // The form number lives in the name field, which CurrentDisplayName and the default sort order
    // read.
    AddNameField(QStringLiteral("Номер БСО"), {foWidthSmaller, foUpperCase, foRemoveAllSpaces},
                 {foWidthLonger, foRemoveDoubleSpaces});
    FProcessDateTime =
        AddDateTimeFields(QStringLiteral("Process"), QStringLiteral("Дата оформления"),
                          QStringLiteral("Время оформления"), {foReadOnly}, {foFilter});
    FCancelled = AddBooleanField(QStringLiteral("Cancelled"), QStringLiteral("Списание"),
                                 {foReadOnly, foFooterSummary, foFilter});
    // Must run before the source list below is built: a reference added to FOrders later would be
    // seen by the calculation but would not be among its sources.
    CreateLinkFields();
    FOrder = AddStringField(QStringLiteral("Order"), QStringLiteral("Заказ"), {foReadOnly});
    TTlmFieldDynArray links;
    for (TTlmCustomRefField *field : FOrders)
        links.append(field);
    // The first non-empty reference in creation order gives the text and the later ones are
    // ignored. With references 1 empty, 2 and 3 set, the name comes from 2. When none is set, no
    // value is assigned.
    FOrder->InitCalcByEvent(links, [this] {
        for (TTlmCustomRefField *field : FOrders) {
            const TID id = field->GetFirstID();
            if (id.isEmpty())
                continue;
            if (auto *table = dynamic_cast<TTlmTable *>(field->RefTo()))
                FOrder->SetValue(table->DisplayNameByID(id));
            return;
        }
    });
    FMoney = AddCurrencyField(QStringLiteral("Money"), QStringLiteral("Стоимость"),
                              {foReadOnly, foFooterSummary});
    AddNotesField();
    SetSortFieldsByDefault({FDate, NameField()});
}

QString TBSOTable::CurrentDisplayName()
{
    QString name = NameField()->Value();
    // Tests for null and not for zero, so a form with a stored sum of zero still gets the " на "
    // part.
    if (!FMoney->IsNull())
        name += QStringLiteral(" на ") + AmountText(FMoney->Value());
    return name;
}

TTlmTableColoring TBSOTable::CurrentColoring(TTlmField *AField)
{
    // For a cancelled form AField is not looked at, so its cells are coloured alike; other forms
    // keep the base colouring.
    return FCancelled->Value() ? tclBack : TTlmTable::CurrentColoring(AField);
}

void RegisterBSOTables()
{
    static bool registered = false;
    // Makes repeated calls harmless to the descriptor lists.
    if (registered)
        return;
    registered = true;
    ModuleDescriptors().Add(0, ModuleBSO, 395, 12, QStringLiteral("БСО"),
                            QStringLiteral("Учет бланков строгой отчетности и привязка их к "
                                           "заказам."),
                            QString(), moDeprecatedModule, &BSOTable);
    TableDescriptors().Add(&BSOTable, TableCreatorOf<TBSOTable>(),
                           etoAllowTune | etoArchiving | etoUseInFacadeSearch,
                           QStringLiteral("BSO"), QStringLiteral("B5"));
}
