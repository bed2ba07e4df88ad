/*
 * Keeps the stock table in step with the goods' catalogue and the receipts, and carries out the
 * changes of receipts. Control starts with filling the rows from the catalogue, then the recount
 * sums the receipts into those rows, so a recount before a filling that yields rows raises.
 * Receipts are added and moved directly in the receipts table; nothing here recounts afterwards,
 * so the caller has to do it for the stock figures to follow. Typed numbers and counts pass
 * through shared parsing, which keeps the number preview, the check and the created pieces on the
 * same rules.
 */
#include "backoffice/services/unDepotStock.h"

#include "base/process/cuExceptions.h"
#include "engine/fields/unLookupFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmRecordAccess.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/persons/unEmployeesTables.h"
#include "orders/tables/unServicesTables.h"

#include <QHash>
#include <QLocale>

#include <cmath>
#include <limits>

const QString sDepotNoStock = QStringLiteral(
    "Нет позиций, доступных для добавления на склад. Сначала включите возможность использования на "
    "складе у нужных позиций в разделе Услуги и товары");

namespace
{

constexpr int kDsModuleBarcodeScanner = 19;

// Tolerates rounding noise of a double: 2.0000000001 passes as whole, 2.5 does not.
bool DsIsWhole(double AValue)
{
    return std::fabs(AValue - std::round(AValue)) < 1e-9;
}

// Falls back to the raw identifier when the person can't be found, so a refusal message still
// names some holder.
QString DsHolderName(const TID &AEmployee)
{
    if (!PersonsTable || AEmployee.isEmpty())
        return AEmployee;
    TTableReadLock lock(PersonsTable);
    return PersonsTable->Locate(AEmployee) ? PersonsTable->CurrentDisplayName() : AEmployee;
}

} // namespace

// ---------------------------------------------------------------- stock table

void TDepotStockTable::CreateIndependentEx(TServicesTable *AServices)
{
    // Set before the table is created, because CreateFields reads the catalogue to choose the kind
    // of the good's field and to find the marks table.
    FServices = AServices;
    if (AServices)
        SetImageIndex(AServices->ImageIndex());
    CreateIndependent(etoSmallDictionary);
}

void TDepotStockTable::CreateFields()
{
    TTlmTable::CreateFields();
    // With a display name available the good is a lookup field and the table sorts by it;
    // otherwise a plain reference takes its place and no default sort is set. Both are key fields
    // and end up in FService, so the rest of the code needn't know which was made.
    if (FServices && FServices->DisplayNameField()) {
        TTlmLookupField *lookup = AddLookupField(QStringLiteral("Service"), QStringLiteral("Товар"),
                                                 {foKey, foReadOnly}, FServices);
        FService = lookup->ID();
        SetSortFieldsByDefault({lookup->Name()});
    } else {
        FService = AddRefField(QStringLiteral("Service"), QStringLiteral("Товар"), FServices,
                               {foKey, foReadOnly});
    }
    TTlmTable *marks = FServices ? FServices->MarksTable() : nullptr;
    FServiceTypes = AddRefsField(QStringLiteral("ServiceTypes"),
                                 FServices && FServices->Marks() ? FServices->Marks()->Caption()
                                                                 : QStringLiteral("Метки"),
                                 marks, {foFilter, foReadOnly});
    FCountDepot = AddFloatField(QStringLiteral("CountDepot"), QStringLiteral("На складе"), {foReadOnly});
    FCountEmployee =
        AddFloatField(QStringLiteral("CountEmployee"), QStringLiteral("У сотрудников"), {foReadOnly});
    FCountTotal = AddFloatField(QStringLiteral("CountTotal"), QStringLiteral("Всего в наличии"),
                                {foReadOnly, foNoStore});
    // The total is derived from the other two counts and isn't stored. It stays empty when both
    // are empty, which keeps "no receipts" apart from zero; one empty side counts as 0, so 5 in
    // stock and nothing held gives 5.
    FCountTotal->InitCalcByEvent({FCountDepot, FCountEmployee}, [this] {
        if (FCountDepot->IsNull() && FCountEmployee->IsNull()) {
            FCountTotal->SetAsVariant(TVariant());
            return;
        }
        const double depot = FCountDepot->IsNull() ? 0 : FCountDepot->Value();
        const double employee = FCountEmployee->IsNull() ? 0 : FCountEmployee->Value();
        FCountTotal->SetValue(depot + employee);
    });
    FMeasure = AddStringField(QStringLiteral("Measure"), QStringLiteral("Единица измерения"),
                              {foReadOnly, foWidthSmall, foAlignCenter});
    FBarcode = AddStringField(QStringLiteral("Barcode"), QStringLiteral("Штрихкод"), {foReadOnly});
    FBarcode->NeedModule(kDsModuleBarcodeScanner);
}

