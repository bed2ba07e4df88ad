#pragma once
// Completions offered while the user types a name, a company, an e-mail
// address, a country, a region, a city or a street address. A source is chosen
// by the database-wide settings: the built-in dictionaries or the DaData
// service. Answers are cached for the whole run, per query; a failed service
// reply is not kept, so the same query is asked again.
//
// The queries are synchronous and may run on any thread; the record window
// runs them in a TSuggestionsTask and gets the result back on its own thread:
//
//   TSuggestionList list;
//   if (GetCitySuggestions(country, region, text, list)) …
#include "base/values/cuDateTime.h"

#include <QList>
#include <QPointer>
#include <QRunnable>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

struct TSuggestionItem {
    virtual ~TSuggestionItem() = default;
    bool Active = true;
    QString SubText; // the grey second line under the suggestion
};

struct TNameSuggestionItem : TSuggestionItem {
    int Gender = 0; // 0 unknown, 1 male, 2 female
};

struct TRegionSuggestionItem : TSuggestionItem {
    QString Country;
};

struct TCitySuggestionItem : TSuggestionItem {
    QString Country, Region;
};

struct TStreetAddressSuggestionItem : TSuggestionItem {
    QString Country, Region, City;
};

struct TCompanySuggestionItem : TSuggestionItem {
    QString Director, DirectorPost, INN, OGRN, KPP, OKPO, RS, Bank, BIK, KS;
    QString Country, Region, City, StreetAddress;
};

// One suggestion: its text and, for most kinds, an item with its details.
// Items are shared with the cache and never changed after it is filled.
struct TSuggestion {
    QString Text;
    std::shared_ptr<const TSuggestionItem> Item;
};
using TSuggestionList = QList<TSuggestion>;

// The texts alone, in order (the drop-down list's lines).
QStringList SuggestionTexts(const TSuggestionList &AList);

// One cached answer.
struct TSuggestionRequest {
    TDateTime DateTime = 0; // local time when it was asked
    QString Query;          // the cache key
    TSuggestionList Items;
    bool Filled = false; // false while its source is still answering
};

class TSuggestions
{
public:
    virtual ~TSuggestions() = default;

    // Each fills Suggestions() from the cache or, on a miss, from the source.
    void Name(const QString &AQuery);
    void Company(const QString &AQuery);
    void Email(const QString &AQuery);
    void Country(const QString &AQuery);
    void Region(const QString &ACountry, const QString &AQuery);
    void City(const QString &ACountry, const QString &ARegion, const QString &AQuery);
    void StreetAddress(const QString &ACountry, const QString &ARegion, const QString &AQuery,
                       const QString &ACity);

    const TSuggestionList &Suggestions() const { return FSuggestions; }
    int MaxCount() const { return FMaxCount; }

    virtual QString PrepareCity(const QString &ACity) { return ACity; }
    virtual QString PrepareRegion(const QString &ARegion) { return ARegion; }

protected:
    // Each adds to AItems and answers false when the source failed (the
    // answer is then not cached). The base offers nothing.
    virtual bool DoCity(const QString &ACountry, const QString &ARegion, TSuggestionList &AItems,
                        const QString &AQuery);
    virtual bool DoCompany(const QString &AQuery, TSuggestionList &AItems);
    virtual bool DoCountry(const QString &AQuery, TSuggestionList &AItems);
    virtual bool DoEmail(const QString &AQuery, TSuggestionList &AItems);
    virtual bool DoName(const QString &AQuery, TSuggestionList &AItems);
    virtual bool DoRegion(const QString &ACountry, const QString &AQuery, TSuggestionList &AItems);
    virtual bool DoStreetAddress(const QString &ACountry, const QString &ARegion,
                                 TSuggestionList &AItems, const QString &AQuery,
                                 const QString &ACity);

    TSuggestionList FSuggestions;
    int FMaxCount = 16;

private:
    void Cached(const QString &AKey, const std::function<bool(TSuggestionList &)> &AFill);
};

