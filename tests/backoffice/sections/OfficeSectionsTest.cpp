// The office sections in the main window: where their nodes stand, the
// agents' commands and print right, the agent added for a given person, the
// batch of loyalty cards, the agreement's contractor row and tabs, writing a
// strict-report form off and back, and the slips of a user limited to his own.
#include "../SectionWindowFixture.h"
#include "backoffice/promo/unLoyaltyCardsView.h"
#include "backoffice/promo/unPromoutersView.h"
#include "backoffice/sections/unActsView.h"
#include "backoffice/sections/unAgreementsView.h"
#include "backoffice/sections/unBSOView.h"
#include "backoffice/sections/unBackOffice.h"
#include "backoffice/sections/unBackOfficeForms.h"
#include "base/process/cuPasswords.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/storage/unTlmDataBase.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmUserSession.h"
#include "forms/binds/unBinds.h"
#include "forms/grid/unGridCore.h"
#include "forms/grid/unGridSubForm.h"
#include "forms/money/unMoneyForms.h"
#include "forms/money/unPaymentsSubForm.h"
#include "forms/persons/unPersonForms.h"
#include "forms/pickers/unGridForm.h"
#include "model/money/unActsTable.h"
#include "model/money/unAdvertisingCampaignsTable.h"
#include "model/money/unAgreementsTable.h"
#include "model/money/unBSOTable.h"
#include "model/money/unCashRegisterTables.h"
#include "model/money/unExpensesTables.h"
#include "model/money/unLoyaltyCardsTables.h"
#include "model/persons/unClientsTable.h"
#include "model/persons/unEmployeesTables.h"
#include "model/persons/unPartnersTable.h"
#include "model/persons/unPromoutersTable.h"
#include "model/rights/unUsersTable.h"
#include "model/settings/unGeneralValues.h"
#include "model/settings/unModuleDescriptors.h"
#include "orders/tables/unBookingTables.h"
#include "shell/main/unMainForm.h"
#include "shell/unViews.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace
{

// Opens a main window with the modules listed here and checks the view tree, the forms and the
// table records after each action. Most tests share one fixture, which supplies users, command
// captions and tree positions and puts the global promouter pickers back afterwards. Questions to
// the user are answered from Boxes.Answers, set before the call, and the texts shown are read back
// from Boxes.Texts. Appends run inside InTransaction, and reads that locate a record hold a
// TTableReadLock. The parsing of a card batch needs no window and is tested from a table of cases.
const TIntegerDynArray OfficeModules = {ModulePromouters, ModuleAdvertisingCampaigns, 50,
                                        ModuleActs,       ModuleAgreements,           ModuleBSO,
                                        ModuleAcquiring,  16};

class OfficeSections : public SectionWindow
{
protected:
    OfficeSections()
        : SectionWindow(
              SectionWindowSetup{QStringLiteral("Office"), OfficeModules, {}, &RegisterMoneyForms})
    {
    }
    // The pickers are global and a test may put in lambdas that capture its local variables by
    // reference. Putting the saved set back keeps a later test from calling into variables that
    // are gone.
    ~OfficeSections() override { PromouterPickers() = Saved; }

    // A user with an employee of his own, reading what AReadItems names.
    void AddUser(const QString &ALogin, const QString &AReadItems, const QString &AAddits)
    {
        // The employee comes first, outside the transaction, because the user's row needs the
        // identifier. For the login "Кассир" the name is "Кассир Иван".
        const TID employee = Named(PersonsTable, ALogin + QStringLiteral(" Иван"));
        auto *users = static_cast<TUsersTable *>(UsersTable);
        InTransaction([&] {
            // The identifier of the appended row is passed on as the result of the callback that
            // InTransaction runs.
            return AppendPosted(users, [&] {
                users->EmployeeID()->SetValue(employee);
                users->Login()->SetAsVariant(TVariant(ALogin));
                users->Password()->SetAsVariant(TVariant(EncodePassword(QStringLiteral("secret"))));
                users->ReadItems()->SetAsVariant(TVariant(AReadItems));
                // Writing gets the same list as reading, so a narrower right, such as own slips
                // only, has to come from AAddits.
                users->WriteItems()->SetAsVariant(TVariant(AReadItems));
                users->Addits()->SetAsVariant(TVariant(AAddits));
            });
        });
    }
    TViewsContainer *Views() const { return Window.ViewsContainer(); }
    // Captions come in the order of the item's commands. Comparing the whole list therefore also
    // checks the order and that there are no extra commands, while contains() checks presence
    // alone. AItem must not be null.
    static QStringList Commands(const TViewItem *AItem)
    {
        QStringList captions;
        for (const TCommand &c : AItem->Commands())
            captions << c.Caption;
        return captions;
    }
    // The index of a top node of the section tree, -1 when missing.
    int TopIndex(const QString &ACaption) const
    {
        // The position is counted among the children of the found node's owner, so two results can
        // be compared only for nodes with the same owner.
        TViewNode *node = Views()->FindNode(ACaption);
        if (!node)
            return -1;
        int i = 0;
        // The index and the sibling advance together: the owner's first child gives 0, the third
        // gives 2. Nodes are matched by pointer, not by caption.
        for (TNode *n = node->Owner()->FirstSub(); n; n = n->NextSibling(), ++i)
            if (n == node)
                return i;
        return -1;
    }

    // Copied while the fixture is constructed, before the test body can replace a picker.
    TPromouterPickers Saved = PromouterPickers();
};

} // namespace

