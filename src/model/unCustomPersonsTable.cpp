/*
 * Builds the fields shared by tables of people and companies. The base class lays down the
 * validity dates, name and gender, calls a virtual hook for the derived table's fields, then adds
 * the notes; the derived class uses the hook for its company flag.
 */
#include "model/unCustomPersonsTable.h"

#include "base/cuLocalization.h"
#include "engine/unTlmDateFields.h"
#include "engine/unTlmNumberFields.h"
#include "engine/unTlmStringFields.h"

namespace
{

constexpr TLocalizedString sGender{u"Gender", u"Пол"};
constexpr TLocalizedString sMale{u"Male", u"Мужской"};
constexpr TLocalizedString sFemale{u"Female", u"Женский"};
constexpr int kCompanyPersons = 8192;

} // namespace

TCustomPersonsTable::TCustomPersonsTable()
{
    SetImageIndex40(41);
}

void TCustomPersonsTable::CreateFields()
{
    AddActualPeriodFields(QStringLiteral("Дата добавления"), QStringLiteral("Дата удаления"));
    ActualFrom()->SetMacro(QStringLiteral("ACTUALFROM"));
    ActualTo()->SetMacro(QStringLiteral("ACTUALTO"));
    TTlmStringField *name = AddNameField();
    name->SetCaption(QStringLiteral("Имя"));
    FGender =
        AddEnumField(QStringLiteral("Gender"), LoadLocalizedString(sGender), {foMinor, foFilter});
    FGender->SetMacro(QStringLiteral("GENDER3"));
    FGender->SetCustomMacroDescriptionsPath(QStringLiteral("Пол"));
    FGender->Enum().Add(GenderMale, 118, LoadLocalizedString(sMale));
    FGender->Enum().Add(GenderFemale, 119, LoadLocalizedString(sFemale));
    // Being virtual, this places a derived table's fields between the gender and the notes.
    CreateMainFields();
    AddNotesField();
    SetSortFieldsByDefault({name});
}

void TCustomPersonsTable::BeforeAddMarksField(QString &AName, QString &ACaption,
                                              TTlmFieldOptions &AOptions)
{
    TTlmTable::BeforeAddMarksField(AName, ACaption, AOptions);
    // Set after the inherited call so that this name prevails; the caption and options chosen
    // there are kept.
    AName = QStringLiteral("Groups");
}

void TCustomPersonsTable::BeforeAddNameField(QString &ACaption, TTlmFieldOptions &AOptions)
{
    TTlmTable::BeforeAddNameField(ACaption, AOptions);
    // The options are added to the inherited ones, not put in their place.
    AOptions = AOptions + TTlmFieldOptions{foWordsFirstCaps, foUseSuggestions};
}

// ---------------------------------------------------------------- ext persons

void TCustomExtPersonsTable::CreateMainFields()
{
    TCustomPersonsTable::CreateMainFields();
    FIsCompany = AddBooleanField(QStringLiteral("IsCompany"), QStringLiteral("Организация"),
                                 {foHideByDefault, foFilter});
    FIsCompany->SetMacro(QStringLiteral("ISCOMPANY"));
    // The flag is read once, while the field is made, so a later SetIsOwnCompany has no effect on
    // it.
    if (!FIsOwnCompany)
        FIsCompany->NeedModule(kCompanyPersons);
}

bool TCustomExtPersonsTable::CurrentIsCompany()
{
    // The field must exist already: the pointer is null until CreateMainFields has run.
    return FIsCompany->Value();
}
