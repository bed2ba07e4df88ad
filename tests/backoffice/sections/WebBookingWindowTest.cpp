// The web-booking sections in the main window: the settings dialog (service
// switch, partner list, defaults of the wizard texts, the embed code and its
// warning, the payment service and its macros), the positions and services
// added from pickers, the position dialog, the online accounts and their
// password, and the pictures of all of them opened from the section tree.
#include "../SectionWindowFixture.h"
#include "ScreenshotSaver.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapKinds.h"
#include "controls/widgets/baChromeTabs.h"
#include "controls/widgets/baTreeViewEx.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unMarksTable.h"
#include "forms/binds/unBinds.h"
#include "forms/channels/unChannelForms.h"
#include "forms/channels/unWebBookingForm.h"
#include "forms/channels/unWebBookingView.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unPartnersTable.h"
#include "model/persons/unPromoutersTable.h"
#include "model/persons/unWebBookingTables.h"
#include "model/settings/unRoomsTables.h"
#include "orders/tables/unServicesTables.h"
#include "shell/unViews.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace
{

// Goes into the fixture's module list beside the named module constants, for the test of the
// partner list.
constexpr int kWbwPartnersModule = 32;

// The tests replace two things shared by the whole process: the account name function of the
// settings form and the hooks that stand in for the pickers. The hooks set by a test hold
// references to its local variables, so they must not outlive it. The destructor puts both back,
// and a test may replace them freely without cleaning up.
class WebBookingWindow : public SectionWindow
{
protected:
    // AOff names the modules to leave out of the login. The tests that need everything take the
    // empty default, a derived fixture passes its own list.
    explicit WebBookingWindow(const TIntegerDynArray &AOff = {})
        : SectionWindow(SectionWindowSetup{QStringLiteral("WebBooking"),
                                           {ModuleWebBooking, ModuleWebBookingPay, ModulePromouters,
                                            kWbwPartnersModule},
                                           AOff, &RegisterChannelForms})
    {
        // The embed code and the page link are built from this name. It has Cyrillic letters and a
        // space on purpose of use here: both show up percent-encoded in the expected code, and an
        // empty name gives no code at all.
        TWebBookingForm::SetAccountNameProc([] { return QStringLiteral("Гостиница 1"); });
    }
    ~WebBookingWindow() override
    {
        // The name function is cleared, not returned to an earlier one, while the hooks get back
        // the copy taken at construction. This body runs before the base class is torn down, so
        // the window still exists here.
        TWebBookingForm::SetAccountNameProc({});
        WebBookingHooks() = Saved;
    }
    // The global pointer has the general table type. The cast is unchecked, so the tests look at
    // the pointer and at Active() before they rely on the table.
    static TWebBookingTable *Settings() { return static_cast<TWebBookingTable *>(WebBookingTable); }
    static TInternetItemsTable *Items() { return static_cast<TInternetItemsTable *>(InternetItemsTable); }
    // The settings dialog as "Настройки" opens it, its warnings recorded.
    TWebBookingForm *OpenSettings()
    {
        // The call hands back no form, so the dialog is found as the newest visible window of its
        // type. A dialog left open by an earlier step could be mistaken for it, which is why the
        // tests close each one before they open the next.
        WebBookingFormExecute();
        auto *form = NewestVisibleWindow<TWebBookingForm>();
        if (form)
            form->Warn = [this](const QString &AText, const QString &ACaption) {
                // An entry is the caption, a bar and the text, as in "Внимание|Код для
                // встраивания...". Recording begins once the dialog is open, so the list holds
                // what is raised from then on. The callback keeps the fixture's pointer, so the
                // form has to be closed within the test.
                Warnings << ACaption + QLatin1Char('|') + AText;
            };
        return form;
    }
    // Reads a general value by its key. The tests use three of them: "27" for the service switch,
    // "28" for the e-mail and "29" for the partner. A key that was not written reads as empty.
    QString General(const char *AKey) { return GeneralValues()->GetValues(QString::fromLatin1(AKey)); }
    void SaveAndClose(TEditForm *AForm)
    {
        // Applies the values directly and not through the OK button, so an exception from the save
        // reaches the test. The callback has to return an id, and an empty one will do because no
        // record is looked up by it. A form without changes leaves the database's transaction
        // count as it was, which the test of the empty text relies on.
        InTransaction([&] {
            AForm->ApplyValues();
            return TID();
        });
        // The close is forced whatever state the form is in, then the pending events run, so the
        // next search for the newest window does not meet this one.
        AForm->ForceClose();
        QApplication::processEvents();
    }
    TID Room(const QString &AName) { return Named(RoomsTable, AName); }
    // Returns the positions in table order as pairs of room and category. A position made from a
    // room has an empty second half, one made from a category an empty first half: room 104 gives
    // {104's id, empty}.
    QList<QPair<TID, TID>> Positions()
    {
        QList<QPair<TID, TID>> result;
        TTableReadLock lock(Items());
        for (Items()->First(); !Items()->Eof(); Items()->Next())
            result.append({Items()->Item()->Value(), Items()->ItemType()->Value()});
        return result;
    }
    // Goes to a section by its caption in the tree and returns the form of the active tab, or null
    // when there is none. A fatal gtest check cannot be used in a function that returns a value,
    // so a missing node is reported here and the caller asserts on the null.
    QWidget *Open(const QString &ACaption)
    {
        TViewNode *node = Window.ViewsContainer()->FindNode(ACaption);
        EXPECT_NE(node, nullptr) << ACaption.toStdString();
        if (!node)
            return nullptr;
        Window.NavigateToItem(true, false, {}, {}, node->Item(), false);
        QApplication::processEvents();
        return Window.ActiveTabForm() ? Window.ActiveTabForm()->Form() : nullptr;
    }
    // A copy, taken while the members are initialised and so before a test body can replace a
    // hook. It must stay a value: a reference would follow the replacements and restore nothing.
    TWebBookingHooks Saved = WebBookingHooks();
    QStringList Warnings;
    ScreenshotSaver Shots;
};

// The same window without the agents and the payment modules. The partners module stays in the
// list, so a hidden partner list has to come from the missing agents.
class WebBookingWindowWithoutAgents : public WebBookingWindow
{
protected:
    WebBookingWindowWithoutAgents() : WebBookingWindow({ModulePromouters, ModuleWebBookingPay}) {}
};

} // namespace

