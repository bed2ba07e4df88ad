// The template and rule windows of the messaging channels: the body stored in
// the form the editor holds, the rule's event enabling what matters for it,
// the run-by-hand rule and the refused rule without an event; and their
// pictures.
#include "../messaging/MessagingFixture.h"
#include "../common/Screenshots.h"
#include "../common/TestFolder.h"
#include "OpenWindows.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/widgets/baComEdit.h"
#include "model/persons/unClientsTable.h"
#include "documents/unRichEditUtils.h"
#include "controls/layout/baWrapKinds.h"
#include "engine/services/unTriggerEvents.h"
#include "engine/fields/unTlmFormulaField.h"
#include "forms/binds/unDialogBinds.h"
#include "forms/messaging/unMessagingRuleForm.h"
#include "forms/messaging/unMessagingTemplateForm.h"
#include "forms/messaging/unRichEditSubForm.h"
#include "forms/messaging/unRichViewSubForm.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace
{

// Drives the template and rule windows of the e-mail channel through the same add and edit
// handlers the tables hold, then reads the stored records back. A test opens a window by running
// the handler, picks up the newest visible window of the expected class, changes its controls and
// calls ApplyValues; until then the table is not expected to change. The three events defined here
// differ in table and options, and the rule tests rest on those differences. Windows still open at
// the end of a test are freed by the fixture before its database goes.
constexpr int DialogsPlainEvent = 921;
constexpr int DialogsFutureEvent = 922;
constexpr int DialogsClientEvent = 923;

// Member order matters: the database is constructed first, and only then do the table pointers
// read the global tables. The casts are unchecked, so those globals must really hold these
// classes.
struct MessagingDialogsFixture : ::testing::Test {
    MessagingDataBase db;
    TEmailTemplatesTable *templates = static_cast<TEmailTemplatesTable *>(EmailTemplatesTable);
    TEmailRulesTable *rules = static_cast<TEmailRulesTable *>(EmailRulesTable);

    MessagingDialogsFixture()
    {
        // Once for the test program, as the program registers its events;
        // asked of the registry itself, which a test may have freed.
        if (!TriggerEvents().ItemByID(DialogsPlainEvent)) {
            // The address of the global table pointer is passed, not the table it points to at
            // this moment; the registration is kept for later tests, each of which has its own
            // database.
            TriggerEvents().Add(&EmailTasksTable, DialogsPlainEvent, QStringLiteral("Письмо прочитано"));
            TriggerEvents().Add(&EmailTasksTable, DialogsFutureEvent,
                                QStringLiteral("До заезда осталось"), meoTimeFuture | meoMultiPersons);
            TriggerEvents().Add(&ClientsTable, DialogsClientEvent, QStringLiteral("Клиент изменен"));
        }
        // The handlers are set for each fixture, since they belong to the table objects and not to
        // the event registry.
        templates->SetAddFormExecute(&MessagingTemplateFormExecuteAdd);
        templates->SetEditFormExecute(&MessagingTemplateFormExecuteEdit);
        rules->SetAddFormExecute(&MessagingRuleFormExecuteAdd);
        rules->SetEditFormExecute(&MessagingRuleFormExecuteEdit);
    }
    // The destructor's body runs before the members are destroyed, so the windows go while the
    // database they work on still exists.
    ~MessagingDialogsFixture() override { FreeRecordWindows(); }

    // The handler returns with the window still open, and the window is then found by class and
    // visibility. The result can be null, so callers assert it before use.
    TMessagingTemplateForm *EditTemplate(const TID &AID)
    {
        TEditFormParams params(templates, AID);
        templates->EditFormExecute()(params);
        return NewestVisibleWindow<TMessagingTemplateForm>();
    }
    TMessagingRuleForm *AddRuleWindow()
    {
        TAddFormParams params(rules);
        rules->AddFormExecute()(params);
        return NewestVisibleWindow<TMessagingRuleForm>();
    }
};

TEST_F(MessagingDialogsFixture, ATemplateSwitchedToPlainTextKeepsNeitherSourceNorPreparedHTML)
{
    const TEmailBodyFields &f = templates->EmailFields();
    // The record is written with all three forms of one body: the plain text, the encoded editor
    // source and the prepared HTML. The switch to plain text must later keep the first and drop
    // the other two.
    const TID id = db.InTransaction([&] {
        return AddRecord(templates, [&] {
            templates->NameField()->SetValue(QStringLiteral("Подтверждение"));
            f.Subject->SetValue(QStringLiteral("Бронь"));
            templates->Body()->SetValue(QStringLiteral("Ждём вас"));
            f.BodyTextMode->SetValue(tmRichView);
            f.BodySource->SetValue(EncodeRichViewSource(QStringLiteral("<p>Ждём <b>вас</b></p>")));
            f.BodyPreparedHTML->SetValue(QStringLiteral("<p>Ждём <b>вас</b></p>"));
        });
    });
    TMessagingTemplateForm *form = EditTemplate(id);
    ASSERT_NE(form, nullptr);
    TRichEditSubForm *body = form->BodySubForm();
    EXPECT_EQ(body->GetMode(), tmRichView);
    ASSERT_NE(body->RichViewSubForm(), nullptr);
    EXPECT_EQ(body->RichViewSubForm()->PlainText(), QStringLiteral("Ждём вас"));
    // This changes the mode in the editor only; ApplyValues carries it to the record.
    body->SetMode(tmPlain);
    form->ApplyValues();
    // Field values are read from the table's current record, so the record has to be located
    // first.
    ASSERT_TRUE(templates->Locate(id));
    EXPECT_EQ(int(f.BodyTextMode->Value()), int(tmPlain));
    // A null and an empty string both count as no source; the test does not tie the form to
    // either.
    EXPECT_TRUE(f.BodySource->IsNull() || f.BodySource->Value().isEmpty());
    EXPECT_TRUE(f.BodyPreparedHTML->IsNull() || f.BodyPreparedHTML->Value().isEmpty());
    EXPECT_EQ(templates->Body()->Value(), QStringLiteral("Ждём вас"));
}

TEST_F(MessagingDialogsFixture, ATemplateInFormattedTextStoresItsSourceAndPreparedHTML)
{
    TAddFormParams params(templates);
    // The name is handed over as an initial value, so the test need not type it into the window.
    params.AddInitialValue(templates->NameField(), TVariant(QStringLiteral("Формат")));
    templates->AddFormExecute()(params);
    auto *form = NewestVisibleWindow<TMessagingTemplateForm>();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Добавление шаблона")));
    EXPECT_NE(form->Subject(), nullptr);
    TRichEditSubForm *body = form->BodySubForm();
    EXPECT_EQ(body->cbMode->count(), 4);
    body->SetMode(tmRichView);
    body->RichViewSubForm()->SetHTML(QStringLiteral("<p>Здравствуйте, <b>{DESTNAME}</b>!</p>"));
    form->ApplyValues();
    // The record was created by this window, so its ID is taken from the form after saving.
    ASSERT_TRUE(templates->Locate(form->RecordID()));
    const TEmailBodyFields &f = templates->EmailFields();
    EXPECT_EQ(int(f.BodyTextMode->Value()), int(tmRichView));
    // The source is stored encoded and must be decoded before it is searched. The prepared HTML is
    // read directly and must still hold the braces: the macro stays a placeholder in the template.
    EXPECT_EQ(DecodeRichViewSource(f.BodySource->Value()).contains(QStringLiteral("DESTNAME")), true);
    EXPECT_TRUE(f.BodyPreparedHTML->Value().contains(QStringLiteral("{DESTNAME}")));
}

// The e-mail template's window takes nearly the whole screen; wherever its
// owner stands, it opens on the screen with its title bar and buttons in
// reach.
TEST_F(MessagingDialogsFixture, TheTemplateWindowOpensInsideTheScreen)
{
    const TID id = db.InTransaction([&] {
        return AddRecord(templates, [&] { templates->NameField()->SetValue(QStringLiteral("Бронь")); });
    });
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.resize(300, 200);
    // The two extreme places for an owner that itself fits the screen. On an available area of
    // 1920x1080 from 0,0 the bottom right corner is 1919,1079, so the second position is 1619,879.
    for (const QPoint &corner : {area.topLeft(), area.bottomRight() - QPoint(300, 200)}) {
        owner.move(corner);
        owner.show();
        owner.activateWindow();
        // The owner has to be shown and active before the template window opens, so its pending
        // events are handled first; those of the new window follow below.
        QApplication::processEvents();
        TMessagingTemplateForm *form = EditTemplate(id);
        ASSERT_NE(form, nullptr);
        QApplication::processEvents();
        QWidget *window = form->window();
        // The frame rectangle includes the title bar, so containing it proves that the bar is on
        // the screen too.
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(area.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        // The size excludes the frame: an area of 1920x1080 expects 1820x960, and the remainder
        // leaves room for the title bar and borders.
        EXPECT_EQ(window->size(), area.size() - QSize(100, 120));
        // Each pass starts without the previous window, otherwise the search for the newest
        // visible one could meet it again.
        FreeRecordWindows();
    }
}

TEST_F(MessagingDialogsFixture, TheEventEnablesTheTimeControlsOnlyWithTimeOptions)
{
    TMessagingRuleForm *form = AddRuleWindow();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Добавление правила")));
    // A new rule is enabled and has no event.
    EXPECT_TRUE(form->FEnabled->Checked());
    EXPECT_EQ(form->SelectedEvent(), 0);
    // Reads the three time controls in a fixed order, so one comparison covers them and a failure
    // prints all three.
    const auto timeEnabled = [&] {
        return QList<bool>{form->FDayDelta->CustomEnabled(), form->FExactTime->CustomEnabled(),
                           form->FTimeDeltaMinutes->CustomEnabled()};
    };
    // This event was registered without options, so neither the time controls nor the recipients'
    // choice may be enabled.
    form->SelectEvent(DialogsPlainEvent);
    EXPECT_EQ(form->SelectedEvent(), DialogsPlainEvent);
    EXPECT_EQ(timeEnabled(), (QList<bool>{false, false, false}));
    EXPECT_FALSE(form->FRecipientsFirst->CustomEnabled());
    // The time option opens the three controls and the multiple persons option the recipients'
    // choice; neither concerns payment, so that control stays off.
    form->SelectEvent(DialogsFutureEvent);
    EXPECT_EQ(timeEnabled(), (QList<bool>{true, true, true}));
    EXPECT_TRUE(form->FRecipientsFirst->CustomEnabled());
    EXPECT_FALSE(form->FPayState->CustomEnabled());
}

TEST_F(MessagingDialogsFixture, AnUncheckedRuleRunsByHandAndARuleWithoutAnEventIsRefused)
{
    TMessagingRuleForm *form = AddRuleWindow();
    ASSERT_NE(form, nullptr);
    // The message is compared as well as the fact of the throw, hence the explicit catch.
    // ADD_FAILURE does not throw, so it cannot land in the handler below.
    try {
        form->ApplyValues();
        ADD_FAILURE() << "a rule without an event was stored";
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Значение нужно задать: ") + rules->Event()->Caption());
    }
    // The refusal must leave no half-made record. The same window is then corrected and saved,
    // which shows that a refused save does not spoil it.
    EXPECT_EQ(rules->RecordCount(), 0);
    form->SelectEvent(DialogsPlainEvent);
    form->FEnabled->SetChecked(false);
    form->ApplyValues();
    ASSERT_TRUE(rules->Locate(form->RecordID()));
    EXPECT_EQ(int(rules->ProcessKind()->Value()), 1);
    EXPECT_EQ(int(rules->Event()->Value()), DialogsPlainEvent);
    FreeRecordWindows();
    // Shown again: the box follows ProcessKind, the event is chosen.
    TEditFormParams params(rules, rules->Cur());
    rules->EditFormExecute()(params);
    auto *again = NewestVisibleWindow<TMessagingRuleForm>();
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->FEnabled->Checked());
    EXPECT_EQ(again->SelectedEvent(), DialogsPlainEvent);
}

// The macros of a table's fields a formula may name.
QSet<QString> DialogsFieldMacros(TTlmTable *ATable)
{
    QSet<QString> macros;
    for (int i = 0; i < ATable->FieldCount(); ++i) {
        TTlmField *field = ATable->Fields(i);
        if (field->Active() && !field->Macro().isEmpty() &&
            !field->Options().Intersects({foHidden, foLowLevel}))
            macros.insert(field->Macro());
    }
    return macros;
}

TEST_F(MessagingDialogsFixture, TheFormulasLinksAreTheFieldsOfTheChosenEventsTable)
{
    TMessagingRuleForm *form = AddRuleWindow();
    ASSERT_NE(form, nullptr);
    auto *formula = dynamic_cast<TFormulaInEditBind *>(form->Binds()->FindByField(rules->Formula()));
    ASSERT_NE(formula, nullptr);
    // What the formula editor offers to insert: the macros of its links.
    QSet<QString> offered;
    // Stands in for the formula editor: EditFormula calls it with the formula, and it records the
    // link names in place of showing a window.
    SetFormulaBindDialog([&](const QString &, bool, TCustomFormula *AFormula) {
        QStringList names;
        AFormula->GetLinkNames(names);
        offered.clear();
        // A link name may carry more after a character of code 1; only the part before the first
        // one is the macro. A name without that character is taken whole.
        for (const QString &name : names)
            offered.insert(name.section(QChar(1), 0, 0));
        return false;
    });
    const QSet<QString> tasks = DialogsFieldMacros(EmailTasksTable);
    const QSet<QString> clients = DialogsFieldMacros(ClientsTable);
    // Each table must have a macro the other lacks, or the check for foreign macros below would
    // compare against an empty set and prove nothing.
    ASSERT_FALSE((clients - tasks).isEmpty());
    ASSERT_FALSE((tasks - clients).isEmpty());
    // The third case returns to the tasks after the clients, so a links table left over from the
    // previous event would be noticed.
    const struct {
        int Event;
        TTlmTable *Table;
        const QSet<QString> *Macros;
        const QSet<QString> *Absent;
    } cases[] = {
        {DialogsPlainEvent, EmailTasksTable, &tasks, &clients},
        {DialogsClientEvent, ClientsTable, &clients, &tasks},
        {DialogsFutureEvent, EmailTasksTable, &tasks, &clients},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Event);
        form->SelectEvent(c.Event);
        EXPECT_EQ(formula->LinksTable(), c.Table);
        formula->EditFormula();
        // The links may offer more than the expected macros, but none of those may be missing.
        EXPECT_TRUE(offered.contains(*c.Macros));
        // Macros common to both tables are allowed. With tasks {A, B} and clients {B, C}, an event
        // of the tasks must not offer C, while B is fine.
        EXPECT_FALSE(offered.intersects(*c.Absent - *c.Macros));
    }
    // A formula naming a client's field is refused under an event of the
    // tasks and taken under the clients' event.
    const QString phone = static_cast<TClientsTable *>(ClientsTable)->Phone()->Macro();
    ASSERT_TRUE(clients.contains(phone) && !tasks.contains(phone));
    // Builds a comparison with an empty string: for a macro X the text is {X} <> "".
    formula->Control()->setText(QLatin1Char('{') + phone + QStringLiteral("} <> \"\""));
    EXPECT_THROW(formula->CheckValue(), Exception);
    // The text is left untouched and only the event changes, so the different outcome comes from
    // the links table alone.
    form->SelectEvent(DialogsClientEvent);
    EXPECT_NO_THROW(formula->CheckValue());
    // No event: no links.
    form->SelectEvent(0);
    EXPECT_EQ(formula->LinksTable(), nullptr);
    // The hook is global and holds references to this function's locals, so it must be removed
    // before they go out of scope.
    SetFormulaBindDialog({});
}

