/*
 * Builds the tables that describe people: a base person table, an extension that can also hold
 * organisations, and a role table whose records link to an employee, a client or a partner. Free
 * text helpers split names and passport numbers, transliterate Russian text and count years, and
 * the tables attach them to calculated fields through InitCalcByEvent. Changing the name, gender,
 * birthday or passport number is thus what refreshes the parts derived from it. Field creation
 * follows a fixed order, because later steps read fields made by earlier ones. CurrentIsCompany
 * decides whether the record's name or its director is split into parts.
 */
#include "model/persons/unCustomPersonsTable.h"

#include "base/net/cuDateTimeObject.h"
#include "base/values/cuLocalization.h"
#include "engine/fields/unTlmAddressFields.h"
#include "engine/fields/unTlmBlobFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unMarksTable.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTableLinks.h"
#include "engine/tables/unTlmTableLocks.h"
#include "model/settings/unDictionaries.h"
#include "model/settings/unModuleDescriptors.h"

#include <QDate>

#include <limits>

namespace
{

constexpr TLocalizedString sGender{u"Gender", u"Пол"};
constexpr TLocalizedString sMale{u"Male", u"Мужской"};
constexpr TLocalizedString sFemale{u"Female", u"Женский"};
constexpr TLocalizedString sCustomPersonsPhone{u"Phone", u"Телефон"};
constexpr TLocalizedString sCustomPersonsEmail{u"E-mail", u"E-mail"};
constexpr TLocalizedString sCustomPersonsAge{u"Age", u"Возраст"};
// These four ids are passed to NeedModule further down, where they tie organisation, client,
// partner and foreign visitor fields to a module.
constexpr int kCompanyPersons = 8192;
constexpr int kCustomPersonsClients = 16777216;
constexpr int kCustomPersonsPartners = 32;
constexpr int kCustomPersonsForeign = 22;
// Full qint32 range for the Age and ImageSize fields. The upper bound also caps the image size
// before it is narrowed to 32 bits.
constexpr qint32 kCustomPersonsMinInt = std::numeric_limits<qint32>::min();
constexpr qint32 kCustomPersonsMaxInt = std::numeric_limits<qint32>::max();
constexpr TLocalizedString sBirthday{u"Birthday", u"Дата рождения"};
constexpr TLocalizedString sNationality{u"Nationality", u"Гражданство"};
constexpr TLocalizedString sCustomPersonsName{u"Name", u"Наименование"};

// The Latin forms of "абвгдеёжзийклмнопрстуфхцчшщъыьэюя", in that order.
constexpr const char *kTranslitForms[33] = {
    "a", "b", "v", "g", "d", "e", "yo", "zh", "z", "i",    "j", "k", "l", "m", "n", "o", "p",
    "r", "s", "t", "u", "f", "h", "c",  "ch", "sh", "shch", "",  "y", "",  "e", "yu", "ya"};

} // namespace

// Adds the descriptor of the document limits module. The static flag makes repeated calls
// harmless, so several callers may ask for the registration without adding the descriptor twice.
void RegisterCustomPersonsModules()
{
    static bool registered = false;
    if (registered)
        return;
    // Raised before Add, so a nested call made while the descriptor is being added returns at
    // once.
    registered = true;
    ModuleDescriptors().Add(
        0, ModuleDocumentLimitsWatch, 1050, 143,
        QStringLiteral("Контроль сроков действия документов"),
        QStringLiteral("Модуль следит за сроками действия документов сотрудников и актуальных "
                       "клиентов. Если срок действия документа (например, паспорта или "
                       "временного удостоверения) подходит к концу, в статусе заранее будет "
                       "показано предупреждение."),
        QStringLiteral("documentlimitswatch"), {});
}

// ---------------------------------------------------------------- names

QString TransliterateName(const QString &AText)
{
    // Position links this string to kTranslitForms: letter i is written as form i. Both must keep
    // the same 33 entries in the same order, so a letter inserted in one alone would shift all the
    // forms after it.
    static const QString alphabet = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    QString result;
    // The extra quarter leaves room for letters that grow, such as "щ", which becomes the four
    // letters "shch". It is a hint for the allocation, not a limit on the result.
    result.reserve(AText.size() + AText.size() / 4);
    for (const QChar c : AText) {
        bool done = false;
        for (int i = 0; i < alphabet.size() && !done; ++i) {
            if (alphabet[i] == c) {
                result += QLatin1String(kTranslitForms[i]);
                done = true;
            } else if (alphabet[i].toUpper() == c) {
                // An upper-case letter puts its whole form in upper case, so "Щ" gives "SHCH" and
                // not "Shch".
                result += QLatin1String(kTranslitForms[i]).toString().toUpper();
                done = true;
            }
        }
        // The flag is needed because "ъ" and "ь" have empty forms. They count as handled though
        // they add nothing, so "Игорь" becomes "Igor"; a test for added text would let the sign
        // itself through. Latin letters, digits and punctuation are copied unchanged.
        if (!done)
            result += c;
    }
    return result;
}

// Looks the words of the name up in the male and female name dictionaries, from the last word back
// to the first, and stops at the first hit. The male dictionary is asked first, so a word found in
// both counts as male. Returns false with both flags false when no word is known, which includes
// an empty name.
bool DetectGenderByName(const QString &AName, bool &AIsMale, bool &AIsFemale)
{
    AIsMale = false;
    AIsFemale = false;
    QString rest = AName;
    // Each pass takes the text after the last blank and then cuts it off. In "Петрова Анна" the
    // blank is at index 7, so "Анна" is tried first and "Петрова" on the next pass. The text gets
    // shorter every time, so the loop ends.
    while (true) {
        const qsizetype blank = rest.lastIndexOf(u' ');
        // Without a blank the index is -1, so mid starts at 0 and the whole remaining text is the
        // word.
        const QString word = rest.mid(blank + 1);
        // Doubled or trailing blanks produce empty words, which are skipped without a dictionary
        // lookup.
        if (!word.isEmpty()) {
            if (RusMaleNamesDict()->HasName(word)) {
                AIsMale = true;
                return true;
            }
            if (RusFemaleNamesDict()->HasName(word)) {
                AIsFemale = true;
                return true;
            }
        }
        if (blank < 0)
            return false;
        rest.truncate(blank);
    }
}