TEST_F(OfficeSections, EverySectionHasItsNodeAndCommands)
{
    ASSERT_TRUE(ActsTable && ActsTable->Active());
    // The position of "БСО" is the upper bound for the loop below, so the test stops here if that
    // node is missing.
    const int bso = TopIndex(QStringLiteral("БСО"));
    ASSERT_GE(bso, 0);
    for (const QString &caption : {QStringLiteral("Акты"), QStringLiteral("Договоры")}) {
        const int index = TopIndex(caption);
        // Needed beside the next check: a missing node gives -1, which is less than any valid
        // position and would pass as standing before "БСО".
        EXPECT_GE(index, 0) << caption.toStdString();
        EXPECT_LT(index, bso) << caption.toStdString();
    }
    TViewItem *forms = Views()->FindItem(BSOTable);
    ASSERT_NE(forms, nullptr);
    // Both sides are pointers to a cell, so this checks that the item stands in the very cell
    // "Касса" of the first column.
    EXPECT_EQ(forms->Cell(), Views()->Columns(0)->FindCell(QStringLiteral("Касса")));
    EXPECT_EQ(Commands(forms), (QStringList{QStringLiteral("Добавить набор"),
                                            QStringLiteral("Списать или отменить списание...")}));
    EXPECT_EQ(Commands(Views()->FindItem(LoyaltyCardsTable)), QStringList{QStringLiteral("Множество")});
    EXPECT_TRUE(Commands(Views()->FindItem(PromoutersTable)).contains(QStringLiteral("Рекламная кампания")));
    // The counterpart of the login without the print right, tested further down: here the option
    // must be absent.
    EXPECT_FALSE(Views()->FindItem(PromoutersTable)->GridFormOptions().Contains(gfoDisablePrint));
    TViewNode *slips = Views()->FindNode(CPOSChecksTable->TableCaption());
    ASSERT_NE(slips, nullptr);
    ASSERT_NE(slips->FirstSub(), nullptr);
    // The device section has to be the first child of the slips' node; being somewhere below it is
    // not enough.
    EXPECT_EQ(static_cast<TViewNode *>(slips->FirstSub())->Item()->Table(), CPOSDevicesTable);
    // Only checks that each table has handlers set for its add and edit forms; none of them is
    // called.
    for (TTlmTable *table : {PromoutersTable, AdvertisingCampaignsTable, LoyaltyCardsTable, ActsTable,
                             AgreementsTable, CPOSChecksTable, LoyaltyCardChargersTable})
        EXPECT_TRUE(bool(table->AddFormExecute()) && bool(table->EditFormExecute()))
            << table->TableName().toStdString();
}

