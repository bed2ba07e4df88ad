/*
 * Answers type-ahead queries from a source picked by the settings and keeps the answers in one
 * cache shared by the whole process. A Get routine checks the query, builds a source and hands
 * both to the matching Suggest routine; the source's public method goes through Cached, which
 * calls its Do method on a miss. The dictionary source scans its tables under one lock, while the
 * cache has another that is released while a source answers, so neither is taken with the other
 * held. TSuggestionsTask runs any such work on the thread pool and posts the result to the
 * application's thread.
 */
#include "forms/binds/unSuggestions.h"

#include "base/net/cuDateTimeObject.h"
#include "base/process/cuLog.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/binds/unDaDataSuggestions.h"
#include "model/settings/unDictionaries.h"
#include "model/settings/unGenTable.h"
#include "shell/unDataBaseAccounts.h"
#include "shell/unGlobal.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>

namespace
{

// The answers of the run. An entry is appended before its source answers and
// marked filled after; a lookup that meets an unfilled entry waits for it, and
// a failed entry is removed again.
struct TSuggCache {
    // Guards the list and also the Items and Filled fields of the entries in it, since those are
    // written by one thread and read by others.
    std::mutex Lock;
    // Signalled when an entry is filled and also when one is dropped after a failure, so that
    // waiters wake in both cases.
    std::condition_variable Filled;
    QList<std::shared_ptr<TSuggestionRequest>> Requests;
};

// A function-local static is built on the first call, and the language makes that safe when
// several threads call at once.
TSuggCache &SuggCache()
{
    static TSuggCache cache;
    return cache;
}

// The shared dictionaries are made on first use and read through a table
// cursor: every internal pass holds this lock.
std::mutex &SuggDictLock()
{
    // This mutex is not recursive: a Do method that holds it must not call another that takes it,
    // or the thread blocks on itself.
    static std::mutex lock;
    return lock;
}

const QString SuggTab = QStringLiteral("\t");

// Without a comma the text comes back whole; with one in first place the result is empty.
QString SuggCutAtComma(const QString &AText)
{
    const int comma = AText.indexOf(u',');
    return comma < 0 ? AText : AText.left(comma);
}

// Only the first letter changes and the rest is kept as typed, so "пЕТР" becomes "ПЕТР".
QString SuggFirstUpper(const QString &AWord)
{
    return AWord.isEmpty() ? AWord : AWord.left(1).toUpper() + AWord.mid(1);
}

// Every name in ADict (upper-cased compare) starting with the query, then,
// when AContains, those holding it further on; at most AMax in AList.
template <class TMake>
void SuggScan(TTlmTable *ADict, const QString &AQuery, bool AContains, int AMax,
              TSuggestionList &AList, TMake AMake)
{
    // A null dictionary counts as one without matches, and AList stays as it was.
    if (!ADict)
        return;
    const QString query = AQuery.toUpper();
    // Pass 0 takes matches at position 0 and pass 1 those at a later position, so a record is not
    // added twice and the names that start with the query come first. For "ка", "Казань" is found
    // in pass 0 and "Москва" in neither. The table's read lock is taken anew for each pass.
    for (int pass = 0; pass < (AContains ? 2 : 1); ++pass) {
        TTableReadLock lock(ADict);
        bool stop = false;
        ADict->ForEachRead(
            [&] {
                // The limit counts what AList already holds, including matches from the first
                // pass. It is tested before a record is read, so a full list ends the scan at the
                // next record.
                if (AList.size() >= AMax) {
                    stop = true;
                    return;
                }
                const QString name = ADict->NameField()->Value();
                const int at = name.toUpper().indexOf(query);
                // AMake runs while the cursor is still on the matching record, so it may read
                // other fields of that record, as DoCity does for the region.
                if (pass == 0 ? at == 0 : at > 0)
                    AList.append(AMake(name));
            },
            feoNoSetWaitCursor, stop);
    }
}

// Gives an empty code for an unknown country, dropping whatever the failed lookup left behind. It
// reads a shared dictionary, so the caller must hold SuggDictLock, as DoRegion and DoCity do.
QString SuggCountryCode(const QString &ACountry)
{
    QString code;
    if (!CountryDict()->GetCodeByName(ACountry, code))
        code.clear();
    return code;
}

const QString SuggRussia = QStringLiteral("Россия");

} // namespace

// ---------------------------------------------------------------- TSuggestions

