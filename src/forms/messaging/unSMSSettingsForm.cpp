/*
 * Builds one dialog that edits the accounts of either the message gateways or the telephony
 * services, kept as texts under numbered keys of the general values. The constructor lays out the
 * groups for both modes; Init() then sets the mode, fills the service box, loads the stored values
 * and ends in cbServiceChange(), which shows the groups of the selected item. DoOK() writes the
 * selected service and the groups that are visible at that moment, so visibility carries the
 * choice between the two methods. Two functions at the end run the dialog modally, one per mode.
 */
#include "forms/messaging/unSMSSettingsForm.h"

#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "engine/tables/unTlmTableLocks.h"
#include "controls/layout/baWrapEdits.h"
#include "controls/layout/baWrapKinds.h"
#include "controls/widgets/baClickFilter.h"
#include "controls/widgets/baShellUtils.h"
#include "messaging/gateways/unGatewayConnectors.h"
#include "messaging/gateways/unGatewayRequests.h"
#include "messaging/phone/unPhoneCallsTable.h"
#include "model/rights/unUserSession.h"
#include "model/settings/unGeneralValues.h"
#include "shell/unFieldRows.h"
#include "shell/unGlobal.h"

#include <QCursor>

#include <algorithm>
#include <QEvent>
#include <QWidget>

namespace
{

constexpr int kSMSModuleImage = 147;
constexpr int kDialogWidth = 560;
// The number the wappi check asks about.
const QString kWappiTestNumber = QStringLiteral("79000000000");

// The maker's referral code of the Zadarma sign-up page.
const QString kZadarmaReferral = QStringLiteral("e1c4a09b3f6d27e85c0b94a1d7f3628b");

TImageList *Images16()
{
    return Global() ? Global()->iml16() : nullptr;
}

QString Value(const QString &AKey)
{
    return GeneralValues()->GetValues(AKey);
}

} // namespace

// An item's index in the service box is its index here, so the order must match the captions in
// Init() and, for SMS, byItem in cbServiceChange(). A new SMS service goes into the same position
// in all three. The paired phone values are single texts, comma included: the third phone item is
// stored as "VirIzorir,Zadarma", not as two entries.
QStringList TSMSSettingsForm::ServiceValues(TSMSSettingsFormMode AMode)
{
    if (AMode == psfmPhone)
        return {QStringLiteral("VirIzorir"), QStringLiteral("Zadarma"), QStringLiteral("VirIzorir,Zadarma"),
                QStringLiteral("Zadarma,VirIzorir")};
    return {QStringLiteral("SMSRU"), QStringLiteral("P1SMS"),     QStringLiteral("P1SMS2"),
            QStringLiteral("VirIzorir"), QStringLiteral("Zadarma"), QStringLiteral("IQSMS"),
            QStringLiteral("wappi"), QStringLiteral("GreenApi")};
}

TWrapContainer *TSMSSettingsForm::AddGroup(const QString &ACaption, const QString &ASignUpURL)
{
    TWrapContainer *group = Wrapper()->AddContainer(kDialogWidth - 40, woWidthFull);
    group->SetPaddingTop(4);
    group->SetPaddingBottom(4);
    // Without an image list the heading takes the whole row and the group has no picture to click
    // for the sign-up page.
    if (TImageList *images = Images16()) {
        TImageIndexWrap *image = group->AddImageIndex(images, kPhoneImage, {}, ASignUpURL);
        // The lambda keeps this rather than a copy of OpenURL, so a handler assigned after the
        // constructor is the one a click calls.
        new TClickFilter(image->PaintBox(), [this, ASignUpURL] { OpenURL(ASignUpURL); });
        AddHeaderLabel(group, ACaption, TWrapOptions(woContinuesRow) | woWidthFull);
    } else {
        AddHeaderLabel(group, ACaption, woWidthFull);
    }
    return group;
}

