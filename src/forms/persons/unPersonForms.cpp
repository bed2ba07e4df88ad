#include "forms/persons/unPersonForms.h"

#include "base/cuLog.h"
#include "forms/persons/unPersonForm.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unPartnersTable.h"

bool ClientFormExecuteAddEx(const TAddFormParams &AParams, bool AAsCompany, const QString &AName,
                            const QString &AEmail, const QString &APhone)
{
    LogInfo(QStringLiteral("ClientFormExecuteAddEx"));
    return PersonFormExecuteAddEx(AParams, QStringLiteral("Добавление клиента"), AAsCompany, AEmail,
                                  APhone, AName);
}

bool ClientFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("ClientFormExecuteEdit"));
    return PersonFormExecuteEdit(AParams, QStringLiteral("Клиент"));
}

bool PartnerFormExecuteAddEx(const TAddFormParams &AParams, bool AAsCompany, const QString &AName)
{
    LogInfo(QStringLiteral("PartnerFormExecuteAddEx"));
    return PersonFormExecuteAddEx(AParams, QStringLiteral("Добавление партнера"), AAsCompany,
                                  QString(), QString(), AName);
}

bool PartnerFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("PartnerFormExecuteEdit"));
    return PersonFormExecuteEdit(AParams, QStringLiteral("Партнер"));
}

bool EmployeeFormExecuteAddEx(const TAddFormParams &AParams, const QString &AName)
{
    LogInfo(QStringLiteral("EmployeeFormExecuteAddEx"));
    return PersonFormExecuteAddEx(AParams, QStringLiteral("Добавление сотрудника"), false,
                                  QString(), QString(), AName);
}

bool EmployeeFormExecuteEdit(TEditFormParams &AParams)
{
    LogInfo(QStringLiteral("EmployeeFormExecuteEdit"));
    return PersonFormExecuteEdit(AParams, QStringLiteral("Сотрудник"));
}

void RegisterPersonForms()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    QList<TPersonTableExecutors> &executors = PersonTableExecutors();
    executors.append({TableClassOf<TClientsTable>(),
                      [](TAddFormParams &AParams) {
                          return ClientFormExecuteAddEx(AParams, false, {}, {}, {});
                      },
                      &ClientFormExecuteEdit});
    executors.append({TableClassOf<TPartnersTable>(),
                      [](TAddFormParams &AParams) {
                          return PartnerFormExecuteAddEx(AParams, false, {});
                      },
                      &PartnerFormExecuteEdit});
    executors.append({TableClassOf<TEmployeesTable>(),
                      [](TAddFormParams &AParams) { return EmployeeFormExecuteAddEx(AParams, {}); },
                      &EmployeeFormExecuteEdit});
}