// Checks the agreement form first with all the modules, then logs in again without two of them and
// checks what has gone.
TEST_F(OfficeSections, WithoutTheirModulesTheCampaignCommandAndTheActsTabGo)
{
    const TID partner = Named(PartnersTable, QStringLiteral("ООО Партнер"));
    TAddFormParams params(AgreementsTable);
    // The initial partner is what makes the contractor a partner. The parameters without it,
    // further down, give false.
    params.AddInitialValue(Agreements()->PartnerID(), IDToVar(partner));
    ASSERT_TRUE(AgreementContractorIsPartner(params));
    auto *form = new TAgreementForm;
    form->Build(AgreementsTable, AgreementContractorIsPartner(params));
    // Contractor() is one row that is bound to either of two fields: PartnerID when Build gets
    // true, ClientID when it gets false, as for the second form below.
    EXPECT_EQ(form->Binds()->Get(form->Contractor())->Field(), Agreements()->PartnerID());
    EXPECT_NE(form->TabByCaption(QStringLiteral("Акты")), nullptr);
    // The form was only built, never executed, so the test deletes it itself.
    delete form;
    EXPECT_FALSE(AgreementContractorIsPartner(TAddFormParams(AgreementsTable)));

    // The second list names the modules taken away. The item and the nodes are looked up anew
    // afterwards instead of being kept from the earlier window.
    Relogin({}, {ModuleActs, ModuleAdvertisingCampaigns});
    EXPECT_FALSE(Commands(Views()->FindItem(PromoutersTable)).contains(QStringLiteral("Рекламная кампания")));
    EXPECT_EQ(Views()->FindNode(QStringLiteral("Акты")), nullptr);
    auto *bare = new TAgreementForm;
    bare->Build(AgreementsTable, false);
    EXPECT_EQ(bare->Binds()->Get(bare->Contractor())->Field(), Agreements()->ClientID());
    EXPECT_EQ(bare->TabByCaption(QStringLiteral("Акты")), nullptr);
    delete bare;
}

TEST_F(OfficeSections, AnAgentForAGivenClientSkipsThePicker)
{
    const TID client = Named(ClientsTable, QStringLiteral("Смирнов Алексей"));
    int picked = 0;
    // Stands for a user who cancels the picker: it counts the call and returns false. Both pickers
    // share the counter, so it shows whether any picker was opened.
    const auto refuse = [&picked](TID &) {
        ++picked;
        return false;
    };
    PromouterPickers().Employee = refuse;
    PromouterPickers().Client = refuse;
    QString shownCaption;
    TID shownClient;
    // Takes the place of showing the add form: it records the caption and the client it would open
    // with, and returns true as if the agent had been added.
    PromouterPickers().ShowAdd = [&](TAddFormParams &AParams, const QString &ACaption) {
        shownCaption = ACaption;
        shownClient = VarToText(AParams.GetInitialValue(Promouters()->ClientID()));
        return true;
    };
    TAddFormParams fromCard(PromoutersTable);
    fromCard.AddInitialValue(Promouters()->ClientID(), IDToVar(client));
    // The client is already in the parameters, so the call must go straight to ShowAdd, with the
    // client's name appended to the caption.
    EXPECT_TRUE(AddClientPromouter(fromCard));
    EXPECT_EQ(picked, 0);
    EXPECT_EQ(shownCaption, QStringLiteral("Добавление агента Смирнов Алексей"));
    EXPECT_EQ(shownClient, client);

    // Without a role the picker asks; cancelling it adds nothing.
    shownCaption.clear();
    TAddFormParams plain(PromoutersTable);
    EXPECT_FALSE(PromouterFormExecuteAdd(plain));
    EXPECT_FALSE(AddClientPromouter(plain));
    // One picker for each of the two calls above. The caption, cleared beforehand, stays empty
    // because ShowAdd is not reached after a cancelled picker.
    EXPECT_EQ(picked, 2);
    EXPECT_TRUE(shownCaption.isEmpty());
}

