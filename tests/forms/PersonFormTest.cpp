// The person card on its record window: the executors installed on the
// person tables, the layouts of a person, a company and an employee, the
// name given by a search box, the gender, phone and document watch stored
// beside the binds, equal addresses, relations kept one-sided, the SNILS
// question, the creation event, the conversion into a company, a scanned
// document, the call and the company suggestions of a local service.
#include "../base/WebTestServer.h"
#include "../model/ReplayDocumentReader.h"
#include "../model/TriggerRecorder.h"
#include "../orders/MessageBoxRecorder.h"
#include "PersonFormFixture.h"
#include "TestFolder.h"
#include "base/net/cuWeb.h"
#include "controls/layout/baWrapKinds.h"
#include "engine/fields/unTlmAddressFields.h"
#include "engine/fields/unTlmBlobFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/binds/unDaDataSuggestions.h"
#include "forms/binds/unImageSubForm.h"
#include "forms/binds/unRefsSubForm.h"
#include "forms/binds/unSuggestionsLookup.h"
#include "forms/binds/unWrapperDB.h"
#include "forms/pickers/unFieldAdditsForm.h"
#include "forms/setup/unGenView.h"
#include "model/persons/unOwnCompanyTable.h"
#include "shell/unFieldRows.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QImage>
#include <QMenu>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace
{

// Members are built in the order global, db, boxes and destroyed in reverse after the destructor's
// body, so the hooks are cleared while the database and the message recorder still exist.
class PersonFormTest : public ::testing::Test
{
protected:
    GlobalFixture global;
    PersonFormDataBase db;
    MessageBoxRecorder boxes;

    ~PersonFormTest() override
    {
        // The hooks outlive a single test, and some tests give them lambdas that capture locals by
        // reference. Left in place, such a hook would point at dead variables in the next test.
        PersonFormHooks() = {};
        SetEditFormPromptSaveOnExit({});
    }
    TAddFormParams AddParams(TTlmTable *ATable) { return TAddFormParams(ATable); }
    bool TabShown(const PersonCardWindow &ACard, TEditFormTabObject *ATab)
    {
        return ATab && ACard.Window()->TabVisible(ATab);
    }
};

TEST_F(PersonFormTest, ExecutorsAreInstalledOnThePersonTables)
{
    // The three pointers have different table types, so the list names the common base type; a
    // plain braced list would not deduce one.
    for (TTlmTable *table : std::initializer_list<TTlmTable *>{db.clients, db.partners, db.persons}) {
        EXPECT_TRUE(table->AddFormExecute()) << table->TableName().toStdString();
        EXPECT_TRUE(table->EditFormExecute()) << table->TableName().toStdString();
    }
    PersonCardWindow card = PersonCardWindow::Add(AddParams(db.clients));
    ASSERT_TRUE(card.Form);
    // The compared caption is 18 characters long, so the check covers it in full and ignores
    // whatever the window adds after it.
    EXPECT_EQ(card.Window()->windowTitle().left(18), QStringLiteral("Добавление клиента"));
    PersonCardWindow employee = PersonCardWindow::Add(AddParams(db.persons));
    ASSERT_TRUE(employee.Form);
    EXPECT_TRUE(employee.Window()->windowTitle().startsWith(QStringLiteral("Добавление сотрудника")));
}

TEST_F(PersonFormTest, NameFromASearchBoxIsCapitalisedUnlessAskedNot)
{
    // Opens a new card with the name passed as an initial value, the way a search box hands over
    // what was typed. The blocks below then differ just in the name rule that applies at the
    // moment of opening.
    const auto open = [&](const QString &AName) {
        TAddFormParams params(db.clients);
        params.AddInitialValue(db.clients->NameField(), TVariant(AName));
        return PersonCardWindow::Add(params);
    };
    {
        PersonCardWindow card = open(QStringLiteral("петрова мария"));
        EXPECT_EQ(card->NameWrap()->Value(), QStringLiteral("Петрова Мария"));
        EXPECT_EQ(card->GenderWrap()->SelectedValue(), GenderFemale) << "guessed from the name";
        EXPECT_FALSE(card->LatinWarnWrap()->CustomVisible());
        // A Latin "a" among Cyrillic letters shows the warning.
        PersonCardWindow::Type(card->NameWrap(), QStringLiteral("Петровa Мария"));
        EXPECT_TRUE(card->LatinWarnWrap()->CustomVisible());
        EXPECT_EQ(card->LatinWarnWrap()->LabelCaption(),
                  QStringLiteral("В строке содержатся латинские символы наряду с нелатинскими."));
    }
    {
        // The hook stands in for the keyboard. It is cleared again within the block so that the
        // next one tests the setting alone.
        PersonFormHooks().ShiftHeld = [] { return true; };
        PersonCardWindow card = open(QStringLiteral("петрова мария"));
        EXPECT_EQ(card->NameWrap()->Value(), QStringLiteral("петрова мария"));
        PersonFormHooks().ShiftHeld = {};
    }
    db.EditFirstRecord(Gen(), [&] { Gen()->ClientsNameNoFirstCaps()->SetValue(true); });
    {
        PersonCardWindow card = open(QStringLiteral("петрова мария"));
        EXPECT_EQ(card->NameWrap()->Value(), QStringLiteral("петрова мария"));
        TBind *bind = card.Window()->Binds()->Get(card->NameWrap());
        ASSERT_NE(bind, nullptr);
        // The setting has to reach the bind too, not just the initial value: the option must be
        // gone from the bind of the name's edit.
        EXPECT_FALSE(bind->FieldOptions().Contains(foWordsFirstCaps));
    }
    // A company's name is never changed.
    db.EditFirstRecord(Gen(), [&] { Gen()->ClientsNameNoFirstCaps()->SetValue(false); });
    TAddFormParams params(db.clients);
    params.AddInitialValue(db.clients->IsCompany(), TVariant(true));
    params.AddInitialValue(db.clients->NameField(), TVariant(QStringLiteral("ооо ромашка")));
    PersonCardWindow company = PersonCardWindow::Add(params);
    EXPECT_EQ(company->NameWrap()->Value(), QStringLiteral("ооо ромашка"));
    company.Save();
    // The flag came in as an initial value and no edit was touched for it, so this shows that Save
    // carries it into the record.
    EXPECT_EQ(db.Value(db.clients, company.Record(), db.clients->IsCompany()), TVariant(true));
}

TEST_F(PersonFormTest, PartnerCompanyShowsRequisitesOnly)
{
    TAddFormParams params(db.partners);
    // The flag is among the initial values because the layout is chosen when the card is built;
    // there a company and a person get different tabs.
    params.AddInitialValue(db.partners->IsCompany(), TVariant(true));
    PersonCardWindow card = PersonCardWindow::Add(params);
    ASSERT_TRUE(card.Form);
    EXPECT_TRUE(card->IsCompany());
    // The getters return nullptr for a part that the layout left out, so the checks below ask
    // whether the part was built at all, not whether it is visible.
    EXPECT_NE(card->RequisitesTab(), nullptr);
    EXPECT_EQ(card->PassportTab(), nullptr);
    EXPECT_EQ(card->ForeignTab(), nullptr);
    EXPECT_EQ(card->GenderWrap(), nullptr);
    EXPECT_EQ(card->ScanButtonWrap(), nullptr);
    EXPECT_EQ(card->NameWrap()->PreLabelCaption(), QStringLiteral("Наименование организации"));
    EXPECT_NE(card->FieldEdit(db.partners->KS()), nullptr);
    EXPECT_NE(card->FieldEdit(db.partners->Website()), nullptr);
    // A person partner: the passport tab and the radios, no requisites.
    PersonCardWindow person = PersonCardWindow::Add(AddParams(db.partners));
    // The same table without the IsCompany value gives a person's card, so the flag and not the
    // table picks between the two layouts.
    EXPECT_EQ(person->RequisitesTab(), nullptr);
    EXPECT_NE(person->PassportTab(), nullptr);
    EXPECT_NE(person->GenderWrap(), nullptr);
    EXPECT_EQ(person->NameWrap()->PreLabelCaption(), QStringLiteral("ФИО"));
    EXPECT_EQ(person->DocumentLimitsDelayWrap(), nullptr) << "partners are not watched";
}

TEST_F(PersonFormTest, GenderPhoneAndNewRecordDefaults)
{
    // The defaults for new clients are stored before the card is opened, since the card takes them
    // over as it opens.
    db.EditFirstRecord(Gen(), [&] {
        Gen()->NewClientsPhoneFormat()->SetValue(int(pfExt));
        Gen()->NewClientsPassportKind()->SetValue(QStringLiteral("Иностранный паспорт"));
        Gen()->NewClientsNationality()->SetValue(QStringLiteral("Россия"));
        Gen()->NewClientsYAddr()->City()->SetValue(QStringLiteral("Тверь"));
    });
    PersonCardWindow card = PersonCardWindow::Add(AddParams(db.clients));
    EXPECT_EQ(card->PhoneFormat(), pfExt);
    EXPECT_EQ(card->PhoneWrap()->EditMask(), PhoneFormatMask(pfExt));
    EXPECT_EQ(card.Text(db.clients->PassportKind()), QStringLiteral("Иностранный паспорт"));
    EXPECT_EQ(card.Text(db.clients->Nationality()), QStringLiteral("Россия"));
    EXPECT_EQ(card.Text(db.clients->YAddr()->City()), QStringLiteral("Тверь"));
    PersonCardWindow::Type(card->NameWrap(), QStringLiteral("Орлов Олег"));
    // The radios start without a choice for a record with no gender, so the test picks one and
    // then looks for the same constant in the Gender field.
    card->GenderWrap()->SetSelectedValue(GenderMale);
    card->PhoneWrap()->SetValue(QStringLiteral("+1(234)567-89-01"));
    card.Save();
    const TID id = card.Record();
    EXPECT_EQ(db.Value(db.clients, id, db.clients->Gender()), TVariant(GenderMale));
    EXPECT_EQ(db.Value(db.clients, id, db.clients->Phone()), TVariant(QStringLiteral("+1(234)567-89-01")));
    // The flag tells how to read the Phone field: true for a number stored with its country code,
    // false for the ten digits of the short form. The two must be written together, or the number
    // would reopen in the wrong form.
    EXPECT_EQ(db.Value(db.clients, id, db.clients->FullPhoneSpecified()), TVariant(true));

    // A stored short number shows in its form and is stored as digits.
    const TID short_ = db.AddIn(db.clients, [&] {
        db.clients->NameField()->SetValue(QStringLiteral("Иванов"));
        db.clients->Phone()->SetValue(QStringLiteral("9161234567"));
        // The text of the additional phones is opaque to this test; it must come through the card
        // as it was stored.
        db.clients->AdditPhones()->SetValue(QStringLiteral("<Addits/>"));
    });
    PersonCardWindow edit = PersonCardWindow::Edit(db.clients, short_);
    EXPECT_EQ(edit->PhoneFormat(), pfRussiaShort);
    EXPECT_EQ(edit->PhoneWrap()->Value(), QStringLiteral("(916)123-45-67"));
    EXPECT_EQ(edit->AdditPhones(), QStringLiteral("<Addits/>"));
    // -1 means that no radio is chosen. Saving such a card must leave Gender Null, as checked at
    // the end, and not store the -1.
    EXPECT_EQ(edit->GenderWrap()->SelectedValue(), -1);
    edit->PhoneWrap()->SetValue(QStringLiteral("(916)765-43-21"));
    edit.Save();
    // The new number goes back as bare digits, and the flag that was never set on this record is
    // now stored as false.
    EXPECT_EQ(db.Value(db.clients, short_, db.clients->Phone()), TVariant(QStringLiteral("9167654321")));
    EXPECT_EQ(db.Value(db.clients, short_, db.clients->FullPhoneSpecified()), TVariant(false));
    EXPECT_TRUE(db.Value(db.clients, short_, db.clients->Gender()).IsNull());
}

TEST_F(PersonFormTest, EqualAddressesTickTheBoxAndDisableTheActualOne)
{
    // Fills four of the five parts of an address and leaves the region empty in both groups, so
    // the city passed in is what makes two addresses equal or different.
    const auto address = [](TTlmAddressFields *AGroup, const QString &ACity) {
        AGroup->PostIndex()->SetValue(QStringLiteral("170000"));
        AGroup->Country()->SetValue(QStringLiteral("Россия"));
        AGroup->City()->SetValue(ACity);
        AGroup->Address()->SetValue(QStringLiteral("ул. Мира, 1"));
    };
    const TID same = db.AddIn(db.clients, [&] {
        db.clients->NameField()->SetValue(QStringLiteral("Один"));
        address(db.clients->YAddr(), QStringLiteral("Тверь"));
        address(db.clients->LAddr(), QStringLiteral("Тверь"));
    });
    const TID other = db.AddIn(db.clients, [&] {
        db.clients->NameField()->SetValue(QStringLiteral("Другой"));
        address(db.clients->YAddr(), QStringLiteral("Тверь"));
        address(db.clients->LAddr(), QStringLiteral("Торжок"));
    });
    const TID empty = db.AddIn(db.clients, [&] { db.clients->NameField()->SetValue(QStringLiteral("Пусто")); });
    {
        PersonCardWindow card = PersonCardWindow::Edit(db.clients, same);
        ASSERT_NE(card->SameAddrWrap(), nullptr);
        EXPECT_EQ(card->SameAddrWrap()->Caption(), QStringLiteral("Совпадает с адресом регистрации"));
        EXPECT_TRUE(card->SameAddrWrap()->Checked());
        // AddressEdits(true) gives the edits of the registration address and AddressEdits(false)
        // those of the actual one. Index 3 is the city, in the same order as the five texts that
        // the address rule compares.
        EXPECT_FALSE(card->AddressEdits(false)[3]->CustomEnabled());
        // While ticked, the actual address follows the registration address.
        PersonCardWindow::Type(card->AddressEdits(true)[3], QStringLiteral("Ржев"));
        EXPECT_EQ(card->AddressEdits(false)[3]->Value(), QStringLiteral("Ржев"));
        card.Save();
        // The actual city was never typed and its edit was disabled, yet the copied value must be
        // stored like a typed one.
        EXPECT_EQ(db.Value(db.clients, same, db.clients->LAddr()->City()), TVariant(QStringLiteral("Ржев")));
    }
    {
        PersonCardWindow card = PersonCardWindow::Edit(db.clients, other);
        EXPECT_FALSE(card->SameAddrWrap()->Checked());
        EXPECT_TRUE(card->AddressEdits(false)[3]->CustomEnabled());
        // A tick by the user copies the registration address.
        card->SameAddrWrap()->Box()->click();
        EXPECT_EQ(card->AddressEdits(false)[3]->Value(), QStringLiteral("Тверь"));
        EXPECT_FALSE(card->AddressEdits(false)[3]->CustomEnabled());
    }
    PersonCardWindow card = PersonCardWindow::Edit(db.clients, empty);
    EXPECT_FALSE(card->SameAddrWrap()->Checked()) << "an empty registration address";
}

TEST_F(PersonFormTest, RelationsStayOneSided)
{
    const TID anna = db.AddIn(db.clients, [&] { db.clients->NameField()->SetValue(QStringLiteral("Анна")); });
    // The link lives in the record of Boris alone; the Relations field of Anna stays empty. Her
    // card can show him only by looking for the records that name her.
    const TID boris = db.AddIn(db.clients, [&] {
        db.clients->NameField()->SetValue(QStringLiteral("Борис"));
        db.clients->Relations()->SetValue({anna});
    });
    const TID vera = db.AddIn(db.clients, [&] { db.clients->NameField()->SetValue(QStringLiteral("Вера")); });
    {
        // Anna's card lists Boris, who names her.
        PersonCardWindow card = PersonCardWindow::Edit(db.clients, anna);
        TRefsSubForm *list = card->RelationsWrap()->RefsSubForm();
        EXPECT_EQ(list->Value(), TIDs({boris}));
        // Boris off the list, Vera on it.
        list->Delete({0});
        list->AddItem(vera);
        card.Save();
    }
    // Anna's own field never held Boris, so taking him off her list has to change his record;
    // otherwise he would be back the next time her card opens.
    EXPECT_TRUE(db.Value(db.clients, boris, db.clients->Relations()).IsNull())
        << "Boris no longer names Anna";
    // The comparison is with the whole field, so Vera must be the one relation stored and Boris
    // must not slip in as a second.
    EXPECT_EQ(VarToText(db.Value(db.clients, anna, db.clients->Relations())), vera);
    EXPECT_TRUE(db.Value(db.clients, vera, db.clients->Relations()).IsNull())
        << "an added relation touches this record only";
}

TEST_F(PersonFormTest, RelationLinesCarryTheirFlagsAndIcons)
{
    // The two records have opposite flags: the company is blacklisted without a consent, and the
    // person has the consent and nothing else. A flag copied from the wrong field would show in
    // one of the rows.
    const TID firm = db.AddIn(db.clients, [&] {
        db.clients->NameField()->SetValue(QStringLiteral("ООО Вектор"));
        db.clients->IsCompany()->SetValue(true);
        db.clients->BlackList()->SetValue(true);
    });
    const TID gleb = db.AddIn(db.clients, [&] {
        db.clients->NameField()->SetValue(QStringLiteral("Глеб"));
        db.clients->PersonalDataAgreement()->SetValue(true);
    });
    const TID owner = db.AddIn(db.clients, [&] {
        db.clients->NameField()->SetValue(QStringLiteral("Дина"));
        db.clients->Relations()->SetValue({firm, gleb});
    });
    PersonCardWindow card = PersonCardWindow::Edit(db.clients, owner);
    TRefsSubForm *list = card->RelationsWrap()->RefsSubForm();
    ASSERT_EQ(list->Count(), 2);
    const struct {
        TID Client;
        bool Company, BlackList, Agreement;
    } cases[] = {{firm, true, true, false}, {gleb, false, false, true}};
    for (const auto &c : cases) {
        // The line is looked up by its ID, so the test does not depend on the order in which the
        // list shows the relations.
        const int index = list->IndexByID(c.Client);
        ASSERT_GE(index, 0);
        auto *line = dynamic_cast<TClientIDObject *>(list->IDObjects(index));
        ASSERT_NE(line, nullptr) << index;
        EXPECT_EQ(line->IsCompany, c.Company) << index;
        EXPECT_EQ(line->BlackList, c.BlackList) << index;
        EXPECT_EQ(line->PersonalDataAgreement, c.Agreement) << index;
        // An empty std::function throws when called, so the handler is checked before it is used.
        ASSERT_TRUE(bool(list->OnGetDrawData));
        QString text = list->Captions(index);
        // The handler takes the text and the image by reference. It must replace the -1 with the
        // index that the clients table gives for the company and blacklist flags; the consent
        // plays no part in it.
        int image = -1;
        list->OnGetDrawData(list, line, text, image);
        EXPECT_EQ(image, TClientsTable::GetImageIndexEx(c.Company, c.BlackList)) << index;
    }
    ASSERT_TRUE(bool(list->OnSelectToAdd)) << "a relation is picked with the clients' picker";
}

TEST_F(PersonFormTest, DocumentWatchOfZeroDaysReopensAsTen)
{
    const TID id = db.AddIn(db.clients, [&] { db.clients->NameField()->SetValue(QStringLiteral("Анна")); });
    {
        PersonCardWindow card = PersonCardWindow::Edit(db.clients, id);
        ASSERT_NE(card->DocumentLimitsDelayWrap(), nullptr);
        EXPECT_FALSE(card->DocumentLimitsDelayWrap()->Checked());
        EXPECT_EQ(card->DocumentLimitsDelayDaysWrap()->Value(), QStringLiteral("10"));
        // The box and the days lie outside the binds, so a wrong text is noticed on saving. The
        // refused save leaves the card usable, and the same card is then corrected and saved.
        card->DocumentLimitsDelayWrap()->SetChecked(true);
        card->DocumentLimitsDelayDaysWrap()->SetValue(QStringLiteral("x"));
        EXPECT_THROW(card.Save(), std::exception) << "the days must be a number";
        card->DocumentLimitsDelayDaysWrap()->SetValue(QStringLiteral("0"));
        card.Save();
    }
    // Zero days store today's date. On reopening that date is no longer ahead, so the box comes
    // back clear and the days show the default 10, not the 0 that was entered.
    EXPECT_EQ(db.Value(db.clients, id, db.clients->DocumentLimitsDelay()), TVariant(PersonFormToday));
    {
        PersonCardWindow card = PersonCardWindow::Edit(db.clients, id);
        EXPECT_FALSE(card->DocumentLimitsDelayWrap()->Checked());
        EXPECT_EQ(card->DocumentLimitsDelayDaysWrap()->Value(), QStringLiteral("10"));
        card->DocumentLimitsDelayWrap()->SetChecked(true);
        card->DocumentLimitsDelayDaysWrap()->SetValue(QStringLiteral("7"));
        card.Save();
    }
    // Seven days are stored as a date, not as a count. The card works the count out again from
    // today when it opens, which gives 7 here because the day has not changed.
    EXPECT_EQ(db.Value(db.clients, id, db.clients->DocumentLimitsDelay()), TVariant(PersonFormToday + 7));
    PersonCardWindow card = PersonCardWindow::Edit(db.clients, id);
    EXPECT_TRUE(card->DocumentLimitsDelayWrap()->Checked());
    EXPECT_EQ(card->DocumentLimitsDelayDaysWrap()->Value(), QStringLiteral("7"));
}

TEST_F(PersonFormTest, NewClientFiresItsEventOnce)
{
    // The recorder has to exist before the save, or it would miss the event of the creation.
    TriggerRecorder triggers;
    PersonCardWindow card = PersonCardWindow::Add(AddParams(db.clients));
    PersonCardWindow::Type(card->NameWrap(), QStringLiteral("Новый Клиент"));
    card.Save();
    EXPECT_EQ(triggers.Events().count(TriggerClientCreated), 1);
    ASSERT_FALSE(triggers.Fired.isEmpty());
    // The event carries the ID that the card has after saving, so whoever handles it can find the
    // new record.
    EXPECT_EQ(triggers.Fired.first().Record, card.Record());
    // Editing fires nothing of the kind.
    triggers.Clear();
    PersonCardWindow::Type(card->NameWrap(), QStringLiteral("Новый Клиент 2"));
    card.Save();
    EXPECT_EQ(triggers.Events().count(TriggerClientCreated), 0);
}

TEST_F(PersonFormTest, InvalidSNILSIsAQuestion)
{
    PersonCardWindow card = PersonCardWindow::Add(AddParams(db.clients));
    PersonCardWindow::Type(card->NameWrap(), QStringLiteral("Анна"));
    ASSERT_NE(card->SNILSWrap(), nullptr);
    EXPECT_EQ(card->SNILSWrap()->EditMask(), SNILSMask());
    card->SNILSWrap()->SetValue(QStringLiteral("112-233-445 94"));
    // Answers scripts the reply to the next question. "No" ends the save with EAbort, leaving the
    // card open with the number still in it.
    boxes.Answers = {IDNO};
    EXPECT_THROW(card.Save(), EAbort);
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_EQ(boxes.Texts[0], QStringLiteral("Некорректно введено значение СНИЛС.\n\nПродолжить?"));
    EXPECT_EQ(boxes.Captions[0], QStringLiteral("Подтверждение"));
    // The second button, "No", is the default, so pressing Enter without reading does not store a
    // wrong number.
    EXPECT_TRUE(boxes.Flags[0] & MB_DEFBUTTON2);
    // "Yes" stores the number as typed: the check asks, but it does not forbid. 94 fails because
    // the digits 112-233-445 call for 95.
    boxes.Answers = {IDYES};
    card.Save();
    EXPECT_EQ(db.Value(db.clients, card.Record(), db.clients->SNILS()),
              TVariant(QStringLiteral("112-233-445 94")));
    // A valid number asks nothing; an unfilled mask clears the field.
    boxes.Clear();
    card->SNILSWrap()->SetValue(QStringLiteral("112-233-445 95"));
    card.Save();
    EXPECT_TRUE(boxes.Texts.isEmpty());
    card->SNILSWrap()->SetValue(QString());
    card.Save();
    EXPECT_TRUE(db.Value(db.clients, card.Record(), db.clients->SNILS()).IsNull());
}

TEST_F(PersonFormTest, ConversionIntoACompanyReopensTheCard)
{
    // The birthday is set because a company has none, so the conversion has something to clear.
    const TID id = db.AddIn(db.clients, [&] {
        db.clients->NameField()->SetValue(QStringLiteral("ИП Орлов"));
        db.clients->Birthday()->SetValue(EncodeDate(1980, 1, 1));
    });
    PersonCardWindow card = PersonCardWindow::Edit(db.clients, id);
    QAction *convert = card->ConvertToCompanyAction();
    ASSERT_NE(convert, nullptr);
    EXPECT_TRUE(convert->isEnabled());
    EXPECT_EQ(card.Window()->RecordMoreMenu()->actions().first(), convert);
    // The first answer is "No" and must leave the record a person. The second trigger then repeats
    // the command on the same open card with "Yes".
    boxes.Answers = {IDNO};
    convert->trigger();
    EXPECT_EQ(db.Value(db.clients, id, db.clients->IsCompany()), TVariant(false));
    boxes.Answers = {IDYES};
    const QList<QWidget *> before = QApplication::topLevelWidgets();
    convert->trigger();
    EXPECT_TRUE(boxes.Texts.last().startsWith(
        QStringLiteral("Действительно преобразовать эту запись в организацию?")));
    EXPECT_EQ(db.Value(db.clients, id, db.clients->IsCompany()), TVariant(true));
    EXPECT_TRUE(db.Value(db.clients, id, db.clients->Birthday()).IsNull());
    // The record opens again as a company.
    TPersonForm *reopened = nullptr;
    // Nothing hands the new window to the test, so it is sought among the visible top-level
    // windows: an edit form that carries a person form other than the converted card's.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<TEditForm *>(widget); window && window->isVisible())
            if (auto *form = qobject_cast<TPersonForm *>(window->SatelliteForm());
                form && form != card.Form)
                reopened = form;
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(reopened->IsCompany());
    // The card may offer no conversion at all or show it disabled; a missing action counts as
    // disabled, so both pass.
    EXPECT_EQ(reopened->ConvertToCompanyAction() ? reopened->ConvertToCompanyAction()->isEnabled()
                                                 : false,
              false);
    // No PersonCardWindow holds this card, so the test closes it by hand and does not leave it to
    // the next test.
    reopened->EditForm()->ForceClose();
}

// Makes a small one-coloured PNG in memory, so that the card gets bytes it can really decode as a
// picture. The buffer writes straight into the returned array and has to be open before the image
// is saved to it.
QByteArray PersonFormTestImage(QColor AColor)
{
    QImage image(40, 50, QImage::Format_RGB32);
    image.fill(AColor);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(PersonFormTest, ScannedPassportFillsTheCard)
{
    StoredScan scan = RussianPassportScan();
    scan.Photos[219] = PersonFormTestImage(Qt::darkCyan);
    // The stored scan is played back in place of a device. It has to be installed before the scan
    // is started.
    ReplayReaderInstall reader(scan);
    PersonCardWindow card = PersonCardWindow::Add(AddParams(db.clients));
    ASSERT_NE(card->ScanButtonWrap(), nullptr);
    card->ScanClicked();
    // The scan goes on after ScanClicked returns, so the edits may be read only once Scanning has
    // turned false.
    ASSERT_TRUE(PersonFormWait([&] { return !card->PassportScanner()->Scanning(); }));
    EXPECT_EQ(card->NameWrap()->Value(), QStringLiteral("Иванов Иван Петрович"));
    EXPECT_EQ(card->GenderWrap()->SelectedValue(), GenderMale);
    EXPECT_EQ(card.Text(db.clients->Birthday()), QStringLiteral("07.05.1980"));
    EXPECT_EQ(card.Text(db.clients->BirthAddr()->City()), QStringLiteral("ГОР. ТВЕРЬ"));
    EXPECT_EQ(card.Text(db.clients->Nationality()), QStringLiteral("Россия"));
    EXPECT_EQ(card.Text(db.clients->PassportKind()),
              QStringLiteral("Паспорт гражданина Российской Федерации"));
    // The edits show the tidied values and not the raw ones: the number split 4 and 6, and the
    // issuer's code with its dash.
    EXPECT_EQ(card.Text(db.clients->PassportNumber()), QStringLiteral("4506 123456"));
    EXPECT_EQ(card.Text(db.clients->PassportGivenByCode()), QStringLiteral("690-001"));
    EXPECT_EQ(card.Text(db.clients->PassportGivenBy()),
              QStringLiteral("ОТДЕЛОМ УФМС РОССИИ ПО ТВЕРСКОЙ ОБЛ."));
    EXPECT_EQ(card.Text(db.clients->PassportFrom()), QStringLiteral("12.06.2006"));
    EXPECT_TRUE(card->ImageWrap()->ImageSubForm()->HasValue()) << "the holder's photo";
    EXPECT_EQ(card->ScanButtonWrap()->Button()->ImageIndex(), 53);
    card.Save();
    const TID id = card.Record();
    EXPECT_EQ(db.Value(db.clients, id, db.clients->PassportNumber()), TVariant(QStringLiteral("4506 123456")));
    // The photo was not just shown but saved with the record.
    EXPECT_FALSE(db.Value(db.clients, id, db.clients->Image()).IsNull());
    EXPECT_TRUE(boxes.Texts.isEmpty());
}

TEST_F(PersonFormTest, ScannedSNILSFillsNoPhotoAndNoReaderWarns)
{
    StoredScan scan;
    // One text gives the number and the other the kind of document. The eleven bare digits must
    // reach the edit as "112-233-445 95", the form its mask takes.
    scan.Results[15] = QStringLiteral("<r><Document_Field_Analysis_Info><FieldType>2</FieldType>"
                                      "<Field_Visual>11223344595</Field_Visual>"
                                      "</Document_Field_Analysis_Info></r>");
    scan.Results[9] = QStringLiteral("<r><Document_Candidate><ID>-407467826</ID></Document_Candidate></r>");
    // The scan does bring a picture, yet the card's image must stay empty for this kind of
    // document.
    scan.Photos[218] = PersonFormTestImage(Qt::darkRed);
    {
        // The reader lives as long as this block. The card opened after it finds none, which is
        // the second case of the test.
        ReplayReaderInstall reader(scan);
        PersonCardWindow card = PersonCardWindow::Add(AddParams(db.clients));
        card->ScanClicked();
        ASSERT_TRUE(PersonFormWait([&] { return !card->PassportScanner()->Scanning(); }));
        EXPECT_EQ(card->SNILSWrap()->Value(), QStringLiteral("112-233-445 95"));
        EXPECT_FALSE(card->ImageWrap()->ImageSubForm()->HasValue());
        EXPECT_TRUE(card.Text(db.clients->PassportKind()).isEmpty());
    }
    // Without a reader the scan ends at once with the warning.
    PersonCardWindow card = PersonCardWindow::Add(AddParams(db.clients));
    card->ScanClicked();
    // Checked without any waiting: with no reader the scan must not be left running.
    EXPECT_FALSE(card->PassportScanner()->Scanning());
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_EQ(boxes.Texts[0], QStringLiteral("Не удалось получить данные со сканера документов."));
    EXPECT_EQ(boxes.Captions[0], QStringLiteral("Внимание"));
}

TEST_F(PersonFormTest, CallGoesThroughTheServiceOfGeneralValue70)
{
    QList<TPhoneCallRequest> calls;
    // The hook records the request in place of a real call. It captures the local list by
    // reference and is cleared by the fixture's destructor.
    PersonFormHooks().PhoneCall = [&](const TPhoneCallRequest &ARequest) { calls << ARequest; };
    const QList<int> modules = PersonFormDataBase::DefaultModules() + QList<int>{PersonCardModuleTelephony};
    db.Modules = modules;
    // The modules are changed after the database was built, so each table has to work out again
    // whether it is active before a card is opened on it.
    for (int i = 0; i < db.TableCount(); ++i)
        db.Tables(i)->UpdateActiveByModules();
    GeneralValues();
    db.BeginTransaction(etpNormal);
    GeneralValues()->SetValues(QStringLiteral("50"), QStringLiteral("acc"));
    GeneralValues()->SetValues(QStringLiteral("71"), QStringLiteral("key"));
    db.EndTransaction();
    const TID id = db.AddIn(db.clients, [&] {
        db.clients->NameField()->SetValue(QStringLiteral("Анна"));
        db.clients->Phone()->SetValue(QStringLiteral("9161234567"));
    });
    PersonCardWindow card = PersonCardWindow::Edit(db.clients, id);
    ASSERT_NE(card->PhoneCallWrap(), nullptr);
    EXPECT_TRUE(card->PhoneCallWrap()->CustomEnabled());
    // Value 70 is still empty at the first call and is set while the card stays open. The second
    // call must go to the other service, so the choice is made at the click and not when the card
    // opens.
    card->CallClicked();
    db.BeginTransaction(etpNormal);
    GeneralValues()->SetValues(QStringLiteral("70"), QStringLiteral("Zadarma"));
    db.EndTransaction();
    card->CallClicked();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].Service, pcsVirIzorir) << "value 70 empty";
    EXPECT_EQ(calls[0].Account, QStringLiteral("acc"));
    // The edit holds the short form without a country code, so "+7" is added for the service.
    EXPECT_EQ(calls[0].Number, QStringLiteral("+7 916 123-45-67"));
    EXPECT_EQ(calls[1].Service, pcsZadarma);
    EXPECT_EQ(calls[1].Key, QStringLiteral("key"));
    // No digit, no call.
    card->PhoneWrap()->SetValue(QString());
    // Clearing the phone disables the button at once, without a save.
    EXPECT_FALSE(card->PhoneCallWrap()->CustomEnabled());
}

