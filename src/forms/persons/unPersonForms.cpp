/*
 * Opens the shared person card for clients, partners and employees under each table's own
 * captions, and the own organisation's requisites in a card of which only one is open at a time.
 * RegisterPersonForms ties this in: it gives PersonTableExecutors an add and an edit function for
 * each of the three table classes, and these pass their arguments on to PersonFormExecuteAddEx and
 * PersonFormExecuteEdit. The requisites are reached through a hook of the general view instead,
 * and their table is held in one static record that has to keep it for as long as the card lives.
 */
#include "forms/persons/unPersonForms.h"

#include "base/process/cuLog.h"
#include "forms/edit/unEditFormOnce.h"
#include "forms/persons/unPersonForm.h"
#include "forms/persons/unCalcsViews.h"
#include "forms/persons/unEmployeesView.h"
#include "forms/persons/unOwnCompaniesView.h"
#include "forms/persons/unPersonsViews.h"
#include "forms/setup/unGenView.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unOwnCompanyTable.h"
#include "model/persons/unPartnersTable.h"
#include "shell/unUserSessionForms.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace
{

// The requisites' table and its open card. The table goes a moment after
// its card (the card's parts are gone by then).
struct TOwnCompanyCard {
    // Owned here, and deleted by OwnCompanyCardFreeTable. Form becomes null by itself when the
    // card is destroyed, so it tells whether the table is still in use.
    TOwnCompanyTable *Table = nullptr;
    QPointer<QWidget> Form;
};

TOwnCompanyCard &OwnCompanyCard()
{
    static TOwnCompanyCard card;
    return card;
}

void OwnCompanyCardFreeTable()
{
    TOwnCompanyCard &card = OwnCompanyCard();
    // A delayed call may arrive after a new card has been opened on a new table; that table must
    // then stay.
    if (card.Form)
        return;
    delete card.Table;
    card.Table = nullptr;
}

} // namespace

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

void OwnCompanyRequisitesExecute()
{
    LogInfo(QStringLiteral("OwnCompanyFormExecuteEdit1"));
    TOwnCompanyCard &card = OwnCompanyCard();
    // The open card goes on with its own table. Replacing the table here would leave the card
    // working on a deleted one.
    if (card.Form && card.Table) {
        ExecuteEditFormOnce({}, TEditFormParams(card.Table, card.Table->RecordID()));
        return;
    }
    // Read anew: another workstation may have changed the requisites since
    // the last card, which would otherwise write the old ones back.
    OwnCompanyCardFreeTable();
    // The unique_ptr frees the table if Load throws; only a loaded table gets into the static
    // record.
    auto table = std::make_unique<TOwnCompanyTable>();
    table->Load();
    card.Table = table.release();
    TEditFormParams params(card.Table, card.Table->RecordID());
    PersonFormExecuteEdit(params, QStringLiteral("Реквизиты"));
    // If no form is found, nothing is connected, and the table stays until the next call frees it.
    card.Form = FindUserSessionEditForm(params);
    if (card.Form)
        QObject::connect(card.Form, &QObject::destroyed, QCoreApplication::instance(), [] {
            // QObject sends destroyed before it deletes its children, so the table must outlast
            // this signal; the zero timer leaves the deletion to the event loop.
            QTimer::singleShot(0, QCoreApplication::instance(), &OwnCompanyCardFreeTable);
        });
}

void RegisterPersonForms()
{
    // The executors are appended to a list, so a second run would enter each table twice.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterPersonsViews();
    RegisterEmployeesView();
    RegisterCalcsViews();
    RegisterOwnCompaniesView();
    GenViewHooks().Requisites = &OwnCompanyRequisitesExecute;
    QList<TPersonTableExecutors> &executors = PersonTableExecutors();
    // The lambda fits the longer function to the executor's single parameter: a plain add starts
    // as a person, not a company, with no initial texts.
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