// The built-in dictionaries: names, countries, regions and cities.
class TInternalSuggestions : public TSuggestions
{
public:
    QString PrepareCity(const QString &ACity) override;
    QString PrepareRegion(const QString &ARegion) override;

protected:
    bool DoCity(const QString &ACountry, const QString &ARegion, TSuggestionList &AItems,
                const QString &AQuery) override;
    bool DoCountry(const QString &AQuery, TSuggestionList &AItems) override;
    bool DoName(const QString &AQuery, TSuggestionList &AItems) override;
    bool DoRegion(const QString &ACountry, const QString &AQuery, TSuggestionList &AItems) override;
};

// The number PersonFillMethod takes for each source.
enum TPersonFillMethod { pfmInternal = 0, pfmDaData = 1, pfmOff = 100 };

// The source for the given settings (nullptr: none). AMakerHosted: the open
// account is kept on the maker's hosted store. The service needs a host and a
// token; without either the dictionaries answer.
std::unique_ptr<TSuggestions> CreateSuggestionsFor(int AMethod, bool AUseMakerKey,
                                                   const QString &AOwnKey, bool AMakerHosted);
// The source for the open database's settings and account.
std::unique_ptr<TSuggestions> CreateSuggestions();

// Each asks the current source and copies its answer into AList; false when
// the query is too short or there is no source.
bool GetNameSuggestions(const QString &AQuery, TSuggestionList &AList);
bool GetCompanySuggestions(const QString &AQuery, TSuggestionList &AList);
bool GetEmailSuggestions(const QString &AQuery, TSuggestionList &AList);
bool GetCountrySuggestions(const QString &AQuery, TSuggestionList &AList);
bool GetRegionSuggestions(const QString &ACountry, const QString &AQuery, TSuggestionList &AList);
bool GetCitySuggestions(const QString &ACountry, const QString &ARegion, const QString &AQuery,
                        TSuggestionList &AList);
// Without an answer for a city and a region, asked once more without the region.
bool GetStreetAddressSuggestions(const QString &ACountry, const QString &ARegion,
                                 const QString &ACity, TSuggestionList &AList,
                                 const QString &AQuery);

// The same routines with a given source (tests, benchmarks); ASource may be
// nullptr.
bool SuggestNames(TSuggestions *ASource, const QString &AQuery, TSuggestionList &AList);
bool SuggestCompanies(TSuggestions *ASource, const QString &AQuery, TSuggestionList &AList);
bool SuggestEmails(TSuggestions *ASource, const QString &AQuery, TSuggestionList &AList);
bool SuggestCountries(TSuggestions *ASource, const QString &AQuery, TSuggestionList &AList);
bool SuggestRegions(TSuggestions *ASource, const QString &ACountry, const QString &AQuery,
                    TSuggestionList &AList);
bool SuggestCities(TSuggestions *ASource, const QString &ACountry, const QString &ARegion,
                   const QString &AQuery, TSuggestionList &AList);
bool SuggestStreetAddresses(TSuggestions *ASource, const QString &ACountry, const QString &ARegion,
                            const QString &ACity, TSuggestionList &AList, const QString &AQuery);

// Drops every cached answer (tests; the program keeps them to the end).
void ClearSuggestionsCache();

// A query run on the thread pool. The work runs there; the result is handed
// to AReceiver's thread by a queued call, unless the cancel flag Start
// returns was set first or AReceiver is gone.
class TSuggestionsTask : public QRunnable
{
public:
    using TWork = std::function<bool(TSuggestionList &)>;
    using TDone = std::function<void(bool, const TSuggestionList &)>;

    // Starts the task on the global pool; the pool frees it.
    static std::shared_ptr<std::atomic_bool> Start(QObject *AReceiver, TWork AWork, TDone ADone);

    void run() override;

private:
    TSuggestionsTask(QObject *AReceiver, TWork AWork, TDone ADone);

    QPointer<QObject> FReceiver;
    TWork FWork;
    TDone FDone;
    std::shared_ptr<std::atomic_bool> FCancelled;
};
