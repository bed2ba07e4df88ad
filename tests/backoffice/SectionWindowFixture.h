#pragma once
// The main window logged into a local database with the modules of a
// back-office section on, the back office registered; helpers to log in
// again, add named records, find an open dialog and, for the tasks section,
// count the tasks.
#include "../forms/OpenWindows.h"
#include "MainFormFixture.h"
#include "backoffice/sections/unBackOffice.h"
#include "backoffice/tasks/unTaskForms.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/persons/unPersonForms.h"
#include "model/persons/unTasksTables.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unModuleDescriptors.h"
#include "shell/main/unMainForm.h"

#include <QApplication>
#include <QSet>

#include <gtest/gtest.h>

// What a section needs of the window: its local account, the modules taken
// at the second login (AOn on, AOff off) and the forms registered before the
// back office (the grids and person dialogs always are).
struct SectionWindowSetup {
    QString Account;
    TIntegerDynArray On;
    TIntegerDynArray Off;
    void (*Register)() = nullptr;
};

class SectionWindow : public ::testing::Test, public MainFormFixture
{
protected:
    SectionWindow(const TIntegerDynArray &AModules, const QString &AAccount)
        : SectionWindow(SectionWindowSetup{AAccount, AModules, {}, nullptr})
    {
    }
    explicit SectionWindow(const SectionWindowSetup &ASetup)
    {
        RegisterGridForms();
        RegisterPersonForms();
        if (ASetup.Register)
            ASetup.Register();
        RegisterBackOffice();
        Window.resize(1100, 700);
        Window.SetLoginMode();
        Window.show();
        Account = AddLocalAccount(ASetup.Account);
        Window.TrySetWorkingMode(Account, QStringLiteral("1"), QStringLiteral("1"));
        // The tables follow their modules at the next login.
        Relogin(ASetup.On, ASetup.Off);
    }
    ~SectionWindow() override
    {
        SetTaskExecutorsPicker({});
        CloseRecordWindows();
        Window.close();
    }

    // Logs in again with the modules AOn switched on and AOff off, as user
    // ALogin (password "secret"), or "1" when empty.
    void Relogin(const TIntegerDynArray &AOn, const TIntegerDynArray &AOff,
                 const QString &ALogin = {})
    {
        TIntegerDynArray modules = Window.DataBase()->EnabledModules();
        for (int module : AOn)
            if (!modules.contains(module))
                modules << module;
        for (int module : AOff)
            modules.removeAll(module);
        GeneralValues()->SetValues(GeneralValueModules, ModuleCodesToCommaText(modules));
        ASSERT_TRUE(Window.CloseUserSession(false));
        Window.SetLoginMode();
        if (ALogin.isEmpty())
            Window.TrySetWorkingMode(Account, QStringLiteral("1"), QStringLiteral("1"));
        else
            Window.TrySetWorkingMode(Account, ALogin, QStringLiteral("secret"));
        ASSERT_EQ(Window.AppMode(), amWorking);
    }
    template <class F> TID InTransaction(F &&AMake)
    {
        Window.DataBase()->BeginTransaction(etpNormal);
        const TID id = AMake();
        Window.DataBase()->EndTransaction();
        return id;
    }
    TID Named(TTlmTable *ATable, const QString &AName)
    {
        return InTransaction([&] {
            return AppendPosted(ATable, [&] { ATable->NameField()->SetAsVariant(TVariant(AName)); });
        });
    }
    TMainForm Window;
    TDataBaseAccount *Account = nullptr;
};

class TasksWindow : public SectionWindow
{
protected:
    TasksWindow() : SectionWindow({ModuleTasks}, QStringLiteral("Tasks")) {}

    TTasksTable *Tasks() const { return static_cast<TTasksTable *>(TasksTable); }
    static TTaskForm *OpenTaskForm() { return NewestVisibleWindow<TTaskForm>(); }
    // (target, executor) of every task.
    QSet<QPair<TID, TID>> TaskPairs()
    {
        QSet<QPair<TID, TID>> pairs;
        TTableReadLock lock(Tasks());
        for (Tasks()->First(); !Tasks()->Eof(); Tasks()->Next())
            pairs.insert({Tasks()->Client()->Value(), Tasks()->Executor()->Value()});
        return pairs;
    }
    int TaskCount()
    {
        TTableReadLock lock(Tasks());
        return Tasks()->RecordCount();
    }
};