TEST_F(WebBookingWindow, TheSwitchTheTextsDefaultsAndThePartnerAreStored)
{
    // The values go to two places: the switch, the e-mail and the partner become general values,
    // the wizard texts are fields of the settings record. The test saves all four, reads each at
    // its place and then opens the dialog again to see them come back.
    ASSERT_TRUE(Settings() && Settings()->Active());
    const TID partner = Named(PartnersTable, QStringLiteral("Агентство"));
    TWebBookingForm *form = OpenSettings();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->EnabledBox()->Checked()) << "an empty value counts as on";
    EXPECT_TRUE(form->PartnerBox()->Visible());
    EXPECT_EQ(VarToText(form->Binds()->Get(form->Row(QStringLiteral("ViewOrderText")))->AsVariant()),
              QStringLiteral("<h3>Ваш заказ</h3>"));
    form->EnabledBox()->SetChecked(false);
    form->EmailEdit()->SetValue(QStringLiteral("book@example.ru"));
    // Index 1 is the partner looked up above, as the check of key "29" confirms.
    form->PartnerBox()->SetItemIndex(1);
    // The text is cleared through its bind, the object that joins the field to its editor.
    // Emptying it does not store an empty text: the default is written instead, as the check of
    // the record shows.
    form->Binds()->Get(form->Row(QStringLiteral("ViewOrderText")))->SetAsVariant(TVariant(QString()));
    SaveAndClose(form);
    // Off is stored as "0". It has to be written out, because an empty value counts as on.
    EXPECT_EQ(General("27"), QStringLiteral("0"));
    EXPECT_EQ(General("28"), QStringLiteral("book@example.ru"));
    EXPECT_EQ(General("29"), partner);
    {
        // The block limits the read lock to this check, so it is no longer held when the dialog is
        // opened again below.
        TTableReadLock lock(Settings());
        Settings()->First();
        EXPECT_EQ(Settings()->FieldByName(QStringLiteral("ViewOrderText"))->AsDisplayText(),
                  QStringLiteral("<h3>Ваш заказ</h3>"))
            << "a cleared text is stored as its default";
    }
    form = OpenSettings();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->EnabledBox()->Checked());
    EXPECT_EQ(form->PartnerBox()->ItemIndex(), 1);
    EXPECT_EQ(VarToText(form->Binds()->Get(form->Row(QStringLiteral("ViewOrderText")))->AsVariant()),
              QStringLiteral("<h3>Ваш заказ</h3>"))
        << "a cleared text comes back with its default";
    form->ForceClose();
}

namespace
{

// Every file of the database's folder with the hash of its content.
QStringList WbwFolderFiles(const QString &APath)
{
    QStringList files;
    QDirIterator it(APath, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // The entry joins the path and the hash, so a new, deleted or renamed file shows up as
        // well as changed content. A file that cannot be opened gets no entry.
        if (file.open(QIODevice::ReadOnly))
            files << path + QLatin1Char(' ') +
                         QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    }
    // The directory iterator promises no order. Without the sort two lists of the same folder
    // could differ though nothing was written.
    files.sort();
    return files;
}

// The settings dialog whose save fails after it wrote everything.
class WbwFailingForm : public TWebBookingForm
{
protected:
    void DoApplyValues() override
    {
        // The inherited save runs first and the exception comes after it. The order matters:
        // thrown earlier, it would leave nothing to undo, and the test would prove nothing about
        // taking back values already written.
        TWebBookingForm::DoApplyValues();
        throw Exception(QStringLiteral("сбой записи"));
    }
};

} // namespace

