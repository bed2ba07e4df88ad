// Screenshots of the delete dialog, the import wizard's pages and the column
// filter pop-up. Saved as PNG to the folder named by TELLOMAR_SCREENSHOT_DIR
// (scripts/screenshots.sh runs this under Xvfb at scale 1 and 2), else to a
// temporary folder; the paths are printed.
#include "../engine/TlmTableFixture.h"
#include "../common/Screenshots.h"
#include "../shell/ShellFixture.h"
#include "base/net/cuDateTimeObject.h"
#include "base/process/cuEnum.h"
#include "controls/layout/baWizard.h"
#include "engine/fields/unTlmRefFields.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/pickers/unDeleteRecordForm.h"
#include "forms/pickers/unFilterPopupForm.h"
#include "forms/pickers/unGridForm.h"
#include "forms/pickers/unImportForm.h"

#include <QApplication>
#include <QDir>
#include <QPointer>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Saves pictures of the delete question, three wizard pages, five kinds of filter pop-up and the
// record picker, over a small clients table. The fixture swaps the machine clock for this fixed
// one before each test body and puts the real one back afterwards, so pictures that show dates do
// not change from day to day. Each test adds the records it needs, builds the form on them and
// passes it to Save.
TDateTime PickShotsClock()
{
    // A date counts whole days, so adding 0.5 gives noon: 10 December 2026, 12:00.
    return EncodeDate(2026, 12, 10) + 0.5;
}

class FormsPickersPictures : public ::testing::Test
{
protected:
    void SetUp() override { TDateTimeObject::Instance().SetMachineClock(&PickShotsClock); }
    void TearDown() override
    {
        // The clock belongs to a single shared object, so a fixed time left in it would reach
        // later tests.
        TDateTimeObject::Instance().SetMachineClock(&MachineLocalDateTime);
    }
    void Save(QWidget *AWindow, const QString &AName)
    {
        SaveScreenshot(AWindow, AName, m_temp.path());
    }
    GlobalFixture m_global;
    TestFolder m_temp;
    ClientsDataBase m_cdb;
};

} // namespace

TEST_F(FormsPickersPictures, DeleteRecordDialog)
{
    const TID id = AddRecord(m_cdb.clients, [&] {
        m_cdb.clients->NameField()->SetAsVariant(TVariant(QStringLiteral("Иванов")));
    });
    TDeleteRecordForm1 form(m_cdb.clients, {id});
    Save(form.Form(), QStringLiteral("delete-record"));
}

TEST_F(FormsPickersPictures, ImportWizardPages)
{
    m_cdb.clients->SetTableCaption(QStringLiteral("Клиенты"));
    // A separate table for the records being imported. The parameters keep only its address, so it
    // is declared before the form and outlives it.
    ClientsTestTable temp;
    temp.CreateIndependent({});
    TImportFormParams params = TImportFormParams::Create(m_cdb.clients);
    params.TempTable = &temp;
    // Stands in for reading a file: a header line and two records split by semicolons. The second
    // record has 31.02.1985, a day that does not exist, and a word where the first has a number of
    // visits, so the records page gets a doubtful row beside a good one.
    params.GetFileContentProc = [](QStringList &ALines) {
        ALines = {QStringLiteral("Наименование;Телефон;День рождения;Визиты"),
                  QStringLiteral("Иванов Иван;+79001234567;01.02.1980;3"),
                  QStringLiteral("Петрова Анна;+79007654321;31.02.1985;много")};
    };
    TImportForm form(params);
    Save(&form, QStringLiteral("import-first-page"));
    // The window is made visible again after each Save before the wizard moves on; on a window
    // still shown this does nothing.
    form.show();
    form.Wizard()->NextButtonClick();
    Save(&form, QStringLiteral("import-file-content"));
    form.show();
    form.Wizard()->NextButtonClick();
    Save(&form, QStringLiteral("import-records"));
}