// Counts completed years between two dates, whichever comes first, and gives 0 when either is not
// a valid date. From 15 May 2000 to 14 May 2020 the year difference is 20, but the anniversary is
// still a day away, so the result is 19; on 15 May it is 20. The Age field relies on this.
int CalendarYearsBetween(TDateTime AFrom, TDateTime ATo)
{
    QDate from = QDateFromDate(AFrom);
    QDate to = QDateFromDate(ATo);
    if (!from.isValid() || !to.isValid())
        return 0;
    // The steps below take the anniversary from the earlier date and place it in the year of the
    // later one, so the order has to be settled first.
    if (from > to)
        std::swap(from, to);
    int years = to.year() - from.year();
    // The birthday of the later year; 29 February falls on 28 February of a
    // common year.
    int day = from.day();
    // Without this, 29 February of a common year would be an invalid QDate, which compares as
    // earlier than valid dates, and the year would count as completed from 1 January. With it,
    // someone born on 29 February 2000 is 20 on 27 February 2021 and 21 on the next day.
    if (from.month() == 2 && day == 29 && !QDate::isLeapYear(to.year()))
        day = 28;
    if (QDate(to.year(), from.month(), day) > to)
        --years;
    return years;
}

// Assigns words by position: surname, first name, middle name. Blanks are collapsed beforehand, so
// doubled ones do not shift the parts. Words after the third are dropped; the overload with two
// outputs keeps them.
void TCustomPersonsTable::ExtractFIO(const QString &AName, QString &ALastName,
                                     QString &AFirstName, QString &AMiddleName)
{
    const QStringList words = AName.simplified().split(u' ', Qt::SkipEmptyParts);
    // QStringList::value returns an empty string for an index past the end, so a name of one or
    // two words needs no length check.
    ALastName = words.value(0);
    AFirstName = words.value(1);
    AMiddleName = words.value(2);
}

// Splits at the first blank and keeps everything after it together: "Мамедов Али Гасан оглы" gives
// "Мамедов" and "Али Гасан оглы". A single word is taken as the surname and leaves the names
// empty.
void TCustomPersonsTable::ExtractFIO(const QString &AName, QString &ALastName, QString &ANames)
{
    const QString name = AName.simplified();
    const qsizetype blank = name.indexOf(u' ');
    ALastName = blank < 0 ? name : name.left(blank);
    ANames = blank < 0 ? QString() : name.mid(blank + 1);
}

// Splits at the last blank, because the series may itself contain blanks: "45 08 123456" gives the
// series "45 08" and the number "123456". Text without a blank is taken entirely as the number,
// with an empty series.
void TCustomPersonsTable::ExtractPassportNumber(const QString &AText, QString &ASeries,
                                                QString &ANumber)
{
    const QString text = AText.trimmed();
    const qsizetype blank = text.lastIndexOf(u' ');
    // The second trim removes blanks left at the end of the series when more than one stood before
    // the number.
    ASeries = blank < 0 ? QString() : text.left(blank).trimmed();
    ANumber = blank < 0 ? text : text.mid(blank + 1);
}

// Joins the surname with initials, as in "Иванов И.П.", with no blank between the initials. The
// middle initial is added only after a first one. This suits ExtractFIO, which fills its parts
// from the left and so never yields a middle name without a first name.
QString TCustomPersonsTable::NameWithInitials(const QString &ALastName, const QString &AFirstName,
                                              const QString &AMiddleName)
{
    QString result = ALastName;
    if (!AFirstName.isEmpty()) {
        result += u' ' + AFirstName.left(1) + u'.';
        if (!AMiddleName.isEmpty())
            result += AMiddleName.left(1) + u'.';
    }
    return result;
}

// ---------------------------------------------------------------- persons

QList<TPersonTableExecutors> &PersonTableExecutors()
{
    // A local static is built on the first call, so entries can be added from the initialisers of
    // other source files whatever order those run in. The reference is to the one shared list, and
    // the order of its entries matters to TCustomPersonsTable::Create.
    static QList<TPersonTableExecutors> executors;
    return executors;
}

TCustomPersonsTable::TCustomPersonsTable()
{
    SetImageIndex40(41);
}

// Picks the add and edit form handlers from the list kept by PersonTableExecutors. The lookup
// passes this to a test on the table's class, so it belongs here and not in the constructor, where
// the object does not yet have its derived type.
void TCustomPersonsTable::Create()
{
    TTlmTable::Create();
    // as_const keeps the range loop from detaching, and so copying, the shared Qt list.
    for (const TPersonTableExecutors &e : std::as_const(PersonTableExecutors()))
        if (e.TableClass && e.TableClass(this)) {
            // An entry may supply just one of the handlers; an empty one leaves that form as it
            // was.
            if (e.Add)
                SetAddFormExecute(e.Add);
            if (e.Edit)
                SetEditFormExecute(e.Edit);
            // The first accepting entry wins even if it has neither handler. An entry for a
            // derived table must therefore stand before one that also accepts its base.
            break;
        }
}

// Creates the common fields in an order that later steps depend on. The name field comes before
// CreateNameFields, which uses it as the source of its calculations. CreateMainFields comes after
// the name, contact and document groups, so an override such as the one in TCustomExtPersonsTable
// can already read their fields.
void TCustomPersonsTable::CreateFields()
{
    AddActualPeriodFields(QStringLiteral("Дата добавления"), QStringLiteral("Дата удаления"));
    ActualFrom()->SetMacro(QStringLiteral("ACTUALFROM"));
    ActualTo()->SetMacro(QStringLiteral("ACTUALTO"));
    TTlmStringField *name = AddNameField();
    CreateNameFields();
    name->SetCaption(QStringLiteral("Имя"));
    CreateContactFields();
    CreateDocumentFields();
    CreateForeignFields();
    FRelations = AddRefsField(QStringLiteral("Relations"), QStringLiteral("Связи"), this,
                              {foHidden, foRefsUnique});
    FRelations->SetDescription(
        QStringLiteral("Другие люди или организации, связанные с этой записью."));
    CreateMainFields();
    AddNotesField();
    SetSortFieldsByDefault({name});
}

