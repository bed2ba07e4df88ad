#pragma once
// Links to web pages and the online help, and the questions to the maker's
// web service (is there a newer version?).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QComboBox;
class QObject;
class QLineEdit;
class TUserWinButton;

// The addresses of the maker's services.
struct TMakerServiceSettings {
    QString HelpURL = QStringLiteral("https://tellomar.ru/help/");
    QString ProductURL = QStringLiteral("https://tellomar.ru/");
    // The pages the about and self-check pages offer: support's mail, the
    // re-branding service, the mobile application, the online version (the
    // account name follows it), the download page and the help on
    // synchronisation problems.
    QString SupportEMail = QStringLiteral("support@tellomar.ru");
    QString RebrandingURL = QStringLiteral("https://tellomar.ru/rebranding/");
    QString MobileAppURL = QStringLiteral("https://tellomar.ru/mobile/");
    QString OnlineURL = QStringLiteral("https://online.tellomar.ru/");
    QString DownloadURL = QStringLiteral("https://tellomar.ru/download/");
    QString SyncHelpURL = QStringLiteral("https://tellomar.ru/help/?page=sync");
    // The folders of the version script, asked in turn; only over HTTPS
    // (the request names the workstation and the store account).
    QStringList ServiceURLs = {
        QStringLiteral("https://tellomar.ru/service/"),
        QStringLiteral("https://update.tellomar.ru/service/"),
    };
    // The web booking: the maker's demonstration of the booking page, the
    // host of its client script and the shared public booking page; the
    // bank's test and production API base addresses offered for online
    // payment.
    QString WebBookingDemoHost = QStringLiteral("https://booking.tellomar.ru");
    QString WebBookingCodeHost = QStringLiteral("code.tellomar.ru");
    QString WebBookingHost = QStringLiteral("https://booking.tellomar.ru");
    QStringList SberbankApiURLs = {
        QStringLiteral("https://3dsec.sberbank.ru/payment/rest/"),
        QStringLiteral("https://securepayments.sberbank.ru/payment/rest/"),
    };
    // The longest the version check takes, all its addresses together.
    int VersionCheckMSecs = 20000;
    // The store account of the active database account (empty without one).
    std::function<QString()> StoreAccount;
};
TMakerServiceSettings &MakerServiceSettings();

// The help's address, with "?page=" and the page when one is given.
QString GetHelpURL(const QString &APage);
// The address a link opens: "mailto:" for an e-mail address; otherwise only
// an http or https address ("https://" added when the text has no scheme);
// empty for anything else (a file or a program is never opened).
QString WebLinkTarget(const QString &ALink);
// Opens WebLinkTarget(ALink) in the mail program or the browser; false and a
// message when there is nothing to open.
bool OpenWebLink(const QString &ALink);

// A button that opens AURL (its hint); the caption is ACaption or the address.
void SetupLinkButton(TUserWinButton *AButton, const QString &AURL, const QString &ACaption = {});
void SetupHelpButton(TUserWinButton *AButton, const QString &APage, const QString &ACaption = {});
// Edits of a web address: the hint "https://" and the web-link font.
void SetupWebLinkEdit(QLineEdit *AEdit);
void SetupWebLinkComboBox(QComboBox *ACombo);

// The address of a service request: AScriptURL with the program, its
// version, the workstation and the store account, each percent-encoded.
QString MakerServiceURL(const QString &AScriptURL);
// GETs MakerServiceURL(AScriptURL) into AResponse over HTTPS only, the
// certificate and host name checked; false (logged) on failure, also for an
// address of another scheme, which is never asked.
bool RequestMakerService(const QString &AScriptURL, QByteArray &AResponse);
// Asks the service's servers in turn for the newest version: true with its
// number and description when it is later than this one and described.
// Blocks for up to VersionCheckMSecs: the main window asks through
// TNewVersionCheck.
bool CheckGeneralNewVersion(QString &ADescription, QString &AVersion);
// The addresses CheckGeneralNewVersion asks (made where the store account
// can be read: the main thread).
QStringList NewVersionCheckURLs();
// Asks AURLs in turn, on any thread, within VersionCheckMSecs in all; gives
// up at once when ACancel turns true.
bool CheckNewVersionAt(const QStringList &AURLs, int ATotalMSecs, const std::atomic_bool *ACancel,
                       QString &ADescription, QString &AVersion);

// The version check of the main window, in a thread of its own: Start
// returns at once, and the answer comes back to the main thread (AOnDone,
// called only while the check's owner lives). Freeing the check cancels a
// request on its way and waits for its thread.
class TNewVersionCheck
{
public:
    using TDone = std::function<void(bool AFound, const QString &ADescription,
                                     const QString &AVersion)>;
    TNewVersionCheck();
    ~TNewVersionCheck();
    TNewVersionCheck(const TNewVersionCheck &) = delete;
    TNewVersionCheck &operator=(const TNewVersionCheck &) = delete;
    // False when a check still runs (nothing new starts).
    bool Start(QObject *AContext, TDone AOnDone);
    bool Running() const;

private:
    struct TState;
    std::shared_ptr<TState> FState;
};
// The reply's reading: line 1 the version, line 2 the description.
bool ParseNewVersionReply(const QByteArray &AReply, QString &ADescription, QString &AVersion);
