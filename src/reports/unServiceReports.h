#pragma once
// The services and goods report ("Услуги и товары"): how much of each
// service and good the orders of the report period sold, charged and were
// paid for, broken down by service, by service mark, by item and by item
// category. The base walks the service lines once and hands each sold
// quantity, with its share of the line's sum and of the order's payments, to
// SetReportValues; the descendants find their rows by a hash of their key.
// The four tables fill the day summary's row blocks "SERVICESREPORT",
// "SERVICEMARKSREPORT", "SERVICEINITEMSREPORT" and
// "SERVICEINITEMTYPESREPORT", so their field names and macros are a template
// interface.
//
// A line of an order with items is spread over the report period: its sum
// per day of the order, per item, times the days of the order within the
// period; a line of an order without items counts whole.
#include "reports/unReportTables.h"

#include <QHash>

#include <vector>

class TTlmFloatField;
class TTlmLookupField;
class TTlmLookupArrField;

// Where one sold quantity belongs.
struct TServiceReportPoint {
    TID Service;
    TID Item;     // empty for an order without items
    TID ItemType; // likewise
};

class TCustomServiceReportTable : public TTlmReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCustomServiceReportTable"); }

    TTlmFloatField *Count() const { return FCount; }
    // The field "Orders".
    TTlmRefsField *OrderIDs() const { return FOrders; }
    TTlmIntegerField *OrderCount() const { return FOrderCount; }
    TTlmCurrencyField *Price() const { return FPrice; }
    TTlmCurrencyField *PriceReceived() const { return FPriceReceived; }

protected:
    void CreateFields() override;
    // Fills the values of the rows a descendant appended before calling it.
    void DoBuild() override;
    // The key fields, first of all; none here.
    virtual void CreateKeyFields() {}
    // Hands the values of a point to its rows (AddReportValues on each).
    virtual void SetReportValues(const TServiceReportPoint &APoint, const TID &AOrder,
                                 double ACount, TMoney APrice, TMoney APriceReceived) = 0;
    // On the current row: the order once (when given), and the count, price
    // and payment when not zero. The values are gathered and written to the
    // rows when the build ends.
    void AddReportValues(const TServiceReportPoint &APoint, const TID &AOrder, double ACount,
                         TMoney APrice, TMoney APriceReceived);
    // Makes the row whose key field holds the identifier current (a hash of
    // the rows, made on first use in a build); false when there is none.
    bool LocateKeyRow(TTlmRefField *AKey, const TID &AValue);

private:
    struct TRowValues;
    TTlmFloatField *FCount = nullptr;
    TTlmRefsField *FOrders = nullptr;
    TTlmIntegerField *FOrderCount = nullptr;
    TTlmCurrencyField *FPrice = nullptr;
    TTlmCurrencyField *FPriceReceived = nullptr;
    std::vector<TRowValues> *FValues = nullptr;
    QHash<TTlmRefField *, QHash<TID, qint32>> FKeyRows;
};

class TServiceReportTable : public TCustomServiceReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TServiceReportTable"); }
    const TLookupOrRef &Service() const { return FService; }
    TTlmIntegerField *ServiceImageIndex() const { return FServiceImageIndex; }
    const TLookupArrOrRefs &ServiceMarks() const { return FServiceMarks; }
    TTlmStringField *Measure() const { return FMeasure; }

    int CurrentImageIndex() override;
    // The inherited attributes, then the style of the service's marks.
    void CurrentColoringAttribs(TTlmField *AField, TTlmTableColoringAttribs &AAttribs) override;

protected:
    void Create() override;
    void CreateKeyFields() override;
    void DoBuild() override;
    void SetReportValues(const TServiceReportPoint &APoint, const TID &AOrder, double ACount,
                         TMoney APrice, TMoney APriceReceived) override;

private:
    TLookupOrRef FService;
    TTlmIntegerField *FServiceImageIndex = nullptr;
    TLookupArrOrRefs FServiceMarks;
    TTlmStringField *FMeasure = nullptr;
};

class TServiceMarksReportTable : public TCustomServiceReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TServiceMarksReportTable"); }
    const TLookupOrRef &ServiceMark() const { return FServiceMark; }

protected:
    void Create() override;
    void CreateKeyFields() override;
    void DoBuild() override;
    void SetReportValues(const TServiceReportPoint &APoint, const TID &AOrder, double ACount,
                         TMoney APrice, TMoney APriceReceived) override;

private:
    TLookupOrRef FServiceMark;
    QHash<TID, TIDs> FServiceMarksOf;
};

class TServiceInItemReportTable : public TCustomServiceReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TServiceInItemReportTable"); }
    const TLookupOrRef &Room() const { return FRoom; }
    const TLookupOrRef &RoomType() const { return FRoomType; }

protected:
    void Create() override;
    void CreateKeyFields() override;
    void DoBuild() override;
    void SetReportValues(const TServiceReportPoint &APoint, const TID &AOrder, double ACount,
                         TMoney APrice, TMoney APriceReceived) override;

private:
    TLookupOrRef FRoom;
    TLookupOrRef FRoomType;
};

class TServiceInItemTypeReportTable : public TCustomServiceReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TServiceInItemTypeReportTable"); }
    const TLookupOrRef &RoomType() const { return FRoomType; }

protected:
    void Create() override;
    void CreateKeyFields() override;
    void DoBuild() override;
    void SetReportValues(const TServiceReportPoint &APoint, const TID &AOrder, double ACount,
                         TMoney APrice, TMoney APriceReceived) override;

private:
    TLookupOrRef FRoomType;
};
