#pragma once
// The main window logged into a local database with the modules of a
// back-office section on, the back office registered; helpers to add named
// records and, for the tasks section, to count the tasks.
#include "MainFormFixture.h"
#include "backoffice/unBackOffice.h"
#include "backoffice/unTaskForms.h"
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
#include <QPointer>
#include <QSet>

#include <gtest/gtest.h>

class SectionWindow : public ::testing::Test, public MainFormFixture
{
protected:
    explicit SectionWindow(const TIntegerDynArray &AModules, const QString &AAccount)
    {
        RegisterGridForms();
        RegisterPersonForms();
        RegisterBackOffice();
        Window.resize(1100, 700);
        Window.SetLoginMode();
        Window.show();
        TDataBaseAccount *account = AddLocalAccount(AAccount);
        Window.TrySetWorkingMode(account, QStringLiteral("1"), QStringLiteral("1"));
        // The tables follow their modules at the next login.
        TIntegerDynArray modules = Window.DataBase()->EnabledModules();
        for (int module : AModules)
            if (!modules.contains(module))
                modules << module;
        GeneralValues()->SetValues(GeneralValueModules, ModuleCodesToCommaText(modules));
        if (!Window.CloseUserSession(false))
            return;
        Window.SetLoginMode();
        Window.TrySetWorkingMode(account, QStringLiteral("1"), QStringLiteral("1"));
    }
    ~SectionWindow() override
    {
        SetTaskExecutorsPicker({});
        // Closing a dialog frees its own top-level widgets: gather first.
        QList<QPointer<TEditForm>> forms;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TEditForm *>(widget))
                forms << form;
        for (const QPointer<TEditForm> &form : std::as_const(forms))
            if (form)
                form->ForceClose();
        for (int round = 0; round < 3; ++round) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        Window.close();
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
};

class TasksWindow : public SectionWindow
{
protected:
    TasksWindow() : SectionWindow({ModuleTasks}, QStringLiteral("Tasks")) {}

    TTasksTable *Tasks() const { return static_cast<TTasksTable *>(TasksTable); }
    static TTaskForm *OpenTaskForm()
    {
        TTaskForm *found = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TTaskForm *>(widget); form && form->isVisible())
                found = form;
        return found;
    }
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