// The extras dialog as the card opens it: the main number as shown, a
// further number with its comment stored beside it; Cancel changes nothing.
// A stored phone, in whatever form it was stored, shows with all its digits
// in the form that fits it; OK without a change writes nothing; a number
// typed in any form the card takes reads back with the same digits.
TEST_F(PersonFormTest, PhonesReadBackWithTheirDigitsAndAnUnchangedCardWritesNothing)
{
    // One row is a stored phone with its flag, then the form the card must choose and the text it
    // must show. Full tells whether the number was stored with its country code.
    struct Stored {
        const char *Phone;
        bool Full;
        TPhoneFormat Format;
        const char *Shown;
    };
    // With Full false a leading +7 or 8 is recognised and left out of the short form, so four
    // different writings show the same text. With Full true the code stays, and the grouping of
    // the digits picks the mask: one digit of code for pfExt, two for pf23, three for pf32. What
    // fits no mask is shown in the free form.
    const Stored stored[] = {
        {"9215551020", false, pfRussiaShort, "(921)555-10-20"},
        {"+7 921 555-10-20", false, pfRussiaShort, "(921)555-10-20"},
        {"+79215551020", false, pfRussiaShort, "(921)555-10-20"},
        {"8 (921) 555-10-20", false, pfRussiaShort, "(921)555-10-20"},
        {"+7(921)555-10-20", true, pfExt, "+7(921)555-10-20"},
        {"+49(301)234-56-78", true, pf23, "+49(301)234-56-78"},
        {"+375(29)123-45-67", true, pf32, "+375(29)123-45-67"},
        {"+44 20 7946 0958", true, pfFree, "+44 20 7946 0958"},
        // A short number that fits no mask keeps all its digits.
        {"555-10-20", false, pfFree, "555-10-20"},
    };
    for (const Stored &c : stored) {
        SCOPED_TRACE(c.Phone);
        const TID id = db.AddIn(db.clients, [&] {
            db.clients->NameField()->SetValue(QStringLiteral("Алексеев Николай Петрович"));
            db.clients->Phone()->SetValue(QString::fromUtf8(c.Phone));
            db.clients->FullPhoneSpecified()->SetValue(c.Full);
        });
        // Taken after the record was added, so that its own write is not counted.
        const size_t written = db.Written.size();
        {
            PersonCardWindow card = PersonCardWindow::Edit(db.clients, id);
            EXPECT_EQ(card->PhoneFormat(), c.Format);
            EXPECT_EQ(card->PhoneWrap()->Value(), QString::fromUtf8(c.Shown));
            card.Save();
        }
        // The shown text may differ from the stored one, as "8 (921) 555-10-20" shows as
        // "(921)555-10-20". That alone must not count as a change, or opening and saving a card
        // would rewrite the phone.
        EXPECT_EQ(db.Written.size(), written);
        EXPECT_EQ(db.Value(db.clients, id, db.clients->Phone()), TVariant(QString::fromUtf8(c.Phone)));
        EXPECT_EQ(db.Value(db.clients, id, db.clients->FullPhoneSpecified()), TVariant(c.Full));
    }

    struct Typed {
        TPhoneFormat Format;
        const char *Text;
        const char *Digits;
    };
    const Typed typed[] = {
        {pfRussiaShort, "(921)555-10-20", "79215551020"},
        {pfExt, "+7(921)555-10-20", "79215551020"},
        {pf23, "+49(301)234-56-78", "493012345678"},
        {pf32, "+375(29)123-45-67", "375291234567"},
        {pfFree, "+44 20 7946 0958", "442079460958"},
    };
    for (const Typed &c : typed) {
        SCOPED_TRACE(c.Text);
        // New clients' phones take the format the settings give.
        db.EditFirstRecord(Gen(), [&] { Gen()->NewClientsPhoneFormat()->SetValue(int(c.Format)); });
        // Declared outside the block because the record is read again after the card that created
        // it is gone.
        TID id;
        {
            PersonCardWindow card = PersonCardWindow::Add(AddParams(db.clients));
            ASSERT_EQ(card->PhoneFormat(), c.Format);
            PersonCardWindow::Type(card->NameWrap(), QStringLiteral("Смирнов Алексей"));
            PersonCardWindow::Type(card->PhoneWrap(), QString::fromUtf8(c.Text));
            card.Save();
            id = card.Record();
        }
        PersonCardWindow again = PersonCardWindow::Edit(db.clients, id);
        EXPECT_EQ(again->PhoneFormat(), c.Format);
        EXPECT_EQ(again->PhoneWrap()->Value(), QString::fromUtf8(c.Text));
        // The stored text alone is ambiguous, so the flag decides how it is turned into digits. A
        // full number has its code already, while a short one such as "9215551020" first gets it
        // and gives "79215551020".
        const bool full = db.Value(db.clients, id, db.clients->FullPhoneSpecified()).ToBoolean();
        const QString phone = db.Value(db.clients, id, db.clients->Phone()).ToText();
        EXPECT_EQ(PhoneToDigits(full ? phone : FormatPhoneNumberWithCode(phone)),
                  QString::fromUtf8(c.Digits));
    }
}

