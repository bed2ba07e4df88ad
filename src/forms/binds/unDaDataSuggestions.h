#pragma once
// Suggestions from the DaData service: a JSON POST over HTTPS (TLS 1.2 or
// later, certificate and host name checked) per query. The host and the
// built-in token are settings of the build (TELLOMAR_DADATA_HOST,
// TELLOMAR_DADATA_TOKEN), empty by default; without them the dictionaries
// answer instead.
#include "forms/binds/unSuggestions.h"

class QJsonObject;

// The service's host ("name" or "name:port"); tests point it elsewhere.
QString DaDataHost();
void SetDaDataHost(const QString &AHost);
// The token compiled into the program; empty when the build has none.
QString DaDataBuiltInToken();

// AText as a JSON string, quotes included: quote, backslash and control
// characters escaped.
QString DaDataJsonString(const QString &AText);

class TDaDataSuggestions : public TSuggestions
{
public:
    explicit TDaDataSuggestions(const QString &AAPIKey) : FAPIKey(AAPIKey) {}

    QString PrepareCity(const QString &ACity) override;
    QString PrepareRegion(const QString &ARegion) override;

protected:
    bool DoCity(const QString &ACountry, const QString &ARegion, TSuggestionList &AItems,
                const QString &AQuery) override;
    bool DoCompany(const QString &AQuery, TSuggestionList &AItems) override;
    bool DoCountry(const QString &AQuery, TSuggestionList &AItems) override;
    bool DoEmail(const QString &AQuery, TSuggestionList &AItems) override;
    bool DoName(const QString &AQuery, TSuggestionList &AItems) override;
    bool DoRegion(const QString &ACountry, const QString &AQuery, TSuggestionList &AItems) override;
    bool DoStreetAddress(const QString &ACountry, const QString &ARegion, TSuggestionList &AItems,
                         const QString &AQuery, const QString &ACity) override;

private:
    // Posts ABody to the kind's path and adds AMake of each suggestion of the
    // reply; false on any failure (logged) or when the reply holds no JSON
    // object.
    bool PostJSON(const QString &AKind, const QString &ABody, TSuggestionList &AItems,
                  const std::function<TSuggestion(const QJsonObject &)> &AMake);
    QString FAPIKey;
};
