// The dialogs of the cash box's dictionaries: which rows an operation shows
// with which modules, adding one through its dialog, the subtype's
// operations shown only while its mode names some, and the cash box section
// giving both dictionaries these dialogs.
#include "MoneyFormsFixture.h"
#include "OpenWindows.h"

#include "../common/Screenshots.h"
#include "controls/layout/baWrapper.h"
#include "controls/widgets/baComEdit.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/binds/unBinds.h"
#include "forms/money/unCashboxDictionaryForms.h"
#include "forms/money/unCashboxView.h"
#include "shell/unGlobal.h"
#include "shell/unNotifyItems.h"

#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

// Opens the edit and add dialogs of the cash box dictionaries over a test database and checks
// which fields, tabs and rows they offer. The fixture owns the database; tests add records to it,
// switch modules through SetModule, then call OpenEdit, which runs a dialog function and picks up
// the window it left on screen. Shows then asks the form's binds whether a field has a control.
// Module switches come before the dialog is opened, and a test deletes its form before opening the
// next. The last two tests check that the section installs the dialogs and save pictures of them.
class CashboxDictionaryForms : public ::testing::Test
{
protected:
    MoneyFormsDataBase db;

    // The destructor body runs before the members are destroyed, so windows left open by a failed
    // ASSERT go while the database and the tables they were opened on still exist.
    ~CashboxDictionaryForms() override { FreeRecordWindows(); }

    void SetModule(int AModule, bool AOn)
    {
        // Removing the number first keeps it in the list at most once, however often a test turns
        // the same module on. The operations table is told afterwards, when the list is already
        // final.
        db.Modules.removeAll(AModule);
        if (AOn)
            db.Modules << AModule;
        db.operations->UpdateActiveByModules();
    }
    // The result is found by window type, not returned by the dialog function, so callers compare
    // it with nullptr before use. The caller deletes the form.
    template <class TForm> TForm *OpenEdit(TTlmTable *ATable, const TID &AID,
                                            bool (*AExecute)(TEditFormParams &))
    {
        TEditFormParams params(ATable, AID);
        AExecute(params);
        return NewestVisibleWindow<TForm>();
    }
    static bool Shows(TEditForm *AForm, TTlmField *AField)
    {
        // A null field counts as not shown, so the positive checks fail on it instead of searching
        // the binds for nothing.
        return AField && AForm->Binds()->FindByField(AField) != nullptr;
    }
};

TEST_F(CashboxDictionaryForms, OperationRowsFollowTheModules)
{
    const TID id = db.AddOperation(QStringLiteral("Размен"), true, true, false);
    // The module state is set explicitly, so the missing import tab checked below does not depend
    // on what the fixture starts with.
    SetModule(16385, false);
    auto *form = OpenEdit<TCashboxOperationForm>(db.operations, id, &CashboxOperationFormExecuteEdit);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Операция")));
    for (TTlmField *field :
         {static_cast<TTlmField *>(db.operations->NameField()),
          static_cast<TTlmField *>(db.operations->ShowInAddition()),
          static_cast<TTlmField *>(db.operations->ShowInDeletion()),
          static_cast<TTlmField *>(db.operations->ShowInPayment()),
          static_cast<TTlmField *>(db.operations->UseInBudget()),
          static_cast<TTlmField *>(db.operations->Notes())})
        EXPECT_TRUE(Shows(form, field)) << field->FieldName().toStdString();
    EXPECT_FALSE(Shows(form, db.operations->ImportNames()));
    EXPECT_EQ(form->ImportTab(), nullptr);
    // Counted with the import module off; the second dialog must have exactly one tab more.
    const int tabs = form->TabCount();
    // The first form has to go before the second opens: the lookup takes a visible window of this
    // type and could otherwise hand back the old one.
    delete form;

    // Without the budget no budget flag; with the register import its group.
    SetModule(15, false);
    SetModule(16385, true);
    form = OpenEdit<TCashboxOperationForm>(db.operations, id, &CashboxOperationFormExecuteEdit);
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(Shows(form, db.operations->UseInBudget()));
    EXPECT_TRUE(Shows(form, db.operations->ShowInPayment()));
    ASSERT_NE(form->ImportTab(), nullptr);
    EXPECT_EQ(form->TabCount(), tabs + 1);
    EXPECT_TRUE(Shows(form, db.operations->ImportNames()));
    delete form;
}