// Shows the good's own image when the catalogue has the row's identifier, which works because
// stock rows share identifiers with goods. Otherwise the table's image is used.
int TDepotStockTable::CurrentImageIndex()
{
    if (FServices) {
        TTableReadLock lock(FServices);
        if (FServices->Locate(Cur()))
            return FServices->CurrentImageIndex();
    }
    return ImageIndex();
}

void TDepotStockTable::FillStock(TDateTime AToday)
{
    TTableUpdateLock lock(this, false);
    // Clearing comes before the catalogue check, so a missing catalogue or missing warehouse flag
    // leaves an empty table rather than old rows.
    Clear();
    if (!FServices || !FServices->UseInDepot())
        return;
    struct TRow {
        TID ID;
        TIDs Marks;
        QString Measure, Barcode;
    };
    // Rows are copied out first and written after the read lock is released, so the catalogue
    // isn't held while this table is being appended to.
    QList<TRow> rows;
    {
        TTableReadLock read(FServices);
        for (FServices->First(); !FServices->Eof(); FServices->Next()) {
            // A good must pass all three tests: marked for the warehouse, actual on the given day
            // and readable by the current user.
            if (!FServices->UseInDepot()->Value() || !FServices->CurrentIsActualOnDate(false, AToday) ||
                !CurrentCheckReadAccess(FServices, false))
                continue;
            TRow row;
            row.ID = FServices->Cur();
            if (FServices->Marks())
                row.Marks = FServices->Marks()->GetIDs();
            row.Measure = FServices->Measure()->AsVariant().ToText();
            if (FServices->Barcode())
                row.Barcode = FServices->Barcode()->AsVariant().ToText();
            rows << row;
        }
    }
    for (const TRow &row : rows) {
        // The row takes the good's identifier. Recount relies on this when it matches a receipt's
        // good against row identifiers. The counts are left unset here.
        AppendWithID(row.ID);
        FService->SetValue(row.ID);
        FServiceTypes->SetAsVariant(row.Marks.isEmpty() ? TVariant() : TVariant(QStringList(row.Marks)));
        FMeasure->SetAsVariant(TVariant(row.Measure));
        FBarcode->SetAsVariant(TVariant(row.Barcode));
        Post();
    }
    First();
}

// Sums in memory first, then writes each row once. Receipts are read in a single pass, and the
// rows of this table are edited only after that pass has ended.
void TDepotStockTable::Recount(TDepotInstsTable *AInsts)
{
    if (IsEmpty())
        throw Exception(sDepotNoStock);
    struct TCounts {
        // The flags tell "no receipt found" from a sum of 0: without a receipt the field is
        // emptied, while receipts adding up to 0 show 0.
        bool HasDepot = false, HasEmployee = false;
        double Depot = 0, Employee = 0;
    };
    QHash<TID, TCounts> counts;
    {
        TTableReadLock read(this);
        // Seeding the hash with the table's rows makes it the filter for the receipts: a good that
        // has no row here isn't found below and is skipped.
        for (First(); !Eof(); Next())
            counts.insert(Cur(), {});
    }
    if (AInsts) {
        TTableReadLock read(AInsts);
        TTlmRefField *service = AInsts->Service();
        TTlmEnumField *state = AInsts->State();
        TTlmCustomFloatField *count = AInsts->Count();
        TTlmRefField *employee = AInsts->Employee();
        for (AInsts->First(); !AInsts->Eof(); AInsts->Next()) {
            // Written-off and returned receipts drop out of both counts.
            if (state->AsVariant().ToInteger() != disInStock)
                continue;
            auto it = counts.find(service->Value());
            if (it == counts.end() || count->IsNull())
                continue;
            // A receipt without a holder counts as in the warehouse, one with a holder as held by
            // employees. Receipts of 3 and 2 without a holder and 1 with one give 5 and 1, hence a
            // total of 6.
            if (employee->IsNull()) {
                it->Depot += count->Value();
                it->HasDepot = true;
            } else {
                it->Employee += count->Value();
                it->HasEmployee = true;
            }
        }
    }
    TTableUpdateLock lock(this, true);
    for (First(); !Eof(); Next()) {
        // Rows without receipts are written as well, which empties figures left from an earlier
        // recount.
        const TCounts c = counts.value(Cur());
        Edit();
        FCountDepot->SetAsVariant(c.HasDepot ? TVariant(c.Depot) : TVariant());
        FCountEmployee->SetAsVariant(c.HasEmployee ? TVariant(c.Employee) : TVariant());
        Post();
    }
}