// The service box stays empty here, because its items depend on the mode. Its change handler uses
// the group pointers, so it must not run before the constructor has set them.
TSMSSettingsForm::TSMSSettingsForm()
    : TWrappedForm(QString(), kDialogWidth, 480, wfoLargePaddings)
{
    OpenURL = [](const QString &AURL) { OpenDocument(AURL); };
    TWrapper *w = Wrapper();
    cbService = w->AddComboBoxFixedImaged(QStringLiteral("Сервис"), Images16(), woWidthFull);
    cbService->OnChange = [this](TCustomWrap *) { cbServiceChange(); };
    w->AddSpace(8, 16, woWidthFull);

    const QString senderLabel = QStringLiteral("Имя отправителя (должно быть указано как в P1SMS)");
    gbP1SMS = AddGroup(QStringLiteral("Аккаунт на портале P1SMS"), QStringLiteral("https://p1sms.ru"));
    edPLogin = gbP1SMS->AddEdit(QStringLiteral("Логин"), woWidthHalf);
    edPPassword = gbP1SMS->AddEdit(QStringLiteral("Пароль"), TWrapOptions(woContinuesRow) | woWidthFull);
    edPPassword->SetPassword(true);
    edPSenderName = gbP1SMS->AddEdit(senderLabel, woWidthFull);
    rbPChars = gbP1SMS->AddRadioButton(QStringLiteral("Буквенный канал"));
    rbPDigital = gbP1SMS->AddRadioButton(QStringLiteral("Цифровой канал"), woContinuesRow);

    gbP1SMS2 = AddGroup(QStringLiteral("Аккаунт на портале P1SMS"), QStringLiteral("https://p1sms.ru"));
    edP1SMS2APIKey = gbP1SMS2->AddEdit(QStringLiteral("API-ключ"), woWidthFull);
    edP1SMS2SenderName = gbP1SMS2->AddEdit(senderLabel, woWidthFull);
    rbP1SMS2Chars = gbP1SMS2->AddRadioButton(QStringLiteral("Буквенный канал"));
    rbP1SMS2Digital = gbP1SMS2->AddRadioButton(QStringLiteral("Цифровой канал"), woContinuesRow);

    gbSMSRU = AddGroup(QStringLiteral("Аккаунт на портале ") + SMSRUServiceName,
                       QStringLiteral("https://sms.ru/?panel=register"));
    edSMSRUAPICode = gbSMSRU->AddEdit(QStringLiteral("api_id"), woWidthFull);

    gbVirIzorir = AddGroup(QStringLiteral("Аккаунт на портале Мои Звонки"), QStringLiteral("https://moizvonki.ru"));
    edMZLogin = gbVirIzorir->AddEdit(QStringLiteral("Е-mail для входа"), woWidthFull);
    edMZPassword = gbVirIzorir->AddEdit(
        QStringLiteral("Ключ API (узнайте в разделе сервиса Настройки - Интеграция)"), woWidthFull);
    edMZAccount = gbVirIzorir->AddEdit(QStringLiteral("Адрес API (например, hotel.moizvonki.ru)"), woWidthFull);

    gbZadarma = AddGroup(QStringLiteral("Аккаунт на портале Zadarma"),
                         QStringLiteral("https://zadarma.com/ru/?ref=") + kZadarmaReferral);
    ceZKey = gbZadarma->AddEdit(QStringLiteral("Key"), woWidthHalf);
    ceZSecret = gbZadarma->AddEdit(QStringLiteral("Secret"), TWrapOptions(woContinuesRow) | woWidthFull);
    gbZadarma->AddLabel(
        QStringLiteral("Перечисленные выше параметры можно узнать в разделе сервиса Настройки - Интеграции и API."),
        woWidthFull);
    lbZadarmaSMSNote = gbZadarma->AddLabel(
        QStringLiteral("Обратите внимание: данный сервис может отправлять SMS только за пределы РФ."), woWidthFull);
    ceZCallFromPhone = gbZadarma->AddEdit(QStringLiteral("Звонить с номера телефона"), woWidthHalf);

    const QString whatsAppWarning = QStringLiteral(
        "Внимание! Не злоупотребляейте количеством отправляемых сообщений. Это может привести к блокировке "
        "вашего аккаунта WhatsApp. Подробнее в разделе FAQ сервиса.");
    gbIQSMS = AddGroup(QStringLiteral("Аккаунт на портале СМС ДИСКОНТ"), QStringLiteral("https://iqsms.ru"));
    ceIQSMSLogin = gbIQSMS->AddEdit(QStringLiteral("Логин"), woWidthHalf);
    ceIQSMSPassword = gbIQSMS->AddEdit(QStringLiteral("Пароль"), TWrapOptions(woContinuesRow) | woWidthFull);
    ceIQSMSPassword->SetPassword(true);
    ceIQSMSSender = gbIQSMS->AddEdit(QStringLiteral("Подпись, как указана в кабинете сервиса"), woWidthFull);

    gbWappi = AddGroup(QStringLiteral("Аккаунт на портале ") + WappiServiceName, QStringLiteral("https://wappi.pro"));
    ceWappiProfile = gbWappi->AddEdit(QStringLiteral("ID профиля"), woWidthHalf);
    ceWappiAPIToken = gbWappi->AddEdit(QStringLiteral("Токен API"), TWrapOptions(woContinuesRow) | woWidthFull);
    gbWappi->AddLabel(whatsAppWarning, woWidthFull);
    gbWappi->AddStdButton(QStringLiteral("Проверить подключение"), [this](TCustomWrap *) { btTestClick(); });

    gbGreenApi = AddGroup(QStringLiteral("Аккаунт на портале GREEN API"), QStringLiteral("https://green-api.com"));
    ceGreenApiInstance = gbGreenApi->AddEdit(QStringLiteral("IdInstance"), woWidthHalf);
    ceGreenApiToken =
        gbGreenApi->AddEdit(QStringLiteral("ApiTokenInstance"), TWrapOptions(woContinuesRow) | woWidthFull);
    gbGreenApi->AddLabel(whatsAppWarning, woWidthFull);

    // Kept out of Groups(), since it belongs to the phone mode and not to one service;
    // cbServiceChange() therefore shows, hides and measures it separately.
    pnPhonePreBottom = w->AddContainer(kDialogWidth - 40, woWidthFull);
    cbDownloadPhoneCallsOnUpdate = pnPhonePreBottom->AddCheckBox(
        QStringLiteral("При получении списка звонков сразу скачивать файлы звукозаписей"), woWidthFull);
    AddFooterWithOKCancelButtons();
}

