/*
 * Ties numbered forms to orders through an editable list, and adds runs of new forms to the form
 * table. ShowValues fills the list from the forms of the given orders and remembers them in
 * FSavedBSOs as the baseline; GetFreeBSOs and AddBSO extend the list. Saving takes three steps in
 * order: CheckValues refuses bad rows, ApplyValues writes the difference from the baseline into
 * the form table, and ValuesApplied makes the list the new baseline. Separately, AddMultiBSO
 * expands a first number and a count into consecutive forms, and MultiBSOLastNumber works out the
 * end of such a run.
 */
#include "orders/operations/unOrderBSO.h"

#include "base/net/cuDateTimeObject.h"
#include "base/values/cuMoneyText.h"
#include "base/process/cuSystemUtils.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "model/money/unBSOTable.h"
#include "engine/tables/unTableLinks.h"

#include <QLocale>
#include <QSet>

namespace
{

// The two constants belong together, since six digits hold at most 999999. The limit is also
// spelled out in an error message of AddMultiBSO.
constexpr int OrdBSONumberDigits = 6;
constexpr qint64 OrdBSOLastNumber = 999999;

// A copy of one row, taken while one table is read and written to the other after that pass.
// Variants keep an unset amount or note distinct from zero or empty text.
struct TOrdBSORow {
    TID BSO;
    TVariant Money;
    TVariant Notes;
};

// The number of the current form.
QString OrdBSOName(TBSOTable *ABSOs)
{
    return ABSOs->NameField()->Value();
}

} // namespace

// ---------------------------------------------------------------- the rows

TOrderBSOTable::TOrderBSOTable(TBSOTable *ABSOs, TOrderBSOForms *AOwner)
    : FBSOs(ABSOs), FOwner(AOwner)
{
}

void TOrderBSOTable::Create()
{
    SetTableDescription(QStringLiteral(
        "Один или несколько бланков строгой отчетности, выписанных для этого заказа."));
    SetImageIndex(12);
    TTlmTable::Create();
    LockLogging();
}

void TOrderBSOTable::CreateFields()
{
    TTlmTable::CreateFields();
    FBSO = AddLookupField(QStringLiteral("BSO"), QStringLiteral("БСО"), {foReadOnly, foRequired},
                          FBSOs);
    // The caption comes from the form table, so the fields of FBSOs must exist before this table
    // is created.
    FMoney = AddCurrencyField(QStringLiteral("Money"), FBSOs->Money()->Caption(),
                              {foRequired, foFooterSummary});
    AddNotesField();
}

void TOrderBSOTable::DataChanged()
{
    TTlmTable::DataChanged();
    if (FOwner)
        FOwner->TableDataChanged();
}

// ---------------------------------------------------------------- the tab's rules

TOrderBSOForms::TOrderBSOForms(TBSOTable *ABSOs) : FBSOs(ABSOs)
{
    FTable = new TOrderBSOTable(ABSOs, this);
    FTable->CreateIndependent({});
}

TOrderBSOForms::~TOrderBSOForms()
{
    // Nobody is told about the rows going with the tab.
    ++FDataChangedLock;
    delete FTable;
}

void TOrderBSOForms::TableDataChanged()
{
    // The flag is set even while notifications are locked; the lock holds back only the callback.
    // ShowValues therefore clears the flag itself when it has finished loading.
    FBSOChanged = true;
    if (FDataChangedLock == 0 && OnDataChanged)
        OnDataChanged();
}

TIDs TOrderBSOForms::ListedBSOs()
{
    TIDs ids;
    // A form listed twice comes out twice; duplicates are refused later, in CheckValues.
    FTable->ForEachRead([&] { ids.append(FTable->BSO()->ID()->Value()); }, feoNoSetWaitCursor);
    return ids;
}