TEST_F(OfficeSections, WithoutThePrintRightAndWithOwnSlipsOnly)
{
    // The sections to read are separated by line breaks. The print right is not among them, and
    // the last argument is what narrows the reading of slips.
    AddUser(QStringLiteral("Кассир"), QStringLiteral("Promouters\nCPOSChecks\nCPOSDevices"),
            QStringLiteral("<A><CPOSChecks><Read UO=\"1\"/></CPOSChecks></A>"));
    auto *checks = static_cast<TCPOSChecksTable *>(CPOSChecksTable);
    // Taken before the new login: it shows that the employee column is visible for the first user,
    // so that finding it hidden later means something.
    ASSERT_FALSE(checks->Employee()->LookupField()->Options().Contains(foHidden));
    Relogin({}, {}, QStringLiteral("Кассир"));
    TViewItem *agents = Views()->FindItem(PromoutersTable);
    ASSERT_NE(agents, nullptr);
    EXPECT_TRUE(agents->GridFormOptions().Contains(gfoDisablePrint));
    // The global table pointer is read again after the login, so the check does not rest on the
    // table object of the earlier session.
    checks = static_cast<TCPOSChecksTable *>(CPOSChecksTable);
    ASSERT_NE(Views()->FindItem(checks), nullptr);
    EXPECT_TRUE(checks->Employee()->LookupField()->Options().Contains(foHidden));
}

// Takes one form through a declined question, writing off and taking the write-off back, then
// tries a second form that is tied to an order.
TEST_F(OfficeSections, WritingAFormOffAndBack)
{
    auto *forms = static_cast<TBookingBSOTable *>(BSOTable);
    const TID form = InTransaction([&] {
        return AppendPosted(forms, [&] {
            forms->NameField()->SetAsVariant(TVariant(QStringLiteral("АА000001")));
            forms->Money()->SetValue(TMoney::FromInt(500));
        });
    });
    const TID ordered = InTransaction([&] {
        return AppendPosted(forms, [&] {
            forms->NameField()->SetAsVariant(TVariant(QStringLiteral("АА000002")));
            forms->OrderID()->SetValue(QStringLiteral("1"));
        });
    });
    // Reads a form's state afresh; element 0 is the write-off mark. The lock ends with the call,
    // so the test holds none while ToggleBSOCancelled runs. Whether the money is null is returned
    // separately, because a zero sum and no sum are different states here.
    const auto state = [&](const TID &AForm) {
        TTableReadLock lock(forms);
        EXPECT_TRUE(forms->Locate(AForm));
        return std::tuple{forms->Cancelled()->Value(), forms->Money()->IsNull(), forms->Money()->Value(),
                          forms->Employee()->ID()->Value(), forms->ProcessDateTime()->Value()};
    };

    // Answering no must leave the form as it was, though the question was shown.
    Boxes.Answers = {IDNO};
    ToggleBSOCancelled(forms, form);
    EXPECT_EQ(Boxes.Texts.last(), QStringLiteral("Действительно списать бланк АА000001?"));
    EXPECT_FALSE(std::get<0>(state(form)));

    const TDateTime before = LocalDateTimeNow();
    Boxes.Answers = {IDYES};
    ToggleBSOCancelled(forms, form);
    auto [cancelled, noMoney, money, employee, at] = state(form);
    EXPECT_TRUE(cancelled);
    // Writing off replaces the sum of 500 with an actual zero, not with an empty value.
    EXPECT_FALSE(noMoney);
    EXPECT_EQ(money, TMoney());
    EXPECT_EQ(employee, TableUserSession()->UserEmployee());
    // Without this the comparison above would also pass if both employees were empty.
    EXPECT_FALSE(employee.isEmpty());
    // Date and time are counted in days, so 1.0 / 24 allows a difference of one hour.
    EXPECT_NEAR(at, before, 1.0 / 24);

    Boxes.Answers = {IDYES};
    ToggleBSOCancelled(forms, form);
    EXPECT_EQ(Boxes.Texts.last(), QStringLiteral("Бланк АА000001 уже списан. Отменить списание бланка?"));
    {
        TTableReadLock lock(forms);
        ASSERT_TRUE(forms->Locate(form));
        EXPECT_FALSE(forms->Cancelled()->Value());
        // Taking the write-off back empties the sum and does not restore the earlier 500. The
        // employee and the time are emptied too, which is why null is checked on the fields
        // themselves.
        EXPECT_TRUE(forms->Money()->IsNull());
        EXPECT_TRUE(forms->Employee()->ID()->IsNull());
        EXPECT_TRUE(forms->ProcessDateTime()->Date()->IsNull());
    }

    const qsizetype shown = Boxes.Texts.size();
    ToggleBSOCancelled(forms, ordered);
    // Exactly one more text: the refusal appears instead of the question, not after it.
    ASSERT_EQ(Boxes.Texts.size(), shown + 1);
    EXPECT_TRUE(Boxes.Texts.last().startsWith(QStringLiteral("Выбранный бланк привязан к заказу.")));
    EXPECT_FALSE(std::get<0>(state(ordered)));
}

