#pragma once
// A database for the person card: the settings, clients, employees,
// partners and own companies, registered as start-up registers them with the
// card's executors installed; the companies, foreign-visitor, scanner and
// document-watch modules on. Today is 2024-01-10. The card is opened as its
// executors open it (modeless) and closed when the test ends.
#include "../model/SettingsFixture.h"
#include "../model/TestUserSession.h"
#include "../shell/ShellFixture.h"

#include "base/net/cuDateTimeObject.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/widgets/baComEdit.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/edit/unEditForm.h"
#include "forms/persons/unPersonForm.h"
#include "forms/persons/unPersonForms.h"
#include "model/persons/unBuildingsTables.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unPartnersTable.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>

constexpr TDateTime PersonFormToday = 45301; // 2024-01-10

class PersonFormDataBase : public ModelDataBase
{
public:
    TClientsTable *clients = nullptr;
    TEmployeesTable *persons = nullptr;
    TPartnersTable *partners = nullptr;
    TestUserSession session;

    static TIntegerDynArray DefaultModules()
    {
        return {16777216, 8192, 32, 22, 29, 21, 40};
    }

    explicit PersonFormDataBase(const TIntegerDynArray &AModules = DefaultModules())
    {
        TDateTimeObject::Instance().SetMachineClock(&Clock);
        RegisterGeneralSettingsTables();
        RegisterClientsTable();
        RegisterEmployeesTables();
        RegisterPartnersTable();
        RegisterBuildingsTables();
        RegisterPersonForms();
        Make({&GeneralValuesTable, &GenTable, &ClientsTable, &PersonsTable, &PartnersTable,
              &OwnCompaniesTable},
             AModules);
        clients = Clients();
        persons = Employees();
        partners = Partners();
        SetActiveDataBase(this);
    }
    ~PersonFormDataBase() override
    {
        SetActiveDataBase(nullptr);
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
    }

    template <class F> TID AddIn(TTlmTable *ATable, F &&ASet)
    {
        BeginTransaction(etpNormal);
        const TID id = AddRecord(ATable, ASet);
        EndTransaction();
        return id;
    }
    template <class F> void EditIn(TTlmTable *ATable, const TID &AID, F &&ASet)
    {
        BeginTransaction(etpNormal);
        EditRecord(ATable, AID, ASet);
        EndTransaction();
    }
    // A field's value in a record.
    TVariant Value(TTlmTable *ATable, const TID &AID, TTlmField *AField)
    {
        TTableReadLock lock(ATable);
        return ATable->Locate(AID) ? AField->AsVariant() : TVariant();
    }

private:
    static TDateTime Clock() { return PersonFormToday + 0.5; }
};

// Runs the event loop until the condition holds (at most two seconds).
template <class F> bool PersonFormWait(F &&ACondition)
{
    QElapsedTimer timer;
    timer.start();
    while (!ACondition() && timer.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return ACondition();
}

class PersonCardWindow
{
public:
    QPointer<TPersonForm> Form;

    // As the table's add executor opens it (the caller's initial values).
    static PersonCardWindow Add(TAddFormParams AParams)
    {
        const QList<TPersonForm *> before = Open();
        AParams.Table->AddFormExecute()(AParams);
        return PersonCardWindow(before);
    }
    static PersonCardWindow Edit(TTlmTable *ATable, const TID &AID)
    {
        const QList<TPersonForm *> before = Open();
        TEditFormParams params(ATable, AID);
        ATable->EditFormExecute()(params);
        return PersonCardWindow(before);
    }
    // The card a command opens (none when it opened no new one).
    template <class F> static PersonCardWindow Opened(F &&ACommand)
    {
        const QList<TPersonForm *> before = Open();
        ACommand();
        return PersonCardWindow(before);
    }
    PersonCardWindow(PersonCardWindow &&AOther) noexcept : Form(AOther.Form)
    {
        AOther.Form = nullptr;
    }
    ~PersonCardWindow()
    {
        if (Form && Form->EditForm())
            Form->EditForm()->ForceClose();
        for (int round = 0; round < 3; ++round) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    TPersonForm *operator->() const { return Form; }
    TEditForm *Window() const { return Form->EditForm(); }
    // OK without closing: the checks and the save.
    void Save() const { Window()->ApplyValues(); }
    TID Record() const { return Window()->RecordID(); }
    // The text of a field's edit on the card ("" without one).
    QString Text(TTlmField *AField) const
    {
        TEditWrap *wrap = Form->FieldEdit(AField);
        return wrap ? wrap->Value() : QString();
    }
    // Types into a field's edit as the user does.
    void Type(TTlmField *AField, const QString &AText) const { Type(Form->FieldEdit(AField), AText); }
    static void Type(TEditWrap *AWrap, const QString &AText)
    {
        ASSERT_NE(AWrap, nullptr);
        AWrap->Edit()->selectAll();
        AWrap->Edit()->insert(AText);
    }

private:
    static QList<TPersonForm *> Open()
    {
        QList<TPersonForm *> forms;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<TEditForm *>(widget))
                if (auto *form = qobject_cast<TPersonForm *>(window->SatelliteForm()))
                    if (window->isVisible())
                        forms << form;
        return forms;
    }
    explicit PersonCardWindow(const QList<TPersonForm *> &ABefore)
    {
        for (TPersonForm *form : Open())
            if (!ABefore.contains(form))
                Form = form;
    }
};