// A phone typed key by key or pasted into a new card's phone edit (the
// short Russian form the settings give) in every way people write it: a
// Russian number keeps its ten digits in the short form, a foreign one goes
// into the free form as written, and a text that is no complete number is
// refused with a message, at the paste or at OK, and never stored as other
// digits ("+7 921 555 12 34" had become "(792)155-51-23").
TEST_F(PersonFormTest, AnyWrittenPhoneKeepsItsDigitsOrIsRefused)
{
    enum TWay { Typed, Pasted, PastedByMenu };
    // A row with no Stored text expects a refusal, and Problem is then the part of the message
    // that names the reason. Full is checked for accepted numbers alone.
    struct Case {
        TWay Way;
        const char *Text;
        const char *Stored; // nullptr: refused
        bool Full;
        const char *Problem; // part of the message; nullptr: none
    };
    // The count of digits matters as much as the first one: "89215551234" has eleven and loses its
    // 8, while "8123456789" has ten and keeps it. A number with another country code is stored as
    // written with the flag set. Too few digits, too many, or letters are refused.
    const Case cases[] = {
        {Typed, "+7 921 555 12 34", "9215551234", false, nullptr},
        {Typed, "8 (921) 555-12-34", "9215551234", false, nullptr},
        {Typed, "89215551234", "9215551234", false, nullptr},
        {Typed, "79215551234", "9215551234", false, nullptr},
        {Typed, "921 555 12 34", "9215551234", false, nullptr},
        {Typed, "(921)555-12-34", "9215551234", false, nullptr},
        {Typed, "8123456789", "8123456789", false, nullptr},
        {Typed, "+44 20 7946 0958", "+44 20 7946 0958", true, nullptr},
        {Typed, "+7 921 555", nullptr, false, "не хватает цифр"},
        {Typed, "555 12 34", nullptr, false, "не хватает цифр"},
        {Pasted, "+7 (921) 555-12-34", "9215551234", false, nullptr},
        {Pasted, " 8-921-555-12-34 ", "9215551234", false, nullptr},
        {Pasted, "+7 921 555 12 34", "9215551234", false, nullptr},
        {PastedByMenu, "8 921 555 12 34", "9215551234", false, nullptr},
        {Pasted, "+44 20 7946 0958", "+44 20 7946 0958", true, nullptr},
        {Pasted, "921 555", nullptr, false, "не хватает цифр"},
        {Pasted, "+7 921 555 12 345", nullptr, false, "лишние цифры"},
        {Pasted, "тел. 921 555 12 34", nullptr, false, "буквы"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        // The refused rows read the first recorded message, so those of the row before must be
        // gone.
        boxes.Clear();
        PersonCardWindow card = PersonCardWindow::Add(AddParams(db.clients));
        ASSERT_EQ(card->PhoneFormat(), pfRussiaShort);
        PersonCardWindow::Type(card->NameWrap(), QStringLiteral("Смирнов Алексей"));
        TComEdit *edit = card->PhoneWrap()->Edit();
        edit->setFocus();
        // The cursor goes to the start of the mask without a selection, so the first key lands in
        // the first place as it does for a user.
        edit->home(false);
        const QString text = QString::fromUtf8(c.Text);
        if (c.Way == Typed) {
            for (const QChar ch : text) {
                // Qt's key codes for letters are those of the capitals, hence toUpper; the text of
                // the event carries the character as typed.
                QKeyEvent press(QEvent::KeyPress, ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
                QApplication::sendEvent(edit, &press);
                QKeyEvent release(QEvent::KeyRelease, ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
                QApplication::sendEvent(edit, &release);
            }
        } else {
            QApplication::clipboard()->setText(text);
            if (c.Way == Pasted) {
                QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
                QApplication::sendEvent(edit, &paste);
            } else {
                // Queued before the menu is asked for. The timer fires when events are next
                // processed, and by then the menu should be the active popup.
                QTimer::singleShot(0, [] {
                    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                    ASSERT_NE(menu, nullptr);
                    // The caption is compared up to the tab, after which a menu text carries its
                    // shortcut. QLineEdit::tr gives the caption in the running language, so the
                    // search does not depend on a translation.
                    for (QAction *action : menu->actions())
                        if (action->text().section(u'\t', 0, 0) == QLineEdit::tr("&Paste"))
                            action->trigger();
                    menu->close();
                });
                QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(2, 2),
                                       edit->mapToGlobal(QPoint(2, 2)));
                QApplication::sendEvent(edit, &menu);
            }
        }
        // Leaving the edit ends what was typed.
        card->NameWrap()->Edit()->setFocus();
        QApplication::processEvents();
        // A refusal may come as a message box at the paste or on leaving the edit, or as an
        // exception from Save. Either way the text ends up in message, and a save that passes is a
        // failure.
        if (!c.Stored) {
            QString message = boxes.Texts.value(0);
            if (message.isEmpty()) {
                try {
                    card.Save();
                    ADD_FAILURE() << "saved: " << db.clients->RecordCount();
                } catch (const Exception &E) {
                    message = E.Message();
                }
            }
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.Problem))) << message.toStdString();
            EXPECT_TRUE(message.startsWith(QStringLiteral("Номер телефона "))) << message.toStdString();
            continue;
        }
        EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.value(0).toStdString();
        card.Save();
        const TID id = card.Record();
        // Both fields are compared, since the digits alone do not tell a short Russian number from
        // a full one.
        EXPECT_EQ(db.Value(db.clients, id, db.clients->Phone()), TVariant(QString::fromUtf8(c.Stored)));
        EXPECT_EQ(db.Value(db.clients, id, db.clients->FullPhoneSpecified()), TVariant(c.Full));
    }
}

