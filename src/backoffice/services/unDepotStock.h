#pragma once
// The warehouse without its window: the stock table (one row per good kept in
// stock, with the counts in stock, held by employees and in all), the recount
// over the receipts, the numbering of received pieces, the check of a typed
// count and the six moves of receipts between states and holders.
#include "base/formulas/cuVariant.h"
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"
#include "base/values/cuMoney.h"
#include "engine/tables/unTlmTable.h"

#include <QStringList>

class TDepotInstsTable;
class TServicesTable;
class TTlmCustomFloatField;
class TTlmRefsField;

// The stock of goods: a table of no database, one row per good (the row's
// identifier is the good's), counts empty until the recount.
class TDepotStockTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TDepotStockTable"); }

    TTlmRefField *Service() const { return FService; }
    TTlmRefsField *ServiceTypes() const { return FServiceTypes; }
    TTlmCustomFloatField *CountDepot() const { return FCountDepot; }
    TTlmCustomFloatField *CountEmployee() const { return FCountEmployee; }
    TTlmCustomFloatField *CountTotal() const { return FCountTotal; }
    TTlmStringField *Measure() const { return FMeasure; }
    TTlmStringField *Barcode() const { return FBarcode; }

    // Made outside any database over the goods' catalogue.
    void CreateIndependentEx(TServicesTable *AServices);
    // One row per good kept in the warehouse, actual on the day and readable
    // by the user; the counts emptied.
    void FillStock(TDateTime AToday);
    // The counts of the receipts in stock; raises when there is no row.
    void Recount(TDepotInstsTable *AInsts);
    int CurrentImageIndex() override;

protected:
    void CreateFields() override;

private:
    TServicesTable *FServices = nullptr;
    TTlmRefField *FService = nullptr;
    TTlmRefsField *FServiceTypes = nullptr;
    TTlmCustomFloatField *FCountDepot = nullptr;
    TTlmCustomFloatField *FCountEmployee = nullptr;
    TTlmCustomFloatField *FCountTotal = nullptr;
    TTlmStringField *FMeasure = nullptr;
    TTlmStringField *FBarcode = nullptr;
};

// The refusal of the recount and of a receipt when no good is kept in stock.
extern const QString sDepotNoStock;

// A number split into a prefix and its trailing decimal digits ("A007":
// "A", width 3, value 7). False without trailing digits or when they do not
// fit an integer.
struct TTrailingNumber {
    QString Prefix;
    int Width = 0;
    qint64 Value = 0;
};
bool SplitTrailingNumber(const QString &AText, TTrailingNumber &ANumber);
// A typed count: blanks and the thousand separator ignored, "." or "," as the
// decimal separator. False when it is not a number.
bool ParseDepotCount(const QString &AText, double &ACount);
// The last number of the pieces shown while typing: empty when the first
// number has no trailing digits or the count is no number above 0 or not
// whole above 1; the first number for a count up to 1.
QString DepotLastNumber(const QString &AFirstNumber, const QString &ACount);
// The count of a receipt as typed: raises "Укажите количество" or
// "Количество указано некорректно" (pieces: a whole count above 0; a batch:
// above 0, whole when above 1).
double CheckDepotCount(const QString &AText, bool AInstances);
// The numbers of ACount pieces from the first number; without trailing
// digits every piece bears the typed number (ASplit false).
QStringList DepotPieceNumbers(const QString &AFirstNumber, int ACount, bool &ASplit);

// A receipt of a good.
struct TDepotReceipt {
    TID Service;
    bool Instances = false;
    QString FirstNumber; // pieces only
    double Count = 0;
    TID SourcePartner;
    TVariant SourceDate;
    TVariant SourcePrice;
};
// Appends the receipt's records (pieces whose number exists are skipped with
// a note) and answers the records added.
TIDs AddDepotReceipt(TDepotInstsTable *AInsts, const TDepotReceipt &AReceipt, QStringList &ANotes);

// The moves of receipts.
enum TDepotMove {
    dmIssue,              // "Выдать сотруднику"
    dmWriteOff,           // "Списать..."
    dmReturnToSupplier,   // "Вернуть поставщику..."
    dmReturnFromEmployee, // "Вернуть от сотрудника..."
    dmCancelWriteOff,     // "Отменить списание..."
    dmCancelReturn,       // "Отменить возврат поставщику..."
};
struct TDepotMoveResult {
    TIDs Changed;
    QStringList Messages;
};
// Moves the records one by one; a record that may not move yields its
// message and the others still move.
TDepotMoveResult ProcessDepotInsts(TDepotInstsTable *AInsts, const TIDs &AIDs, TDepotMove AMove,
                                   const TID &AEmployee, TMoney APrice, TDateTime AToday);
// The total count of the records (empty counts as 0).
double DepotInstsTotalCount(TDepotInstsTable *AInsts, const TIDs &AIDs);
// The records that hold exactly ACount: a smaller count splits a record and
// leaves the rest in stock under the old one.
TIDs RefineDepotCount(TDepotInstsTable *AInsts, const TIDs &AIDs, double ACount);
