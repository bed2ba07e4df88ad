/*
 * Makes the database tables with the cash-box modules switched on and takes a reference on each,
 * then the destructor drops the references in reverse order and clears the registered variables
 * that still point at these tables.
 */
#include "CashboxFixture.h"

#include "model/unBSOTable.h"

CashboxDataBase::CashboxDataBase()
{
    RegisterBSOTables();
    Modules = {16, 17,  18,  47,      50,       512,     513,      16384, 8388616,
               2,  560, 590, 1048576, 33554432, 8388607, 16777216, 32,    45};
    for (TTlmTable **var : {&BSOTable})
        CheckTableCreated(var);
    // This waits until Modules is filled, since each table's activity is worked out from it.
    for (int i = 0; i < TableCount(); ++i) {
        Tables(i)->UpdateActiveByModules();
        Tables(i)->IncRefCount();
    }
}

CashboxDataBase::~CashboxDataBase()
{
    for (int i = TableCount() - 1; i >= 0; --i)
        Tables(i)->DecRefCount();
    // The variables of the tables made here go with them.
    TTlmTableDescriptors &descriptors = TableDescriptors();
    for (int i = 0; i < descriptors.Count(); ++i) {
        TTlmTable **var = descriptors.Items(i)->TableVar();
        for (int t = 0; t < TableCount(); ++t)
            if (*var == Tables(t))
                *var = nullptr;
    }
}
