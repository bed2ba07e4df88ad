#pragma once
// The application session: facts about the running process that many parts
// of the system consult. One object lives for the whole run.
#include <QString>

class TApplicationSession
{
public:
    TApplicationSession();

    double StartDateTime() const { return FStartDateTime; }
    const QString &MachineID() const { return FMachineID; }
    void SetMachineID(const QString &AValue) { FMachineID = AValue; }
    bool CloseOnFinish() const { return FCloseOnFinish; }
    void SetCloseOnFinish(bool AValue) { FCloseOnFinish = AValue; }
    // No dialogs: parts that would ask or show an error log instead.
    bool Silent() const { return FSilent; }
    void SetSilent(bool AValue) { FSilent = AValue; }
    bool LowLevelMode() const { return FLowLevelMode; }
    void SetLowLevelMode(bool AValue) { FLowLevelMode = AValue; }
    const QString &NewVersionFound() const { return FNewVersionFound; }
    void SetNewVersionFound(const QString &AValue) { FNewVersionFound = AValue; }
    const QString &CurrencyString() const { return FCurrencyString; }
    void SetCurrencyString(const QString &AValue) { FCurrencyString = AValue; }
    bool ShowCurrencyCents() const { return FShowCurrencyCents; }
    void SetShowCurrencyCents(bool AValue) { FShowCurrencyCents = AValue; }
    bool ShowLoginWebLinks() const { return FShowLoginWebLinks; }
    void SetShowLoginWebLinks(bool AValue) { FShowLoginWebLinks = AValue; }
    bool ShowWebLinks() const { return FShowWebLinks; }
    void SetShowWebLinks(bool AValue) { FShowWebLinks = AValue; }

private:
    double FStartDateTime = 0;
    QString FMachineID;
    bool FCloseOnFinish = false;
    bool FSilent = false;
    bool FLowLevelMode = false;
    QString FNewVersionFound;
    QString FCurrencyString;
    bool FShowCurrencyCents = true;
    bool FShowLoginWebLinks = true;
    bool FShowWebLinks = true;
};

// The session of this run; created on first use and never null.
TApplicationSession *ApplicationSession();