TEST_F(CashboxDictionaryForms, AnOperationIsAddedThroughItsDialog)
{
    bool seen = false;
    // Queued before the modal call below, which does not return until the dialog is closed; the
    // lambda runs inside that call's event loop. Its references to locals stay valid because the
    // test function is still waiting there.
    QTimer::singleShot(0, [&] {
        auto *form = NewestVisibleWindow<TCashboxOperationForm>();
        if (!form)
            return;
        // Set only after the form was found. If the timer fires with no dialog on screen, the flag
        // stays false and the check after the modal call reports it.
        seen = true;
        EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Добавление операции")));
        auto *name = static_cast<TComEdit *>(
            form->Binds()->FindByField(db.operations->NameField())->Control());
        name->setText(QStringLiteral("Инкассация"));
        // In Qt, setting a line edit's text from code does not emit textEdited, so the signal is
        // sent by hand to imitate typing.
        Q_EMIT name->textEdited(name->text());
        TBind *addition = form->Binds()->FindByField(db.operations->ShowInAddition());
        // The new value goes in first and the change is announced second, so whoever reacts to the
        // mark already reads false.
        addition->SetAsVariant(TVariant(false));
        addition->MarkChanged();
        // An exception must not escape into Qt's event loop. It is turned into a test failure, and
        // the form is closed so that the modal call can return.
        try {
            form->btOKClick();
        } catch (const Exception &E) {
            ADD_FAILURE() << E.Message().toStdString();
            form->ForceClose();
        }
    });
    TAddFormParams params(db.operations);
    params.ModalMode = true;
    EXPECT_TRUE(CashboxOperationFormExecuteAdd(params));
    EXPECT_TRUE(seen);
    // Moves the table to the new record; the Value() reads below take their data from that
    // position.
    ASSERT_TRUE(db.operations->Locate1(db.operations->NameField(),
                                       TVariant(QStringLiteral("Инкассация"))));
    EXPECT_FALSE(db.operations->ShowInAddition()->Value());
    // New operations are offered in expense by default.
    EXPECT_TRUE(db.operations->ShowInDeletion()->Value());
}

TEST_F(CashboxDictionaryForms, SubtypeOperationsShowOnlyWhileTheModeNamesSome)
{
    const TID living = db.AddOperation(QStringLiteral("Проживание"), true, true, true);
    const TID card = db.AddSubtype(QStringLiteral("Мир"), false, true, false, somAny);
    auto *form = OpenEdit<TCashboxSubtypeForm>(db.subtypes, card, &CashboxSubtypeFormExecuteEdit);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Подвид операции")));
    for (TTlmField *field : {static_cast<TTlmField *>(db.subtypes->ShowForCash()),
                             static_cast<TTlmField *>(db.subtypes->ShowForCard()),
                             static_cast<TTlmField *>(db.subtypes->ShowForInvoice()),
                             static_cast<TTlmField *>(db.subtypes->Notes())})
        EXPECT_TRUE(Shows(form, field)) << field->FieldName().toStdString();
    ASSERT_NE(form->ModeRow(), nullptr);
    ASSERT_NE(form->OperationsRow(), nullptr);
    EXPECT_FALSE(form->OperationsRow()->Visible());
    TBind *mode = form->Binds()->FindByField(db.subtypes->OperationsMode());
    // The stored mode is somAny and the row starts hidden, so each case flips it: shown for
    // somListed, hidden for somAny, shown again for somExcept. A row that ignored the mode would
    // fail in any order of these steps.
    const struct {
        int Mode;
        bool Shown;
    } cases[] = {{somListed, true}, {somAny, false}, {somExcept, true}};
    for (const auto &c : cases) {
        mode->SetAsVariant(TVariant(c.Mode));
        mode->MarkChanged();
        EXPECT_EQ(form->OperationsRow()->Visible(), c.Shown) << c.Mode;
    }
    delete form;
    // A stored mode that names operations shows them at once.
    const TID listed =
        db.AddSubtype(QStringLiteral("Visa"), false, true, false, somListed, {living});
    form = OpenEdit<TCashboxSubtypeForm>(db.subtypes, listed, &CashboxSubtypeFormExecuteEdit);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->OperationsRow()->Visible());
    delete form;
}