TEST_F(OfficeSections, ABatchOfCardsIsNumberedFromTheFirstName)
{
    auto *cards = static_cast<TLoyaltyCardsTable *>(LoyaltyCardsTable);
    TIDs added;
    InTransaction([&] {
        // The identifiers leave through the captured list, so the callback returns an empty TID
        // only because InTransaction expects one.
        added = AddLoyaltyCards(cards, ParseLoyaltyCardsBatch(QStringLiteral("K-098"), QStringLiteral("3")));
        return TID();
    });
    QStringList names;
    {
        TTableReadLock lock(cards);
        for (const TID &id : added)
            if (cards->Locate(id))
                names << cards->NameField()->Value();
    }
    // The number keeps its leading zero and carries over into the next digit: 098, 099, 100. The
    // names are read in the order of the returned identifiers, so that order is checked as well.
    EXPECT_EQ(names, (QStringList{QStringLiteral("K-098"), QStringLiteral("K-099"), QStringLiteral("K-100")}));
}

// Cards are picked by their name (number): a batch whose names cards hold
// already is refused with the clashes named, and nothing of it is written.
TEST_F(OfficeSections, ABatchOfNumbersInUseIsRefusedBeforeAnythingIsWritten)
{
    auto *cards = static_cast<TLoyaltyCardsTable *>(LoyaltyCardsTable);
    InTransaction([&] {
        AddLoyaltyCards(cards, ParseLoyaltyCardsBatch(QStringLiteral("K-001"), QStringLiteral("3")));
        return TID();
    });
    // Counted after the first batch, K-001 to K-003, so any card written by a refused batch would
    // show up as a difference.
    const int count = cards->RecordCount();
    // The batch of three from K-002 covers K-002, K-003 and K-004. Only the first two are taken,
    // so K-004 is not named.
    const QString refusal = QStringLiteral(
        "Карты лояльности с такими наименованиями уже есть: K-002, K-003.\r\n\r\nКарту выбирают "
        "по ее наименованию (номеру), поэтому оно не должно повторяться. Укажите другое начальное "
        "наименование или количество карт.");
    // Letter case does not make another number.
    EXPECT_EQ(LoyaltyCardsBatchClashes(cards, ParseLoyaltyCardsBatch(QStringLiteral("k-002"),
                                                                      QStringLiteral("3"))),
              (QStringList{QStringLiteral("k-002"), QStringLiteral("k-003")}));
    QString raised;
    try {
        InTransaction([&] {
            AddLoyaltyCards(cards, ParseLoyaltyCardsBatch(QStringLiteral("K-002"), QStringLiteral("3")));
            return TID();
        });
    } catch (const Exception &E) {
        raised = E.Message();
    }
    EXPECT_EQ(raised, refusal);
    EXPECT_EQ(cards->RecordCount(), count);

    // "Множество" as the user runs it: the same batch again stays open with
    // the message; a free one goes in.
    TAddLoyaltyCardsForm form(QStringLiteral("Добавление множества карт лояльности"), cards);
    form.FirstName()->SetValue(QStringLiteral("K-001"));
    form.AddCount()->SetValue(QStringLiteral("3"));
    // Cleared so that the only text left is the one this OK produces.
    Boxes.Texts.clear();
    form.OKClick();
    ASSERT_EQ(Boxes.Texts.size(), 1);
    EXPECT_TRUE(Boxes.Texts[0].startsWith(
        QStringLiteral("Карты лояльности с такими наименованиями уже есть: K-001, K-002, K-003.")));
    EXPECT_TRUE(form.Added().isEmpty());
    EXPECT_EQ(cards->RecordCount(), count);
    // Only the first name changes. The count is still 3, so the batch becomes K-004 to K-006,
    // which are all free.
    form.FirstName()->SetValue(QStringLiteral("K-004"));
    form.OKClick();
    EXPECT_EQ(form.Added().size(), 3);
    EXPECT_EQ(cards->RecordCount(), count + 3);
}