TEST_F(FormsPickersPictures, FilterPopups)
{
    QWidget owner;
    // The guard becomes null if the pop-up is destroyed on its own, which makes the delete below
    // harmless. Deleting it here also keeps the pop-ups from piling up under the owner until the
    // test ends.
    QPointer<TFilterPopupForm> date = new TFilterPopupForm(&owner);
    date->InitializeAsDate(true, true, false, true);
    // The item is looked up by its tag, so the click does not depend on its position in the list.
    date->ClickItem(date->Model().IndexOfTag(18), false);
    Save(date, QStringLiteral("filter-popup-date"));
    delete date.data();

    TEnum items;
    items.Add(1, -1, QStringLiteral("Новый"));
    items.Add(2, -1, QStringLiteral("Подтверждён"));
    items.Add(3, -1, QStringLiteral("Отменён")).SetOptions(cioSeparatorBefore);
    QPointer<TFilterPopupForm> list = new TFilterPopupForm(&owner);
    list->InitializeAsEnum(items, true);
    list->ClickItem(0, false);
    list->ClickItem(3, true);
    Save(list, QStringLiteral("filter-popup-enum"));
    delete list.data();

    QPointer<TFilterPopupForm> text = new TFilterPopupForm(&owner);
    text->InitializeAsString(true);
    Save(text, QStringLiteral("filter-popup-string"));
    delete text.data();

    QPointer<TFilterPopupForm> number = new TFilterPopupForm(&owner);
    number->InitializeAsNumber(true);
    Save(number, QStringLiteral("filter-popup-number"));
    delete number.data();

    // The clients that orders name, one chosen.
    auto *orders = m_cdb.db.Add<OrdersTestTable>(QStringLiteral("Orders"), QStringLiteral("O"));
    // Keeps the orders table while the pop-up uses its Client field; it is released only after
    // that pop-up is deleted.
    orders->IncRefCount();
    TID chosen;
    for (const char *name : {"Иванов Иван", "Петрова Анна", "Сидоров Олег", "ООО Ромашка"}) {
        const TID client = AddRecord(m_cdb.clients, [&] {
            m_cdb.clients->NameField()->SetAsVariant(TVariant(QString::fromUtf8(name)));
        });
        // This client is stored but gets no order, so there are four clients and only three that
        // orders name.
        if (QString::fromUtf8(name).startsWith(u'С'))
            continue;
        AddRecord(orders, [&] {
            // The first three letters serve as the order's key, for example "Ива" for the first
            // client.
            orders->Key->SetAsVariant(TVariant(QString::fromUtf8(name).left(3)));
            orders->Client->SetValue(client);
        });
        // The id is still empty only on the first order, so the first client is the one chosen.
        if (chosen.isEmpty())
            chosen = client;
    }
    QPointer<TFilterPopupForm> ref = new TFilterPopupForm(&owner);
    ref->Initialize({orders->Client});
    // The selection is made after Initialize, which sets the pop-up up for the Client field.
    ref->GridSubForm()->Core().SetSelectedIDs({chosen});
    Save(ref, QStringLiteral("filter-popup-ref"));
    delete ref.data();
    orders->DecRefCount();
}

TEST_F(FormsPickersPictures, RecordPicker)
{
    for (const char *name : {"Иванов Иван", "Петрова Анна", "ООО Ромашка"})
        AddRecord(m_cdb.clients, [&] {
            m_cdb.clients->NameField()->SetAsVariant(TVariant(QString::fromUtf8(name)));
        });
    TGridFormData data = TGridFormData::CreateForSelectForm(true);
    // Replaces the add form with a stub that opens nothing and returns false.
    data.AddFormExecute = [](TAddFormParams &) { return false; };
    TGridForm form;
    form.Initialize(QStringLiteral("Выбор клиента"), m_cdb.clients,
                    GridFormShowsAddNew(data, m_cdb.clients), true, data);
    Save(&form, QStringLiteral("record-picker"));
}