// The card opened to add a person waits for the name: the cursor stands in
// the name's edit.
TEST_F(PersonFormTest, ANewCardPutsTheCursorInTheName)
{
    // The two pointers have different types, so both are cast to the common base for the braced
    // list to have one element type.
    for (TTlmTable *table : {static_cast<TTlmTable *>(db.clients), static_cast<TTlmTable *>(db.persons)}) {
        PersonCardWindow card = PersonCardWindow::Add(AddParams(table));
        ASSERT_NE(card.Form, nullptr);
        QApplication::setActiveWindow(card.Window());
        PersonFormWait([&] { return card.Window()->focusWidget() != nullptr; });
        // The events still waiting are handled first, so that a late move of the focus away from
        // the name would be seen.
        QApplication::processEvents();
        EXPECT_EQ(card.Window()->focusWidget(), card->NameWrap()->Edit()) << table->TableName().toStdString();
    }
}

TEST_F(PersonFormTest, PhoneListEditsTheAdditionalNumbers)
{
    // With no hook in place the card opens its real dialog, which the timer below then works.
    PersonFormHooks().PhoneList = {};
    PersonCardWindow card = PersonCardWindow::Add(AddParams(db.clients));
    PersonCardWindow::Type(card->NameWrap(), QStringLiteral("Анна"));
    card->PhoneWrap()->SetValue(QStringLiteral("9123456789"));
    EXPECT_EQ(card->PhoneWrap()->Edit()->EditKind(), ekEllipsis);
    // Works the dialog once it is up, then OK (or Cancel).
    int seen = 0;
    // Has to be called before PhoneListClicked, because the dialog is modal and that call does not
    // return until it closes. AOK is captured by value since this lambda has ended by the time the
    // timer fires.
    const auto answer = [&](bool AOK) {
        QTimer::singleShot(0, [&, AOK] {
            auto *dialog = qobject_cast<TFieldAdditsForm *>(QApplication::activeModalWidget());
            // If no dialog came up, seen stays as it was, and the checks after each call report
            // it.
            if (!dialog)
                return;
            ++seen;
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Телефоны"));
            EXPECT_EQ(dialog->Items()[0].ValueEdit->text(), QStringLiteral("(912)345-67-89"));
            if (!AOK) {
                dialog->CancelButton()->click();
                return;
            }
            dialog->Items()[0].NotesEdit->setText(QStringLiteral("мобильный"));
            dialog->AddClick();
            dialog->ChooseFormat(1, pfFree);
            dialog->Items()[1].ValueEdit->setText(QStringLiteral("+44 20 1234 5678"));
            dialog->Items()[1].NotesEdit->setText(QStringLiteral("рабочий"));
            dialog->OKButton()->click();
        });
    };
    answer(false);
    card->PhoneListClicked();
    EXPECT_EQ(seen, 1);
    // The cancelled round must leave no text at all, not even an empty document.
    EXPECT_TRUE(card->AdditPhones().isEmpty());
    answer(true);
    card->PhoneListClicked();
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(card->PhoneWrap()->Value(), QStringLiteral("(912)345-67-89"));
    card.Save();
    const TFieldAdditsDocument stored = ReadFieldAdditsText(
        VarToText(db.Value(db.clients, card.Record(), db.clients->AdditPhones())));
    // The main number's comment is kept in the additional phones' document, apart from its items.
    // The number itself stays in Phone as bare digits and is not repeated among the items, hence
    // one item and not two.
    EXPECT_EQ(stored.MainNotes, QStringLiteral("мобильный"));
    ASSERT_EQ(stored.Items.size(), 1);
    EXPECT_EQ(stored.Items[0].Value, QStringLiteral("+44 20 1234 5678"));
    EXPECT_EQ(stored.Items[0].Notes, QStringLiteral("рабочий"));
    EXPECT_EQ(db.Value(db.clients, card.Record(), db.clients->Phone()),
              TVariant(QStringLiteral("9123456789")));
}