void TCustomPersonsTable::CreateNameFields()
{
    TTlmStringField *name = NameField();
    FImage = AddImageField(this, QStringLiteral("Image"), QStringLiteral("Изображение"), 512, 512,
                           {foHidden, foForceLogChanges, foImageIsPerson});
    FImageSize = AddIntegerField(QStringLiteral("ImageSize"),
                                 QStringLiteral("Объем данных изображения"),
                                 {foHideByDefault, foFooterSummary, foFileSize},
                                 kCustomPersonsMinInt, kCustomPersonsMaxInt);
    // Keeps the byte size of the picture next to it, refreshed when the image changes. The size is
    // capped at 2147483647 before the cast: a stream of 3000000000 bytes would otherwise not fit
    // in qint32. Without an image no size is set.
    FImageSize->InitCalcByEvent({FImage}, [this] {
        if (!FImage->IsNull())
            FImageSize->SetValue(qint32(std::min<qint64>(FImage->StreamSize(), kCustomPersonsMaxInt)));
    });
    // Shared setup for the derived name fields: a string column hidden by default, with its macro
    // name. Their values come from the handlers attached below.
    const auto part = [this](const char *AName, const QString &ACaption, const char *AMacro) {
        TTlmStringField *field =
            AddStringField(QString::fromLatin1(AName), ACaption, {foHideByDefault});
        field->SetMacro(QString::fromLatin1(AMacro));
        return field;
    };
    FName1 = part("Name1", QStringLiteral("Фамилия"), "NAME1");
    FName2 = part("Name2", QStringLiteral("Имя"), "NAME2");
    FName3 = part("Name3", QStringLiteral("Отчество"), "NAME3");
    FNameF = part("NameF", QStringLiteral("Фамилия и инициалы"), "NAMEF");
    FNameTranslit = part("NameLatin", QStringLiteral("Наименование транслитом"), "NAMETRANSLIT");
    FName1Translit = part("Name1Translit", QStringLiteral("Фамилия транслитом"), "NAME1TRANSLIT");
    FName2Translit = part("Name2Translit", QStringLiteral("Имя транслитом"), "NAME2TRANSLIT");
    FName3Translit = part("Name3Translit", QStringLiteral("Отчество транслитом"), "NAME3TRANSLIT");
    // The parts of a person's name; a company's name has none.
    const auto namePart = [this, name](TTlmStringField *AField, int APart, bool ATranslit) {
        // The handler outlives this method, so it captures the field pointers and settings by
        // value; references to the parameters would dangle once CreateNameFields returns.
        AField->InitCalcByEvent({name}, [this, name, AField, APart, ATranslit] {
            // CurrentIsCompany is asked each time the handler runs, since the same table can hold
            // both people and organisations. For an organisation the name is not split and no part
            // is set.
            if (name->IsNull() || CurrentIsCompany())
                return;
            QString parts[3];
            ExtractFIO(name->Value(), parts[0], parts[1], parts[2]);
            // Parts 0 to 2 select the surname, first name or middle name, and 3 builds the short
            // form. For "Иванов Иван Петрович", part 0 with transliteration gives "Ivanov" and
            // part 3 without it gives "Иванов И.П.".
            const QString value =
                APart < 3 ? parts[APart] : NameWithInitials(parts[0], parts[1], parts[2]);
            AField->SetValue(ATranslit ? TransliterateName(value) : value);
        });
    };
    namePart(FName1, 0, false);
    namePart(FName2, 1, false);
    namePart(FName3, 2, false);
    namePart(FNameF, 3, false);
    namePart(FName1Translit, 0, true);
    namePart(FName2Translit, 1, true);
    namePart(FName3Translit, 2, true);
    // Transliterates the name as a whole. Unlike the parts above, it does not ask whether the
    // record is an organisation, so company names are transliterated too.
    FNameTranslit->InitCalcByEvent({name}, [this, name] {
        FNameTranslit->SetValue(TransliterateName(name->Value()));
    });
}

void TCustomPersonsTable::CreateContactFields()
{
    FPhone = AddPhoneField(QStringLiteral("Phone"), LoadLocalizedString(sCustomPersonsPhone),
                           {foUseInFacadeSearch, foShowInSelectForm});
    FPhone->SetMacro(QStringLiteral("PHONE"));
    FPhone->SetDescription(QStringLiteral("Номер телефона."));
    // Two hidden companion fields are attached to the phone field: this flag and the text with the
    // additional numbers. Email has only the second kind, and the fax field of the extended table
    // only the first.
    FFullPhoneSpecified = AddBooleanField(QStringLiteral("FullPhoneSpecified"), QString(), {foHidden});
    FPhone->SetFullSpecifiedField(FFullPhoneSpecified);
    FAdditPhones = AddStringField(QStringLiteral("AdditPhones"),
                                  QStringLiteral("Дополнительные номера телефонов"), {foHidden});
    FPhone->SetAdditValuesField(FAdditPhones);
    FEmail = AddStringField(QStringLiteral("Email"), LoadLocalizedString(sCustomPersonsEmail),
                            {foUseInFacadeSearch, foShowInSelectForm, foIsEmail, foLowerCase,
                             foTrimLeft, foTrimRight, foRemoveAllSpaces, foUseSuggestions});
    FEmail->SetMacro(QStringLiteral("EMAIL"));
    FEmail->SetDescription(QStringLiteral("Адрес электронной почты."));
    FAdditEmails = AddStringField(QStringLiteral("AdditEmails"),
                                  QStringLiteral("Дополнительные адреса электронной почты"),
                                  {foHidden});
    FEmail->SetAdditValuesField(FAdditEmails);

    const QString genderPath = LoadLocalizedString(sGender);
    FGender =
        AddEnumField(QStringLiteral("Gender"), LoadLocalizedString(sGender), {foMinor, foFilter});
    FGender->SetMacro(QStringLiteral("GENDER3"));
    FGender->SetCustomMacroDescriptionsPath(genderPath);
    FGender->Enum().Add(GenderMale, 118, LoadLocalizedString(sMale));
    FGender->Enum().Add(GenderFemale, 119, LoadLocalizedString(sFemale));
    // Creates a text column that follows Gender, with one text for each sex. This outer lambda may
    // capture by reference because it is called only inside this method; the handler it installs
    // is kept longer and therefore copies both texts.
    const auto genderText = [&](const char *AName, const QString &ACaption, const char *AMacro,
                                const QString &AMaleText, const QString &AFemaleText) {
        TTlmStringField *field =
            AddStringField(QString::fromLatin1(AName), ACaption, {foHideByDefault});
        field->SetMacro(QString::fromLatin1(AMacro));
        field->SetCustomMacroDescriptionsPath(genderPath);
        field->InitCalcByEvent({FGender}, [this, field, AMaleText, AFemaleText] {
            if (FGender->IsNull())
                return;
            const int gender = FGender->Value();
            // A null text means that the field has nothing to show for that gender, and no value
            // is set. The test is isNull rather than isEmpty, which keeps an intentionally empty
            // literal distinct from a missing text.
            if (gender == GenderMale && !AMaleText.isNull())
                field->SetValue(AMaleText);
            else if (gender == GenderFemale && !AFemaleText.isNull())
                field->SetValue(AFemaleText);
        });
        return field;
    };
    FGender1 = genderText("Gender1", genderPath, "GENDER1", QStringLiteral("М"),
                          QStringLiteral("Ж"));
    FGender2 = genderText("Gender2", genderPath, "GENDER2", QStringLiteral("муж"),
                          QStringLiteral("жен"));
    // IsMale and IsFemale work as tick marks for printed forms: a man gets "*" in the first and
    // nothing in the second, a woman the reverse. With no gender chosen, neither is set.
    FIsMale = genderText("IsMale", LoadLocalizedString(sMale), "ISMALE", QStringLiteral("*"),
                         QString());
    FIsFemale = genderText("IsFemale", LoadLocalizedString(sFemale), "ISFEMALE", QString(),
                           QStringLiteral("*"));

    FBirthday = AddDateField(QStringLiteral("Birthday"), LoadLocalizedString(sBirthday),
                             {foMinor, foFilter, foDateOverYears, foDateFuture}, true);
    FBirthday->SetMacro(QStringLiteral("BIRTHDAY"));
    // No one living was born before 1900, and no one is born tomorrow.
    TDateEntryRange birthdays;
    birthdays.First = DateFromQDate(QDate(1900, 1, 1));
    birthdays.UpToToday = true;
    FBirthday->SetEntryRange(birthdays);
    FBirthday->SetDescription(
        QStringLiteral("При фильтрации по этому полю год не учитывается."));
    TTlmFieldOptions ageOptions{foFilter};
    // The clients table shows the age in its select form, while other tables treat it as a minor
    // column. The class is recognised by its name as text, so renaming it would change this choice
    // without a compile error.
    ageOptions.Include(ClassName() == QLatin1String("TClientsTable") ? foShowInSelectForm
                                                                      : foMinor);
    FAge = AddIntegerField(QStringLiteral("Age"), LoadLocalizedString(sCustomPersonsAge),
                           ageOptions, kCustomPersonsMinInt, kCustomPersonsMaxInt);
    FAge->SetMacro(QStringLiteral("AGE"));
    // The age is counted up to the local date on which the handler runs. A missing birthday sets
    // no age, which keeps it distinct from an age of 0.
    FAge->InitCalcByEvent({FBirthday}, [this] {
        if (!FBirthday->IsNull())
            FAge->SetValue(CalendarYearsBetween(FBirthday->Value(), LocalDateToday()));
    });

    const QString registration = QStringLiteral("Адрес регистрации");
    // An address is a group of cells with a type of its own, not a single field. PersonCellByName
    // therefore keeps a separate list of these groups, and a new one has to be added there if it
    // is to be found by its property name.
    FYAddr = TTlmAddressFields::CreateEx(this, afmFullAddress, QStringLiteral("Y"),
                                         QStringLiteral("Адрес регистрации: "), QStringLiteral("Y"),
                                         {foMinor}, registration);
    FYAddrDate = AddDateField(QStringLiteral("YAddrDate"), QStringLiteral("Дата регистрации"),
                              {foMinor}, true);
    FYAddrDate->SetMacro(QStringLiteral("YADDRDATE"));
    FYAddrDate->SetCustomMacroDescriptionsPath(registration);
    FLAddr = TTlmAddressFields::CreateEx(this, afmFullAddress, QString(),
                                         QStringLiteral("Фактический адрес: "), QStringLiteral("L"),
                                         {foMinor}, QStringLiteral("Фактический адрес"));
    FNationality = AddStringField(QStringLiteral("Nationality"), LoadLocalizedString(sNationality),
                                  {foMinor, foDuplicatedValues, foIsCountry});
    FNationality->SetMacro(QStringLiteral("NATIONALITY"));
}

