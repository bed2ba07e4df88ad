// The database settings dialog and the administration section on a real
// database: how the general values show and are stored, the per-computer
// switches, the modules command, the administration cell's items and the
// plan progress of the status bar.
#include "../engine/TlmTableFixture.h"
#include "MainFormFixture.h"
#include "base/process/cuApplicationSession.h"
#include "controls/widgets/baComEdit.h"
#include "engine/fields/unTlmFormulaField.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/edit/unEditForm.h"
#include "forms/pickers/unGridForm.h"
#include "forms/records/unRecordForms.h"
#include "forms/setup/unAttachDataBaseForm.h"
#include "forms/setup/unGenForm.h"
#include "forms/setup/unGenFormRules.h"
#include "forms/setup/unGenView.h"
#include "forms/setup/unModulesForm.h"
#include "model/settings/unGenTable.h"
#include "model/settings/unGeneralValues.h"
#include "shell/chrome/unMainStatusBar.h"
#include "shell/main/unMainForm.h"
#include "shell/unNotifyItems.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

// Runs the database settings dialog and the administration section against a real database opened
// in a logged-in main window. Tests write general values or fields of the settings record, open
// the dialog through Open, change its controls and press OK through Store, then read the stored
// values back. The modules command is answered from a queued timer because it runs a modal dialog.
// The last two tests leave the dialog out and check the administration cell built from a registry
// of their own and the plan progress computed from stored formulas.
constexpr int kGenTestWebBooking = 1;
constexpr int kGenTestDocumentsWatch = 21;
constexpr int kGenTestOwnCompanies = 40;
constexpr int kGenTestQRScanner = 41;

class GenFormTest : public ::testing::Test, public MainFormFixture
{
protected:
    // The forms are registered before the login, and the two modules are added to those already
    // enabled before a test opens the dialog. The web booking and documents watch modules matter
    // here because tests expect controls such as WatchDays to exist, and those may be null.
    GenFormTest()
    {
        RegisterGridForms();
        RegisterRecordForms();
        RegisterSetupForms();
        LogIn(Window, QStringLiteral("Gen"), {1200, 800});
        TIntegerDynArray modules = Window.DataBase()->EnabledModules();
        modules << kGenTestWebBooking << kGenTestDocumentsWatch;
        Window.DataBase()->SetEnabledModules(modules);
    }
    ~GenFormTest() override { Window.close(); }
    // The dialog on the settings record, shown.
    TGenForm *Open()
    {
        // Created without an owner and not deleted by the tests: the dialog goes with its window,
        // which Store checks. Build must come before ExecuteEdit, which loads the settings record
        // into the built controls.
        auto *form = new TGenForm();
        form->Build(Gen());
        form->EditForm()->ExecuteEdit(TEditFormParams(GenTable, GenRecordID),
                                      QStringLiteral("Администрирование базы данных"));
        Pump(20);
        return form;
    }
    // OK: stored, the window closes and the dialog goes.
    void Store(TGenForm *AForm)
    {
        // A QPointer turns null when its object is destroyed, so it can be tested after the raw
        // pointer has become invalid. A caller must not use its form after Store.
        QPointer<TGenForm> form(AForm);
        AForm->EditForm()->btOKClick();
        Pump(20);
        // A deleteLater request waits for the event loop to regain control, and a test body has no
        // outer loop running. Sending the DeferredDelete events by hand carries the deletion out
        // before the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(form.isNull()) << "the dialog goes with its window";
    }
    static QString Value(const QString &AKey) { return GeneralValues()->GetValues(AKey); }
    static void SetValue(const QString &AKey, const QString &AValue)
    {
        GeneralValues()->SetValues(AKey, AValue);
    }

    TMainForm Window;
};

// Returns the captions in the order of the cell's items, so comparing the list checks order and
// number as well as presence.
QStringList GenTestAdminCaptions(TViewsContainer &AContainer)
{
    QStringList captions;
    TViewCell *cell = AContainer.AdminCell();
    for (int i = 0; i < cell->ItemCount(); ++i)
        captions << cell->Items(i)->Caption();
    return captions;
}

} // namespace