QList<TWrapContainer *> TSMSSettingsForm::Groups() const
{
    // This order is not that of the service items: gbP1SMS comes first here, while item 0 of the
    // SMS mode is gbSMSRU. It serves to go over the groups, not to look one up by item index.
    return {gbP1SMS, gbP1SMS2, gbSMSRU, gbVirIzorir, gbZadarma, gbIQSMS, gbWappi, gbGreenApi};
}

// Meant to run once, before the dialog is shown: the captions are added to the service box without
// emptying it, so a second call would add them again. Groups that start hidden are loaded as well,
// so switching the service shows its stored keys at once.
void TSMSSettingsForm::Init(TSMSSettingsFormMode AMode)
{
    FMode = AMode;
    const QStringList values = ServiceValues(AMode);
    if (AMode == psfmPhone) {
        const QStringList captions{QStringLiteral("Мои Звонки"), QStringLiteral("Zadarma"),
                                   QStringLiteral("Мои Звонки, и также получать историю звонков с Zadarma"),
                                   QStringLiteral("Zadarma, и также получать историю звонков с Мои Звонки")};
        for (const QString &caption : captions)
            cbService->AddItem(kPhoneImage, caption, nullptr);
        // The whole text is compared, so a stored "Zadarma,VirIzorir" gives 3. An unknown or empty
        // value gives -1 and falls back to item 0.
        const qsizetype index = values.indexOf(Value(QStringLiteral("70")));
        cbService->SetItemIndex(index < 0 ? 0 : int(index));
        ceZKey->SetValue(Value(QStringLiteral("71")));
        ceZSecret->SetValue(Value(QStringLiteral("72")));
        ceZCallFromPhone->SetValue(Value(QStringLiteral("75")));
        lbZadarmaSMSNote->SetCustomVisible(false);
        cbDownloadPhoneCallsOnUpdate->SetChecked(Value(QStringLiteral("76")) == QLatin1String("1"));
    } else {
        const QStringList captions{SMSRUServiceName,
                                   QStringLiteral("P1SMS (старый протокол)"),
                                   QStringLiteral("P1SMS (новый протокол)"),
                                   QStringLiteral("Мои Звонки"),
                                   QStringLiteral("Zadarma"),
                                   QStringLiteral("СМС ДИСКОНТ"),
                                   WappiServiceName,
                                   QStringLiteral("GREEN API")};
        // Items 0 to 5 get the SMS picture, 6 and 7 (wappi and GREEN API) the WhatsApp one; a
        // service inserted before them moves this limit.
        for (int i = 0; i < captions.size(); ++i)
            cbService->AddItem(i < 6 ? kSMSModuleImage : kWhatsAppImage, captions[i], nullptr);
        const qsizetype index = values.indexOf(Value(QStringLiteral("54")));
        // The fallback differs from the phone mode: an unknown value selects item 1, the old P1SMS
        // protocol.
        cbService->SetItemIndex(index < 0 ? 1 : int(index));
        // The same two fields as in the phone mode, but backed by keys 73 and 74 instead of 71 and
        // 72, so each mode can hold its own Zadarma account.
        ceZKey->SetValue(Value(QStringLiteral("73")));
        ceZSecret->SetValue(Value(QStringLiteral("74")));
        ceZCallFromPhone->SetCustomVisible(false);
    }
    edMZAccount->SetValue(Value(QStringLiteral("50")));
    edMZLogin->SetValue(Value(QStringLiteral("51")));
    edMZPassword->SetValue(Value(QStringLiteral("52")));
    edSMSRUAPICode->SetValue(Value(QStringLiteral("53")));
    // Any value but "1", an empty one included, selects the letter channel; both buttons are set
    // from the one flag so that they stay opposite.
    const bool digital = Value(QStringLiteral("55")) == QLatin1String("1");
    rbPDigital->SetChecked(digital);
    rbPChars->SetChecked(!digital);
    edPSenderName->SetValue(Value(QStringLiteral("56")));
    edPLogin->SetValue(Value(QStringLiteral("57")));
    edPPassword->SetValue(Value(QStringLiteral("58")));
    edP1SMS2APIKey->SetValue(Value(QStringLiteral("60")));
    const bool digital2 = Value(QStringLiteral("66")) == QLatin1String("1");
    rbP1SMS2Digital->SetChecked(digital2);
    rbP1SMS2Chars->SetChecked(!digital2);
    edP1SMS2SenderName->SetValue(Value(QStringLiteral("67")));
    ceIQSMSLogin->SetValue(Value(QStringLiteral("68")));
    ceIQSMSPassword->SetValue(Value(QStringLiteral("69")));
    ceIQSMSSender->SetValue(Value(QStringLiteral("78")));
    ceWappiAPIToken->SetValue(Value(QStringLiteral("79")));
    ceWappiProfile->SetValue(Value(QStringLiteral("80")));
    ceGreenApiInstance->SetValue(Value(QStringLiteral("104")));
    ceGreenApiToken->SetValue(Value(QStringLiteral("105")));
    // Has to follow SetItemIndex(), since it reads the selected item; it also gives the window its
    // first height.
    cbServiceChange();
    const QString rightsItem = AMode == psfmPhone ? QStringLiteral("VirIzorir") : QStringLiteral("SMS");
    // Without write access the stored settings can still be looked at, only OK is disabled.
    // Global() is tested first because the session is reached through it.
    OKButton()->SetCustomEnabled(!Global() || Global()->UserSession().HasWriteAccess(rightsItem));
}