void TCustomPersonsTable::CreateDocumentFields()
{
    const QString document = QStringLiteral("Документ, удостоверяющий личность");
    const auto add = [&](const char *AName, const QString &ACaption, const TTlmFieldOptions &AOptions,
                         const char *AMacro, const QString &ADescription = {}) {
        TTlmStringField *field = AddStringField(QString::fromLatin1(AName), ACaption, AOptions);
        field->SetMacro(QString::fromLatin1(AMacro));
        field->SetCustomMacroDescriptionsPath(document);
        field->SetDescription(ADescription);
        return field;
    };
    const auto addDate = [&](const char *AName, const QString &ACaption, const char *AMacro,
                             const QString &ADescription) {
        TTlmDateField *field =
            AddDateField(QString::fromLatin1(AName), ACaption, {foMinor}, true);
        field->SetMacro(QString::fromLatin1(AMacro));
        field->SetCustomMacroDescriptionsPath(document);
        field->SetDescription(ADescription);
        return field;
    };
    FPassportKind = add("PassportKind", document, {foMinor, foDuplicatedValues}, "PSPKIND",
                        QStringLiteral("Чаще всего, документом, удостоверяющим личность, является "
                                       "паспорт для взрослого человека или свидетельство о "
                                       "рождении для ребенка."));
    FPassportKindShort = add("PassportKindShort",
                             QStringLiteral("Документ, удостоверяющий личность (кратко)"),
                             {foHideByDefault, foDuplicatedValues}, "PSPKINDSHORT");
    // Shortens one exact wording, "Паспорт гражданина Российской Федерации", to "Паспорт РФ" and
    // passes every other kind through as it is. The comparison is exact, so a difference in case
    // or spacing also leaves the full text.
    FPassportKindShort->InitCalcByEvent({FPassportKind}, [this] {
        const QString kind = FPassportKind->Value();
        FPassportKindShort->SetValue(
            kind == u"Паспорт гражданина Российской Федерации"
                ? QStringLiteral("Паспорт РФ")
                : kind);
    });
    FPassportNumber = add("PassportNumber", QStringLiteral("Серия и номер"),
                          {foMinor, foTrimLeft, foTrimRight, foRemoveDoubleSpaces}, "PSPNUMBER",
                          QStringLiteral("Серия и номер документа, удостоверяющего личность. "
                                         "Номер отделяется от серии пробелом."));
    FPassportNumberSer = add("PassportNumberSer",
                             QStringLiteral("Серия документа, удостоверяющего личность"),
                             {foHideByDefault}, "PSPSER");
    FPassportNumberNum = add("PassportNumberNum",
                             QStringLiteral("Номер документа, удостоверяющего личность"),
                             {foHideByDefault}, "PSPNUM");
    // Both halves of the document number come from the same split in ExtractPassportNumber, and
    // the flag selects which one the field receives. It relies on the blank that the description
    // of PassportNumber asks the user to put between series and number.
    const auto numberPart = [this](TTlmStringField *AField, bool ASeries) {
        AField->InitCalcByEvent({FPassportNumber}, [this, AField, ASeries] {
            if (FPassportNumber->IsNull())
                return;
            QString series, number;
            ExtractPassportNumber(FPassportNumber->Value(), series, number);
            AField->SetValue(ASeries ? series : number);
        });
    };
    numberPart(FPassportNumberSer, true);
    numberPart(FPassportNumberNum, false);
    FPassportGivenBy = add("PassportGivenBy", QStringLiteral("Кем выдан"),
                           {foMinor, foDuplicatedValues}, "PSPBY");
    FPassportGivenByCode =
        add("PassportGivenByCode", QStringLiteral("Код подразделения"), {foMinor}, "PSPBYCODE");
    FPassportFrom = addDate("PassportFrom", QStringLiteral("Дата выдачи"), "PSPDATEFROM",
                            QStringLiteral("Дата выдачи документа."));
    FPassportTo = addDate("PassportTo", QStringLiteral("Срок действия"), "PSPDATETO",
                          QStringLiteral("Срок действия документа, если имеется."));
    FBirthAddr = TTlmAddressFields::CreateEx(this, afmCountryRegionCity, QStringLiteral("Birth"),
                                             QStringLiteral("Место рождения: "), QStringLiteral("B"),
                                             {foMinor}, QStringLiteral("Место рождения"));
    FINN = AddStringField(QStringLiteral("INN"), QStringLiteral("ИНН"), {foMinor, foWidthSmaller});
    FINN->SetMacro(QStringLiteral("INN"));
    FSNILS = AddStringField(QStringLiteral("SNILS"), QStringLiteral("СНИЛС"), {foMinor});
    FSNILS->SetMacro(QStringLiteral("SNILS"));

    FDocumentLimitsDelay =
        AddDateField(QStringLiteral("DocumentLimitsDelay"), QString(), {foHidden});
    // The same module id is used in RegisterCustomPersonsModules, and all three DocumentLimits
    // fields depend on it.
    FDocumentLimitsDelay->NeedModule(ModuleDocumentLimitsWatch);
    // The two fields below hold findings of the automatic check rather than user input. They share
    // flags for read-only display and for staying out of the change log, duplicated records and
    // storage.
    const TTlmFieldOptions watch{foHideByDefault, foReadOnly, foNoLogChanges, foNoDuplicate,
                                 foNoStore};
    FDocumentLimitsDocs = AddStringField(QStringLiteral("DocumentLimitsDocs"),
                                         QStringLiteral("Завершающиеся документы"),
                                         watch + TTlmFieldOptions{foDuplicatedValues});
    FDocumentLimitsDocs->SetMacro(QStringLiteral("DOCLIMITSDOCS"));
    FDocumentLimitsDocs->NeedModule(ModuleDocumentLimitsWatch);
    FDocumentLimitsDocs->SetDescription(
        QStringLiteral("Обнаруженные при автоматической проверке документы, у которых "
                       "заканчиваются сроки действия."));
    FDocumentLimitsNearDate = AddDateField(QStringLiteral("DocumentLimitsNearDate"),
                                           QStringLiteral("Срок документа"), watch);
    FDocumentLimitsNearDate->SetMacro(QStringLiteral("DOCLIMITSNEARDATE"));
    FDocumentLimitsNearDate->NeedModule(ModuleDocumentLimitsWatch);
    FDocumentLimitsNearDate->SetDescription(
        QStringLiteral("Ближайшая дата завершения срока действия документа, обнаруженного при "
                       "автоматической проверке."));
}