// The record is made with the wizard's texts; opening the dialog and OK
// without a change writes nothing, neither a transaction nor a file.
TEST_F(WebBookingWindow, TheRecordIsMadeWithTheTextsAndAnUnchangedOKWritesNothing)
{
    // One list serves two checks: the texts stored in the new record and the texts shown by the
    // dialog. The field name is reported on a failure, so it is clear which text differs.
    const struct {
        const char *Field;
        const char16_t *Text;
    } defaults[] = {
        {"ServicesText", u"<h3>Дополнительные услуги</h3>"},
        {"ViewServicesText", u"<h3>Дополнительные услуги</h3>"},
        {"NotesText", u"<h3>Ваши пожелания к заказу</h3>"},
        {"ViewOrderText", u"<h3>Ваш заказ</h3>"},
        {"ViewNotesText", u"<h3>Пожелания к заказу</h3>"},
        {"ViewPriceText", u"<h3>Стоимость</h3>"},
        {"ConfirmationPaymentText",
         u"<h3>Оплата заказа онлайн</h3>\r\n<p class=\"description\">Оплатите заказ прямо сейчас.</p>"},
        {"ConfirmationConfirmText", u"<h3>Подтверждение без оплаты</h3>\r\n<p class=\"description\">"
                                    u"Заказ будет сохранен, и вы оплатите его на месте.</p>"},
        {"ReadyText", u"<h3>Заказ успешно подтвержден!</h3>"},
    };
    {
        TTableReadLock lock(Settings());
        Settings()->First();
        for (const auto &d : defaults)
            EXPECT_EQ(Settings()->FieldByName(QString::fromLatin1(d.Field))->AsDisplayText(),
                      QString::fromUtf16(d.Text))
                << d.Field;
    }
    // The count and the file list are taken before the dialog opens, so the comparison at the end
    // covers opening it as well as pressing OK.
    const int transactions = Window.DataBase()->TransactionCount();
    const QStringList files = WbwFolderFiles(Window.DataBase()->DataPath());
    TWebBookingForm *form = OpenSettings();
    ASSERT_NE(form, nullptr);
    // The wizard's steps are pages of their own, the first shown.
    QTabWidget *steps = form->StepPages();
    ASSERT_NE(steps, nullptr);
    QStringList pages;
    for (int i = 0; i < steps->count(); ++i)
        pages << steps->tabText(i);
    EXPECT_EQ(pages, (QStringList{"Подбор позиций", "Дополнительные поля", "Предпросмотр заказа",
                                  "Аутентификация", "Подтверждение заказа", "Заказ создан"}));
    EXPECT_EQ(steps->currentIndex(), 0);
    // The stored texts may hold "\r\n" while an editor may give back "\n" alone. Both sides are
    // brought to "\n", so only the words and tags are compared.
    for (const auto &d : defaults)
        EXPECT_EQ(VarToText(form->Binds()->Get(form->Row(QString::fromLatin1(d.Field)))->AsVariant())
                      .replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                  QString::fromUtf16(d.Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")))
            << d.Field;
    // Walks the binds as a chain of siblings and collects the field names of those marked as
    // changed. The list is expected to be empty; if it is not, the message names the fields that
    // would have made OK write.
    QStringList changed;
    for (TNode *n = form->Binds()->FirstSub(); n; n = n->NextSibling())
        if (static_cast<TBind *>(n)->Changed())
            changed << static_cast<TBind *>(n)->Field()->FieldName();
    EXPECT_TRUE(changed.isEmpty()) << changed.join(u' ').toStdString();
    // The pointer becomes null by itself when the form is destroyed. It is the only way to ask
    // about the form after OK, since the plain pointer may no longer be used.
    QPointer<TWebBookingForm> window(form);
    form->btOKClick();
    // The form need not be gone when btOKClick returns, so up to five rounds of events are given
    // to it. The loop stops as soon as the window has disappeared.
    for (int i = 0; i < 5 && window; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(window.isNull()) << "OK closes the window";
    EXPECT_EQ(Window.DataBase()->TransactionCount(), transactions);
    EXPECT_EQ(WbwFolderFiles(Window.DataBase()->DataPath()), files);
}

// A text stored empty shows its default without being a change: OK alone
// writes nothing, a saved change stores the default with it. A save that
// fails leaves the data and the window as they were before OK.
TEST_F(WebBookingWindow, AnEmptyTextIsStoredOnlyWithAChangeAndAFailedSaveKeepsTheWindow)
{
    const QString price = QStringLiteral("ViewPriceText");
    // Reads one field of the settings record under a lock of its own. The lock ends with the call,
    // so none is held while a dialog saves.
    const auto stored = [&](const QString &AField) {
        TTableReadLock lock(Settings());
        Settings()->First();
        return Settings()->FieldByName(AField)->AsDisplayText();
    };
    InTransaction([&] {
        TTableUpdateLock lock(Settings(), true);
        Settings()->First();
        Settings()->Edit();
        // Two blanks, not an empty string: the dialog must treat a text of blanks as empty. They
        // also make it visible whether the record was touched, since a write would replace them
        // with the default.
        Settings()->FieldByName(price)->SetAsVariant(TVariant(QStringLiteral("  ")));
        Settings()->Post();
        return TID();
    });
    // Taken after the preparing write above, so that write is not counted against the dialog.
    const int transactions = Window.DataBase()->TransactionCount();
    TWebBookingForm *form = OpenSettings();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(VarToText(form->Binds()->Get(form->Row(price))->AsVariant()), QStringLiteral("<h3>Стоимость</h3>"));
    SaveAndClose(form);
    EXPECT_EQ(Window.DataBase()->TransactionCount(), transactions);
    // The dialog showed the default, yet the record still holds the two blanks. Showing a default
    // must not count as a change, or merely looking at the settings would write.
    EXPECT_EQ(stored(price), QStringLiteral("  "));

    // The failing save: the typed values stay in the window, nothing is stored.
    auto *failing = new WbwFailingForm;
    // The derived form cannot come from the usual opening function, so it is set up by hand: first
    // Build with the table, then ExecuteEdit with the id of the one settings record.
    failing->Build(Settings());
    failing->ExecuteEdit(TEditFormParams(Settings(), WebBookingRecordID()),
                         QStringLiteral("Настройки бронирования на сайте"));
    failing->EnabledBox()->SetChecked(false);
    failing->EmailEdit()->SetValue(QStringLiteral("book@example.ru"));
    TBind *order = failing->Binds()->Get(failing->Row(QStringLiteral("ViewOrderText")));
    order->SetAsVariant(TVariant(QString()));
    // The bind is marked by hand, as the value was set by code and not typed. The later check that
    // the binds are still changed depends on it.
    order->MarkChanged();
    // Called outside InTransaction, so there is no outer transaction of the test to undo the
    // writes. The form itself has to take back what it wrote before the exception goes on to the
    // caller.
    EXPECT_THROW(failing->ApplyValues(), Exception);
    EXPECT_EQ(Window.DataBase()->TransactionCount(), transactions);
    // Both general values are still empty, so the undo reaches them as well as the record, which
    // keeps its blanks and its order text.
    EXPECT_TRUE(General("27").isEmpty());
    EXPECT_TRUE(General("28").isEmpty());
    EXPECT_EQ(stored(price), QStringLiteral("  "));
    EXPECT_EQ(stored(QStringLiteral("ViewOrderText")), QStringLiteral("<h3>Ваш заказ</h3>"));
    // A record left in edit mode would stand in the way of the next Edit, here by the dialog
    // opened further down.
    EXPECT_FALSE(Settings()->IsEditing());
    EXPECT_TRUE(failing->isVisible());
    EXPECT_FALSE(failing->EnabledBox()->Checked());
    EXPECT_EQ(failing->EmailEdit()->Value(), QStringLiteral("book@example.ru"));
    // The window keeps the emptied text just as the user left it. The default that a successful
    // save would store must not appear here after a failure.
    EXPECT_TRUE(VarToText(order->AsVariant()).isEmpty());
    // The changed marks survive too. If they were cleared, a second OK would find nothing to save
    // and the typed values would be lost.
    EXPECT_TRUE(failing->Binds()->Changed());
    failing->ForceClose();

    // A saved change stores the shown default of the empty text with it.
    form = OpenSettings();
    ASSERT_NE(form, nullptr);
    form->EmailEdit()->SetValue(QStringLiteral("book@example.ru"));
    // The form is marked as a whole. The price text itself was not touched, and still its shown
    // default is stored together with the e-mail.
    form->SetChanged();
    SaveAndClose(form);
    EXPECT_EQ(General("28"), QStringLiteral("book@example.ru"));
    EXPECT_EQ(stored(price), QStringLiteral("<h3>Стоимость</h3>"));
}

TEST_F(WebBookingWindowWithoutAgents, NoAgentNoPartnerListAndOnlyTheCurrencyFactor)
{
    // A value is put under the partner's key in advance. With the partner list hidden the dialog
    // cannot show it, and a save must leave it alone and not write an empty choice over it.
    GeneralValues()->SetValues(QStringLiteral("29"), QStringLiteral("KEEP"));
    TWebBookingForm *form = OpenSettings();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->PartnerBox()->Visible());
    EXPECT_FALSE(form->PromouterBox()->Visible());
    EXPECT_EQ(form->ConfirmationForm()->PaymentService(), nullptr) << "no payment without its module";
    // Without the payment module the service list and its groups are not created at all, so null
    // is expected and not a hidden control. The currency factor does not belong to them and keeps
    // its bind.
    EXPECT_EQ(form->ConfirmationForm()->Group(0), nullptr);
    EXPECT_NE(form->Binds()->FindByField(Settings()->Confirmation()->CurrMul()), nullptr);
    SaveAndClose(form);
    EXPECT_EQ(General("29"), QStringLiteral("KEEP"));
    EXPECT_TRUE(General("27").isEmpty()) << "an unchanged switch is not written";
}

TEST_F(WebBookingWindow, TheCodeChangesQuietlyByTheEditorsAndWarnsOnceByTheSettings)
{
    // Two positions are needed to tell a single id in the code from a list of ids. They are made
    // before the dialog opens, so its list already has them.
    const TID first = InTransaction([&] {
        return AppendPosted(Items(), [&] { Items()->NameField()->SetValue(QStringLiteral("Люкс")); });
    });
    const TID second = InTransaction([&] {
        return AppendPosted(Items(), [&] { Items()->NameField()->SetValue(QStringLiteral("Стандарт")); });
    });
    TWebBookingForm *form = OpenSettings();
    ASSERT_NE(form, nullptr);
    const QString code = form->CodeText();
    // The code is five lines joined by "\r\n", and the third is the element that carries the data.
    // Its parameters are UTF-8 with percent signs and a plus for the space: "Г" becomes %D0%93 and
    // "Гостиница 1" ends in "+1".
    const QStringList lines = code.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 5) << code.toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("<div id=\"tlmframediv\" name=\"tlmframediv\" data-app=\"Tellomar\" "
                                       "data-db=\"%D0%93%D0%BE%D1%81%D1%82%D0%B8%D0%BD%D0%B8%D1%86%D0%B0+1\">"
                                       "</div>"));
    // Only the end of the address is compared, so the test does not depend on the host in front of
    // it. The account comes before the application here, the other way round than in the code.
    EXPECT_TRUE(form->WebPagePubEdit()->Value().endsWith(
        QStringLiteral("/pub/tlmbooking/index.php?db=%D0%93%D0%BE%D1%81%D1%82%D0%B8%D0%BD%D0%B8%D1%86%D0%B0+1&app=Tellomar")));
    EXPECT_TRUE(Warnings.isEmpty()) << "showing the values warns of nothing";

    // The item editor: a new code, no warning.
    TTreeViewEx *items = form->ItemsList()->TheCheckListBox();
    ASSERT_EQ(items->topLevelItemCount(), 2);
    items->SetNodeChecked(items->topLevelItem(1), true);
    // The handler is called by hand after the check mark is set, in place of the notice a user's
    // click would give.
    form->ItemsList()->OnChange(form->ItemsList());
    EXPECT_TRUE(form->CodeText().contains(QStringLiteral(" data-item=\"") + second + u'"'));
    EXPECT_TRUE(form->WebPagePubEdit()->Value().endsWith(QStringLiteral("&item=") + second));
    EXPECT_TRUE(Warnings.isEmpty());

    // The settings: the first change warns, the next does not.
    auto *initial = dynamic_cast<TCheckBoxWrap *>(form->InitialQueryRow());
    ASSERT_NE(initial, nullptr);
    // A real click and not a set value, so the change takes the same path as the user's and may
    // warn.
    initial->Box()->click();
    EXPECT_TRUE(form->CodeText().contains(QStringLiteral(" data-inq=\"1\"")));
    ASSERT_EQ(Warnings.size(), 1);
    EXPECT_EQ(Warnings[0], QStringLiteral("Внимание|Код для встраивания был изменен. Если код уже размещен на "
                                          "страницах вашего сайта, то его потребуется обновить."));
    auto *styles = dynamic_cast<TCustomEditWrap *>(form->StylesRow());
    ASSERT_NE(styles, nullptr);
    qobject_cast<QLineEdit *>(styles->GetEditControl())->setText(QStringLiteral("https://my.ru/a b.css"));
    // In Qt setText does not emit textEdited, which is reserved for typing. The signal is sent by
    // hand, so the row sees the new address as typed by the user.
    qobject_cast<QLineEdit *>(styles->GetEditControl())->textEdited(QStringLiteral("https://my.ru/a b.css"));
    // The address is encoded like the account name: the colon becomes %3A, a slash %2F and the
    // space a plus, while the dots stay as they are.
    EXPECT_TRUE(form->CodeText().contains(QStringLiteral(" data-styles=\"https%3A%2F%2Fmy.ru%2Fa+b.css\"")))
        << form->CodeText().toStdString();
    EXPECT_EQ(Warnings.size(), 1) << "one warning until an editor is used";
    // After the item editor was used again the settings warn again.
    items->SetNodeChecked(items->topLevelItem(0), true);
    form->ItemsList()->OnChange(form->ItemsList());
    // The second position was checked first, yet the ids come out as "first,second". They follow
    // the order of the list and not the order of the clicks.
    EXPECT_TRUE(form->CodeText().contains(QStringLiteral(" data-item=\"") + first + u',' + second + u'"'));
    EXPECT_EQ(Warnings.size(), 1);
    // The whole count runs 0 at the start, 1 after the first click, still 1 after the styles and
    // after the item editor, and 2 now. The item editor raises no warning itself but makes the
    // next change of a setting warn again.
    initial->Box()->click();
    EXPECT_EQ(Warnings.size(), 2);
    form->ForceClose();
}

