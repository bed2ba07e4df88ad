#pragma once
// What a string edit asks for after a pause in typing and what a chosen
// suggestion gives its neighbours, without any window. The source is made on
// the edit's thread (it reads the database settings there) and the work then
// runs in a TSuggestionsTask:
//
//   auto work = SuggestionWork(SuggestionKindOf(options), texts, edit->text());
//   FCancel = TSuggestionsTask::Start(this, work, done);
#include "forms/binds/unSuggestions.h"

class TTlmFieldOptions;

enum TSuggestionKind { skNone, skEmail, skCountry, skRegion, skCity, skStreetAddress };

// By the first of foIsEmail, foIsCountry, foIsRegion, foIsCity and
// foIsStreetAddress present; skNone without foUseSuggestions.
TSuggestionKind SuggestionKindOf(const TTlmFieldOptions &AOptions);

// The texts of the edits of the same address group (empty without them).
struct TAddressTexts {
    QString Country, Region, City;
    bool operator==(const TAddressTexts &) const = default;
};

// What makes the current source; empty (the default): CreateSuggestions.
// Tests install a source of their own.
using TSuggestionsFactory = std::function<std::shared_ptr<TSuggestions>()>;
void SetSuggestionsFactory(TSuggestionsFactory AFactory);
// The current source (nullptr: none).
std::shared_ptr<TSuggestions> CurrentSuggestions();

// The lookup of AText for the kind with the current source; empty (no work)
// for skNone or when there is no source.
TSuggestionsTask::TWork SuggestionWork(TSuggestionKind AKind, const TAddressTexts &ANeighbours,
                                       const QString &AText);
// The same with a given source, which the work then owns.
TSuggestionsTask::TWork SuggestionWorkWith(std::shared_ptr<TSuggestions> ASource,
                                           TSuggestionKind AKind, const TAddressTexts &ANeighbours,
                                           const QString &AText);

// What choosing ASuggestion writes into the neighbouring edits: a region its
// country; a city its country and region; a street address all three. False
// (ANeighbours unchanged) for other items.
bool ApplySuggestionToNeighbours(const TSuggestion &ASuggestion, TAddressTexts &ANeighbours);