TEST_F(CashboxDictionaryForms, TheCashBoxSectionGivesTheDictionariesTheirDialogs)
{
    // Clears one handler of each dictionary, so that finding them set later proves that creating
    // the section's views installed them.
    db.operations->SetEditFormExecute({});
    db.subtypes->SetAddFormExecute({});
    TViewDescriptors registry;
    registry.Add(300, ViewClassOf<TCashboxView>());
    // Declared before the container that receives its address, hence destroyed after it.
    TNotifyItems notify;
    TViewsContainer container(nullptr, &notify);
    container.CreateViewsAndForms(registry);
    const TID op = db.AddOperation(QStringLiteral("Размен"), true, true, false);
    ASSERT_TRUE(db.operations->EditFormExecute());
    TEditFormParams params(db.operations, op);
    db.operations->EditFormExecute()(params);
    EXPECT_NE(NewestVisibleWindow<TCashboxOperationForm>(), nullptr);
    ASSERT_TRUE(db.subtypes->AddFormExecute());
    ASSERT_TRUE(db.subtypes->EditFormExecute());
    // Frees the dialog while the container, registry and notify items are still alive; the
    // fixture's destructor would do it only after these locals are gone.
    FreeRecordWindows();
}

TEST_F(CashboxDictionaryForms, Screenshots)
{
    // Declared before the global object that gets its path, so the directory is removed only after
    // that object is destroyed.
    QTemporaryDir work;
    TGlobal global(TCommandLine({QStringLiteral("WorkPath=") + work.path()}));
    SetTableUserSession(&db.session);
    // The import tab exists only with this module on, and the second picture needs it.
    SetModule(16385, true);
    const TID living = db.AddOperation(QStringLiteral("Проживание"), true, false, true, true);
    db.AddOperation(QStringLiteral("Размен"), true, true, false);
    const TID op = db.AddOperation(QStringLiteral("Оплата по безналу"), true, false, true, true);
    auto *form = OpenEdit<TCashboxOperationForm>(db.operations, op, &CashboxOperationFormExecuteEdit);
    ASSERT_NE(form, nullptr);
    SaveScreenshot(form, QStringLiteral("money-operation-dialog"), QStringLiteral("screenshots"));
    ASSERT_NE(form->ImportTab(), nullptr);
    // A picture shows the active tab, so the import tab is brought forward first.
    form->SetActiveTab(form->ImportTab());
    SaveScreenshot(form, QStringLiteral("money-operation-dialog-import"),
                   QStringLiteral("screenshots"));
    delete form;
    const TID visa =
        db.AddSubtype(QStringLiteral("Visa"), false, true, false, somListed, {living});
    auto *subtype = OpenEdit<TCashboxSubtypeForm>(db.subtypes, visa, &CashboxSubtypeFormExecuteEdit);
    ASSERT_NE(subtype, nullptr);
    EXPECT_TRUE(subtype->OperationsRow()->Visible());
    SaveScreenshot(subtype, QStringLiteral("money-subtype-dialog"), QStringLiteral("screenshots"));
    delete subtype;
}

} // namespace