// The company suggestions of a local stand-in for the suggestion service.
TEST_F(PersonFormTest, ChosenCompanyFillsRequisitesAndLegalAddress)
{
    TestFolder folder;
    WebTestServer server(
        [](const WebTestRequest &) {
            WebTestReply reply;
            reply.Headers = "Content-Type: application/json\r\n";
            // A raw string keeps the JSON as the service would send it, with its own escaped
            // quotes. The same reply is given whatever is asked.
            reply.Body = R"({"suggestions": [
              {"value": "ООО \"Ромашка\"", "unrestricted_value": "ООО \"Ромашка\"",
               "data": {"inn": "7700000001", "ogrn": "1027700000001", "kpp": "770001001",
                        "okpo": "12345678", "state": {"status": "active"},
                        "management": {"name": "Сидоров Пётр Ильич", "post": "Генеральный директор"},
                        "address": {"value": "г Москва, ул Тверская, д 1",
                                    "data": {"postal_code": "125009", "country": "Россия",
                                             "region_with_type": "г Москва",
                                             "city_with_type": "г Москва",
                                             "street_with_type": "ул Тверская",
                                             "house_type": "д", "house": "1"}}}}]})";
            return reply;
        },
        "127.0.0.1", folder.file("cert.pem"));
    // The host, the trusted certificate, the factory and the cache are shared by the whole
    // program. They are pointed at the local server here and put back at the end, or later tests
    // would go on asking a server that is gone.
    const QString oldHost = DaDataHost();
    // The server's certificate comes from the test's own folder, so it has to be named as trusted
    // before the client can connect to it.
    TWeb::SetTrustedCAFile(folder.file("cert.pem"));
    SetDaDataHost(QStringLiteral("127.0.0.1:") + QString::number(server.Port()));
    SetSuggestionsFactory([] { return std::make_shared<TDaDataSuggestions>(QStringLiteral("token")); });
    // An answer kept from an earlier test would be shown without the server being asked.
    ClearSuggestionsCache();
    {
        TAddFormParams params(db.clients);
        params.AddInitialValue(db.clients->IsCompany(), TVariant(true));
        PersonCardWindow card = PersonCardWindow::Add(params);
        TComEdit *edit = card->NameWrap()->Edit();
        card.Window()->show();
        card.Window()->activateWindow();
        edit->setFocus();
        // The edit gets the focus only once its window is shown and active, which may take a few
        // turns of the event loop.
        ASSERT_TRUE(PersonFormWait([edit] { return edit->hasFocus(); }));
        edit->setText(QStringLiteral("Рома"));
        // Started directly, so the test need not wait for the pause after typing.
        card->StartSuggestions();
        ASSERT_TRUE(PersonFormWait([&] { return !card->SuggestionsRunning(); }));
        ASSERT_EQ(edit->Items(), QStringList{QStringLiteral("ООО \"Ромашка\"")});
        edit->SetDroppedDown(true);
        ASSERT_TRUE(edit->DroppedDown());
        edit->PopupList()->setCurrentRow(0);
        // CloseUp(true) takes the current row as chosen; that choice, not the arrival of the
        // answer, fills the other edits.
        edit->CloseUp(true);
        EXPECT_EQ(card.Text(db.clients->INN()), QStringLiteral("7700000001"));
        EXPECT_EQ(card.Text(db.clients->OGRN()), QStringLiteral("1027700000001"));
        EXPECT_EQ(card.Text(db.clients->KPP()), QStringLiteral("770001001"));
        EXPECT_EQ(card.Text(db.clients->OKPO()), QStringLiteral("12345678"));
        EXPECT_EQ(card.Text(db.clients->Director()), QStringLiteral("Сидоров Пётр Ильич"));
        EXPECT_EQ(card.Text(db.clients->DirectorPost()), QStringLiteral("Генеральный директор"));
        EXPECT_EQ(card.Text(db.clients->YAddr()->City()), QStringLiteral("г Москва"));
        // The address line is put together from the street and the house, "ул Тверская" and "д 1".
        // The city is left out of it because it has its own edit.
        EXPECT_EQ(card.Text(db.clients->YAddr()->Address()), QStringLiteral("ул Тверская, д 1"));
        // The reply does hold a postal code, yet the edit stays empty.
        EXPECT_EQ(card.Text(db.clients->YAddr()->PostIndex()), QString()) << "no post index";
        card.Save();
        EXPECT_EQ(db.Value(db.clients, card.Record(), db.clients->INN()),
                  TVariant(QStringLiteral("7700000001")));
        // Nobody typed this field: it is worked out from the post, put into the genitive and in
        // lower case.
        EXPECT_EQ(db.Value(db.clients, card.Record(), db.clients->DirectorPostRP()),
                  TVariant(QStringLiteral("генерального директора")));
    }
    SetSuggestionsFactory({});
    ClearSuggestionsCache();
    TWeb::SetTrustedCAFile({});
    SetDaDataHost(oldHost);
}