TEST(LoyaltyCardsBatch, TheTailTheCountAndTheRefusals)
{
    const QString invalid = QStringLiteral(
        "Данные введены некорректно. Нужно указать начальное наименование (например, штрихкод) и "
        "количество добавляемых карт.");
    const QString tooMany =
        QStringLiteral("Слишком большое количество. Разрешено не более 1000 за одну операцию добавления.");
    // Last is the name of the batch's last card, empty when the input cannot be parsed. Refusal is
    // a short key, turned into the full message in the loop; an empty key means that the batch is
    // accepted.
    const struct {
        const char *First, *Count, *Last, *Refusal;
    } cases[] = {
        {"K-098", "3", "K-100", ""},
        {"77", "2", "78", ""},
        {"999", "2", "1000", ""},
        {"12345678", "1", "12345678", ""}, // seven digits form the number
        {"A-1", "1,000", "A-1000", ""},
        {"A-1", "1 000", "A-1000", ""},
        {"A-1", "1,001", "A-1001", "many"},
        {"A-1", "0", "", "invalid"},
        {"A-1", "десять", "", "invalid"},
        {"Карта", "5", "", "invalid"},
    };
    // Parsing does not throw on bad input; the refusal comes from the separate check. That is why
    // a batch of 1001 still has a last name, A-1001, and is then refused as too large, while 1000
    // is accepted with either thousands separator.
    for (const auto &c : cases) {
        const TLoyaltyCardsBatch batch =
            ParseLoyaltyCardsBatch(QString::fromUtf8(c.First), QString::fromUtf8(c.Count));
        EXPECT_EQ(batch.LastName(), QString::fromUtf8(c.Last)) << c.First << " " << c.Count;
        QString refusal;
        try {
            CheckLoyaltyCardsBatch(batch);
        } catch (const Exception &e) {
            refusal = e.Message();
        }
        const QString expected = QString::fromLatin1(c.Refusal) == QLatin1String("many")      ? tooMany
                                 : QString::fromLatin1(c.Refusal) == QLatin1String("invalid") ? invalid
                                                                                               : QString();
        EXPECT_EQ(refusal, expected) << c.First << " " << c.Count;
    }
    // Only the last seven digits are counted as the number: "12345678" splits into the prefix "1"
    // and the number 2345678.
    EXPECT_EQ(ParseLoyaltyCardsBatch(QStringLiteral("12345678"), QStringLiteral("1")).Prefix,
              QStringLiteral("1"));
}