void TOrderBSOForms::AppendRow(const TID &ABSO, TMoney AMoney, const TVariant &ANotes)
{
    AppendPosted(FTable, [&] {
        FTable->BSO()->ID()->SetValue(ABSO);
        // A zero amount leaves the field unset, so the user still has to enter a value in this
        // required column.
        if (AMoney != TMoney())
            FTable->Money()->SetValue(AMoney);
        FTable->Notes()->SetAsVariant(ANotes);
    });
}

void TOrderBSOForms::ShowValues(const TIDs &AOrders)
{
    TWaitCursor wait;
    // A counter and not a flag, so locks can nest; both the normal and the exception path must
    // lower it again.
    ++FDataChangedLock;
    try {
        TTableUpdateLock update(FTable, false);
        FSavedBSOs.clear();
        while (FTable->RecordCount() > 0) {
            FTable->First();
            FTable->Delete();
        }
        if (FOrderField && !AOrders.isEmpty()) {
            QList<TOrdBSORow> rows;
            FBSOs->ForEachRead(
                [&] {
                    if (!AOrders.contains(FOrderField->Value()))
                        return;
                    TVariant money = FBSOs->Money()->AsVariant();
                    // Money is required in the list, so a stored form without an amount is shown
                    // with an explicit zero.
                    if (money.IsNull())
                        money = TVariant(TMoney());
                    rows.append({FBSOs->Cur(), money, FBSOs->Notes()->AsVariant()});
                },
                feoNoSetWaitCursor);
            for (const TOrdBSORow &row : rows) {
                FSavedBSOs.append(row.BSO);
                AppendPosted(FTable, [&] {
                    FTable->BSO()->ID()->SetValue(row.BSO);
                    FTable->Money()->SetAsVariant(row.Money);
                    FTable->Notes()->SetAsVariant(row.Notes);
                });
            }
        }
    } catch (...) {
        --FDataChangedLock;
        throw;
    }
    --FDataChangedLock;
    // Cleared last, because the deletions and additions above have set it.
    FBSOChanged = false;
}

void TOrderBSOForms::GetFreeBSOs(TIDs &AFree, TID &ARecommended)
{
    TWaitCursor wait;
    AFree.clear();
    ARecommended.clear();
    const TIDs occupied = ListedBSOs();
    TDateTime bestDate = 0;
    QString bestName;
    FBSOs->ForEachRead(
        [&] {
            const TID id = FBSOs->Cur();
            if (occupied.contains(id))
                return;
            // A form from the baseline that the user has taken off the list is offered again,
            // although its record still names the order until the change is applied. Other forms
            // must be neither cancelled nor tied to an order.
            if (!FSavedBSOs.contains(id) &&
                (FBSOs->Cancelled()->Value() || !FBSOs->Order()->Value().isEmpty()))
                return;
            AFree.append(id);
            const TDateTime date = FBSOs->Date()->Value();
            const QString name = OrdBSOName(FBSOs);
            // The earliest date wins, then the lowest number. With АА000007 and АА000006 of 1
            // March and АА000005 of 2 March, АА000006 is recommended.
            if (ARecommended.isEmpty() || date < bestDate ||
                (date == bestDate && name.compare(bestName, Qt::CaseInsensitive) < 0)) {
                ARecommended = id;
                bestDate = date;
                bestName = name;
            }
        },
        feoNoSetWaitCursor);
}

void TOrderBSOForms::AddBSO(const TID &ABSO)
{
    TMoney money;
    // Only the first form asks for an amount. For later ones it stays zero, which AppendRow leaves
    // unset.
    if (FTable->RecordCount() == 0 && OnGetMoney)
        OnGetMoney(money);
    AddBSO(ABSO, money);
}

void TOrderBSOForms::AddBSO(const TID &ABSO, TMoney AMoney)
{
    TVariant notes;
    {
        TTableReadLock lock(FBSOs);
        // The form's own notes are copied into the row because ApplyValues writes the row's notes
        // back; without this, saving would wipe them.
        if (FBSOs->Locate(ABSO))
            notes = FBSOs->Notes()->AsVariant();
    }
    AppendRow(ABSO, AMoney, notes);
}