// Each of the zone, item and agent editors changes the code (and the zone
// and the items the link) at once and without the warning.
TEST_F(WebBookingWindow, TheZoneTheItemsAndTheAgentChangeTheCodeWithoutAWarning)
{
    constexpr int zonesModule = 128;
    // Logs in again with the zones module before any table is fetched, and the zone field of the
    // rooms is then asserted to be active. Table pointers must be read after this call.
    Relogin({zonesModule}, {});
    auto *rooms = dynamic_cast<TRoomsTable *>(RoomsTable);
    ASSERT_TRUE(rooms && rooms->Filial() && rooms->Filial()->Active());
    // The zones are reached through the table that the rooms' zone field refers to, so the test
    // needs no global pointer for them.
    const TID zone = Named(static_cast<TTlmTable *>(rooms->Filial()->RefTo()), QStringLiteral("Корпус А"));
    const TID item = InTransaction([&] {
        return AppendPosted(Items(), [&] { Items()->NameField()->SetValue(QStringLiteral("Люкс")); });
    });
    const TID employee = Named(PersonsTable, QStringLiteral("Петрова Анна"));
    InTransaction([&] {
        // The agent's record only points to a person. The list shows that person's name, and the
        // code below carries the person's id, not the id of this record.
        return AppendPosted(Promouters(), [&] { Promouters()->EmployeeID()->SetValue(employee); });
    });
    TWebBookingForm *form = OpenSettings();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->FilialBox()->Visible());
    EXPECT_TRUE(form->FilialBox()->PreLabelCaption().endsWith(QStringLiteral(" для отбора позиций")))
        << form->FilialBox()->PreLabelCaption().toStdString();
    ASSERT_TRUE(form->PromouterBox()->Visible());
    EXPECT_EQ(form->PromouterBox()->Items(), (QStringList{QString(), QStringLiteral("Петрова Анна")}))
        << "an agent is listed by its person's name";
    // Each case holds an action and the piece it must add to the code and to the link. An empty
    // Link means that the link has to stay exactly as it was.
    const struct {
        const char *Editor;
        std::function<void()> Pick;
        QString Code, Link;
    } cases[] = {
        {"zone",
         [&] {
             form->FilialBox()->SetItemIndex(1);
             form->FilialBox()->OnChange(form->FilialBox());
         },
         QStringLiteral(" data-building=\"") + zone + u'"', QStringLiteral("&building=") + zone},
        {"items",
         [&] {
             TTreeViewEx *items = form->ItemsList()->TheCheckListBox();
             items->SetNodeChecked(items->topLevelItem(0), true);
             form->ItemsList()->OnChange(form->ItemsList());
         },
         QStringLiteral(" data-item=\"") + item + u'"', QStringLiteral("&item=") + item},
        {"agent",
         [&] {
             form->PromouterBox()->SetItemIndex(1);
             form->PromouterBox()->OnChange(form->PromouterBox());
         },
         QStringLiteral(" data-promoemployee=\"") + employee + u'"', QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Editor);
        // Taken again for each case, because the form stays open and the choices add up: when the
        // agent is picked, the zone and the position are already in the code. For the same reason
        // the new piece is searched for and not the whole text compared.
        const QString code = form->CodeText();
        const QString link = form->WebPagePubEdit()->Value();
        c.Pick();
        EXPECT_NE(form->CodeText(), code);
        EXPECT_TRUE(form->CodeText().contains(c.Code)) << form->CodeText().toStdString();
        if (c.Link.isEmpty())
            EXPECT_EQ(form->WebPagePubEdit()->Value(), link) << "the link names no agent";
        else
            EXPECT_TRUE(form->WebPagePubEdit()->Value().contains(c.Link));
        EXPECT_TRUE(Warnings.isEmpty());
    }
    form->ForceClose();
}

