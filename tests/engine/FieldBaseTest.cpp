// The field container and the field base: creation, options, captions,
// activity, access, the value protocol's checks, invited fields.
#include "../base/TestLog.h"
#include "../common/CurrencyScope.h"
#include "FieldTestTable.h"
#include "base/process/cuApplicationSession.h"
#include "base/knots/cuKnot.h"
#include "base/process/cuPasswords.h"
#include "engine/fields/unTlmBlobFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmPricesField.h"
#include "engine/fields/unTlmFloatFields.h"
#include "engine/fields/unTlmNumberFields.h"

#include <gtest/gtest.h>

namespace
{

// Follows fields from creation through renaming and moving to deletion. After each step the
// lookups by name, index and macro must agree with the list.
TEST(FieldBaseTest, CreationRegistersTheFieldAndItsCaptions)
{
    FieldTestTable t;
    TTlmStringField *name = t.AddStringField("Name", "");
    // An empty caption falls back to the field's name, for the control's caption as well.
    EXPECT_EQ(name->Caption(), "Name");
    EXPECT_EQ(name->ControlCaption(), "Name");
    EXPECT_EQ(name->Table(), &t);
    EXPECT_EQ(t.FieldByName("Name"), name);
    EXPECT_EQ(t.FieldIndex(name), 0);
    EXPECT_EQ(t.DataFields(0), name);
    EXPECT_EQ(name->ImageIndex(), -1);
    EXPECT_TRUE(t.Reported.testFlag(etcLayout));

    name->SetFieldName("Title");
    EXPECT_EQ(t.FieldByName("Name"), nullptr);
    EXPECT_EQ(t.FieldByName("Title"), name);
    TTlmIntegerField *n = t.AddIntegerField("N", "Число", {}, 0, 0);
    // Moving the number field to the front pushes "Title" to index 1; it is back at 0 once the
    // number field is deleted.
    n->SetFieldIndex(0);
    EXPECT_EQ(t.Fields(0), n);
    n->SetMacro("NUMBER");
    EXPECT_EQ(t.FieldByMacro("NUMBER"), n);
    // Macro names are matched with regard to case.
    EXPECT_EQ(t.FieldByMacro("number"), nullptr);

    // One call makes a whole group: the prefix "CR" yields CRDate and CRTime, and the date brings
    // a week-day companion, CRDateWD.
    TTlmDateTimeFields *created = t.AddDateTimeFields("CR", "Дата", "Время", {foNoDuplicate});
    EXPECT_EQ(created->Date()->FieldName(), "CRDate");
    EXPECT_EQ(created->Time()->FieldName(), "CRTime");
    EXPECT_NE(t.FieldByName("CRDateWD"), nullptr);
    EXPECT_EQ(created->Date()->Owner(), created);

    // Freeing a field takes it out of the lists and tells the listeners.
    NativeInt goneField = 0;
    // With code 4 the first parameter carries the address of the leaving field as a number.
    t.RegisterListener(
        TItfNotifyEvent::Make(&t, 1, [&](TItfObject *, NativeInt code, NativeInt p1, NativeInt) {
            if (code == 4)
                goneField = p1;
        }));
    delete n;
    // The pointer is compared purely as a number here; the field it pointed to no longer exists.
    EXPECT_EQ(goneField, NativeInt(n));
    EXPECT_EQ(t.FieldByName("N"), nullptr);
    EXPECT_EQ(t.FieldIndex(name), 0);
}

// Deleting a field must clear it from the places that still know it: the dependent list of the
// field it is calculated from, and the lookup by name.
TEST(FieldBaseTest, LeavingFieldsLeaveDependentListsAndHandOnSharedNames)
{
    FieldTestTable t;
    TTlmIntegerField *a = t.AddIntegerField("A", "", {}, 0, 0);
    TTlmIntegerField *twice = t.AddIntegerField("Twice", "", {}, 0, 0);
    TTlmIntegerField *thrice = t.AddIntegerField("Thrice", "", {}, 0, 0);
    // Naming a as the source enters the calculated field in a's dependent list, in the order of
    // these calls.
    twice->InitCalcByEvent({a}, [&] { twice->SetValue(a->Value() * 2); });
    thrice->InitCalcByEvent({a}, [&] { thrice->SetValue(a->Value() * 3); });
    ASSERT_EQ(a->DependentFields(), TTlmFieldDynArray({twice, thrice}));
    delete twice;
    EXPECT_EQ(a->DependentFields(), TTlmFieldDynArray({thrice}));
    t.AddRecords(1);
    t.Go(0);
    // Setting a recalculates what depends on it, giving 4 * 3 = 12. A deleted field left in the
    // list would be called here.
    a->SetValue(4);
    EXPECT_EQ(thrice->Value(), 12);

    // Two fields of one name: the first answers it, the second once the
    // first has gone; a renamed field's new name counts too.
    TTlmStringField *first = t.AddStringField("Name", "");
    TTlmStringField *second = t.AddStringField("Name", "");
    TTlmStringField *renamed = t.AddStringField("Other", "");
    EXPECT_EQ(t.FieldByName("Name"), first);
    delete first;
    EXPECT_EQ(t.FieldByName("Name"), second);
    // The new name is shared with the second field for a while; the renamed one answers to it once
    // that field has gone.
    renamed->SetFieldName("Name");
    delete second;
    EXPECT_EQ(t.FieldByName("Name"), renamed);
    delete renamed;
    EXPECT_EQ(t.FieldByName("Name"), nullptr);
    EXPECT_EQ(t.FieldByName("A"), a);
}

// Some add operations extend the options they are given. The table lists what a caller ends up
// with, and where a choice of the caller's replaces the default.
TEST(FieldBaseTest, TheAddOperationsAddTheirOptions)
{
    // The kind of the target table matters: a lookup into a small dictionary is marked as having
    // repeating values, one into an ordinary table is not.
    FieldTestTable dictionary("Cities", etoSmallDictionary);
    TTlmStringField *city = dictionary.AddStringField("Name", "", {foWidthSmall});
    FieldTestTable plain("Streets");
    TTlmStringField *street = plain.AddStringField("Name", "");
    FieldTestTable t;
    TTlmRefField *cityRef = t.AddRefField("CityID", "", &dictionary);
    TTlmRefField *streetRef = t.AddRefField("StreetID", "", &plain);

    struct Case {
        const char *Name;
        TTlmField *Field;
        TTlmFieldOptions Expected;
    };
    // A memo becomes wide unless a width is given. A Boolean is made required on top of its own
    // options. The city lookup also takes over the small width of the field it shows.
    const Case cases[] = {
        {"memo without width", t.AddMemoField("M1", ""), {foWidthLong}},
        {"memo with width", t.AddMemoField("M2", "", {foWidthShort}), {foWidthShort}},
        {"Boolean", t.AddBooleanField("B", "", {foHidden}), {foHidden, foRequired}},
        {"table name", t.AddTableNameField("T", "", {}, nullptr), {foDuplicatedValues}},
        {"lookup into a dictionary",
         t.AddLookupStringField("City", "", {}, cityRef, city),
         {foWidthSmall, foDuplicatedValues}},
        {"lookup into a table", t.AddLookupStringField("Street", "", {}, streetRef, street), {}},
        {"empty multi-lookup",
         t.AddMultiLookupStringField("Multi", "", {}, {}, {}),
         {foDuplicatedValues}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.Field->Options(), c.Expected) << c.Name;

    // The currency sign is replaced while this object lives, so the expected measure does not
    // depend on the machine's settings.
    const CurrencyScope currency(QStringLiteral("₽"));
    EXPECT_EQ(t.AddCurrencyField("Sum", "")->Measure(), "₽");
    EXPECT_EQ(t.AddPercentField("P", "")->Measure(), "%");
    TTlmIntegerField *year = t.AddIntegerField("Year", "", {}, 1900, 2100);
    EXPECT_EQ(year->MinValue(), 1900);
    EXPECT_EQ(year->MaxValue(), 2100);
}

// AddFieldLike makes a new field of the template's class, or returns nullptr for classes it does
// not reproduce, here references, reference lists and table names.
TEST(FieldBaseTest, FieldsLikeATemplateOfExactlyTheirClass)
{
    FieldTestTable t;
    TTlmEnumField *kind = t.AddEnumField("Kind", "");
    kind->Enum().Add(3, -1, "Три");
    TTlmIntegerField *year = t.AddIntegerField("Year", "", {}, 1900, 2100);
    struct Case {
        TTlmField *Template;
        QString Type; // empty: no field
    };
    const Case cases[] = {
        {t.AddStringField("S", ""), "String"},
        {t.AddMemoField("M", ""), "Memo"},
        {t.AddBooleanField("B", ""), "Boolean"},
        {kind, "Enum"},
        {year, "Integer"},
        {t.AddCurrencyField("C", ""), "Currency"},
        {t.AddFloatField("F", ""), "Float"},
        {t.AddDateField("D", ""), "Date"},
        {t.AddTimeField("Tm", ""), "Time"},
        {t.AddPhoneField("Ph", ""), "Phone"},
        {t.AddPercentField("Pc", ""), "Percent"},
        {t.AddColorField("Cl", ""), "Color"},
        {new TTlmIDField(&t, "I", "", {}), "ID"},
        {t.AddRefField("R", "", nullptr), ""},
        {t.AddRefsField("Rs", "", nullptr), ""},
        {t.AddTableNameField("Tn", "", {}, nullptr), ""},
    };
    // Numbers the new fields Like1, Like2 and so on, so that each gets a name of its own.
    int n = 0;
    for (const Case &c : cases) {
        TTlmField *like =
            t.AddFieldLike(c.Template, QStringLiteral("Like%1").arg(++n), "", {}, false);
        if (c.Type.isEmpty()) {
            EXPECT_EQ(like, nullptr) << c.Template->FieldType().toStdString();
            continue;
        }
        ASSERT_NE(like, nullptr) << c.Type.toStdString();
        EXPECT_EQ(like->FieldType(), c.Type);
    }
    // The loop has already shown that these templates give an enum and an integer field, so
    // static_cast is enough. Beyond the class, the enum's items and the integer's limits must come
    // along.
    auto *kindLike = static_cast<TTlmEnumField *>(t.AddFieldLike(kind, "K2", "", {}, false));
    EXPECT_EQ(kindLike->Enum().ItemByID(3)->Caption(), "Три");
    auto *yearLike = static_cast<TTlmIntegerField *>(t.AddFieldLike(year, "Y2", "", {}, false));
    EXPECT_EQ(yearLike->MaxValue(), 2100);
    EXPECT_EQ(t.FieldByName("RefsField"), nullptr);

    // Price lists keep the template's mode; images are made without the
    // template's size limits.
    TTlmPricesField *prices = AddPricesField(&t, "P", "", pfmHours);
    // dynamic_cast gives nullptr for a field of another class, so the assertion below checks the
    // class as well as the creation.
    auto *pricesLike = dynamic_cast<TTlmPricesField *>(t.AddFieldLike(prices, "P2", "", {}, false));
    ASSERT_NE(pricesLike, nullptr);
    EXPECT_EQ(pricesLike->Mode(), pfmHours);
    TTlmImageField *image = AddImageField(&t, "Img", "", 640, 480);
    auto *imageLike = dynamic_cast<TTlmImageField *>(t.AddFieldLike(image, "Img2", "", {}, false));
    ASSERT_NE(imageLike, nullptr);
    EXPECT_EQ(imageLike->ImageMaxWidth(), 0);
    EXPECT_EQ(imageLike->ImageMaxHeight(), 0);
}

TEST(FieldBaseTest, OptionsCaptionsAndAlignment)
{
    FieldTestTable t;
    TTlmStringField *f = t.AddStringField("F", "Ф", {foHideByDefault, foMinor});
    // Hiding replaces the softer options foHideByDefault and foMinor by foHidden, and showing the
    // field again does not bring them back.
    f->HideTheField();
    EXPECT_EQ(f->Options(), TTlmFieldOptions(foHidden));
    f->ShowTheField();
    EXPECT_TRUE(f->Options().IsEmpty());

    // Creating and changing the field has reported changes already; clearing them shows what the
    // next two calls add.
    t.Reported = {};
    // Setting a caption or options equal to the present ones must report nothing.
    f->SetCaption("Ф");
    f->SetOptions({});
    EXPECT_EQ(t.Reported, TTlmTableChanges());
    f->SetCaption("Другое");
    EXPECT_EQ(t.Reported, TTlmTableChanges(etcFieldAttribs));

    struct Case {
        TTlmFieldOptions Options;
        TAlignment Expected;
    };
    // Left wins over right, and centre wins over right. A string field with none of these options
    // is aligned left.
    const Case cases[] = {
        {{}, taLeftJustify},
        {{foAlignLeft, foAlignRight}, taLeftJustify},
        {{foAlignCenter, foAlignRight}, taCenter},
        {{foAlignRight}, taRightJustify},
    };
    for (const Case &c : cases) {
        f->SetOptions(c.Options);
        EXPECT_EQ(f->Alignment(), c.Expected);
    }
    // Without an alignment option the class decides: numbers go to the right, Booleans to the
    // centre.
    EXPECT_EQ(t.AddIntegerField("I", "", {}, 0, 0)->Alignment(), taRightJustify);
    EXPECT_EQ(t.AddBooleanField("B", "")->Alignment(), taCenter);
    EXPECT_EQ(t.AddCurrencyField("C", "")->FieldType(), "Currency");
    EXPECT_EQ(t.AddRefsField("R", "", nullptr)->FieldType(), "Refs");
}

// Covers two helpers of a field: the Boolean that marks its value as overridden, and the text
// field from which its additional values are read.
TEST(FieldBaseTest, OverriderCompanionAndAdditValues)
{
    FieldTestTable t;
    // The option alone creates the companion. Its name is the field's name plus "Overrider", and
    // its caption is built from the field's caption.
    TTlmCurrencyField *price = t.AddCurrencyField("Price", "Цена", {foUseOverrider});
    TTlmBooleanField *overrider = price->Overrider();
    ASSERT_NE(overrider, nullptr);
    EXPECT_EQ(overrider->FieldName(), "PriceOverrider");
    EXPECT_EQ(overrider->Caption(), "Особое значение для Цена");
    EXPECT_EQ(overrider->Options(), (TTlmFieldOptions{foHidden, foRequired}));

    TTlmStringField *addits = t.AddStringField("PriceAddits", "");
    price->SetAdditValuesField(addits);
    t.AddRecords(1);
    t.Go(0);
    EXPECT_TRUE(price->AdditValues().isEmpty());
    // Each child element gives one entry, whatever its tag. B has no Value attribute and yields an
    // empty string, so the later entries keep their places.
    addits->SetValue("<Addits><A Value=\"10\"/><B/><C Value=\"x y\"/></Addits>");
    EXPECT_EQ(price->AdditValues(), (QStringList{"10", "", "x y"}));
}

TEST(FieldBaseTest, PasswordsAreMasked)
{
    FieldTestTable t;
    TTlmStringField *password = t.AddStringField("Password", "", {foPassword});
    t.AddRecords(1);
    t.Go(0);
    // The mask follows the length of the password itself and not of the stored encoded text:
    // "secret" gives six stars.
    password->SetValue(EncodePassword("secret"));
    EXPECT_EQ(password->AsDisplayText(), "******");
    EXPECT_EQ(password->AsDisplayVariant(), TVariant(u"******"));
    // Text stored without encoding is masked by its own length.
    password->SetValue("abcd");
    EXPECT_EQ(password->AsDisplayText(), "****");
}

// What is set on a date and time group must reach both of its fields: modules, activity and
// access. The exception is NeedModules, which stays with the group.
TEST(FieldBaseTest, GroupsPassActivityAccessAndModulesToTheirFields)
{
    FieldTestTable t;
    TTlmDateTimeFields *group = t.AddDateTimeFields("CR", "Дата", "Время");
    TTlmDateField *date = group->Date();
    TTlmTimeField *time = group->Time();

    group->NeedModule(32);
    for (TTlmCustomDataCell *cell :
         {static_cast<TTlmCustomDataCell *>(date), static_cast<TTlmCustomDataCell *>(time)})
        ASSERT_NE(cell->ModuleDepending(), nullptr);
    TModuleDepending other;
    other.NeedModule(8);
    // Adds 8 to the group's list after the 32, while the date still needs just 32.
    group->NeedModules(other);
    EXPECT_EQ(group->ModuleDepending()->Need(), (TIntegerDynArray{32, 8}));
    EXPECT_EQ(date->ModuleDepending()->Need(), TIntegerDynArray{32});

    // Module 32 is missing from the first set, so the date turns inactive; the second set has both
    // modules the group needs.
    group->UpdateActiveByModules(true, {8});
    EXPECT_FALSE(date->Active());
    group->UpdateActiveByModules(true, {8, 32});
    EXPECT_TRUE(time->Active());
    group->SetCustomActive(false);
    EXPECT_FALSE(time->CustomActive());

    // Denying writing leaves reading possible, whereas denying reading below takes writing away
    // too.
    time->DenyWriteAccess();
    EXPECT_TRUE(time->UserHasReadAccess());
    EXPECT_FALSE(time->UserHasWriteAccess());
    group->DenyReadAccess();
    EXPECT_FALSE(date->UserHasReadAccess());
    EXPECT_FALSE(date->UserHasWriteAccess());

    // A date outside a group hands its conditions to its week-day companion.
    TTlmDateField *single = t.AddDateField("Birth", "", {}, true);
    single->NeedModule(16);
    EXPECT_EQ(single->PairWeekDayField()->ModuleDepending()->Need(), TIntegerDynArray{16});

    TTlmEnumField *state = t.AddEnumField("State", "");
    state->Enum().Add(1, -1, "Всегда");
    state->Enum().Add(2, -1, "С модулем").NeedModule(64);
    // An enum field passes the modules on to its items. The first item has no condition and stays
    // active; the second needs 64 and does not.
    state->UpdateActiveByModules(true, {});
    EXPECT_TRUE(state->Enum().ItemByID(1)->Active());
    EXPECT_FALSE(state->Enum().ItemByID(2)->Active());
}

// Using a field with no current record must not raise or store anything, but leave a line in the
// log that names table, field and check.
TEST(FieldBaseTest, NoCurrentRecordIsLoggedAndNothingIsStored)
{
    TestLog log;
    FieldTestTable t("Clients");
    TTlmIntegerField *n = t.AddIntegerField("N", "", {}, 0, 0);
    TTlmStringField *s = t.AddStringField("S", "");
    t.AddRecords(2);
    // Index -1 stands for no current record, although the table has two.
    t.Go(-1);
    n->SetValue(5);
    s->SetValue("text");
    EXPECT_TRUE(n->IsNull());
    EXPECT_EQ(s->Value(), QString());
    EXPECT_TRUE(log.Text().contains("Clients.N.ValueChanging RecordIndex"));
    EXPECT_TRUE(log.Text().contains("Clients.S.BeforeValueAccess RecordIndex"));
    // Looks at both records, as a value written to the wrong place could have landed in either.
    for (int i = 0; i < 2; ++i) {
        t.Go(i);
        EXPECT_TRUE(n->IsNull());
    }

    // A table nobody holds is logged and read all the same.
    t.Go(1);
    n->SetValue(7);
    // Pretends that nobody holds the table. The read still has to return 7 and merely log the
    // missing reference.
    t.References = 0;
    EXPECT_EQ(n->Value(), 7);
    EXPECT_TRUE(log.Text().contains("Clients.N.BeforeValueAccess RefCount"));
}

// A value equal to the present one is no change: no flag is set and nothing is reported. The first
// real change marks field and table and reports the record's data as changed.
TEST(FieldBaseTest, ChangesSetTheModifiedFlagsOnce)
{
    FieldTestTable t;
    TTlmStringField *s = t.AddStringField("S", "");
    t.AddRecords(1);
    t.Go(0);
    t.Reported = {};
    s->SetValue("");
    EXPECT_FALSE(s->Modified());
    // Writing an empty string into an empty field does not even create the storage for its values.
    EXPECT_EQ(s->Values(), nullptr);
    EXPECT_EQ(t.Reported, TTlmTableChanges());
    s->SetValue("a");
    EXPECT_TRUE(s->Modified());
    EXPECT_TRUE(t.HasModifiedFields());
    EXPECT_EQ(t.Reported, TTlmTableChanges(etcCurrentRecordData));
}

// A TRowData takes the values of one record and hands them to another, field by field. Calculated
// fields are left out, since they follow from the others.
TEST(FieldBaseTest, RowSnapshotsCopyDataFields)
{
    FieldTestTable t;
    TTlmStringField *s = t.AddStringField("S", "");
    TTlmIntegerField *n = t.AddIntegerField("N", "", {}, 0, 0);
    TTlmIntegerField *calc = t.AddIntegerField("Calc", "", {}, 0, 0);
    calc->InitCalcByEvent({n}, [&] { calc->SetValue(n->Value() + 1); });
    t.AddRecords(2);
    t.Go(0);
    s->SetValue("a");
    n->SetValue(4);
    TRowData row;
    row.CopyFrom(&t);
    // Two items, for S and N. Asking the snapshot for the calculated field gives an empty variant
    // instead of an error.
    EXPECT_EQ(row.Items.size(), 2);
    EXPECT_EQ(row.GetValue(n), TVariant(4));
    EXPECT_EQ(row.GetValue(calc), TVariant());
    // Changes the snapshot alone, so the second record receives 9 while the first keeps its 4.
    row.SetValue(n, TVariant(9));
    t.Go(1);
    s->Copy(row);
    n->Copy(row);
    EXPECT_EQ(s->Value(), "a");
    EXPECT_EQ(n->Value(), 9);
    row.Clear();
    EXPECT_TRUE(row.IsEmpty());
}

// An invited field shows a field of a referenced table inside the referring one. It takes caption,
// options, access and activity from its source, but only when UpdateInvitedField runs, so each
// change of the source below is followed by that call.
TEST(FieldBaseTest, InvitedFieldsMirrorTheirSource)
{
    FieldTestTable clients("Clients");
    TTlmStringField *phone = clients.AddStringField("Phone", "Телефон", {foHidden});
    FieldTestTable orders("Orders");
    TTlmRefField *client = orders.AddRefField("ClientID", "Клиент", &clients);
    TTlmStringField *invited =
        orders.AddStringField("ClientID_Phone", "", {foMinor, foLowLevel, foHideByDefault});
    invited->SetInvited(client, phone, 1);
    invited->UpdateInvitedField();
    EXPECT_EQ(invited->Caption(), "Клиент: Телефон");
    // The options given at creation do not survive the update: a hidden source makes the invited
    // field hidden.
    EXPECT_EQ(invited->Options(), TTlmFieldOptions(foHidden));
    phone->ShowTheField();
    phone->DenyReadAccess();
    invited->UpdateInvitedField();
    // Once the source is visible, the invited field is hidden by default, which a user can still
    // change, rather than hidden outright.
    EXPECT_EQ(invited->Options(), TTlmFieldOptions(foHideByDefault));
    EXPECT_FALSE(invited->UserHasReadAccess());
    phone->SetCustomActive(false);
    invited->UpdateInvitedField();
    EXPECT_FALSE(invited->CustomActive());

    phone->SetCustomMacroDescriptionsPath("Клиент");
    // The path of the reference and that of the source are joined by the character with code 1.
    EXPECT_EQ(invited->MacroDescriptionsPath(), QStringLiteral("Клиент") + QChar(1) + "Клиент");
}

// Rights of user-defined fields as a test sets them.
class TestRights : public ITlmTunedFieldRights
{
public:
    // By default the field's record is found and grants nothing, so each case has to switch on the
    // right it is about.
    bool Found = true, God = false, User = false, Marks = false, View = false;
    TTlmTunedFieldAccess Access;
    bool FindTunedField(const TID &, TTlmTunedFieldAccess &AAccess) override
    {
        // Filled in even when the result is false, so a caller has to go by the returned value.
        AAccess = Access;
        return Found;
    }
    bool AccessibleViewHoldsField(const TID &) override { return View; }
    bool GodMode() override { return God; }
    bool IsUser(const TID &, const TID &) override { return User; }
    bool HasAccessByMarks(const TID &, const TID &) override { return Marks; }
};

// Runs each kind of access against the rights a user may have, with an ordinary field beside the
// user-defined one to show that the rights concern the latter alone.
TEST(FieldBaseTest, UserDefinedFieldsFollowTheirAccessKind)
{
    struct Case {
        const char *Name;
        int Kind;
        bool Found, God, User, Marks, View, Readable;
    };
    // Kind 0 asks for the owner and kind 1 for the marks; neither accepts the other's proof.
    // Another kind refuses both, yet a view that holds the field opens it. A field whose record is
    // missing stays readable.
    const Case cases[] = {
        {"record missing", 0, false, false, false, false, false, true},
        {"god mode", 0, true, true, false, false, false, true},
        {"owner", 0, true, false, true, false, false, true},
        {"not the owner", 0, true, false, false, true, false, false},
        {"marks", 1, true, false, false, true, false, true},
        {"no marks", 1, true, false, true, false, false, false},
        {"other kind", 5, true, false, true, true, false, false},
        {"through a view", 5, true, false, false, false, true, true},
    };
    for (const Case &c : cases) {
        // A new table for each case, so access denied in one cannot carry over to the next.
        FieldTestTable t;
        TTlmStringField *field = t.AddStringField("Tuned", "");
        // This id is what makes the field user-defined. The plain field has none, so it stays
        // readable under the same rights.
        field->SetTunedField("tf1");
        TTlmStringField *plain = t.AddStringField("Plain", "");
        TestRights rights;
        rights.Found = c.Found;
        rights.God = c.God;
        rights.User = c.User;
        rights.Marks = c.Marks;
        rights.View = c.View;
        rights.Access.AccessKind = c.Kind;
        field->SetAccessByUser(&rights);
        plain->SetAccessByUser(&rights);
        EXPECT_EQ(field->UserHasReadAccess(), c.Readable) << c.Name;
        EXPECT_TRUE(plain->UserHasReadAccess()) << c.Name;
    }
}

} // namespace