TEST_F(GenFormTest, PricesDiscountsAndWatchDaysShowAndStore)
{
    // The values are hours and must be set before Open, which reads them. 48 divides into whole
    // days and shows as 2 with unit 1; 36 does not and shows as 36 with unit 0.
    SetValue(QStringLiteral("61"), QStringLiteral("48"));
    SetValue(QStringLiteral("63"), QStringLiteral("36"));
    SetValue(QStringLiteral("81"), QStringLiteral("Летний"));
    TGenForm *form = Open();
    ASSERT_TRUE(form->EditForm()->isVisible());
    // "43" absent: checked.
    EXPECT_TRUE(form->KeepCalcItems()->Checked());
    EXPECT_EQ(form->DiscountHours(0)->Value(), QStringLiteral("2"));
    EXPECT_EQ(form->DiscountUnit(0)->ItemIndex(), 1);
    EXPECT_EQ(form->DiscountHours(1)->Value(), QStringLiteral("36"));
    EXPECT_EQ(form->DiscountUnit(1)->ItemIndex(), 0);
    EXPECT_EQ(form->PriceName(0)->Value(), QStringLiteral("Летний"));
    // No name was set for the second price, so its own caption appears.
    EXPECT_EQ(form->PriceName(1)->Value(), QStringLiteral("Прайс 2"));
    ASSERT_NE(form->WatchDays(), nullptr);
    EXPECT_EQ(form->WatchDays()->Value(), QStringLiteral("7"));
    // 3 with unit 1 means three days, so 3 * 24 = 72 hours are expected in "61", while the
    // untouched 36 must come back unchanged in "63".
    form->DiscountHours(0)->SetValue(QStringLiteral("3"));
    form->DiscountUnit(0)->SetItemIndex(1);
    form->PriceName(0)->SetValue(QString());
    Store(form);
    // The switch is stored inverted: the box was left checked, and OK writes "0" for it.
    EXPECT_EQ(Value(QStringLiteral("43")), QStringLiteral("0"));
    EXPECT_EQ(Value(QStringLiteral("61")), QStringLiteral("72"));
    EXPECT_EQ(Value(QStringLiteral("63")), QStringLiteral("36"));
    EXPECT_EQ(Value(QStringLiteral("81")), QString());
    EXPECT_EQ(Value(QStringLiteral("110")), QStringLiteral("7"));

    // Cleared price names show the prices' captions again.
    form = Open();
    EXPECT_EQ(form->PriceName(0)->Value(), QStringLiteral("Основной прайс"));
    // A watch period that is no number keeps the window open with the error.
    form->WatchDays()->SetValue(QStringLiteral("неделя"));
    // Guards the checks after the failed OK: had the window closed and taken the dialog along,
    // this pointer would be null and the assertion would stop the test before form is used.
    QPointer<TGenForm> alive(form);
    // btOKClick is called directly, so the conversion error reaches this test as an exception
    // instead of the application's handler. Reaching ADD_FAILURE means the bad text was accepted.
    try {
        form->EditForm()->btOKClick();
        ADD_FAILURE() << "stored";
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(),
                  QStringLiteral("Не удается преобразовать текст \"неделя\" в целое число"));
    }
    Pump(20);
    ASSERT_FALSE(alive.isNull());
    EXPECT_TRUE(form->EditForm()->isVisible());
    EXPECT_EQ(Value(QStringLiteral("110")), QStringLiteral("7"));
    // The invalid text is still in the edit, so another OK would fail again; the window is closed
    // by force and its deferred deletion carried out here.
    form->EditForm()->ForceClose();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(GenFormTest, OneComputersSwitchesLeaveTheOthers)
{
    // Each field holds a comma-separated list of machine identifiers. The first one names a
    // foreign computer "ZZZ" and this one, the second only the foreign one, so the first box must
    // show checked and the second unchecked.
    EditRecord(GenTable, GenRecordID, [&] {
        Gen()->AutoCancelTemporaryOrders()->SetValue(QStringLiteral("ZZZ,") +
                                                     ApplicationSession()->MachineID());
        Gen()->BirthdayProcessing()->SetValue(QStringLiteral("ZZZ"));
    });
    TGenForm *form = Open();
    ASSERT_NE(form->AutoCancelTemporaryOrders(), nullptr);
    EXPECT_TRUE(form->AutoCancelTemporaryOrders()->Checked());
    EXPECT_FALSE(form->BirthdayProcessing()->Checked());
    form->AutoCancelTemporaryOrders()->SetChecked(false);
    form->BirthdayProcessing()->SetChecked(true);
    Store(form);
    // The record is read under a lock because Locate moves the table's current position, on which
    // the field values below depend.
    TTableReadLock lock(GenTable);
    GenTable->Locate(GenRecordID);
    // Only this computer's entry may change: "ZZZ,<this>" becomes "ZZZ" when unchecked, and "ZZZ"
    // becomes "ZZZ,<this>" when checked.
    EXPECT_EQ(Gen()->AutoCancelTemporaryOrders()->Value(), QStringLiteral("ZZZ"));
    EXPECT_EQ(Gen()->BirthdayProcessing()->Value(),
              QStringLiteral("ZZZ,") + ApplicationSession()->MachineID());
}