TEST_F(WebBookingWindow, WithoutAnAccountNameThereIsNoCodeAndNoLink)
{
    // Replaces the fixture's name before the dialog is opened, as the code and the link are first
    // built then. The destructor clears it.
    TWebBookingForm::SetAccountNameProc([] { return QString(); });
    TWebBookingForm *form = OpenSettings();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->CodeText().isEmpty());
    EXPECT_TRUE(form->WebPagePubEdit()->Value().isEmpty());
    form->ForceClose();
}

TEST_F(WebBookingWindow, AnUnknownPaymentServiceShowsTheFirstAndMacrosGoOnlyIntoThePageAddress)
{
    InTransaction([&] {
        Settings()->BeginUpdate();
        Settings()->First();
        Settings()->Edit();
        // A service name that matches none in the list. The dialog has to cope with it by showing
        // the first entry, whose group of fields is then the visible one.
        Settings()->Confirmation()->PaymentService()->SetValue(QStringLiteral("Unknown"));
        Settings()->Post();
        Settings()->EndUpdate();
        return TID();
    });
    TWebBookingForm *form = OpenSettings();
    ASSERT_NE(form, nullptr);
    TWebConfirmationForm *payment = form->ConfirmationForm();
    ASSERT_NE(payment->PaymentService(), nullptr);
    EXPECT_EQ(payment->PaymentService()->ItemIndex(), 0);
    EXPECT_EQ(payment->PaymentService()->Items().first(), QStringLiteral("ЮKassa (протокол E-mail)"));
    EXPECT_TRUE(payment->Group(0)->Visible());
    EXPECT_FALSE(payment->Group(6)->Visible());

    // The group shown follows the index in the list: with 6 chosen, group 6 appears and group 0
    // goes.
    payment->PaymentService()->SetItemIndex(6);
    EXPECT_TRUE(payment->Group(6)->Visible());
    EXPECT_FALSE(payment->Group(0)->Visible());
    QStringList hints;
    // Collects the hint as text, so the refusal can be compared word for word without a popup on
    // the screen.
    payment->ShowHint = [&](const QString &AHint) { hints << AHint; };
    // The focus is in a field that is no page address. The macro must then go nowhere: one hint is
    // given and the e-mail stays empty.
    form->EmailEdit()->GetEditControl()->setFocus();
    QApplication::processEvents();
    payment->InsertMacro(QStringLiteral("{ID}"));
    ASSERT_EQ(hints.size(), 1);
    EXPECT_EQ(hints[0], QStringLiteral("Для вставки макроса установите фокус ввода в поле ввода адреса страницы"));
    EXPECT_TRUE(form->EmailEdit()->Value().isEmpty());
    auto *page = qobject_cast<QLineEdit *>(dynamic_cast<TCustomEditWrap *>(payment->CustomPage())->GetEditControl());
    ASSERT_NE(page, nullptr);
    form->SetActiveTabIndex(1);
    page->setText(QStringLiteral("https://my.ru/pay?id="));
    // The focus comes last, after the change of tab and the text, because the macro goes to the
    // field that has it. setText leaves the cursor at the end, so {ID} lands right after "id=".
    page->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(payment->MacrosMenu()->actions().size(), 4);
    payment->MacrosMenu()->actions()[1]->trigger();
    EXPECT_EQ(page->text(), QStringLiteral("https://my.ru/pay?id={ID}"));
    // Goes back to the first service before saving. The stored "Unknown" is then replaced by the
    // first entry's own name.
    payment->PaymentService()->SetItemIndex(0);
    SaveAndClose(form);
    TTableReadLock lock(Settings());
    Settings()->First();
    EXPECT_EQ(Settings()->Confirmation()->PaymentService()->Value(), QStringLiteral("YandexKassa"));
}

