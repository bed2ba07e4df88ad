#pragma once
// Acts of work done: a number, a date, and optionally the agreement and the
// invoice the act belongs to. Acts print from the "Act" template group; their
// macros reach the agreement ("AGR.") and the invoice ("INV.").
#include "base/values/cuDateTime.h"
#include "engine/tables/unTlmTable.h"

class TTlmDateField;
class TTlmRefField;
class TTlmStringField;

constexpr int ModuleActs = 16387;

class TActsTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TActsTable"); }
    TTlmRefField *Agreement() const { return FAgreement; }
    TTlmRefField *Invoice() const { return FInvoice; }
    TTlmDateField *Date() const { return FDate; }
    TTlmStringField *Number() const { return FNumber; }

    // The number of a new act by the general settings' mask (today by the
    // corrected clock).
    QString GenerateNextActNumber();
    QString GenerateNextActNumber(TDateTime AToday);

    QString CurrentDisplayName() override;
    TDateTime CurrentDataFileDate() override;
    void CurrentFillMacros(TMacros *AMacros) override;

protected:
    void Create() override;
    void CreateFields() override;

private:
    TTlmRefField *FAgreement = nullptr;
    TTlmRefField *FInvoice = nullptr;
    TTlmDateField *FDate = nullptr;
    TTlmStringField *FNumber = nullptr;
};

extern TTlmTable *ActsTable;
inline TActsTable *Acts()
{
    return static_cast<TActsTable *>(ActsTable);
}
// Registers "Acts" (V5) and module 16387 (once).
void RegisterActsTable();