TEST_F(GenFormTest, AnUnchangedModuleListWritesNothingAChangedOneOffersTheRestart)
{
    const QString before = Value(QStringLiteral("1007"));
    const int written = Window.DataBase()->TransactionCount();
    // Must be called before GenModulesExecute, which blocks in its modal dialog; the timer then
    // presses OK from inside. AChange is captured by value because the timer fires after this
    // lambda has returned.
    auto answer = [](bool AChange) {
        QTimer::singleShot(0, [AChange] {
            auto *form = qobject_cast<TModulesForm *>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            if (AChange)
                form->SubForm()->ToggleModule(QString::number(kGenTestQRScanner));
            form->OKClick();
        });
    };
    answer(false);
    GenModulesExecute();
    EXPECT_EQ(Value(QStringLiteral("1007")), before);
    // An equal value alone would not rule out a rewrite with the same text, so the transaction
    // count is compared too.
    EXPECT_EQ(Window.DataBase()->TransactionCount(), written);
    EXPECT_TRUE(Boxes.Texts.isEmpty());

    answer(true);
    // The answer to the restart question is queued beforehand, since the message box appears
    // during the call below. IDNO declines the restart, yet the changed list must already be
    // stored.
    Boxes.Answers.push_back(IDNO);
    GenModulesExecute();
    EXPECT_TRUE(GenModulesShown(Value(QStringLiteral("1007"))).contains(kGenTestQRScanner));
    ASSERT_EQ(Boxes.Texts.size(), 1);
    EXPECT_EQ(Boxes.Texts.first(),
              QStringLiteral("Набор модулей был изменен. Перезапустить программу прямо сейчас?"));
}

TEST_F(GenFormTest, TheAdministrationCellOffersTheRequisitesOnlyWithoutOwnCompanies)
{
    TViewDescriptors registry;
    registry.Add(0, ViewClassOf<TGenView>());
    // Without the person card, which another test may have installed.
    GenViewHooks().Requisites = {};
    for (const bool ownCompanies : {false, true}) {
        TIntegerDynArray modules = Window.DataBase()->EnabledModules();
        // Removed first in both passes, so the module is in the list once or not at all, whatever
        // the previous pass left.
        modules.removeAll(kGenTestOwnCompanies);
        if (ownCompanies)
            modules << kGenTestOwnCompanies;
        Window.DataBase()->SetEnabledModules(modules);
        {
            // Declared before the container, which keeps a pointer to it, and so destroyed after
            // it. The inner block ends this first container before the hook is set for the second.
            TNotifyItems notify;
            TViewsContainer container(nullptr, &notify);
            container.CreateViewsAndForms(registry);
            EXPECT_EQ(GenTestAdminCaptions(container),
                      (QStringList{"Администрирование", "Модули"}))
                << "no requisites without the person card";
        }
        // An empty function is enough: the requisites item depends on whether a hook is installed,
        // and the test never runs it.
        GenViewHooks().Requisites = [] {};
        TNotifyItems notify;
        TViewsContainer container(nullptr, &notify);
        container.CreateViewsAndForms(registry);
        const QStringList expected =
            ownCompanies ? QStringList{"Администрирование", "Модули"}
                         : QStringList{"Администрирование", "Модули", "Реквизиты"};
        EXPECT_EQ(GenTestAdminCaptions(container), expected) << ownCompanies;
        // The hook is global; clearing it gives the next pass its start without a person card and
        // leaves nothing behind for other tests.
        GenViewHooks().Requisites = {};
    }
}

TEST_F(GenFormTest, ThePlanProgressComesFromTheFormulasOfTheSettings)
{
    EditRecord(GenTable, GenRecordID, [&] {
        Gen()->ShowPlanProgress()->SetValue(true);
        Gen()->PlanPositionFormula()->SetValue(QStringLiteral("15"));
        Gen()->PlanLimit1Formula()->SetValue(QStringLiteral("10"));
        Gen()->PlanLimit2Formula()->SetValue(QStringLiteral("20"));
        // An unfinished expression on purpose: it must give 0 for this limit without spoiling the
        // position and the other limits.
        Gen()->PlanLimit3Formula()->SetValue(QStringLiteral("1 +"));
        Gen()->PlanDescription()->SetValue(QStringLiteral("Заказы месяца"));
    });
    const std::optional<TPlanProgress> plan = PlanProgressShown(true);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->Position, 15);
    EXPECT_EQ(plan->Limits[0], 10);
    EXPECT_EQ(plan->Limits[2], 0) << "a formula that does not parse counts 0";
    // Position 15 has passed the first limit of 10 but not the second of 20, so 20 is the next
    // one.
    EXPECT_EQ(plan->NextLimit, 20);
    EXPECT_EQ(plan->Description, QStringLiteral("Заказы месяца"));

    // The formulas stay stored; switching the flag off alone must be enough to give no progress at
    // all.
    EditRecord(GenTable, GenRecordID, [&] { Gen()->ShowPlanProgress()->SetValue(false); });
    EXPECT_FALSE(PlanProgressShown(true).has_value());
}