TEST_F(WebBookingWindow, PositionsComeFromThePickersOneInTheDialogSeveralAtOnce)
{
    ASSERT_TRUE(Items() && Items()->Active());
    const TIDs rooms{Room(QStringLiteral("101")), Room(QStringLiteral("102")), Room(QStringLiteral("103"))};
    const TID type = Named(RoomTypesTable, QStringLiteral("Люкс"));
    TIDs toPick;
    QString asked;
    // Stands in for the picker dialog. The chosen ids are handed back through AIDs and true means
    // that the user agreed. toPick is held by reference, so each later step changes the choice by
    // assigning to it and needs no new hook.
    WebBookingHooks().SelectRecords = [&](TTlmTable *, const QString &ACaption, TIDs &AIDs) {
        asked = ACaption;
        AIDs = toPick;
        return true;
    };
    toPick = rooms;
    // The add functions are called directly here, so the test opens the transaction they write in
    // and closes it afterwards.
    Window.DataBase()->BeginTransaction(etpNormal);
    // Several picked records become rows at once and their ids are returned. With a single one the
    // dialog opens, and the returned list is empty.
    const TIDs made = AddInternetItems(false);
    Window.DataBase()->EndTransaction();
    EXPECT_EQ(asked, QStringLiteral("Выбор позиций"));
    ASSERT_EQ(made.size(), 3);
    QList<QPair<TID, TID>> expected;
    for (const TID &room : rooms)
        expected.append({room, TID()});
    EXPECT_EQ(Positions(), expected);

    // One room or one category: the dialog, prefilled, saved with the room
    // alone or the category alone.
    const TID room = Room(QStringLiteral("104"));
    // Name is both the end of the expected caption and the prefilled name. Position is the pair
    // that must be added to the list, with one half empty.
    const struct {
        bool Categories;
        TID Picked;
        const char16_t *Name;
        QPair<TID, TID> Position;
    } singles[] = {
        {false, room, u"104", {room, TID()}},
        {true, type, u"Люкс", {TID(), type}},
    };
    for (const auto &c : singles) {
        SCOPED_TRACE(c.Categories);
        toPick = {c.Picked};
        QString caption, name;
        // Set up before the call below, since that call does not return until the dialog is
        // closed. The timer fires in the dialog's own event loop and works the dialog from there.
        // It writes to local variables by reference, which are still alive because the call is
        // waiting.
        QTimer::singleShot(0, [&] {
            auto *dialog = NewestVisibleWindow<TInternetItemForm>();
            ASSERT_NE(dialog, nullptr);
            caption = dialog->windowTitle();
            name = VarToText(dialog->Binds()->Get(dialog->NameRow())->AsVariant());
            auto *single = dynamic_cast<TCheckBoxWrap *>(dialog->Row(QStringLiteral("SingleSelect")));
            ASSERT_NE(single, nullptr);
            EXPECT_TRUE(dialog->Row(QStringLiteral("MaxCount"))->Visible());
            // Taking one position at a time makes a highest count pointless, so its row has to
            // vanish at once, without a save.
            single->SetChecked(true);
            EXPECT_FALSE(dialog->Row(QStringLiteral("MaxCount"))->Visible()) << "one position at a time";
            // An exception must not pass through Qt's event loop, so it is turned into a test
            // failure here. The dialog is then closed by force, or the waiting call would never
            // return.
            try {
                dialog->btOKClick();
            } catch (const Exception &e) {
                ADD_FAILURE() << e.Message().toStdString();
                dialog->ForceClose();
            }
        });
        Window.DataBase()->BeginTransaction(etpNormal);
        EXPECT_TRUE(AddInternetItems(c.Categories).isEmpty()) << "the dialog adds it";
        Window.DataBase()->EndTransaction();
        EXPECT_EQ(asked, c.Categories ? QStringLiteral("Выбор категорий") : QStringLiteral("Выбор позиций"));
        EXPECT_TRUE(caption.contains(QStringLiteral("Добавление позиции ") + QString::fromUtf16(c.Name)))
            << caption.toStdString();
        EXPECT_EQ(name, QString::fromUtf16(c.Name));
        // The list grows with each pass, so the comparison also proves that the earlier positions
        // stay as they were.
        expected.append(c.Position);
        EXPECT_EQ(Positions(), expected);
    }

    // The grid's own add adds nothing.
    TAddFormParams params(Items());
    // New positions come only by way of the pickers, so the general add form answers false. Five
    // remain: three rooms, one more room and one category.
    EXPECT_FALSE(Items()->AddFormExecute()(params));
    EXPECT_EQ(Positions().size(), 5);
}

// The position dialog as the grid's edit opens it: the marks beside the
// notes once the positions have a mark set by hand, stored with the record.
TEST_F(WebBookingWindow, ThePositionDialogOffersTheMarksSetByHand)
{
    const TID position = InTransaction([&] {
        return AppendPosted(Items(), [&] { Items()->NameField()->SetValue(QStringLiteral("Люкс")); });
    });
    // The marks belong to the positions table, so they are reached through it and not through a
    // global.
    auto *marks = dynamic_cast<TMarksTable *>(Items()->MarksTable());
    ASSERT_NE(marks, nullptr);
    TID mark;
    // The first pass runs without a mark and expects no row for them, the second adds one first
    // and expects the row. The dialog is opened anew in each pass, so it can take account of the
    // marks that exist by then.
    for (const bool manual : {false, true}) {
        SCOPED_TRACE(manual);
        if (manual)
            mark = InTransaction([&] {
                return AppendPosted(marks, [&] {
                    marks->NameField()->SetValue(QStringLiteral("Акция"));
                    marks->Kind()->SetValue(int(TMarksTable::mkManual));
                });
            });
        TEditFormParams params(Items(), position);
        ASSERT_TRUE(bool(Items()->EditFormExecute()));
        Items()->EditFormExecute()(params);
        auto *dialog = NewestVisibleWindow<TInternetItemForm>();
        ASSERT_NE(dialog, nullptr);
        TBind *row = dialog->Binds()->FindByField(Items()->Marks());
        EXPECT_NE(dialog->Binds()->FindByField(Items()->Notes()), nullptr) << "the notes always";
        if (!manual) {
            EXPECT_EQ(row, nullptr) << "no marks row without a mark to set";
            // Closed before the second pass, so that the newest visible dialog is the new one.
            dialog->ForceClose();
            QApplication::processEvents();
            continue;
        }
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->Wrap()->Visible());
        row->SetAsVariant(TVariant(mark));
        // The value is set by code, so the row is marked as changed by hand for the save to take
        // it.
        row->MarkChanged();
        SaveAndClose(dialog);
    }
    TTableReadLock lock(Items());
    ASSERT_TRUE(Items()->Locate(position));
    // The field holds a list of marks. Exactly the one that was set is expected, with no other
    // beside it.
    EXPECT_EQ(Items()->Marks()->Value(), TIDs{mark});
}

