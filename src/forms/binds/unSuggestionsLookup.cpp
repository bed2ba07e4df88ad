/*
 * Turns an address or e-mail edit into a background lookup and carries a chosen suggestion back to
 * the neighbouring edits. The field's options give a kind, the kind and the current texts become a
 * work object, and running that work queries the source it holds. The source comes from a
 * replaceable factory kept for the whole process.
 */
#include "forms/binds/unSuggestionsLookup.h"

#include "engine/fields/unTlmTypes.h"

TSuggestionKind SuggestionKindOf(const TTlmFieldOptions &AOptions)
{
    if (!AOptions.Contains(foUseSuggestions))
        return skNone;
    if (AOptions.Contains(foIsEmail))
        return skEmail;
    if (AOptions.Contains(foIsCountry))
        return skCountry;
    if (AOptions.Contains(foIsRegion))
        return skRegion;
    if (AOptions.Contains(foIsCity))
        return skCity;
    if (AOptions.Contains(foIsStreetAddress))
        return skStreetAddress;
    return skNone;
}

TSuggestionsTask::TWork SuggestionWorkWith(std::shared_ptr<TSuggestions> ASource,
                                           TSuggestionKind AKind, const TAddressTexts &ANeighbours,
                                           const QString &AText)
{
    if (!ASource || AKind == skNone)
        return {};
    // Texts are copied and the source is moved in, so the work reads neither the edits nor the
    // caller's variables when it runs later.
    return [source = std::move(ASource), AKind, n = ANeighbours,
            text = AText](TSuggestionList &AList) {
        switch (AKind) {
        case skEmail:
            return SuggestEmails(source.get(), text, AList);
        case skCountry:
            return SuggestCountries(source.get(), text, AList);
        case skRegion:
            return SuggestRegions(source.get(), n.Country, text, AList);
        case skCity:
            return SuggestCities(source.get(), n.Country, n.Region, text, AList);
        case skStreetAddress:
            return SuggestStreetAddresses(source.get(), n.Country, n.Region, n.City, AList, text);
        case skNone:
            break;
        }
        return false;
    };
}

namespace {
TSuggestionsFactory &SuggestionsLookupFactory()
{
    // Built on first use, so a factory can be installed from any point of start-up; an empty one
    // selects CreateSuggestions.
    static TSuggestionsFactory factory;
    return factory;
}
} // namespace

void SetSuggestionsFactory(TSuggestionsFactory AFactory)
{
    SuggestionsLookupFactory() = std::move(AFactory);
}

std::shared_ptr<TSuggestions> CurrentSuggestions()
{
    return SuggestionsLookupFactory() ? SuggestionsLookupFactory()()
                                      : std::shared_ptr<TSuggestions>(CreateSuggestions());
}

TSuggestionsTask::TWork SuggestionWork(TSuggestionKind AKind, const TAddressTexts &ANeighbours,
                                       const QString &AText)
{
    // Tested before CurrentSuggestions, so a field without suggestions never creates a source.
    if (AKind == skNone)
        return {};
    return SuggestionWorkWith(CurrentSuggestions(), AKind, ANeighbours, AText);
}

bool ApplySuggestionToNeighbours(const TSuggestion &ASuggestion, TAddressTexts &ANeighbours)
{
    // A null item fails all three casts and gives false.
    const TSuggestionItem *item = ASuggestion.Item.get();
    if (auto *street = dynamic_cast<const TStreetAddressSuggestionItem *>(item)) {
        ANeighbours = {street->Country, street->Region, street->City};
        return true;
    }
    if (auto *city = dynamic_cast<const TCitySuggestionItem *>(item)) {
        // City stays as it was: the chosen city's own edit is not a neighbour to fill.
        ANeighbours.Country = city->Country;
        ANeighbours.Region = city->Region;
        return true;
    }
    if (auto *region = dynamic_cast<const TRegionSuggestionItem *>(item)) {
        ANeighbours.Country = region->Country;
        return true;
    }
    return false;
}