// Adds a folder for the pictures to the same fixture, so the windows are opened exactly as in the
// tests above.
struct MessagingDialogsPictures : MessagingDialogsFixture {
    TestFolder temp;
};

TEST_F(MessagingDialogsPictures, TemplateAndRuleWindows)
{
    TAddFormParams params(templates);
    templates->AddFormExecute()(params);
    auto *form = NewestVisibleWindow<TMessagingTemplateForm>();
    ASSERT_NE(form, nullptr);
    // A maximised state would override the fixed size, so it is cleared before the resize.
    form->setWindowState(Qt::WindowNoState);
    form->resize(820, 600);
    form->BodySubForm()->SetMode(tmHTMLCode);
    form->BodySubForm()->SetAsHTMLCode(QStringLiteral("<p>Здравствуйте, {DESTNAME}!</p>"));
    SaveScreenshot(form, QStringLiteral("messaging-template"), temp.path());
    // The template window is still open here; the search by class tells the two apart.
    TMessagingRuleForm *rule = AddRuleWindow();
    ASSERT_NE(rule, nullptr);
    rule->SelectEvent(DialogsFutureEvent);
    SaveScreenshot(rule, QStringLiteral("messaging-rule"), temp.path());
    rule->SetActiveTabIndex(2);
    SaveScreenshot(rule, QStringLiteral("messaging-rule-conditions"), temp.path());
}

} // namespace