void TOrderBSOForms::CheckValues(const TIDs &AOrders)
{
    // Stops at the first bad row and changes no data. ApplyValues repeats none of these checks and
    // would move a form away from another order, so this must run before it.
    TTableReadLock bsoLock(FBSOs);
    TTableReadLock rowsLock(FTable);
    TIDs seen;
    for (FTable->First(); !FTable->Eof(); FTable->Next()) {
        const TID id = FTable->BSO()->ID()->Value();
        // A form no longer in the table is passed over here, and ApplyValues skips it too.
        if (!FBSOs->Locate(id))
            continue;
        const QString name = OrdBSOName(FBSOs);
        if (seen.contains(id))
            throw Exception(QStringLiteral("Бланк %1 указан дважды").arg(name));
        seen.append(id);
        if (FBSOs->Cancelled()->Value())
            throw Exception(QStringLiteral("Нельзя использовать бланк %1, т.к. он списан").arg(name));
        const TID linked = FOrderField ? FOrderField->Value() : TID();
        if (!linked.isEmpty() && !AOrders.contains(linked))
            throw Exception(
                QStringLiteral("Нельзя использовать бланк %1, т.к. он привязан к другому заказу:\r\n%2")
                    .arg(name, FBSOs->Order()->Value()));
    }
}

void TOrderBSOForms::ApplyValues(const TIDs &AOrders)
{
    const TDateTime now = LocalDateTimeNow();
    QList<TOrdBSORow> rows;
    FTable->ForEachRead(
        [&] {
            rows.append({FTable->BSO()->ID()->Value(), FTable->Money()->AsVariant(),
                         FTable->Notes()->AsVariant()});
        },
        feoNoSetWaitCursor);
    // The forms are compared with the baseline by ID. With A and B saved and B and C listed, A is
    // released while B and C are written.
    TIDs listed;
    for (const TOrdBSORow &row : rows)
        listed.append(row.BSO);
    TTlmLookupField *employee = FBSOs->Employee();
    TTableUpdateLock lock(FBSOs, true);
    for (const TID &saved : FSavedBSOs) {
        if (listed.contains(saved) || !FBSOs->Locate(saved))
            continue;
        // Releasing clears the employee, the order, the processing time and the amount, but keeps
        // the notes.
        FBSOs->Edit();
        if (employee)
            employee->ID()->Clear();
        if (FOrderField)
            FOrderField->Clear();
        FBSOs->ProcessDateTime()->SetValue(0);
        FBSOs->Money()->Clear();
        FBSOs->Post();
    }
    ITlmUserSession *session = TableUserSession();
    for (const TOrdBSORow &row : rows) {
        if (!FBSOs->Locate(row.BSO))
            continue;
        FBSOs->Edit();
        // An employee already recorded on the form is kept; the current user's is filled in only
        // where there is none.
        if (employee && employee->ID()->IsNull() && session)
            employee->ID()->SetValue(session->UserEmployee());
        // A form tied to any of the given orders keeps its link, the rest go to the first. For
        // orders 10 and 11, a form on 11 stays there and an unlinked one goes to 10.
        if (FOrderField && !AOrders.isEmpty() && !AOrders.contains(FOrderField->Value()))
            FOrderField->SetValue(AOrders.first());
        // The first processing time is kept, so saving again does not move it. Forms stamped in
        // one call share the same moment.
        if (FBSOs->ProcessDateTime()->Date()->IsNull())
            FBSOs->ProcessDateTime()->SetValueLocal(now);
        FBSOs->Money()->SetAsVariant(row.Money);
        FBSOs->Notes()->SetAsVariant(row.Notes);
        FBSOs->Post();
    }
}