QStringList SuggestionTexts(const TSuggestionList &AList)
{
    QStringList texts;
    texts.reserve(AList.size());
    for (const TSuggestion &suggestion : AList)
        texts.append(suggestion.Text);
    return texts;
}

// Looks AKey up and calls AFill only if no entry has it, so threads asking the same key at once
// share one request to the source. AFill must not come back here with the same key: it would wait
// for its own unfilled entry for ever. If AFill throws, FSuggestions keeps its previous value.
void TSuggestions::Cached(const QString &AKey, const std::function<bool(TSuggestionList &)> &AFill)
{
    TSuggCache &cache = SuggCache();
    std::shared_ptr<TSuggestionRequest> request;
    {
        std::unique_lock lock(cache.Lock);
        // Each wake-up searches the list from scratch, because the signal may concern another key
        // or the awaited entry may have failed and gone. In the latter case nothing is found, and
        // this thread leaves the loop to ask the source itself.
        for (;;) {
            std::shared_ptr<TSuggestionRequest> found;
            for (int i = cache.Requests.size() - 1; i >= 0 && !found; --i)
                if (cache.Requests[i]->Query == AKey)
                    found = cache.Requests[i];
            if (!found)
                break;
            if (found->Filled) {
                LogInfo(QStringLiteral("Suggestions.CachedFound"));
                FSuggestions = found->Items;
                return;
            }
            cache.Filled.wait(lock);
        }
        request = std::make_shared<TSuggestionRequest>();
        request->DateTime = LocalDateTimeNow();
        request->Query = AKey;
        // The unfilled entry goes in under the same lock as the search that missed, so two threads
        // cannot both decide to fill one key.
        cache.Requests.append(request);
    }
    TSuggestionList items;
    bool ok = false;
    try {
        // Called without the cache lock, so a slow source does not hold up lookups of other keys.
        ok = AFill(items);
    } catch (...) {
        // The entry must go before the exception travels on, or the threads waiting for it would
        // never wake to a result.
        std::lock_guard lock(cache.Lock);
        cache.Requests.removeOne(request);
        cache.Filled.notify_all();
        throw;
    }
    {
        std::lock_guard lock(cache.Lock);
        if (ok) {
            // Items is set before Filled within one locked section, so a lookup that sees Filled
            // also sees the complete list.
            request->Items = items;
            request->Filled = true;
        } else {
            cache.Requests.removeOne(request);
        }
        cache.Filled.notify_all();
    }
    // Also done when the source failed: the caller then gets whatever AFill had added, though
    // nothing stays in the cache.
    FSuggestions = items;
}

void TSuggestions::Name(const QString &AQuery)
{
    Cached(AQuery, [&](TSuggestionList &AItems) { return DoName(AQuery, AItems); });
}

void TSuggestions::Company(const QString &AQuery)
{
    Cached(AQuery, [&](TSuggestionList &AItems) { return DoCompany(AQuery, AItems); });
}

void TSuggestions::Email(const QString &AQuery)
{
    Cached(AQuery, [&](TSuggestionList &AItems) { return DoEmail(AQuery, AItems); });
}

void TSuggestions::Country(const QString &AQuery)
{
    Cached(AQuery, [&](TSuggestionList &AItems) { return DoCountry(AQuery, AItems); });
}

void TSuggestions::Region(const QString &ACountry, const QString &AQuery)
{
    // The tab keeps the parts apart: country "a" with query "bc" and country "ab" with query "c"
    // would otherwise give the same key.
    Cached(ACountry + SuggTab + AQuery,
           [&](TSuggestionList &AItems) { return DoRegion(ACountry, AQuery, AItems); });
}

void TSuggestions::City(const QString &ACountry, const QString &ARegion, const QString &AQuery)
{
    // The key uses the region as passed in, and PrepareRegion runs only on a miss. Two spellings
    // of one region therefore have separate entries even if they are prepared to the same text.
    Cached(ACountry + SuggTab + ARegion + SuggTab + AQuery, [&](TSuggestionList &AItems) {
        return DoCity(ACountry, PrepareRegion(ARegion), AItems, AQuery);
    });
}

void TSuggestions::StreetAddress(const QString &ACountry, const QString &ARegion,
                                 const QString &AQuery, const QString &ACity)
{
    Cached(ACountry + SuggTab + ARegion + SuggTab + ACity + SuggTab + AQuery,
           [&](TSuggestionList &AItems) {
               return DoStreetAddress(ACountry, PrepareRegion(ARegion), AItems, AQuery,
                                      PrepareCity(ACity));
           });
}

