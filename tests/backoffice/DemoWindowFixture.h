#pragma once
// The main window logged in on a fresh demo database with the program's own
// registrations, for the back-office sections' window tests and pictures.
#include "../forms/OpenWindows.h"
#include "MainFormFixture.h"
#include "backoffice/sections/unBackOffice.h"
#include "forms/edit/unEditFormOnce.h"
#include "forms/orders/unOrderForm.h"
#include "forms/persons/unPersonForms.h"
#include "forms/pickers/unGridForm.h"
#include "forms/records/unRecordForms.h"
#include "forms/sheets/unSheetForms.h"
#include "shell/main/unDemoDataBase.h"
#include "shell/main/unFacadeSheets.h"
#include "shell/unViews.h"

#include <QApplication>

#include <gtest/gtest.h>

class DemoWindowFixture : public MainFormFixture
{
public:
    // ARegister: what a section needs registered before the back office.
    explicit DemoWindowFixture(void (*ARegister)() = nullptr)
    {
        RegisterDemoWindowForms(ARegister);
        OpenDemoWindow(Window);
    }
    ~DemoWindowFixture()
    {
        CloseRecordWindows();
        Window.close();
    }

    // The forms the window opens, with what ARegister registers before the
    // back office.
    static void RegisterDemoWindowForms(void (*ARegister)() = nullptr)
    {
        RegisterGridForms();
        RegisterRecordForms();
        if (ARegister)
            ARegister();
        RegisterBackOffice();
        RegisterSheetForms();
        RegisterEditForms();
        RegisterOrderForms();
        RegisterPersonForms();
    }
    // AWindow shown and logged in on the demo database.
    static void OpenDemoWindow(TMainForm &AWindow)
    {
        AWindow.resize(1280, 800);
        AWindow.SetLoginMode();
        AWindow.show();
        OpenDemoDataBase(AWindow);
    }

    // The section of that caption opened as the section tree opens it.
    QWidget *Open(const QString &ACaption) { return OpenSection(Window, ACaption); }
    static QWidget *OpenSection(TMainForm &AWindow, const QString &ACaption)
    {
        TViewNode *node = AWindow.ViewsContainer()->FindNode(ACaption);
        EXPECT_NE(node, nullptr) << ACaption.toStdString();
        if (!node)
            return nullptr;
        AWindow.NavigateToItem(true, false, {}, {}, node->Item(), false);
        QApplication::processEvents();
        return AWindow.ActiveTabForm() ? AWindow.ActiveTabForm()->Form() : nullptr;
    }

    TMainForm Window;
};