TEST_F(OfficeSections, ACampaignUnderItsOwnDescendantIsRefused)
{
    auto *campaigns = static_cast<TAdvertisingCampaignsTable *>(AdvertisingCampaignsTable);
    const TID top = Named(campaigns, QStringLiteral("Радио"));
    const TID below = InTransaction([&] {
        return AppendPosted(campaigns, [&] {
            campaigns->NameField()->SetAsVariant(TVariant(QStringLiteral("Утренний эфир")));
            // The new campaign lies under "Радио". Making it the parent of "Радио" below would
            // close a circle of two.
            campaigns->ParentAdvertisingCampaign()->SetValue(top);
        });
    });
    auto *form = BuildEditForm<TAdvertisingCampaignForm>(campaigns);
    form->ExecuteEdit(TEditFormParams(campaigns, top), QStringLiteral("Рекламная кампания"));
    // The value is set in the form's row, not in the table, so the refusal has to come from
    // ApplyValues.
    form->Binds()->Get(form->ParentRow())->SetAsVariant(IDToVar(below));
    QString refusal;
    try {
        form->ApplyValues();
    } catch (const Exception &e) {
        refusal = e.Message();
    }
    EXPECT_EQ(refusal, QStringLiteral("Циклическая ссылка на родительский узел"));
    TTableReadLock lock(campaigns);
    ASSERT_TRUE(campaigns->Locate(top));
    // The refused parent must not have reached the record: "Радио" is still a top campaign.
    EXPECT_TRUE(campaigns->ParentAdvertisingCampaign()->IsNull());
}

TEST_F(OfficeSections, ANewActTakesTodayAndTheNextNumber)
{
    // The next number is 13, one more than the greatest numeric one. Compared as text "7" would
    // come after "12", and "А-3" is not a number and must not disturb the count.
    for (const char *number : {"7", "12", "А-3"})
        InTransaction([&] {
            return AppendPosted(Acts(), [&] {
                Acts()->Number()->SetValue(QString::fromUtf8(number));
                Acts()->Date()->SetValue(LocalDateToday());
            });
        });
    auto *form = BuildEditForm<TActForm>(ActsTable);
    TAddFormParams params(ActsTable);
    form->ExecuteAdd(params, QStringLiteral("Добавление акта"));
    EXPECT_EQ(VarToText(form->Binds()->Get(form->NumberRow())->AsVariant()), QStringLiteral("13"));
    EXPECT_EQ(form->Binds()->Get(form->DateRow())->AsVariant().ToFloat(), LocalDateToday());
    form->ForceClose();
}

TEST_F(OfficeSections, ASlipShowsItsPaymentsUnderItsOwnCaption)
{
    auto *checks = static_cast<TCPOSChecksTable *>(CPOSChecksTable);
    const TID slip = Named(checks, QStringLiteral("000321"));
    auto *form = BuildEditForm<TCPOSCheckForm>(checks);
    form->ExecuteEdit(TEditFormParams(checks, slip), QStringLiteral("Слип"));
    ASSERT_NE(form->PaymentsTab(), nullptr);
    // The payments tab is made active before its sub form is asked for; keep this order.
    form->SetActiveTab(form->PaymentsTab());
    ASSERT_NE(form->PaymentsSubForm(), nullptr);
    // The caption given to ExecuteEdit, "Слип", forms the first part of the sub form's title, so
    // the payments are shown under the name of the slip's window.
    EXPECT_EQ(form->PaymentsSubForm()->GridSubForm()->Core().Info(), QStringLiteral("Слип – Платежи"));
    form->ForceClose();
}