// The base versions answer true with nothing added, which counts as a success, so the empty answer
// is cached. A source overrides only the kinds it can serve; the dictionary source leaves
// companies, e-mails and street addresses to these.
bool TSuggestions::DoCity(const QString &, const QString &, TSuggestionList &, const QString &)
{
    return true;
}

bool TSuggestions::DoCompany(const QString &, TSuggestionList &)
{
    return true;
}

bool TSuggestions::DoCountry(const QString &, TSuggestionList &)
{
    return true;
}

bool TSuggestions::DoEmail(const QString &, TSuggestionList &)
{
    return true;
}

bool TSuggestions::DoName(const QString &, TSuggestionList &)
{
    return true;
}

bool TSuggestions::DoRegion(const QString &, const QString &, TSuggestionList &)
{
    return true;
}

bool TSuggestions::DoStreetAddress(const QString &, const QString &, TSuggestionList &,
                                   const QString &, const QString &)
{
    return true;
}

// ---------------------------------------------------------------- internal

QString TInternalSuggestions::PrepareRegion(const QString &ARegion)
{
    // Brings a shortened region name to its full form for the dictionary lookup: "Московская обл,
    // Клин" is cut to "Московская обл" and becomes "Московская область".
    QString region = SuggCutAtComma(ARegion);
    if (region.endsWith(u" обл"))
        region += QStringLiteral("асть");
    else if (region.startsWith(u"респ "))
        region = QStringLiteral("Республика ") + region.mid(5);
    return region;
}

QString TInternalSuggestions::PrepareCity(const QString &ACity)
{
    // Reduces an address part to the bare town name: "г Казань мкр Юг, 5" loses the text from the
    // comma, then the district, then the prefix, leaving "Казань".
    QString city = SuggCutAtComma(ACity);
    const int district = city.indexOf(u" мкр ");
    if (district >= 0)
        city = city.left(district);
    for (const QString &prefix : {QStringLiteral("г "), QStringLiteral("село "),
                                  QStringLiteral("хутор "), QStringLiteral("поселок ")}) {
        // At most one prefix is removed. Each includes its trailing space, so a name that merely
        // begins with the same letters is kept whole.
        if (city.startsWith(prefix)) {
            city = city.mid(prefix.size());
            break;
        }
    }
    return city;
}

bool TInternalSuggestions::DoCountry(const QString &AQuery, TSuggestionList &AItems)
{
    std::lock_guard lock(SuggDictLock());
    // Countries are matched by their beginning only and carry no details, hence the null item that
    // users of the list must allow for.
    SuggScan(CountryDict(), AQuery, false, FMaxCount, AItems, [](const QString &AName) {
        return TSuggestion{AName, nullptr};
    });
    return true;
}

bool TInternalSuggestions::DoRegion(const QString &ACountry, const QString &AQuery,
                                    TSuggestionList &AItems)
{
    std::lock_guard lock(SuggDictLock());
    // Names starting with the query come first, then those that contain it, up to FMaxCount in
    // all.
    SuggScan(RegionDict(SuggCountryCode(ACountry)), AQuery, true, FMaxCount, AItems,
             [](const QString &AName) {
                 auto item = std::make_shared<TRegionSuggestionItem>();
                 item->Country = SuggRussia;
                 item->SubText = SuggRussia + QStringLiteral(", ") + AName;
                 return TSuggestion{AName, item};
             });
    return true;
}

bool TInternalSuggestions::DoCity(const QString &ACountry, const QString &ARegion,
                                  TSuggestionList &AItems, const QString &AQuery)
{
    std::lock_guard lock(SuggDictLock());
    const QString countryCode = SuggCountryCode(ACountry);
    QString regionCode;
    // ARegion arrives already passed through PrepareRegion by City. A region that is empty or not
    // found leaves the code empty, which selects the list of all cities below.
    if (!RegionDict(countryCode)->GetCodeByName(ARegion, regionCode))
        regionCode.clear();
    TTlmTable *dict = nullptr;
    // Set only when all cities are searched; the lambda below uses it to tell where the region's
    // name comes from.
    TAllCitiesDict *all = nullptr;
    if (!regionCode.isEmpty())
        dict = CityByRegionDict(countryCode, regionCode);
    else
        dict = all = AllCitiesDict();
    SuggScan(dict, AQuery, true, FMaxCount, AItems, [&](const QString &AName) {
        auto item = std::make_shared<TCitySuggestionItem>();
        item->Country = SuggRussia;
        // In the list of all cities the region belongs to the current record, so it must be read
        // during the scan. Otherwise every match lies in the requested region.
        item->Region = all ? all->Region()->Value() : ARegion;
        item->SubText = item->Country + QStringLiteral(", ") + item->Region;
        return TSuggestion{AName, item};
    });
    return true;
}