void TCustomPersonsTable::CreateForeignFields()
{
    const QString foreign = QStringLiteral("Иностранец");
    // Common setup for fields about foreign visitors: the module they need, the macro, the heading
    // under which the macro is described, and the description. The text and date helpers below
    // both end in it, so a field created through them cannot miss the module.
    const auto visitor = [&](TTlmField *AField, const char *AMacro,
                             const QString &ADescription = {}) {
        AField->NeedModule(kCustomPersonsForeign);
        // A null macro name means the field gets no macro here, as with VisitKPPCode. Without the
        // test, fromLatin1 would turn the null pointer into a null string and SetMacro would be
        // called with that.
        if (AMacro)
            AField->SetMacro(QString::fromLatin1(AMacro));
        AField->SetCustomMacroDescriptionsPath(foreign);
        AField->SetDescription(ADescription);
    };
    const auto text = [&](const char *AName, const QString &ACaption,
                          const TTlmFieldOptions &AOptions, const char *AMacro,
                          const QString &ADescription = {}) {
        TTlmStringField *field = AddStringField(QString::fromLatin1(AName), ACaption, AOptions);
        visitor(field, AMacro, ADescription);
        return field;
    };
    const auto date = [&](const char *AName, const QString &ACaption, const char *AMacro,
                          const QString &ADescription = {}) {
        TTlmDateField *field =
            AddDateField(QString::fromLatin1(AName), ACaption, {foMinor}, true);
        visitor(field, AMacro, ADescription);
        return field;
    };
    // Captions such as "Дата выдачи" and "Срок действия" recur for the passport, the stay document
    // and the patent. The prefix in the description tells the user which document is meant.
    const QString stay = QStringLiteral("Документ, подтверждающий право пребывания в стране: ");
    FIsForeign = AddBooleanField(QStringLiteral("IsForeign"), foreign, {foMinor});
    visitor(FIsForeign, "ISFOREIGN");
    FNameEng = text("NameEng", QStringLiteral("ФИО латиницей"),
                    {foMinor, foUseInFacadeSearch, foWordsFirstCaps}, "NAMEEN");
    FVisitDocType = text("VisitDocType",
                         QStringLiteral("Документ, подтверждающий право пребывания в стране"),
                         {foMinor, foDuplicatedValues}, "VISITDOCTYPE");
    FVisitDocNumber = text("VisitDocNumber", QStringLiteral("Серия и номер"), {foMinor},
                           "VISITDOCNUMBER",
                           stay + QStringLiteral("Серия и номер. Номер должен быть отделен от "
                                                 "серии пробелом."));
    FVisitDocFrom = date("VisitDocFrom", QStringLiteral("Дата выдачи"), "VISITDOCFROM",
                         stay + QStringLiteral("Дата выдачи."));
    FVisitDocTo = date("VisitDocTo", QStringLiteral("Срок действия"), "VISITDOCTO",
                       stay + QStringLiteral("Срок действия, если имеется."));
    FVisitTarget = text("VisitTarget", QStringLiteral("Цель въезда"),
                        {foMinor, foDuplicatedValues}, "VISITTARGET");
    FProfession = text("Profession", QStringLiteral("Профессия"), {foMinor, foDuplicatedValues},
                       "PROFESSION");
    FVisitFrom = date("VisitFrom", QStringLiteral("Дата въезда в страну"), "VISITFROM");
    FVisitTo = date("VisitTo", QStringLiteral("Срок пребывания до"), "VISITTO");
    FMigCard = text("MigCard", QStringLiteral("Миграционная карта"), {foMinor}, "MIGCARD",
                    QStringLiteral("Серия и номер миграционной карты. Номер отделяется от серии "
                                   "пробелом."));
    FVisitKPPName = text("VisitKPPName", QStringLiteral("Наименование КПП въезда"),
                         {foMinor, foDuplicatedValues}, "VISITKPPNAME");
    FVisitKPPCode = text("VisitKPPCode", QStringLiteral("Код КПП въезда"),
                         {foMinor, foDuplicatedValues}, nullptr);
    FPatent = text("Patent", QStringLiteral("Патент"), {foMinor}, "PATENT",
                   QStringLiteral("Патент: Серия и номер."));
    FPatentBy = text("PatentBy", QStringLiteral("Кем выдан"), {foMinor, foDuplicatedValues},
                     "PATENTBY", QStringLiteral("Патент: Кем выдан."));
    FPatentFrom = date("PatentFrom", QStringLiteral("Дата выдачи"), "PATENTFROM",
                       QStringLiteral("Патент: Дата выдачи."));
    FPatentTo = date("PatentTo", QStringLiteral("Срок действия"), "PATENTTO",
                     QStringLiteral("Патент: Срок действия."));
    // The last argument joins two captions with the control character U+0001, which cannot be
    // confused with the visible text of either.
    FPrevLivingAddr = TTlmAddressFields::CreateEx(
        this, afmRegionCityStreetAddress, QStringLiteral("PrevLiving"),
        QStringLiteral("Адрес прежнего места пребывания в стране: "), QStringLiteral("PREV"),
        {foHideByDefault},
        foreign + QChar(1) + QStringLiteral("Адрес прежнего места пребывания в стране"));
    // The address group does not go through the visitor helper, so it has to ask for the same
    // module itself.
    FPrevLivingAddr->NeedModule(kCustomPersonsForeign);
}

