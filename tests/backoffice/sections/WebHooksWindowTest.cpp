// The web-hooks section in the main window: the history with the rules under
// it, the rule dialog (the body rows only for a POST, a rule without an event
// refused) and the pictures of both opened from the section tree.
#include "../SectionWindowFixture.h"
#include "ScreenshotSaver.h"
#include "channels/unWebHooks.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/binds/unBinds.h"
#include "forms/channels/unChannelForms.h"
#include "forms/channels/unWebHooksView.h"
#include "model/persons/unWebBookingTables.h"
#include "shell/unViews.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

// Everything is reached through the tree and the tab of one main window, with ModuleWebHooks and
// ModuleWebBooking both in the setup and the channel forms registered for it. A test that needs
// another set of modules has to log in again, as the one with Relogin does.
class WebHooksWindow : public SectionWindow
{
protected:
    WebHooksWindow()
        : SectionWindow(SectionWindowSetup{QStringLiteral("WebHooks"), {ModuleWebHooks, ModuleWebBooking},
                                           {}, &RegisterChannelForms})
    {
    }
    // Both accessors cast the shared table pointers without a check. A null pointer stays null
    // through the cast, so a caller can test the result before using it.
    static TWebHookRulesTable *Rules() { return static_cast<TWebHookRulesTable *>(WebHookRulesTable); }
    static TWebHooksTable *History() { return static_cast<TWebHooksTable *>(WebHooksTable); }
    // Finds the section's node by its caption, navigates to it and hands back the form of the tab
    // that is active afterwards. A caption not in the tree records a failure and gives null, so
    // callers assert on the result.
    QWidget *Open(const QString &ACaption)
    {
        TViewNode *node = Window.ViewsContainer()->FindNode(ACaption);
        EXPECT_NE(node, nullptr) << ACaption.toStdString();
        if (!node)
            return nullptr;
        Window.NavigateToItem(true, false, {}, {}, node->Item(), false);
        // Queued events are delivered before the active tab is read, so a tab finished through the
        // event queue is in place by then.
        QApplication::processEvents();
        return Window.ActiveTabForm() ? Window.ActiveTabForm()->Form() : nullptr;
    }
    ScreenshotSaver Shots;
};

} // namespace

TEST_F(WebHooksWindow, TheHistoryHoldsTheRulesAndTheirDialogs)
{
    ASSERT_TRUE(History() && History()->Active());
    TViewNode *node = Window.ViewsContainer()->FindNode(History()->TableCaption());
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->FirstSub(), nullptr);
    // Only the first child of the history's node is looked at, so another section placed before
    // the rules would fail here.
    EXPECT_EQ(static_cast<TViewNode *>(node->FirstSub())->Item()->Table(), WebHookRulesTable);
    EXPECT_TRUE(bool(WebHookRulesTable->AddFormExecute()));
    EXPECT_TRUE(bool(WebHookRulesTable->EditFormExecute()));
}

TEST_F(WebHooksWindow, TheSectionIsGoneWithItsModule)
{
    Relogin({}, {ModuleWebHooks});
    // A table that is gone and one that is merely inactive both count as switched off.
    EXPECT_FALSE(WebHooksTable && WebHooksTable->Active());
    // The caption is spelled out because History() may be null after this login and could not be
    // asked for it.
    EXPECT_EQ(Window.ViewsContainer()->FindNode(QStringLiteral("Вызовы WebHook")), nullptr);
}

