#pragma once
// Resource orders: bookings of a resource (a sauna, a hall) for a period. A
// cash record of the booking cash box may pay one. Declared here with what
// the cash box reads of them: the table, its module and its display name;
// the period, resource, prices and lines come with the resources.
#include "engine/unTlmTable.h"

constexpr int ModuleResources = 2;

class TResourceExecutionsTable : public TTlmTable
{
public:
    QString ClassName() const override { return QStringLiteral("TResourceExecutionsTable"); }

    TTlmStringField *FullName() const { return FFullName; }

protected:
    void Create() override;
    void CreateFields() override;

private:
    TTlmStringField *FFullName = nullptr;
};

extern TTlmTable *ResourceExecutionTable;
void RegisterResourceOrdersTable();