// "Добавить позиции", "Добавить категории" and "Добавить" as the section's
// grids run them: several picked records leave their new rows selected.
TEST_F(WebBookingWindow, TheAddCommandsLeaveTheNewRowsSelected)
{
    const TIDs rooms{Room(QStringLiteral("101")), Room(QStringLiteral("102")), Room(QStringLiteral("103"))};
    const TIDs types{Named(RoomTypesTable, QStringLiteral("Люкс")), Named(RoomTypesTable, QStringLiteral("Стандарт"))};
    const TIDs services{Named(ServicesTable, QStringLiteral("Завтрак")), Named(ServicesTable, QStringLiteral("Трансфер"))};
    WebBookingHooks().SelectRecords = [&](TTlmTable *ATable, const QString &, TIDs &AIDs) {
        // One hook serves both pickers and tells them apart by the table it is asked about: the
        // rooms table gives the three rooms, any other the two categories.
        AIDs = ATable == RoomsTable ? rooms : types;
        return true;
    };
    WebBookingHooks().SelectServices = [&](const QString &, TIDs &AIDs) {
        AIDs = services;
        return true;
    };
    // Added is the number of records picked for the command. The first two cases work on the same
    // table, so the second starts with the three rows of the first already there.
    const struct {
        TTlmTable *Table;
        const char16_t *Command;
        int Added;
    } cases[] = {
        {Items(), u"Добавить позиции", 3},
        {Items(), u"Добавить категории", 2},
        {InternetServicesTable, u"Добавить", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.Command).toStdString());
        auto *grid = qobject_cast<TGridSubForm *>(Window.ShowTable(c.Table, {}));
        ASSERT_NE(grid, nullptr);
        // The grid settles first, as one the user works in.
        QElapsedTimer shown;
        shown.start();
        while (shown.elapsed() < 300)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        TViewItem *item = Window.ViewsContainer()->FindItem(c.Table);
        ASSERT_NE(item, nullptr);
        // The command is looked up by its caption, as the user would find it, and then run with
        // the grid that the table is shown in.
        const TCommand *command = nullptr;
        for (const TCommand &each : item->Commands())
            if (each.Caption == QString::fromUtf16(c.Command))
                command = &each;
        ASSERT_NE(command, nullptr);
        // The ids present before the command. Rows that are not among them afterwards are the new
        // ones, wherever the table's order puts them.
        TIDs before;
        {
            TTableReadLock lock(c.Table);
            for (c.Table->First(); !c.Table->Eof(); c.Table->Next())
                before << c.Table->Cur();
        }
        command->OnClick(grid);
        QElapsedTimer timer;
        // The selection may be set only after the grid has taken in the new rows, so events are
        // handled for 300 ms before it is read.
        timer.start();
        while (timer.elapsed() < 300)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        TIDs added;
        {
            TTableReadLock lock(c.Table);
            for (c.Table->First(); !c.Table->Eof(); c.Table->Next())
                if (!before.contains(c.Table->Cur()))
                    added << c.Table->Cur();
        }
        EXPECT_EQ(added.size(), c.Added);
        TIDs selected = grid->Core().SelectedIDs();
        // The selection and the table may list the same rows in a different order. Both are
        // sorted, so only the set of ids counts.
        std::sort(selected.begin(), selected.end());
        std::sort(added.begin(), added.end());
        EXPECT_EQ(selected, added);
    }
}

TEST_F(WebBookingWindow, ServicesComeFromTheServicesPicker)
{
    ASSERT_TRUE(InternetServicesTable && InternetServicesTable->Active());
    const TIDs picked{Named(ServicesTable, QStringLiteral("Завтрак")), Named(ServicesTable, QStringLiteral("Трансфер"))};
    QString asked;
    // The services have a picker hook of their own that is given no table. It records the caption
    // and gives back two services.
    WebBookingHooks().SelectServices = [&](const QString &ACaption, TIDs &AIDs) {
        asked = ACaption;
        AIDs = picked;
        return true;
    };
    Window.DataBase()->BeginTransaction(etpNormal);
    const TIDs made = AddInternetServices();
    Window.DataBase()->EndTransaction();
    EXPECT_EQ(asked, QStringLiteral("Выберите услуги и товары"));
    ASSERT_EQ(made.size(), 2);
    auto *services = static_cast<TInternetServicesTable *>(InternetServicesTable);
    TTableReadLock lock(services);
    // The returned ids are in the order of the picked ones, so made[0] must refer to breakfast and
    // made[1] to the transfer. Each row takes over the name of its service.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(services->Locate(made[i]));
        EXPECT_EQ(services->Service()->Value(), picked[i]);
        EXPECT_EQ(services->NameField()->AsDisplayText(), i ? QStringLiteral("Трансфер") : QStringLiteral("Завтрак"));
    }
}