// ---------------------------------------------------------------- numbers and counts

bool SplitTrailingNumber(const QString &AText, TTrailingNumber &ANumber)
{
    // Walks back from the end over digits, so only the last run counts: "A12B7" splits into "A12B"
    // and 7, and "12B" has no trailing number.
    qsizetype start = AText.size();
    while (start > 0 && AText.at(start - 1).isDigit())
        --start;
    const QString digits = AText.mid(start);
    if (digits.isEmpty())
        return false;
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    // At most 18 digits are accepted, leading zeros included. This leaves room in a 64-bit integer
    // to add a piece count to the value without overflow. ANumber is untouched on failure.
    if (!ok || digits.size() > 18)
        return false;
    ANumber.Prefix = AText.left(start);
    ANumber.Width = int(digits.size());
    ANumber.Value = value;
    return true;
}

bool ParseDepotCount(const QString &AText, double &ACount)
{
    QString text;
    for (QChar c : AText) {
        // Blanks are dropped wherever they stand, including the no-break and narrow no-break
        // spaces used to group thousands, so "1 250,5" reads as 1250.5. A comma is taken as the
        // decimal separator, so "1,250" is 1.25 and "1,250.5" fails with two points.
        if (c.isSpace() || c == QChar(0x00A0) || c == QChar(0x202F))
            continue;
        text += c == QLatin1Char(',') ? QLatin1Char('.') : c;
    }
    if (text.isEmpty())
        return false;
    bool ok = false;
    ACount = QLocale::c().toDouble(text, &ok);
    // Infinity and not-a-number are refused even if the conversion accepts them. ACount may
    // already have been overwritten when the answer is false.
    return ok && std::isfinite(ACount);
}

QString DepotLastNumber(const QString &AFirstNumber, const QString &ACount)
{
    TTrailingNumber number;
    if (!SplitTrailingNumber(AFirstNumber, number))
        return {};
    // Numbering starts from 1 when the typed digits are all zeros, as in DepotPieceNumbers.
    const qint64 start = number.Value == 0 ? 1 : number.Value;
    double count = 0;
    if (!ParseDepotCount(ACount, count) || count <= 0)
        return {};
    if (count <= 1)
        return AFirstNumber;
    if (!DsIsWhole(count))
        return {};
    // The first number is itself one of the pieces, hence the minus 1: "A007" with a count of 3
    // gives 7 + 3 - 1, "A009". The width is a minimum, so "A99" with 2 grows to "A100".
    return number.Prefix +
           QStringLiteral("%1").arg(start + qint64(std::llround(count)) - 1, number.Width, 10,
                                    QLatin1Char('0'));
}

double CheckDepotCount(const QString &AText, bool AInstances)
{
    if (AText.trimmed().isEmpty())
        throw Exception(QStringLiteral("Укажите количество"));
    double count = 0;
    const bool number = ParseDepotCount(AText, count);
    // Pieces need a whole count up to 100000, which also bounds the records one receipt can
    // create. A batch may be a fraction up to 1, such as 0.5, but above 1 it must be whole: 1.5 is
    // refused and 2 passes.
    const bool valid = number && count > 0 &&
                       (AInstances ? DsIsWhole(count) && count <= 100000 : count <= 1 || DsIsWhole(count));
    if (!valid)
        throw Exception(QStringLiteral("Количество указано некорректно"));
    // For pieces the tolerated noise is rounded away; a batch keeps the value as typed.
    return AInstances ? double(std::llround(count)) : count;
}