// Splits the query into surname, first name and patronymic, guesses the gender and completes the
// last part begun. For "иванов пет" the parts are "Иванов", "Пет" and an empty one; the ending
// "ов" means male, so male names starting with "Пет" are offered, each with "Иванов " in front.
bool TInternalSuggestions::DoName(const QString &AQuery, TSuggestionList &AItems)
{
    QString text = AQuery.trimmed();
    // Runs of spaces are reduced to one first, as split would otherwise yield empty words and
    // shift the parts.
    while (text.contains(u"  "))
        text.replace(QStringLiteral("  "), QStringLiteral(" "));
    QStringList words = text.split(u' ');
    // Anything past the third word is joined to it, so "а б в г" gives "а", "б" and "в г".
    // Together with the padding below this leaves exactly three words, which the indexing relies
    // on.
    while (words.size() > 3)
        words[2] += u' ' + words.takeAt(3);
    while (words.size() < 3)
        words.append(QString());
    for (QString &word : words)
        word = SuggFirstUpper(word.trimmed());
    const QString &surname = words[0];
    const QString &firstName = words[1];
    const QString &patronymic = words[2];

    // 0 stands for undecided and makes both the male and the female lists be asked; 1 and 2
    // restrict the answer to one of them.
    int gender = 0;
    if (surname.endsWith(u"ов") || surname.endsWith(u"ин") || surname.endsWith(u"кий"))
        gender = 1;
    else if (surname.endsWith(u"ова") || surname.endsWith(u"ина") || surname.endsWith(u"кая"))
        gender = 2;

    std::lock_guard lock(SuggDictLock());
    // Adds the dictionary's completions of AStart with the words already typed in front, since a
    // suggestion's text is the whole name. The limit is shared by the calls, and male entries are
    // added before female ones.
    auto add = [&](TPersonNameDict *ADict, const QString &AStart, const QString &APrefix,
                   int AGender) {
        QStringList names;
        ADict->GetStartedFrom(AStart, names);
        for (const QString &name : names) {
            if (AItems.size() >= FMaxCount)
                return;
            auto item = std::make_shared<TNameSuggestionItem>();
            item->Gender = AGender;
            const QString text = APrefix + name;
            item->SubText =
                text + (AGender == 1 ? QStringLiteral(", муж.") : QStringLiteral(", жен."));
            AItems.append({text, item});
        }
    };
    if (!patronymic.isEmpty()) {
        // The first name is consulted only if the surname did not decide. A name found in both
        // dictionaries goes to 1 and back to 0, so both kinds of patronymic are offered, just as
        // for a name found in neither.
        if (gender == 0) {
            if (RusMaleNamesDict()->HasName(firstName))
                gender = 1;
            if (RusFemaleNamesDict()->HasName(firstName))
                gender = gender == 1 ? 0 : 2;
        }
        const QString prefix = surname + u' ' + firstName + u' ';
        if (gender != 2)
            add(RusMalePatroNamesDict(), patronymic, prefix, 1);
        if (gender != 1)
            add(RusFemalePatroNamesDict(), patronymic, prefix, 2);
    } else if (gender != 0 || !firstName.isEmpty() || AQuery.endsWith(u' ')) {
        // Reached without a patronymic, once the surname's ending settles the gender, a first name
        // is begun or the query ends in a space. The space is tested on the untrimmed query, so
        // "Зима" offers nothing while "Зима " offers first names of both genders.
        const QString prefix = surname + u' ';
        if (gender != 2)
            add(RusMaleNamesDict(), firstName, prefix, 1);
        if (gender != 1)
            add(RusFemaleNamesDict(), firstName, prefix, 2);
    }
    return true;
}

// ---------------------------------------------------------------- choosing a source