TEST_F(PersonFormTest, LateSuggestionsAreDropped)
{
    // A source that answers only when let go.
    class SlowSource : public TSuggestions
    {
    public:
        // Set by the test and polled by the task that fetches the suggestions, hence atomic.
        std::atomic_bool Go{false};

    protected:
        bool DoName(const QString &AQuery, TSuggestionList &AItems) override
        {
            while (!Go)
                QThread::msleep(2);
            // The answer repeats the query, so an item in the list tells which request it came
            // from.
            AItems.append({AQuery + QStringLiteral(" Иванова"), nullptr});
            return true;
        }
    };
    // The test keeps its own pointer to the source it gives to the factory, since it has to let it
    // go later.
    auto source = std::make_shared<SlowSource>();
    SetSuggestionsFactory([source] { return source; });
    ClearSuggestionsCache();
    {
        PersonCardWindow card = PersonCardWindow::Add(AddParams(db.clients));
        TComEdit *edit = card->NameWrap()->Edit();
        card.Window()->show();
        card.Window()->activateWindow();
        edit->setFocus();
        ASSERT_TRUE(PersonFormWait([edit] { return edit->hasFocus(); }));
        edit->setText(QStringLiteral("Ан"));
        card->StartSuggestions();
        const auto first = card->SuggestionsRunning();
        // The first request is still held when the text changes, so the second one overtakes an
        // answer that has yet to come.
        edit->setText(QStringLiteral("Анн"));
        card->StartSuggestions();
        EXPECT_TRUE(first && card->SuggestionsRunning()) << "one task at a time";
        // Until this is set DoName does not return, and the wait below could not end.
        source->Go = true;
        ASSERT_TRUE(PersonFormWait([&] { return !card->SuggestionsRunning(); }));
        QApplication::processEvents();
        // The first request would have given "Ан Иванова". The list must hold the answer to the
        // text now in the edit, and nothing beside it.
        EXPECT_EQ(edit->Items(), QStringList{QStringLiteral("Анн Иванова")})
            << "the cancelled first answer is dropped";
    }
    SetSuggestionsFactory({});
    ClearSuggestionsCache();
}