QStringList DepotPieceNumbers(const QString &AFirstNumber, int ACount, bool &ASplit)
{
    QStringList numbers;
    TTrailingNumber number;
    ASplit = SplitTrailingNumber(AFirstNumber, number);
    // "A000" for two pieces gives "A001" and "A002"; "A098" for three gives "A098", "A099" and
    // "A100". Without trailing digits the start is unused and the text is repeated ACount times.
    const qint64 start = !ASplit || number.Value == 0 ? 1 : number.Value;
    for (int i = 0; i < ACount; ++i)
        numbers << (ASplit ? number.Prefix +
                                 QStringLiteral("%1").arg(start + i, number.Width, 10, QLatin1Char('0'))
                           : AFirstNumber);
    return numbers;
}

TIDs AddDepotReceipt(TDepotInstsTable *AInsts, const TDepotReceipt &AReceipt, QStringList &ANotes)
{
    TIDs added;
    if (!AInsts)
        return added;
    TTableUpdateLock lock(AInsts, true);
    // Writes what piece and batch records share, so it must run between Append and Post. Source
    // fields the receipt leaves empty are not assigned.
    auto fill = [&] {
        AInsts->Service()->SetValue(AReceipt.Service);
        if (!AReceipt.SourcePartner.isEmpty())
            AInsts->SourcePartner()->SetValue(AReceipt.SourcePartner);
        if (!AReceipt.SourceDate.IsNull())
            AInsts->SourceDate()->SetAsVariant(AReceipt.SourceDate);
        if (!AReceipt.SourcePrice.IsNull())
            AInsts->SourcePrice()->SetAsVariant(AReceipt.SourcePrice);
    };
    if (AReceipt.Instances) {
        bool split = false;
        const QStringList numbers =
            DepotPieceNumbers(AReceipt.FirstNumber, int(std::llround(AReceipt.Count)), split);
        for (const QString &number : numbers) {
            // The duplicate check applies only to generated numbers. Without trailing digits the
            // pieces share one text, so checking would reject each piece after the first. A
            // skipped number isn't replaced: three pieces with one already present add two
            // records.
            if (split && AInsts->Locate1(AInsts->NumName(), TVariant(number))) {
                ANotes << QStringLiteral("Товар ") + number +
                              QStringLiteral(" проигнорирован, т.к. уже был внесен ранее");
                continue;
            }
            AInsts->Append();
            fill();
            AInsts->NumName()->SetAsVariant(TVariant(number));
            AInsts->Count()->SetValue(1);
            AInsts->Post();
            added << AInsts->Cur();
        }
    } else {
        AInsts->Append();
        fill();
        // A batch is one record holding the whole count, and no number is written to it.
        AInsts->Count()->SetValue(AReceipt.Count);
        AInsts->Post();
        added << AInsts->Cur();
    }
    return added;
}

// ---------------------------------------------------------------- moves