std::unique_ptr<TSuggestions> CreateSuggestionsFor(int AMethod, bool AUseMakerKey,
                                                   const QString &AOwnKey, bool AMakerHosted)
{
    QString token;
    // This block must come before the tests below, because it may turn the method into
    // pfmInternal. That happens when the host is empty, when the own key is blank after trimming,
    // or when the maker's key is asked for and the account is not maker-hosted.
    if (AMethod == pfmDaData) {
        if (AUseMakerKey)
            token = AMakerHosted ? DaDataBuiltInToken() : QString();
        else
            token = AOwnKey.trimmed();
        if (token.isEmpty() || DaDataHost().isEmpty())
            AMethod = pfmInternal;
    }
    if (AMethod == pfmInternal)
        return std::make_unique<TInternalSuggestions>();
    if (AMethod == pfmDaData)
        return std::make_unique<TDaDataSuggestions>(token);
    // Reached for pfmOff and for any number that is not a known method; callers take the null
    // pointer as no source.
    return nullptr;
}

std::unique_ptr<TSuggestions> CreateSuggestions()
{
    TGenTable *gen = Gen();
    if (!gen)
        return nullptr;
    // Stays false without a global object or an active account, and then the maker's key cannot be
    // used.
    bool makerHosted = false;
    if (TGlobal *global = Global()) {
        if (TDataBaseAccount *account = global->DataBaseAccounts().ActiveAccount())
            makerHosted = account->KeyInfo().Server.Host == rhBrinmoor;
    }
    return CreateSuggestionsFor(gen->PersonFillMethod()->Value(),
                                gen->DaDataUseBrinmoorAPIKey()->Value(),
                                gen->DaDataOwnAPIKey()->Value(), makerHosted);
}

// ---------------------------------------------------------------- query routines

namespace
{

// True means that a source was asked, not that it found anything; AList is then replaced, possibly
// by an empty list. Without a source AList is left untouched.
bool SuggQuery(TSuggestions *ASource, TSuggestionList &AList,
               const std::function<void(TSuggestions &)> &AQuery)
{
    if (!ASource)
        return false;
    AQuery(*ASource);
    AList = ASource->Suggestions();
    return true;
}

bool SuggNotBlank(const QString &AText)
{
    return !AText.trimmed().isEmpty();
}

} // namespace

bool SuggestNames(TSuggestions *ASource, const QString &AQuery, TSuggestionList &AList)
{
    // Names need two characters, companies below need three.
    return AQuery.size() >= 2 &&
           SuggQuery(ASource, AList, [&](TSuggestions &S) { S.Name(AQuery); });
}

bool SuggestCompanies(TSuggestions *ASource, const QString &AQuery, TSuggestionList &AList)
{
    return AQuery.size() > 2 &&
           SuggQuery(ASource, AList, [&](TSuggestions &S) { S.Company(AQuery); });
}

bool SuggestEmails(TSuggestions *ASource, const QString &AQuery, TSuggestionList &AList)
{
    // The search for the sign starts at index 1, so at least one character must precede it: "a@"
    // is accepted and "@a" is not.
    return AQuery.size() >= 2 && AQuery.indexOf(u'@', 1) >= 1 &&
           SuggQuery(ASource, AList, [&](TSuggestions &S) { S.Email(AQuery); });
}

bool SuggestCountries(TSuggestions *ASource, const QString &AQuery, TSuggestionList &AList)
{
    return SuggNotBlank(AQuery) &&
           SuggQuery(ASource, AList, [&](TSuggestions &S) { S.Country(AQuery); });
}

bool SuggestRegions(TSuggestions *ASource, const QString &ACountry, const QString &AQuery,
                    TSuggestionList &AList)
{
    return SuggNotBlank(AQuery) &&
           SuggQuery(ASource, AList, [&](TSuggestions &S) { S.Region(ACountry, AQuery); });
}

bool SuggestCities(TSuggestions *ASource, const QString &ACountry, const QString &ARegion,
                   const QString &AQuery, TSuggestionList &AList)
{
    return SuggNotBlank(AQuery) &&
           SuggQuery(ASource, AList, [&](TSuggestions &S) { S.City(ACountry, ARegion, AQuery); });
}

bool SuggestStreetAddresses(TSuggestions *ASource, const QString &ACountry, const QString &ARegion,
                            const QString &ACity, TSuggestionList &AList, const QString &AQuery)
{
    return SuggNotBlank(AQuery) && SuggQuery(ASource, AList, [&](TSuggestions &S) {
               S.StreetAddress(ACountry, ARegion, AQuery, ACity);
               // The retry keeps the city, so it runs only if there is one to narrow the search
               // and a region to leave out. Its key has an empty region and is cached separately.
               // AList is copied after both calls and so receives the second answer.
               if (S.Suggestions().isEmpty() && !ACity.isEmpty() && !ARegion.isEmpty())
                   S.StreetAddress(ACountry, QString(), AQuery, ACity);
           });
}