// One dialog is taken through its whole life: the defaults of a new rule, the rows that follow the
// method, a refused save and then a good one. Values entered before the refusal must still be
// there for the second save.
TEST_F(WebHooksWindow, TheRuleDialogShowsTheBodyForAPostAndRefusesARuleWithoutAnEvent)
{
    auto *form = new TWebHookRuleForm;
    form->Build(Rules());
    form->ExecuteAdd(TAddFormParams(Rules()), QStringLiteral("Добавление правила"));
    // A new rule is switched on and has no event chosen; 0 is the empty choice that the save below
    // refuses.
    EXPECT_TRUE(form->EnabledRow()->Checked());
    EXPECT_EQ(form->SelectedEvent(), 0);
    EXPECT_EQ(VarToText(form->Binds()->FindByField(Rules()->Method())->AsVariant()), QStringLiteral("0"))
        << "a new rule starts as a GET";
    form->Binds()->FindByField(Rules()->URL())->SetAsVariant(TVariant(QStringLiteral("https://example.ru/h?id={ID}")));
    form->Binds()->FindByField(Rules()->Method())->SetAsVariant(TVariant(0));
    QApplication::processEvents();
    EXPECT_FALSE(form->FPostContent->Visible()) << "a GET has no body";
    EXPECT_FALSE(form->FPostContentType->Visible());
    // Method 1 is the POST. The value goes in through the bind, and events are processed before
    // the rows' visibility is read.
    form->Binds()->FindByField(Rules()->Method())->SetAsVariant(TVariant(1));
    QApplication::processEvents();
    EXPECT_TRUE(form->FPostContent->Visible());
    EXPECT_TRUE(form->FPostContentType->Visible());
    form->Binds()->FindByField(Rules()->PostContentType())->SetAsVariant(TVariant(QStringLiteral("application/json")));
    form->Binds()->FindByField(Rules()->PostContent())->SetAsVariant(TVariant(QStringLiteral("{\"id\": \"{ID}\"}")));
    try {
        form->ApplyValues();
        // Reached only if ApplyValues did not throw. It records the failure without throwing
        // itself, so the catch below sees nothing but the refusal.
        ADD_FAILURE() << "saved without an event";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Значение нужно задать: Событие"));
    }
    {
        // The block ends the read lock before the dialog saves again.
        TTableReadLock lock(Rules());
        EXPECT_EQ(Rules()->RecordCount(), 0);
    }
    form->SelectEvent(TriggerOnlineAccountCreated);
    // The cleared switch is what the check of ProcessKind for 1 below relies on.
    form->EnabledRow()->SetChecked(false);
    form->ApplyValues();
    {
        TTableReadLock lock(Rules());
        ASSERT_EQ(Rules()->RecordCount(), 1);
        Rules()->First();
        EXPECT_EQ(Rules()->Event()->Value(), TriggerOnlineAccountCreated);
        EXPECT_EQ(Rules()->ProcessKind()->Value(), 1);
        EXPECT_EQ(Rules()->Method()->Value(), 1);
        // The macro is stored as typed; saving a rule puts no value in place of {ID}.
        EXPECT_EQ(Rules()->URL()->Value(), QStringLiteral("https://example.ru/h?id={ID}"));
        EXPECT_EQ(Rules()->PostContent()->Value(), QStringLiteral("{\"id\": \"{ID}\"}"));
    }
    form->ForceClose();
}