void TCustomPersonsTable::BeforeAddMarksField(QString &AName, QString &ACaption,
                                              TTlmFieldOptions &AOptions)
{
    TTlmTable::BeforeAddMarksField(AName, ACaption, AOptions);
    // Set after the base call, so the name "Groups" prevails over whatever the base put there. The
    // caption and options stay as the base left them.
    AName = QStringLiteral("Groups");
}

void TCustomPersonsTable::BeforeAddNameField(QString &ACaption, TTlmFieldOptions &AOptions)
{
    TTlmTable::BeforeAddNameField(ACaption, AOptions);
    // Adds to the options instead of assigning new ones, so flags passed in or set by the base
    // class survive.
    AOptions = AOptions + TTlmFieldOptions{foWordsFirstCaps, foUseSuggestions};
}

// Extends the base parameters with the files attached to the current record and with the person
// concerned, given as this table together with the current record's id. The role table fills the
// same pair from the record it links to.
void TCustomPersonsTable::CurrentFillTriggerParams(TTriggerEventParams &AParams)
{
    TTlmTable::CurrentFillTriggerParams(AParams);
    AParams.SetFilesToAttachByRecordAttachedFiles(this, Cur());
    AParams.FPersonsTable = this;
    AParams.FPersons = {Cur()};
}

void TCustomPersonsTable::CurrentFillMacros(TMacros *AMacros)
{
    TTlmTable::CurrentFillMacros(AMacros);
    // The names below are filled for real values but are left out when macros are merely being
    // defined, so they do not appear among the definitions.
    if (AMacros->FillMode() == mfmDefine)
        return;
    // Templates may still use these CLIENT names. They point to the same fields as NAME1, NAME2,
    // NAME3 and NAMEF, and are marked as deprecated when added.
    const std::pair<const char *, TTlmField *> old[] = {{"CLIENTNAME", NameField()},
                                                        {"CLIENTNAME1", FName1},
                                                        {"CLIENTNAME2", FName2},
                                                        {"CLIENTNAME3", FName3},
                                                        {"CLIENTNAMEF", FNameF}};
    for (const auto &[macro, field] : old)
        AMacros->AddCur(QString::fromLatin1(macro), field, moDeprecated);
    // A missing birthday is passed explicitly as date 0 instead of reading the value of an empty
    // field.
    AMacros->AddDate(QStringLiteral("B"), QString(), FBirthday->IsNull() ? 0 : FBirthday->Value());
}

TTlmTable *TCustomPersonsTable::CreateGroupsTable(const QString &ATableName,
                                                  const QString &ACharName)
{
    // Without a database there is nowhere to create the table. Callers must be ready for a null
    // result.
    if (!DataBase())
        return nullptr;
    return DataBase()->CreateTable(nullptr, TableCreatorOf<TMarksTable>(),
                                   TTlmTableOptions(etoAllowImport) | etoSmallDictionary,
                                   ATableName, ACharName);
}

// Finds a cell by name, whether it is an ordinary field or one of the address groups. Fields are
// tried first, so a field would hide a group of the same name. Returns null for an unknown name.
TTlmCustomDataCell *TCustomPersonsTable::PersonCellByName(const QString &AName)
{
    if (TTlmField *field = FieldByName(AName))
        return field;
    // The address groups go by the names of their properties.
    const std::pair<QStringView, TTlmAddressFields *> groups[] = {
        {u"YAddr", FYAddr},
        {u"LAddr", FLAddr},
        {u"BirthAddr", FBirthAddr},
        {u"PrevLivingAddr", FPrevLivingAddr},
    };
    // Group names match without regard to case, and a group pointer that is null is passed over,
    // so the caller gets the ordinary null result.
    for (const auto &[name, group] : groups)
        if (group && AName.compare(name, Qt::CaseInsensitive) == 0)
            return group;
    return nullptr;
}

// Deactivates the named fields or address groups. It works on cells that already exist, so it has
// to be called after the fields are created. Names that are not found are skipped silently, which
// means a misspelled one simply has no effect.
void TCustomPersonsTable::SwitchOffFields(const QStringList &ANames)
{
    for (const QString &name : ANames)
        if (TTlmCustomDataCell *cell = PersonCellByName(name))
            cell->SetCustomActive(false);
}

// ---------------------------------------------------------------- ext persons

QString DirectorPostGenitive(const QString &APost)
{
    // The posts match the predefined values offered for DirectorPost in CreateMainFields; a post
    // added there needs its genitive here as well. Matching is exact and case-sensitive. Other
    // posts give an empty string, which BeforePost takes as "nothing to fill in".
    static const std::pair<QStringView, QStringView> posts[] = {
        {u"Директор", u"директора"},
        {u"Генеральный директор", u"генерального директора"},
        {u"Руководитель", u"руководителя"},
    };
    for (const auto &[post, genitive] : posts)
        if (APost == post)
            return genitive.toString();
    return {};
}