void TSMSSettingsForm::cbServiceChange()
{
    const int item = cbService->ItemIndex();
    TWrapper *w = Wrapper();
    // The groups change their visibility under the lock, so that the layout is done once at the
    // end and not per group.
    w->LockRender();
    if (FMode == psfmPhone) {
        // Some items show two groups, so all are hidden first and the needed ones shown again:
        // item 1 leaves only gbZadarma, items 2 and 3 leave both gbVirIzorir and gbZadarma.
        for (TWrapContainer *group : Groups())
            group->SetCustomVisible(false);
        gbVirIzorir->SetCustomVisible(item == 0 || item == 2 || item == 3);
        gbZadarma->SetCustomVisible(item == 1 || item == 2 || item == 3);
        pnPhonePreBottom->SetCustomVisible(true);
    } else {
        // All the groups are listed here, so the loop itself hides the ones not chosen; an index
        // of -1 would hide them all.
        const QList<TWrapContainer *> byItem{gbSMSRU, gbP1SMS, gbP1SMS2, gbVirIzorir,
                                             gbZadarma, gbIQSMS, gbWappi, gbGreenApi};
        for (int i = 0; i < byItem.size(); ++i)
            byItem[i]->SetCustomVisible(i == item);
        pnPhonePreBottom->SetCustomVisible(false);
    }
    w->UnlockRender();
    w->Render();
    // The window ends below the last visible group, never above 420 pixels
    // of content.
    int bottom = 0;
    // Reads the geometry that Render() has just produced, so it cannot move above that call.
    // Hidden panels are skipped, as their old positions would stretch the window.
    for (TWrapContainer *panel : Groups() + QList<TWrapContainer *>{pnPhonePreBottom})
        if (panel->CustomVisible() && panel->Panel())
            bottom = std::max(bottom, panel->Panel()->geometry().bottom());
    const int footer = OKButton() && OKButton()->GetHeight() > 0 ? OKButton()->GetHeight() + 40 : 60;
    // 420 is the least height of the content: a last panel ending at 500 gives 524 plus the
    // footer, one ending at 200 gives 420 plus the footer. With an OK button 30 high the footer
    // counts 70.
    Form()->resize(Form()->width(), std::max(420, bottom + 24) + footer);
    ArrangeFooter();
}

