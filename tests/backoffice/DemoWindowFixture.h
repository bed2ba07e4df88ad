#pragma once
// The main window logged in on a fresh demo database with the program's own
// registrations, for the back-office sections' window tests and pictures.
#include "MainFormFixture.h"
#include "backoffice/unBackOffice.h"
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

class DemoWindowFixture : public MainFormFixture
{
public:
    DemoWindowFixture()
    {
        RegisterGridForms();
        RegisterRecordForms();
        RegisterBackOffice();
        RegisterSheetForms();
        RegisterEditForms();
        RegisterOrderForms();
        RegisterPersonForms();
        Window.resize(1280, 800);
        Window.SetLoginMode();
        Window.show();
        OpenDemoDataBase(Window);
    }
    ~DemoWindowFixture()
    {
        for (int round = 0; round < 3; ++round) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        Window.close();
    }

    TMainForm Window;
};
