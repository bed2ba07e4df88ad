#pragma once
// The counterparty of an agreement or the payer of an invoice: a client or
// a partner, whichever reference is filled, with its name looked up and a
// macro level of its print macros.
class TMacros;
class TTlmBooleanField;
class TTlmRefField;
class TTlmStringField;
class TTlmTable;

#include <QString>

struct TCounterpartyFields {
    TTlmRefField *ClientID = nullptr;
    TTlmRefField *PartnerID = nullptr;
    TTlmBooleanField *IsClient = nullptr;
    TTlmStringField *Name = nullptr;
};

// ClientID and PartnerID (hidden, filtered), IsClient (calculated, captioned
// AIsClientCaption) and the name field ANameField (read-only, macro
// ANameMacro): the client's name, else the partner's.
TCounterpartyFields AddCounterpartyFields(TTlmTable *ATable, const QString &AIsClientCaption,
                                          const QString &ANameField, const QString &ANameCaption,
                                          const QString &ANameMacro);
// The level APrefix: the client's macros when set, else the partner's, else
// the client macros only declared (declared too in the define mode).
void FillCounterpartyMacros(TMacros *AMacros, const QString &APrefix, const QString &ADescription,
                            const TCounterpartyFields &AFields);