void TSMSSettingsForm::btTestClick()
{
    // Works on the typed values, so nothing has to be saved first. The message is reached only
    // when neither check throws, because an exception leaves the method before it.
    TWappiConnector connector;
    connector.FAPIToken = ceWappiAPIToken->Value();
    connector.FProfile = ceWappiProfile->Value();
    connector.CheckSettings();
    connector.CheckRecipient(kWappiTestNumber);
    ShowMessageBox(QStringLiteral("Успешно"), QString(), MB_ICONINFORMATION);
}

// Phone item 2, for example, writes "VirIzorir,Zadarma" to 70, then 76, then 50 to 52 and 71, 72
// and 75. Services whose groups are hidden keep their stored values, even if their fields were
// edited before the switch. Keys 50 to 52 serve both modes, so a changed Мои Звонки account
// applies to SMS and telephony alike.
void TSMSSettingsForm::DoOK()
{
    TGeneralValuesTable *values = GeneralValues();
    // Lives until the method returns and so spans all the SetValues() calls below.
    TTableUpdateLock update(values, true);
    const auto set = [&](const char16_t *AKey, const QString &AValue) {
        values->SetValues(QString::fromUtf16(AKey), AValue);
    };
    const QString service = ServiceValues(FMode).value(cbService->ItemIndex());
    if (FMode == psfmPhone) {
        set(u"70", service);
        set(u"76", cbDownloadPhoneCallsOnUpdate->Checked() ? QStringLiteral("1") : QStringLiteral("0"));
    } else {
        set(u"54", service);
    }
    if (gbP1SMS->CustomVisible()) {
        set(u"55", rbPDigital->Checked() ? QStringLiteral("1") : QStringLiteral("0"));
        set(u"56", edPSenderName->Value());
        set(u"57", edPLogin->Value());
        set(u"58", edPPassword->Value());
    }
    if (gbP1SMS2->CustomVisible()) {
        set(u"60", edP1SMS2APIKey->Value());
        set(u"66", rbP1SMS2Digital->Checked() ? QStringLiteral("1") : QStringLiteral("0"));
        set(u"67", edP1SMS2SenderName->Value());
    }
    if (gbSMSRU->CustomVisible())
        set(u"53", edSMSRUAPICode->Value());
    if (gbVirIzorir->CustomVisible()) {
        set(u"50", edMZAccount->Value());
        set(u"51", edMZLogin->Value());
        set(u"52", edMZPassword->Value());
    }
    if (gbZadarma->CustomVisible()) {
        // The keys must mirror those Init() read for the same mode, or one mode would overwrite
        // the other's account.
        if (FMode == psfmPhone) {
            set(u"71", ceZKey->Value());
            set(u"72", ceZSecret->Value());
            set(u"75", ceZCallFromPhone->Value());
        } else {
            set(u"73", ceZKey->Value());
            set(u"74", ceZSecret->Value());
        }
    }
    if (gbIQSMS->CustomVisible()) {
        set(u"68", ceIQSMSLogin->Value());
        set(u"69", ceIQSMSPassword->Value());
        set(u"78", ceIQSMSSender->Value());
    }
    if (gbWappi->CustomVisible()) {
        set(u"79", ceWappiAPIToken->Value());
        set(u"80", ceWappiProfile->Value());
    }
    if (gbGreenApi->CustomVisible()) {
        set(u"104", ceGreenApiInstance->Value());
        set(u"105", ceGreenApiToken->Value());
    }
}

namespace
{

bool ExecuteSettings(const QString &ACaption, TSMSSettingsFormMode AMode)
{
    // Init() has to come before ShowModal(), as the constructor leaves the service box without
    // items. The form is local, so typed values that DoOK() did not store are gone on return.
    TSMSSettingsForm form;
    form.Form()->setWindowTitle(ACaption);
    form.SetCaptionImage(Images16(), AMode == psfmPhone ? kPhoneImage : kSMSModuleImage);
    form.Init(AMode);
    return form.ShowModal() == mrOk;
}

} // namespace

bool SMSSettingsFormExecute(const QString &ACaption)
{
    LogInfo(QStringLiteral("SMSSettingsFormExecute"));
    return ExecuteSettings(ACaption, psfmSMS);
}

bool PhoneSettingsFormExecute(const QString &ACaption)
{
    LogInfo(QStringLiteral("PhoneSettingsFormExecute"));
    return ExecuteSettings(ACaption, psfmPhone);
}