TDepotMoveResult ProcessDepotInsts(TDepotInstsTable *AInsts, const TIDs &AIDs, TDepotMove AMove,
                                   const TID &AEmployee, TMoney APrice, TDateTime AToday)
{
    TDepotMoveResult result;
    if (!AInsts)
        return result;
    TTableUpdateLock lock(AInsts, true);
    for (const TID &id : AIDs) {
        // Identifiers no longer in the table are passed over without a message, so Changed and
        // Messages together may be shorter than AIDs.
        if (!AInsts->Locate(id))
            continue;
        const QString name = AInsts->NumName()->AsVariant().ToText();
        const int state = AInsts->State()->AsVariant().ToInteger();
        const TID holder = AInsts->Employee()->Value();
        const QString notInStock = QStringLiteral(". Товара нет в наличии");
        QString refusal;
        switch (AMove) {
        case dmIssue:
            // The holder is tested before the state so that the message can name who has the item.
            // An identifier listed twice is issued once; the second pass finds the new holder and
            // is refused.
            if (!holder.isEmpty())
                refusal = QStringLiteral("Нельзя выдать ") + name +
                          QStringLiteral(". Товар был ранее выдан сотруднику ") + DsHolderName(holder);
            else if (state != disInStock)
                refusal = QStringLiteral("Нельзя выдать ") + name + notInStock;
            break;
        case dmWriteOff:
            if (state != disInStock)
                refusal = QStringLiteral("Нельзя списать ") + name + notInStock;
            break;
        case dmReturnToSupplier:
            if (state != disInStock)
                refusal = QStringLiteral("Нельзя вернуть ") + name + notInStock;
            break;
        case dmReturnFromEmployee:
            if (holder.isEmpty())
                refusal = QStringLiteral("Нельзя вернуть ") + name +
                          QStringLiteral(", т.к. товар не находится у сотрудника");
            else if (state != disInStock)
                refusal = QStringLiteral("Нельзя вернуть ") + name + notInStock;
            break;
        case dmCancelWriteOff:
            if (state != disWrittenOff)
                refusal = QStringLiteral("Нельзя отменить списание ") + name +
                          QStringLiteral(". Товар не был списан");
            break;
        case dmCancelReturn:
            if (state != disReturned)
                refusal = QStringLiteral("Нельзя отменить возврат ") + name +
                          QStringLiteral(". Товар не был ранее возвращен");
            break;
        }
        if (!refusal.isEmpty()) {
            result.Messages << refusal;
            continue;
        }
        AInsts->Edit();
        switch (AMove) {
        case dmIssue:
            AInsts->Employee()->SetValue(AEmployee);
            AInsts->EmployeeDeliveryDate()->SetValue(AToday);
            break;
        case dmWriteOff:
        case dmReturnToSupplier:
            // The holder is left alone by both moves, so a record written off while with an
            // employee is still with that employee after the write-off is cancelled. A write-off
            // stores a default amount instead of APrice.
            AInsts->State()->SetAsVariant(
                TVariant(int(AMove == dmWriteOff ? disWrittenOff : disReturned)));
            AInsts->ProcessDate()->SetValue(AToday);
            AInsts->ProcessPrice()->SetAsVariant(TVariant(AMove == dmWriteOff ? TMoney() : APrice));
            break;
        case dmReturnFromEmployee:
            AInsts->Employee()->SetAsVariant(TVariant());
            AInsts->EmployeeDeliveryDate()->SetAsVariant(TVariant());
            break;
        case dmCancelWriteOff:
        case dmCancelReturn:
            // Both cancellations undo the same three fields, including the date and price, so no
            // trace of the earlier processing stays on a record in stock.
            AInsts->State()->SetAsVariant(TVariant(int(disInStock)));
            AInsts->ProcessDate()->SetAsVariant(TVariant());
            AInsts->ProcessPrice()->SetAsVariant(TVariant());
            break;
        }
        AInsts->Post();
        result.Changed << id;
    }
    return result;
}

double DepotInstsTotalCount(TDepotInstsTable *AInsts, const TIDs &AIDs)
{
    double total = 0;
    if (!AInsts)
        return total;
    TTableReadLock lock(AInsts);
    // Missing records and empty counts add nothing, while an identifier listed twice is added
    // twice.
    for (const TID &id : AIDs)
        if (AInsts->Locate(id) && !AInsts->Count()->IsNull())
            total += AInsts->Count()->Value();
    return total;
}

TIDs RefineDepotCount(TDepotInstsTable *AInsts, const TIDs &AIDs, double ACount)
{
    const double total = DepotInstsTotalCount(AInsts, AIDs);
    // When the records already hold the wanted amount, within rounding noise, the list is returned
    // unchanged and no record is split. Otherwise the total is passed along with the wanted count:
    // records of 3 and 4 with 5 wanted call ExtractCount with 5 and 7.
    if (std::fabs(total - ACount) < 1e-9)
        return AIDs;
    return AInsts->ExtractCount(AIDs, ACount, total);
}