bool GetNameSuggestions(const QString &AQuery, TSuggestionList &AList)
{
    // The length is tested here as well as in SuggestNames, so that no source is built for a query
    // that is too short. The temporary source lives until the call returns, and AList holds its
    // own copy of the answer. The other Get routines work alike.
    return AQuery.size() >= 2 && SuggestNames(CreateSuggestions().get(), AQuery, AList);
}

bool GetCompanySuggestions(const QString &AQuery, TSuggestionList &AList)
{
    return AQuery.size() > 2 && SuggestCompanies(CreateSuggestions().get(), AQuery, AList);
}

bool GetEmailSuggestions(const QString &AQuery, TSuggestionList &AList)
{
    return AQuery.size() >= 2 && AQuery.indexOf(u'@', 1) >= 1 &&
           SuggestEmails(CreateSuggestions().get(), AQuery, AList);
}

bool GetCountrySuggestions(const QString &AQuery, TSuggestionList &AList)
{
    return SuggNotBlank(AQuery) && SuggestCountries(CreateSuggestions().get(), AQuery, AList);
}

bool GetRegionSuggestions(const QString &ACountry, const QString &AQuery, TSuggestionList &AList)
{
    return SuggNotBlank(AQuery) &&
           SuggestRegions(CreateSuggestions().get(), ACountry, AQuery, AList);
}

bool GetCitySuggestions(const QString &ACountry, const QString &ARegion, const QString &AQuery,
                        TSuggestionList &AList)
{
    return SuggNotBlank(AQuery) &&
           SuggestCities(CreateSuggestions().get(), ACountry, ARegion, AQuery, AList);
}

bool GetStreetAddressSuggestions(const QString &ACountry, const QString &ARegion,
                                 const QString &ACity, TSuggestionList &AList,
                                 const QString &AQuery)
{
    return SuggNotBlank(AQuery) && SuggestStreetAddresses(CreateSuggestions().get(), ACountry,
                                                          ARegion, ACity, AList, AQuery);
}

void ClearSuggestionsCache()
{
    // An entry unfilled at this moment is filled later as usual and then serves lookups, so
    // answers already under way outlive the clearing.
    TSuggCache &cache = SuggCache();
    std::lock_guard lock(cache.Lock);
    // Entries still being filled stay, so their lookups can finish.
    cache.Requests.removeIf([](const auto &ARequest) { return ARequest->Filled; });
}

// ---------------------------------------------------------------- task

TSuggestionsTask::TSuggestionsTask(QObject *AReceiver, TWork AWork, TDone ADone)
    : FReceiver(AReceiver), FWork(std::move(AWork)), FDone(std::move(ADone)),
      FCancelled(std::make_shared<std::atomic_bool>(false))
{
    setAutoDelete(true);
}

std::shared_ptr<std::atomic_bool> TSuggestionsTask::Start(QObject *AReceiver, TWork AWork,
                                                          TDone ADone)
{
    auto *task = new TSuggestionsTask(AReceiver, std::move(AWork), std::move(ADone));
    // The flag is copied before the task is started: the pool may run and delete the task at once,
    // after which its fields must not be touched.
    std::shared_ptr<std::atomic_bool> cancelled = task->FCancelled;
    QThreadPool::globalInstance()->start(task);
    return cancelled;
}

void TSuggestionsTask::run()
{
    // Cancelling does not interrupt work in progress. The flag is tested here, after the work and
    // once more on the application's thread, so a cancel at any of these stages keeps FDone from
    // being called.
    if (*FCancelled)
        return;
    TSuggestionList list;
    bool ok = false;
    try {
        ok = FWork(list);
    } catch (const std::exception &E) {
        // A failure that arrives as a standard exception is still reported to the receiver, as
        // false with an empty list.
        LogException(E);
        ok = false;
        list.clear();
    }
    // Without an application object there is no thread to post to, and the result is dropped.
    if (*FCancelled || !QCoreApplication::instance())
        return;
    // The receiver is looked at only on the application's thread, where it
    // lives.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [receiver = FReceiver, done = FDone, cancelled = FCancelled, ok, list] {
            // The lambda holds copies of the fields, since the pool deletes the task after run
            // returns. The flag is read again because the receiver may have cancelled while the
            // call was queued.
            if (receiver && !*cancelled)
                done(ok, list);
        },
        Qt::QueuedConnection);
}