TEST_F(WebBookingWindow, AccountsTakeTheClientsEmailAndKeepTheirPassword)
{
    auto *accounts = static_cast<TOnlineAccountsTable *>(OnlineClientsTable);
    ASSERT_TRUE(accounts && accounts->Active());
    auto *clients = dynamic_cast<TCustomPersonsTable *>(ClientsTable);
    // The client gets an e-mail because the account's login is filled in from it.
    const TID client = InTransaction([&] {
        return AppendPosted(clients, [&] {
            clients->NameField()->SetValue(QStringLiteral("Иванов"));
            clients->Email()->SetValue(QStringLiteral("ivanov@example.ru"));
        });
    });
    // The client picker is cancelled first. The add has to answer false and leave no half-made
    // account behind.
    WebBookingHooks().SelectClient = [](TID &) { return false; };
    TAddFormParams cancelled(accounts);
    EXPECT_FALSE(OnlineAccountFormExecuteAdd(cancelled));
    {
        TTableReadLock lock(accounts);
        EXPECT_EQ(accounts->RecordCount(), 0);
    }
    WebBookingHooks().SelectClient = [&](TID &AID) {
        AID = client;
        return true;
    };
    // Stands in for the password dialog. SetPassword on the account form leads here, and the text
    // is handed back through the reference.
    WebBookingHooks().SetNewPassword = [](const QString &ACaption, QString &APassword) {
        EXPECT_EQ(ACaption, QStringLiteral("Установка пароля личного кабинета"));
        APassword = QStringLiteral("s3cret!");
        return true;
    };
    QString login, title;
    // Set up in advance like the position dialog above: the add call waits until the account
    // dialog is closed, and the timer fills it in meanwhile.
    QTimer::singleShot(0, [&] {
        auto *dialog = NewestVisibleWindow<TOnlineAccountForm>();
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        login = VarToText(dialog->Binds()->FindByField(accounts->Login())->AsVariant());
        dialog->SetPassword();
        EXPECT_EQ(dialog->PasswordRow()->Value(), QStringLiteral("*******"));
        dialog->btOKClick();
    });
    TAddFormParams params(accounts);
    Window.DataBase()->BeginTransaction(etpNormal);
    EXPECT_TRUE(OnlineAccountFormExecuteAdd(params));
    Window.DataBase()->EndTransaction();
    EXPECT_EQ(login, QStringLiteral("ivanov@example.ru"));
    EXPECT_TRUE(title.contains(QStringLiteral("Добавление личного кабинета Иванов"))) << title.toStdString();
    TID account;
    {
        TTableReadLock lock(accounts);
        ASSERT_EQ(accounts->RecordCount(), 1);
        accounts->First();
        account = accounts->Cur();
        EXPECT_EQ(accounts->Password()->Value(), QStringLiteral("s3cret!"));
        EXPECT_EQ(accounts->ClientID()->Value(), client);
    }
    // Opened again: stars only, and OK without a new password keeps it.
    TEditFormParams edit(accounts, account);
    // Unlike the add, the edit returns with its dialog still open, so the dialog is looked up
    // after the call and needs no timer.
    OnlineAccountFormExecuteEdit(edit);
    auto *dialog = NewestVisibleWindow<TOnlineAccountForm>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->PasswordRow()->Value(), QStringLiteral("*******"));
    SaveAndClose(dialog);
    TTableReadLock lock(accounts);
    ASSERT_TRUE(accounts->Locate(account));
    // The row shows stars in place of the password. They must not be taken for a value: written
    // back, they would replace the password with "*******" on an OK that changed nothing.
    EXPECT_EQ(accounts->Password()->Value(), QStringLiteral("s3cret!"));
}

// The settings dialog at the size it takes on a screen with room for it:
// every tab's name whole, the wizard's steps side by side without a scroll
// of their strip.
TEST_F(WebBookingWindow, TheSettingsTabsAndTheStepsShowTheirNamesWhole)
{
    TWebBookingForm *form = OpenSettings();
    ASSERT_NE(form, nullptr);
    // The test's screen is smaller than the dialog asks for.
    form->resize(form->NaturalSize());
    // The new size reaches the tabs only after the layout has run, so the events are handled
    // before anything is measured.
    QApplication::processEvents();
    const TChromeTabs *strip = form->TabStrip();
    for (int tab = 0; tab < strip->count(); ++tab)
        EXPECT_FALSE(strip->TabCaptionCut(tab)) << strip->tabText(tab).toStdString();
    // The steps are on the second tab. It is brought up first, so their strip is measured as it is
    // laid out when shown.
    form->SetActiveTabIndex(1);
    QApplication::processEvents();
    const QTabBar *steps = form->StepPages()->tabBar();
    // The strip needs no scroll when the width it asks for fits into the width it has. The loop
    // below then checks that no single step reaches beyond the edge.
    EXPECT_LE(steps->sizeHint().width(), steps->width());
    for (int tab = 0; tab < steps->count(); ++tab)
        EXPECT_LE(steps->tabRect(tab).right(), steps->width()) << steps->tabText(tab).toStdString();
    form->ForceClose();
}

TEST_F(WebBookingWindow, Pictures)
{
    // Three positions are made first, so the section's picture shows a grid with rows.
    for (const char *name : {"Люкс", "Стандарт", "Эконом"})
        InTransaction([&] {
            return AppendPosted(Items(), [&] { Items()->NameField()->SetValue(QString::fromUtf8(name)); });
        });
    ASSERT_NE(Open(QStringLiteral("Бронирование на сайте")), nullptr);
    Shots.Save(&Window, QStringLiteral("section-webbooking"));
    ASSERT_NE(Open(OnlineClientsTable->TableCaption()), nullptr);
    Shots.Save(&Window, QStringLiteral("section-online-accounts"));

    TWebBookingForm *form = OpenSettings();
    ASSERT_NE(form, nullptr);
    // The place in this list is the index of the tab, so the names have to follow the order of the
    // tabs.
    const char *tabs[] = {"dialog-webbooking-main", "dialog-webbooking-steps", "dialog-webbooking-design",
                          "dialog-webbooking-code"};
    for (int i = 0; i < 4; ++i) {
        form->SetActiveTabIndex(i);
        Shots.Save(form, QString::fromLatin1(tabs[i]));
    }
    // Every step of the wizard.
    form->SetActiveTabIndex(1);
    // Begins with the second step, because the first is already in the picture of the steps tab.
    // The names count from one: index 1 is saved as step2.
    for (int i = 1; i < form->StepPages()->count(); ++i) {
        form->StepPages()->setCurrentIndex(i);
        QApplication::processEvents();
        Shots.Save(form, QStringLiteral("dialog-webbooking-step%1").arg(i + 1));
    }
    form->ForceClose();

    auto *item = new TInternetItemForm;
    // Built by hand and not through the pickers, whose add call would wait for the dialog to
    // close. ExecuteAdd here returns with the window open, so it can be resized and saved as a
    // picture.
    item->Build(Items());
    TAddFormParams params(Items());
    params.AddInitialValue(Items()->NameField(), TVariant(QStringLiteral("Люкс")));
    item->ExecuteAdd(params, QStringLiteral("Добавление позиции Люкс"));
    item->resize(600, 520);
    Shots.Save(item, QStringLiteral("dialog-webbooking-position"));
    // Closed without a save, so the position shown in the picture is not added to the table.
    item->ForceClose();

    auto *accounts = static_cast<TOnlineAccountsTable *>(OnlineClientsTable);
    auto *account = new TOnlineAccountForm;
    account->Build(accounts);
    TAddFormParams accountParams(accounts);
    // The login is passed in as an initial value, just for the picture. No client is picked and no
    // account is stored.
    accountParams.AddInitialValue(accounts->Login(), TVariant(QStringLiteral("ivanov@example.ru")));
    account->ExecuteAdd(accountParams, QStringLiteral("Добавление личного кабинета Иванов"));
    Shots.Save(account, QStringLiteral("dialog-online-account"));
    account->ForceClose();
}
