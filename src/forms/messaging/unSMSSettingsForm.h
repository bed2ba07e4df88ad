#pragma once
// The database-wide settings of the message gateways (SMS mode, general
// value "54") and of the telephony services (phone mode, "70"): the service
// list, one group of keys per service (only the chosen services' groups are
// shown and saved) and, in the phone mode, whether recordings are fetched
// with the call list.
#include "controls/layout/baWrappedForm.h"

class TCheckBoxWrap;
class TComboBoxFixedImagedWrap;
class TEditWrap;
class TLabelWrap;
class TRadioButtonWrap;
class TWrapContainer;

enum TSMSSettingsFormMode { psfmPhone, psfmSMS };

class TSMSSettingsForm : public TWrappedForm
{
public:
    TSMSSettingsForm();

    void Init(TSMSSettingsFormMode AMode);
    TSMSSettingsFormMode Mode() const { return FMode; }

    TComboBoxFixedImagedWrap *cbService = nullptr;
    TWrapContainer *gbP1SMS = nullptr;
    TEditWrap *edPLogin = nullptr;
    TEditWrap *edPPassword = nullptr;
    TEditWrap *edPSenderName = nullptr;
    TRadioButtonWrap *rbPChars = nullptr;
    TRadioButtonWrap *rbPDigital = nullptr;
    TWrapContainer *gbP1SMS2 = nullptr;
    TEditWrap *edP1SMS2APIKey = nullptr;
    TEditWrap *edP1SMS2SenderName = nullptr;
    TRadioButtonWrap *rbP1SMS2Chars = nullptr;
    TRadioButtonWrap *rbP1SMS2Digital = nullptr;
    TWrapContainer *gbSMSRU = nullptr;
    TEditWrap *edSMSRUAPICode = nullptr;
    TWrapContainer *gbVirIzorir = nullptr;
    TEditWrap *edMZLogin = nullptr;
    TEditWrap *edMZPassword = nullptr;
    TEditWrap *edMZAccount = nullptr;
    TWrapContainer *gbZadarma = nullptr;
    TEditWrap *ceZKey = nullptr;
    TEditWrap *ceZSecret = nullptr;
    TLabelWrap *lbZadarmaSMSNote = nullptr;
    TEditWrap *ceZCallFromPhone = nullptr;
    TWrapContainer *gbIQSMS = nullptr;
    TEditWrap *ceIQSMSLogin = nullptr;
    TEditWrap *ceIQSMSPassword = nullptr;
    TEditWrap *ceIQSMSSender = nullptr;
    TWrapContainer *gbWappi = nullptr;
    TEditWrap *ceWappiProfile = nullptr;
    TEditWrap *ceWappiAPIToken = nullptr;
    TWrapContainer *gbGreenApi = nullptr;
    TEditWrap *ceGreenApiInstance = nullptr;
    TEditWrap *ceGreenApiToken = nullptr;
    TWrapContainer *pnPhonePreBottom = nullptr;
    TCheckBoxWrap *cbDownloadPhoneCallsOnUpdate = nullptr;

    // Shows exactly the groups of the chosen service(s).
    void cbServiceChange();
    // The wappi check with the typed token and profile; "Успешно" follows.
    void btTestClick();
    // The stored values of the service items of a mode.
    static QStringList ServiceValues(TSMSSettingsFormMode AMode);
    // Opens a service's sign-up page (tests replace it).
    std::function<void(const QString &AURL)> OpenURL;

protected:
    void DoOK() override;

private:
    TWrapContainer *AddGroup(const QString &ACaption, const QString &ASignUpURL);
    QList<TWrapContainer *> Groups() const;

    TSMSSettingsFormMode FMode = psfmSMS;
};

// Log their name, show the dialog in the SMS or the phone mode with the
// caption; true when OK closed it.
bool SMSSettingsFormExecute(const QString &ACaption);
bool PhoneSettingsFormExecute(const QString &ACaption);