// Adds the organisation's details: registration codes, fax, director and bank account.
// TCustomPersonsTable::CreateFields calls it after the name fields exist, and the director fields
// below depend on that.
void TCustomExtPersonsTable::CreateMainFields()
{
    TCustomPersonsTable::CreateMainFields();
    // Collects the fields created here so that the module requirement can be applied to them in
    // one loop at the end. The text helper appends its field itself; a field made in another way,
    // like the fax, has to be appended by hand.
    QList<TTlmField *> fields;
    const auto text = [&](const char *AName, const QString &ACaption,
                          const TTlmFieldOptions &AOptions, const char *AMacro) {
        TTlmStringField *field = AddStringField(QString::fromLatin1(AName), ACaption, AOptions);
        field->SetMacro(QString::fromLatin1(AMacro));
        fields.append(field);
        return field;
    };
    FIsCompany = AddBooleanField(QStringLiteral("IsCompany"), QStringLiteral("Организация"),
                                 {foHideByDefault, foFilter});
    FIsCompany->SetMacro(QStringLiteral("ISCOMPANY"));
    fields.append(FIsCompany);
    FOGRN = text("OGRN", QStringLiteral("ОГРН или ОГРНИП"), {foMinor, foWidthSmaller}, "OGRN");
    FKPP = text("KPP", QStringLiteral("КПП"), {foMinor, foWidthSmaller}, "KPP");
    FOKPO = text("OKPO", QStringLiteral("ОКПО"), {foMinor, foWidthSmaller}, "OKPO");
    FFax = AddPhoneField(QStringLiteral("Fax"), QStringLiteral("Факс"), {foHideByDefault});
    FFax->SetMacro(QStringLiteral("FAX"));
    fields.append(FFax);
    FFullFaxSpecified = AddBooleanField(QStringLiteral("FullFaxSpecified"), QString(), {foHidden});
    FFax->SetFullSpecifiedField(FFullFaxSpecified);
    fields.append(FFullFaxSpecified);
    FWebsite = text("Website", QStringLiteral("Сайт"), {foMinor, foWebAddress}, "WEBSITE");
    const TTlmFieldOptions trimmed{foTrimLeft, foTrimRight, foRemoveDoubleSpaces};
    FDirector = text("Director", QStringLiteral("Руководитель"),
                     TTlmFieldOptions{foMinor, foWordsFirstCaps} + trimmed, "DIRECTOR");
    FDirector->SetDescription(QStringLiteral("ФИО руководителя."));
    FDirector1 = text("Director1", QStringLiteral("Руководитель: Фамилия"), {foHideByDefault},
                      "DIRECTOR1");
    FDirector2 =
        text("Director2", QStringLiteral("Руководитель: Имя"), {foHideByDefault}, "DIRECTOR2");
    FDirector3 = text("Director3", QStringLiteral("Руководитель: Отчество"), {foHideByDefault},
                      "DIRECTOR3");
    FDirectorF = text("DirectorF", QStringLiteral("Руководитель: Фамилия и инициалы"),
                      {foHideByDefault}, "DIRECTORF");
    // The director's name parts borrow the descriptions of the person's own name parts, in
    // matching order: surname, first name, middle name, short form. They are read now, so a
    // description changed later on the name fields does not carry over.
    const QString partsDescriptions[4] = {
        Name1()->Description(), Name2()->Description(), Name3()->Description(),
        NameF()->Description()};
    TTlmStringField *const parts[4] = {FDirector1, FDirector2, FDirector3, FDirectorF};
    for (int i = 0; i < 4; ++i) {
        TTlmStringField *field = parts[i];
        field->SetDescription(partsDescriptions[i]);
        // Works like the name parts of a person, with index 3 giving the surname and initials. The
        // index is captured by value because the loop variable is gone by the time the handler
        // runs.
        field->InitCalcByEvent({FDirector}, [this, field, i] {
            // The mirror image of the test in CreateNameFields: the director is split for an
            // organisation, and the record's own name for a person.
            if (FDirector->IsNull() || !CurrentIsCompany())
                return;
            QString names[3];
            ExtractFIO(FDirector->Value(), names[0], names[1], names[2]);
            field->SetValue(i < 3 ? names[i] : NameWithInitials(names[0], names[1], names[2]));
        });
    }
    FDirectorRP = text("DirectorRP", QStringLiteral("Руководитель в родительном падеже"),
                       TTlmFieldOptions{foHideByDefault, foWordsFirstCaps} + trimmed,
                       "DIRECTORRP");
    FDirectorRP->SetDescription(QStringLiteral("ФИО руководителя в родительном падеже."));
    FDirectorPost = text("DirectorPost", QStringLiteral("Должность руководителя"),
                         TTlmFieldOptions{foHideByDefault} + trimmed, "DIRECTORPOST");
    // These literals contain Cyrillic letters, so they are decoded as UTF-8. The fromLatin1 used
    // elsewhere suits only the ASCII field and macro names and would garble them.
    for (const char *post : {"Директор", "Генеральный директор", "Руководитель"})
        FDirectorPost->AddPredefinedValue(QString::fromUtf8(post));
    // No calculation is attached to this field: BeforePost writes it for the posts it knows, and
    // for others the user's own wording stays.
    FDirectorPostRP = text("DirectorPostRP", QStringLiteral("Должность в родительном падеже"),
                           {foHideByDefault}, "DIRECTORPOSTRP");
    FDirectorPostRP->SetDescription(QStringLiteral("Должность руководителя в родительном падеже."));
    FDirectorByDoc = text("DirectorByDoc", QStringLiteral("Действует на основании"),
                          TTlmFieldOptions{foHideByDefault} + trimmed, "DIRECTORBYDOC");
    for (const char *doc : {"устава", "доверенности"})
        FDirectorByDoc->AddPredefinedValue(QString::fromUtf8(doc));
    FRS = text("RS", QStringLiteral("Расчетный счет (р/с)"), {foMinor}, "RS");
    FBank = text("Bank", QStringLiteral("Наименование банка"), {foMinor}, "BANK");
    FBIK = text("BIK", QStringLiteral("БИК"), {foMinor}, "BIK");
    FBIK->SetDescription(QStringLiteral("Банковский идентификационный код"));
    FKS = text("KS", QStringLiteral("Корреспондентский счет (к/с)"), {foMinor}, "KS");
    // A table of the user's own companies keeps these fields without the module. The flag is read
    // once, here, so it must be set before the fields are created.
    if (!FIsOwnCompany)
        for (TTlmField *field : fields)
            field->NeedModule(kCompanyPersons);
}

// Overrides the test used by the calculated name fields. Their handlers are installed before
// CreateMainFields creates IsCompany, so the pointer test answers false, meaning a person, while
// the field does not exist yet.
bool TCustomExtPersonsTable::CurrentIsCompany()
{
    return FIsCompany && FIsCompany->Value();
}

void TCustomExtPersonsTable::BeforePost(qint32 AInsertingIndex, qint32 AEditingIndex)
{
    TCustomPersonsTable::BeforePost(AInsertingIndex, AEditingIndex);
    // The genitive is refreshed only when the post was changed in this edit, so a form corrected
    // by hand survives later edits of other fields. Records being loaded keep what they came with.
    if (Loading() || !FDirectorPost->Modified())
        return;
    // For example, "Генеральный директор" fills in "генерального директора". For a post outside
    // the list the result is empty and DirectorPostRP is left as it stands.
    const QString genitive = DirectorPostGenitive(FDirectorPost->Value());
    if (!genitive.isEmpty())
        FDirectorPostRP->SetValue(genitive);
}

// Marks the current record as an organisation and clears details that apply to a person, in a
// single edit. Either everything is posted, or the edit is cancelled and the exception goes on to
// the caller.
void TCustomExtPersonsTable::ConvertCurrentToCompany()
{
    // Kept outside the try block: if Edit itself throws, no edit has begun here that Cancel would
    // have to undo.
    Edit();
    try {
        FIsCompany->SetValue(true);
        // The list names its element type because it mixes string, date and enum fields with an
        // address group, and the compiler cannot deduce a common type from different pointers. The
        // name, contacts, INN and the registration and actual addresses are not in it and are
        // kept.
        for (TTlmCustomDataCell *cell :
             std::initializer_list<TTlmCustomDataCell *>{Gender(), Nationality(), PassportKind(),
                                                         PassportNumber(), PassportGivenBy(),
                                                         PassportFrom(), PassportTo(), Birthday(),
                                                         BirthAddr()})
            cell->Clear();
        Post();
    } catch (...) {
        Cancel();
        throw;
    }
}