// Typing fast into the name while its suggestions pop up (the list opens in
// the pause after a word, and the keys go on while it is open and while new
// answers come) keeps every letter: the keys go where the application sends
// them, and the list never takes one from the edit.
TEST_F(PersonFormTest, FastTypingKeepsEveryLetterWhileSuggestionsPopUp)
{
    auto source = std::make_shared<TInternalSuggestions>();
    SetSuggestionsFactory([source] { return source; });
    ClearSuggestionsCache();
    {
        PersonCardWindow card = PersonCardWindow::Add(AddParams(db.clients));
        TComEdit *edit = card->NameWrap()->Edit();
        card.Window()->show();
        card.Window()->activateWindow();
        edit->setFocus();
        ASSERT_TRUE(PersonFormWait([edit] { return edit->hasFocus(); }));
        const QString name = QStringLiteral("Смирнова Анастасия Викторовна");
        int listShown = 0;
        QTimer watch;
        // Counts how often the list is found open. The timer is declared after the counter and the
        // card, so it is destroyed before them and cannot fire into variables that have ended.
        QObject::connect(&watch, &QTimer::timeout, [&] { listShown += edit->DroppedDown() ? 1 : 0; });
        watch.start(5);
        // A key every 10 ms; before each blank a pause in which the
        // suggestions come (the edit waits 550 ms after the last key).
        int at = 0;
        // The times add up from the start: the eight letters of the surname fall at 10 to 80 ms,
        // the blank at 980, the nine letters of the first name up to 1070, the next blank at 1970
        // and the last letter at 2070. Each pause of 900 ms is longer than the 550 ms the edit
        // waits.
        int delivered = 0;
        for (const QChar c : name) {
            at += c == u' ' ? 900 : 10;
            // A coarse timer may be off by some percent of its interval, which at these times is
            // more than the 10 ms between two keys and could swap letters.
            QTimer::singleShot(at, Qt::PreciseTimer, [c, &delivered] {
                // The target is looked up when the key is due and is not fixed to the edit. A list
                // that took the focus would thus get the letter, and it would be missing from the
                // name.
                if (QWidget *target = QApplication::focusWidget()) {
                    const int key = c == u' ' ? int(Qt::Key_Space) : int(c.toUpper().unicode());
                    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
                    QApplication::sendEvent(target, &press);
                    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
                    QApplication::sendEvent(target, &release);
                }
                // Counted even when no widget has the focus, so that a lost key shows as a wrong
                // text and not as an endless wait.
                ++delivered;
            });
        }
        QElapsedTimer timer;
        timer.start();
        // The loop keeps the timers and the popup going. It gives up ten seconds after the last
        // key is due, and the next check then fails.
        while (delivered < name.size() && timer.elapsed() < at + 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_EQ(delivered, name.size());
        // Without this the test would also pass if the list never opened, and would prove nothing
        // about it.
        EXPECT_GT(listShown, 0) << "the suggestions popped up while typing";
        EXPECT_EQ(edit->text(), name);
        EXPECT_TRUE(edit->hasFocus());
    }
    SetSuggestionsFactory({});
    ClearSuggestionsCache();
}

TEST_F(PersonFormTest, EmployeeCardHasTheMedicalCertificate)
{
    const TID id = db.AddIn(db.persons, [&] { db.persons->NameField()->SetValue(QStringLiteral("Клава")); });
    PersonCardWindow card = PersonCardWindow::Edit(db.persons, id);
    EXPECT_TRUE(card.Window()->windowTitle().startsWith(QStringLiteral("Сотрудник")));
    EXPECT_NE(card->FieldEdit(db.persons->MedicineNumber()), nullptr);
    EXPECT_EQ(card->ConvertToCompanyAction(), nullptr) << "employees are never companies";
    EXPECT_NE(card->DocumentLimitsDelayWrap(), nullptr);
    // Both tables have a field of this name. FieldEdit goes by the field object, so the one of the
    // clients table finds no edit on an employee's card.
    EXPECT_EQ(card->FieldEdit(db.clients->PassportKind()), nullptr);
    EXPECT_NE(card->FieldEdit(db.persons->PassportKind()), nullptr);
}

TEST_F(PersonFormTest, ClientsContactRightsOnlyForExistingClients)
{
    // The contact right covers both the phone and the e-mail, while the birthday has a right of
    // its own. The name falls under neither and stays open.
    db.session.DeniedWrite = {QStringLiteral("Clients.Contact"), QStringLiteral("Clients.Birthday")};
    const TID id = db.AddIn(db.clients, [&] { db.clients->NameField()->SetValue(QStringLiteral("Анна")); });
    {
        PersonCardWindow card = PersonCardWindow::Edit(db.clients, id);
        EXPECT_TRUE(card->PhoneWrap()->ReadOnly());
        EXPECT_TRUE(card->EmailWrap()->ReadOnly());
        EXPECT_TRUE(card->BirthdayWrap()->ReadOnly());
        EXPECT_FALSE(card->NameWrap()->ReadOnly());
    }
    // A new client, and the other tables, have no such restriction.
    PersonCardWindow added = PersonCardWindow::Add(AddParams(db.clients));
    // The rights are still denied here; a new client must be open to entry all the same, or nobody
    // without them could record one.
    EXPECT_FALSE(added->PhoneWrap()->ReadOnly());
    EXPECT_FALSE(added->EmailWrap()->ReadOnly());
    const TID employee = db.AddIn(db.persons, [&] { db.persons->NameField()->SetValue(QStringLiteral("Клава")); });
    // The denied rights are those of the clients, so an employee's phone may still be changed.
    PersonCardWindow staff = PersonCardWindow::Edit(db.persons, employee);
    EXPECT_FALSE(staff->PhoneWrap()->ReadOnly());
    db.session.DeniedWrite.clear();
}

TEST_F(PersonFormTest, ForeignTabFollowsTheBox)
{
    PersonCardWindow card = PersonCardWindow::Add(AddParams(db.clients));
    ASSERT_NE(card->ForeignTab(), nullptr);
    ASSERT_NE(card->ForeignWrap(), nullptr);
    // The tab is built from the start and merely hidden, so its getter is not null while
    // TabVisible is false.
    EXPECT_FALSE(card.Window()->TabVisible(card->ForeignTab()));
    card->ForeignWrap()->Box()->click();
    EXPECT_TRUE(card.Window()->TabVisible(card->ForeignTab()));
    EXPECT_NE(card->FieldEdit(db.clients->VisitKPPName()), nullptr);
}

TEST_F(PersonFormTest, RequisitesAreTheGeneralValuesInACompanyCard)
{
    const auto stored = [](const char *AKey) {
        return GeneralValues()->GetValues(QString::fromLatin1(AKey));
    };
    // Writes one general value in a transaction of its own, so each call is complete before a card
    // reads it.
    const auto store = [&](const char *AKey, const QString &AValue) {
        db.BeginTransaction(etpNormal);
        GeneralValues()->SetValues(QString::fromLatin1(AKey), AValue);
        db.EndTransaction();
    };
    store("7", QStringLiteral("7701234567"));
    store("5C", QStringLiteral("Тверь"));
    // The pair is a phone and the flag that says whether it has its country code; "0" must come
    // out as false in FullPhoneSpecified.
    store("3", QStringLiteral("4951234567")); // without its country code
    store("3A", QStringLiteral("0"));
    ASSERT_TRUE(GenViewHooks().Requisites) << "the card gives the administration cell its command";
    {
        // Opened runs the command and catches the card it brings up, since the command itself
        // returns nothing.
        PersonCardWindow card = PersonCardWindow::Opened([] { GenViewHooks().Requisites(); });
        ASSERT_TRUE(card.Form);
        auto *table = dynamic_cast<TOwnCompanyTable *>(card->Table());
        ASSERT_NE(table, nullptr);
        EXPECT_TRUE(card.Window()->windowTitle().startsWith(QStringLiteral("Реквизиты")));
        EXPECT_TRUE(card->IsCompany());
        EXPECT_NE(card->RequisitesTab(), nullptr);
        EXPECT_EQ(card->PassportTab(), nullptr);
        EXPECT_EQ(card->FurtherTab(), nullptr) << "no relations or marks outside the database";
        // No name was stored, so the card shows one of its own. It must not be written just by
        // opening, and it is stored with the first save, as the checks below show.
        EXPECT_EQ(card.Text(table->NameField()), QStringLiteral("Компания 1"));
        EXPECT_EQ(card.Text(table->INN()), QStringLiteral("7701234567"));
        EXPECT_FALSE(table->FullPhoneSpecified()->Value());
        EXPECT_TRUE(stored("1").isEmpty()) << "opening writes nothing";
        // The command again brings this card forward.
        PersonCardWindow again = PersonCardWindow::Opened([] { GenViewHooks().Requisites(); });
        // No new card was opened, so nothing was caught the second time.
        EXPECT_FALSE(again.Form);
        card.Type(table->INN(), QStringLiteral("7709876543"));
        card.Type(table->KS(), QStringLiteral("30101810400000000225"));
        card.Save();
        // The edited fields land under their own keys, while the city, the phone and its flag must
        // survive the save unchanged. The value "4A" was not stored by the test and gets its "1"
        // from the save.
        EXPECT_EQ(stored("7"), QStringLiteral("7709876543"));
        EXPECT_EQ(stored("14"), QStringLiteral("30101810400000000225"));
        EXPECT_EQ(stored("1"), QStringLiteral("Компания 1"));
        EXPECT_EQ(stored("5C"), QStringLiteral("Тверь"));
        EXPECT_EQ(stored("3A"), QStringLiteral("0"));
        EXPECT_EQ(stored("4A"), QStringLiteral("1"));
        EXPECT_EQ(stored("3"), QStringLiteral("4951234567"));
    }
    // Changed elsewhere after the card closed: the next card shows it.
    store("7", QStringLiteral("6901000000"));
    PersonCardWindow card = PersonCardWindow::Opened([] { GenViewHooks().Requisites(); });
    ASSERT_TRUE(card.Form);
    EXPECT_EQ(card.Text(dynamic_cast<TOwnCompanyTable *>(card->Table())->INN()),
              QStringLiteral("6901000000"));
}

} // namespace
