#pragma once
// Links to web pages and the online help, and the questions to the maker's
// web service (is there a newer version?).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QLineEdit;
class TUserWinButton;

// The addresses of the maker's services.
struct TMakerServiceSettings {
    QString HelpURL = QStringLiteral("https://tellomar.ru/help/");
    QString ProductURL = QStringLiteral("https://tellomar.ru/");
    // The folders of the version script, asked in turn.
    QStringList ServiceURLs = {
        QStringLiteral("http://tellomar.ru/service/"),
        QStringLiteral("https://tellomar.ru/service/"),
        QStringLiteral("http://update.tellomar.ru/service/"),
        QStringLiteral("https://update.tellomar.ru/service/"),
    };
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
// GETs MakerServiceURL(AScriptURL) into AResponse; false (logged) on failure.
bool RequestMakerService(const QString &AScriptURL, QByteArray &AResponse);
// Asks the service's servers in turn for the newest version: true with its
// number and description when it is later than this one and described.
bool CheckGeneralNewVersion(QString &ADescription, QString &AVersion);
// The reply's reading: line 1 the version, line 2 the description.
bool ParseNewVersionReply(const QByteArray &AReply, QString &ADescription, QString &AVersion);