// Reduces the list in place to the ids whose IsCompany flag equals AIsCompany. With ids 5, 7 and
// 9, where 7 is an organisation, asking for people leaves 5 and 9. An id that cannot be located is
// not removed.
void TCustomExtPersonsTable::FilterByIsCompany(TIDs &AIDs, bool AIsCompany)
{
    if (AIDs.isEmpty())
        return;
    // Held for the whole loop, because Locate selects the record whose flag FIsCompany->Value()
    // then reads.
    TTableReadLock lock(this);
    // Runs from the end so that removing an entry shifts only those already checked; a forward
    // loop would skip the entry after each removal.
    for (qsizetype i = AIDs.size() - 1; i >= 0; --i)
        if (Locate(AIDs[i]) && FIsCompany->Value() != AIsCompany)
            AIDs.removeAt(i);
}

// ---------------------------------------------------------------- roles

void TCustomPersonRolesTable::CreateFields()
{
    TTlmTable::CreateFields();
    CreatePersonFields();
    // Two parallel lists: names[i] is the name field of the table that refs[i] points to.
    // CreatePersonFields has to run before them, since GetPersonFields returns the fields it
    // creates.
    QList<TTlmRefField *> refs;
    QList<TTlmField *> names;
    GetPersonFields(refs, names);
    // The name of each reference's record, hidden; the shown name is the
    // first of them that has a value.
    TTlmFieldDynArray shown;
    for (int i = 0; i < refs.size() && i < names.size(); ++i) {
        // A reference whose target offers no name field has a null entry here. It still works as a
        // link but contributes nothing to the shown name.
        if (!names[i])
            continue;
        // The lookup field is named after its reference, so "ClientID" gives "ClientIDName".
        TTlmStringField *name =
            AddLookupStringField(refs[i]->FieldName() + QStringLiteral("Name"), refs[i]->Caption(),
                                 {foHidden}, refs[i], names[i]);
        // The name must depend on the same module as its reference, or it would remain available
        // where the link itself is not. A reference with no such dependency yields a default one.
        name->SetModuleDepending(refs[i]->ModuleDepending() ? *refs[i]->ModuleDepending()
                                                            : TModuleDepending());
        shown.append(name);
    }
    // The order of the list sets the priority: employee, then client, then partner. The field is
    // read-only because its value comes from the linked records.
    FName = AddAggregateStringField(QStringLiteral("Name"), LoadLocalizedString(sCustomPersonsName),
                                    {foReadOnly, foFixed, foShowInSelectForm}, shown, nullptr);
    FName->SetMacro(QStringLiteral("NAME"));
    SetDisplayNameField(FName);
    SetSortFieldsByDefault({FName});
}

void TCustomPersonRolesTable::CreatePersonFields()
{
    const TTlmFieldOptions options{foHideByDefault, foKey, foLinkToOwnerTable,
                                   foLinkToOwnerTableForceFillMacros,
                                   foLinkToOwnerTableNoArchiveByOwner};
    // The same member stands for a field called "EmployeeID" in the Users table and "PersonID" in
    // other role tables. Code that looks the field up by name has to allow for both, while the
    // macro is EMPLOYEE in either case.
    FEmployeeID = AddRefField(TableName() == QLatin1String("Users") ? QStringLiteral("EmployeeID")
                                                                    : QStringLiteral("PersonID"),
                              QStringLiteral("Сотрудник"),
                              LinkedTable(this, QStringLiteral("Persons")), options);
    FEmployeeID->SetMacro(QStringLiteral("EMPLOYEE"));
    FClientID = AddRefField(QStringLiteral("ClientID"), QStringLiteral("Клиент"),
                            LinkedTable(this, QStringLiteral("Clients")), options);
    FClientID->SetMacro(QStringLiteral("CLIENT"));
    FClientID->NeedModule(kCustomPersonsClients);
    FPartnerID = AddRefField(QStringLiteral("PartnerID"), QStringLiteral("Партнер"),
                             LinkedTable(this, QStringLiteral("Partners")), options);
    FPartnerID->SetMacro(QStringLiteral("PARTNER"));
    FPartnerID->NeedModule(kCustomPersonsPartners);
}

// Replaces the contents of both lists and keeps them the same length, so an index means the same
// reference in each.
void TCustomPersonRolesTable::GetPersonFields(QList<TTlmRefField *> &ARefFields,
                                              QList<TTlmField *> &ANameFields)
{
    ARefFields = {FEmployeeID, FClientID, FPartnerID};
    ANameFields.clear();
    for (TTlmRefField *ref : ARefFields) {
        // The cast also gives null when the reference has no target table. A null is appended
        // instead of being skipped, which keeps the two lists aligned.
        auto *table = dynamic_cast<TTlmCustomTable *>(ref->RefTo());
        ANameFields.append(table ? table->NameField() : nullptr);
    }
}

// Separates ordinary additions and deletions from bulk work: while records are loaded, duplicated
// or imported, the client role notifications are not sent.
bool TCustomPersonRolesTable::ConsidersClientRole() const
{
    return !Loading() && !Duplicating() && !Importing();
}

void TCustomPersonRolesTable::AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex)
{
    TTlmTable::AfterPost(AInsertingIndex, AEditingIndex);
    // A non-negative inserting index marks a new record, so ClientRoleAdded is called once the
    // role has been posted. Editing an existing role does not call it, even if the client link
    // changes.
    if (ConsidersClientRole() && AInsertingIndex >= 0 && !FClientID->IsNull())
        ClientRoleAdded();
}

// Reports the loss of a client role before the record goes, while FClientID can still be read.
void TCustomPersonRolesTable::BeforeDelete()
{
    TTlmTable::BeforeDelete();
    if (ConsidersClientRole() && !FClientID->IsNull())
        ClientRoleDeleting();
}

void TCustomPersonRolesTable::CurrentFillTriggerParams(TTriggerEventParams &AParams)
{
    TTlmTable::CurrentFillTriggerParams(AParams);
    // The first filled link, in the order employee, client, partner, supplies both the table and
    // the ids, so the ids belong to the table passed with them. If no link is filled, the
    // parameters stay as the base class set them.
    for (TTlmRefField *ref : {FEmployeeID, FClientID, FPartnerID}) {
        if (ref->IsNull())
            continue;
        AParams.FPersonsTable = dynamic_cast<TTlmTable *>(ref->RefTo());
        AParams.FPersons = ref->GetIDs();
        return;
    }
}