// An address typed into the rule dialog whose host a value would name (a
// macro before the path, or one or three slashes after the scheme, which
// the calls read as naming a host after them) is refused at OK with its
// reason; the dialog stays open and nothing is stored until the address
// names its host.
TEST_F(WebHooksWindow, TheRuleDialogRefusesAnAddressWhoseHostAValueWouldName)
{
    auto *form = new TWebHookRuleForm;
    form->Build(Rules());
    form->ExecuteAdd(TAddFormParams(Rules()), QStringLiteral("Добавление правила"));
    form->SelectEvent(TriggerOnlineAccountCreated);
    // The bound control may be the line edit itself or a widget with a line edit inside, so both
    // are tried.
    auto *edit = qobject_cast<QLineEdit *>(form->Binds()->FindByField(Rules()->URL())->Control());
    if (!edit)
        edit = form->Binds()->FindByField(Rules()->URL())->Control()->findChild<QLineEdit *>();
    ASSERT_NE(edit, nullptr);
    // Types with key events, as a user would, instead of setting the bind. The old text is
    // selected and deleted first, otherwise each address would be added to the one before it.
    const auto type = [&](const QString &AText) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, AText);
    };
    // The third and the last address carry the macro only in the query and are refused all the
    // same: one has a single slash after the scheme, the other has no scheme.
    const QString refused[] = {
        QStringLiteral("http:/{LOGIN}.evil.example/x"),
        QStringLiteral("http:///{LOGIN}.evil.example/x"),
        QStringLiteral("https:/mysite.ru/hook?id={ID}"),
        QStringLiteral("https://{LOGIN}.mysite.ru/hook"),
        QStringLiteral("mysite.ru/hook?id={ID}"),
    };
    for (const QString &address : refused) {
        SCOPED_TRACE(address.toStdString());
        // Emptied for every address, so that the count of one below is this click's message alone.
        Boxes.Texts.clear();
        type(address);
        QTest::mouseClick(form->OKButton(), Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_EQ(Boxes.Texts.size(), 1);
        EXPECT_EQ(Boxes.Texts.first().toStdString(), WebHookAddressFault(address).toStdString());
        // Without this check two empty texts would pass the comparison above.
        EXPECT_FALSE(WebHookAddressFault(address).isEmpty());
        EXPECT_TRUE(form->isVisible());
        // Held to the end of the loop's body, so it is released before the next address is typed
        // and OK is clicked again.
        TTableReadLock lock(Rules());
        EXPECT_EQ(Rules()->RecordCount(), 0);
    }
    Boxes.Texts.clear();
    // The same dialog is used after five refusals. Two slashes and a literal host make the address
    // pass, though {ID} is still in its query.
    type(QStringLiteral("https://mysite.ru/hook?id={ID}"));
    QTest::mouseClick(form->OKButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(Boxes.Texts.isEmpty()) << Boxes.Texts.join(u'\n').toStdString();
    {
        TTableReadLock lock(Rules());
        ASSERT_EQ(Rules()->RecordCount(), 1);
        Rules()->First();
        EXPECT_EQ(Rules()->URL()->Value(), QStringLiteral("https://mysite.ru/hook?id={ID}"));
    }
    // Needed only when OK left the dialog open.
    if (form->isVisible())
        form->ForceClose();
}

// Saves four pictures and compares none of them; it fails only when a section cannot be opened or
// a step breaks.
TEST_F(WebHooksWindow, Pictures)
{
    ASSERT_NE(Open(QStringLiteral("Вызовы WebHook")), nullptr);
    // One successful and one failed call, so the history's picture shows both states.
    InTransaction([&] {
        const struct {
            int State;
            const char *URL, *Error;
        } rows[] = {
            {TWebHooksTable::whsSuccess, "https://mysite.ru/hook.php?id=0A1B2C&name=%D0%98%D0%B2%D0%B0%D0%BD+%D0%98.", ""},
            {TWebHooksTable::whsError, "https://mysite.ru/hook.php?id=0A1B2D",
             "Ошибка при обращении к https://mysite.ru/hook.php?id=0A1B2D: 500 Internal Server Error"},
        };
        for (const auto &r : rows)
            AppendPosted(History(), [&] {
                History()->State()->SetValue(r.State);
                History()->MachineID()->SetValue(QStringLiteral("WS-1"));
                History()->URL()->SetValue(QString::fromUtf8(r.URL));
                History()->Method()->SetValue(0);
                History()->Error()->SetValue(QString::fromUtf8(r.Error));
            });
        return TID();
    });
    QApplication::processEvents();
    Shots.Save(&Window, QStringLiteral("section-webhooks"));
    ASSERT_NE(Open(Rules()->ViewNodeCaption()), nullptr);
    Shots.Save(&Window, QStringLiteral("section-webhook-rules"));

    auto *form = new TWebHookRuleForm;
    form->Build(Rules());
    form->ExecuteAdd(TAddFormParams(Rules()), QStringLiteral("Добавление правила"));
    form->SelectEvent(TriggerOnlineAccountCreated);
    form->Binds()->FindByField(Rules()->URL())->SetAsVariant(TVariant(QStringLiteral("https://mysite.ru/hook.php?id={ID}")));
    form->Binds()->FindByField(Rules()->Method())->SetAsVariant(TVariant(1));
    form->Binds()->FindByField(Rules()->PostContentType())->SetAsVariant(TVariant(QStringLiteral("application/json")));
    form->Binds()->FindByField(Rules()->PostContent())->SetAsVariant(TVariant(QStringLiteral("{\"login\": \"{LOGIN}\"}")));
    // A fixed size keeps the dialog's pictures the same from run to run.
    form->resize(640, 560);
    Shots.Save(form, QStringLiteral("dialog-webhook-rule"));
    // Tabs count from 0, so this is the second one, with the conditions.
    form->SetActiveTabIndex(1);
    Shots.Save(form, QStringLiteral("dialog-webhook-rule-conditions"));
    form->ForceClose();
}