void TOrderBSOForms::ValuesApplied()
{
    // Call after ApplyValues has succeeded. Until then FSavedBSOs holds the old baseline, from
    // which ApplyValues knows which forms to release.
    FSavedBSOs = ListedBSOs();
    FBSOChanged = false;
}

// ---------------------------------------------------------------- a range of forms

namespace
{

// The series and number of the first form; false when the text is no form
// number.
bool OrdBSOFirst(TBSOTable *ABSOs, const QString &AFirst, QString &ASeries, int &ANumber,
                 QString *ATransformed = nullptr)
{
    const QString text = MultiBSOTransformNumber(ABSOs, AFirst);
    // Handed back before the split, so that the caller can quote the text in its error even when
    // it is no form number.
    if (ATransformed)
        *ATransformed = text;
    return SplitBSONumber(text, ASeries, ANumber);
}

QString OrdBSONumber(const QString &ASeries, qint64 ANumber)
{
    // Series "АА" and number 42 give "АА000042".
    return ASeries + IntToZeroPaddedStr(ANumber, OrdBSONumberDigits);
}

} // namespace

QString MultiBSOTransformNumber(TBSOTable *ABSOs, const QString &AFirst)
{
    return ABSOs->NameField()->TransformEditingString(AFirst);
}

QString MultiBSOLastNumber(TBSOTable *ABSOs, const QString &AFirst, const QString &ACount)
{
    QString series;
    int number = 0, count = 0;
    // The sum is taken in 64 bits so that a huge count cannot overflow before the limit is tested.
    // АА000010 with a count of 5 ends at АА000014. Bad input gives an empty string here, where
    // AddMultiBSO raises.
    if (!OrdBSOFirst(ABSOs, AFirst, series, number) || !TryTextToInt(ACount, count) || count < 1 ||
        qint64(number) + count - 1 > OrdBSOLastNumber)
        return QString();
    return OrdBSONumber(series, qint64(number) + count - 1);
}

QStringList AddMultiBSO(TBSOTable *ABSOs, const QString &AFirst, const QString &ACount)
{
    QString series, text;
    int number = 0;
    if (!OrdBSOFirst(ABSOs, AFirst, series, number, &text))
        RaiseInvalidBSONumber(text);
    // The search among existing names is case-sensitive, so the series is brought to upper case
    // before names are built and compared.
    series = QLocale().toUpper(series);
    const int count = TextToInt(ACount);
    if (count <= 0)
        throw Exception(QStringLiteral("Число бланков должно быть больше нуля"));
    // Checked for the whole run before anything is added, so a run that is too long adds nothing.
    // From 999998 at most 999999 - 999998 + 1 = 2 forms fit.
    if (qint64(number) + count - 1 > OrdBSOLastNumber)
        throw Exception(QStringLiteral("Номер бланка не может быть больше 999999: начиная с "
                                       "номера %1 можно добавить не более %2 бланков.")
                            .arg(OrdBSONumber(series, number),
                                 QString::number(OrdBSOLastNumber - number + 1)));
    QSet<QString> existing;
    // The names are read once instead of searching the table for each number. New names need not
    // join the set, as numbers within a run do not repeat.
    ABSOs->ForEachRead([&] { existing.insert(OrdBSOName(ABSOs)); }, feoNoSetWaitCursor);
    QStringList skipped;
    const TDateTime today = LocalDateToday();
    TTableUpdateLock lock(ABSOs, true);
    for (int k = 0; k < count; ++k) {
        const QString name = OrdBSONumber(series, qint64(number) + k);
        // An existing number does not stop the run: it is reported in the returned list and the
        // remaining forms are still added.
        if (existing.contains(name)) {
            skipped << QStringLiteral("Бланк ") + name +
                           QStringLiteral(" проигнорирован, т.к. уже был внесен ранее");
            continue;
        }
        AppendPosted(ABSOs, [&] {
            ABSOs->NameField()->SetValue(name);
            ABSOs->Date()->SetValue(today);
        });
    }
    return skipped;
}
