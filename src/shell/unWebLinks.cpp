#include "unWebLinks.h"

#include "base/cuApplicationSession.h"
#include "base/cuLog.h"
#include "base/cuSystemUtils.h"
#include "base/cuTextUtils.h"
#include "controls/widgets/baShellUtils.h"
#include "controls/paint/baStylers.h"
#include "controls/widgets/baUserButtons.h"
#include "unGlobal.h"

#include <QComboBox>
#include <QLineEdit>
#include <QUrl>
#include <QUrlQuery>

#include <curl/curl.h>

#include <stdexcept>

namespace {

size_t AppendReply(char *AData, size_t ASize, size_t ACount, void *AUser)
{
    static_cast<QByteArray *>(AUser)->append(AData, qsizetype(ASize * ACount));
    return ASize * ACount;
}

// A plain GET; raises with curl's message on failure or an HTTP error.
QByteArray HttpGet(const QString &AURL)
{
    CURL *curl = curl_easy_init();
    if (!curl)
        throw std::runtime_error("curl_easy_init");
    QByteArray reply;
    const QByteArray url = AURL.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendReply);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // The loopback never goes through a proxy.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK)
        throw std::runtime_error(curl_easy_strerror(code));
    return reply;
}

} // namespace

TMakerServiceSettings &MakerServiceSettings()
{
    static TMakerServiceSettings settings;
    return settings;
}

QString GetHelpURL(const QString &APage)
{
    const QString base = MakerServiceSettings().HelpURL;
    return APage.isEmpty() ? base : base + QStringLiteral("?page=") + APage;
}

QString WebLinkTarget(const QString &ALink)
{
    const QString link = ALink.trimmed();
    if (link.isEmpty())
        return {};
    if (IsEmailAddress(link))
        return QStringLiteral("mailto:") + link;
    const QString lower = link.toLower();
    if (lower.startsWith(QStringLiteral("mailto:")))
        return IsEmailAddress(link.mid(7)) ? link : QString();
    QUrl url(link, QUrl::StrictMode);
    if (!lower.startsWith(QStringLiteral("http://")) && !lower.startsWith(QStringLiteral("https://"))) {
        // A scheme of another kind (file:, a drive, a path) is never opened.
        if (link.contains(QStringLiteral("://")) || link.startsWith(u'/') ||
            link.startsWith(u'\\') || link.startsWith(u'.') || link.startsWith(u'~') ||
            (link.size() > 1 && link[1] == u':'))
            return {};
        url = QUrl(QStringLiteral("https://") + link, QUrl::StrictMode);
    }
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https")))
        return {};
    return url.toString();
}

bool OpenWebLink(const QString &ALink)
{
    const QString target = WebLinkTarget(ALink);
    if (target.isEmpty()) {
        ShowMessageBox(QStringLiteral("Ссылка \"%1\" не является адресом веб-страницы или "
                                      "электронной почты")
                           .arg(ALink),
                       {}, MB_OK | MB_ICONWARNING);
        return false;
    }
    return OpenDocument(target);
}

void SetupLinkButton(TUserWinButton *AButton, const QString &AURL, const QString &ACaption)
{
    AButton->SetCaption(ACaption.isEmpty() ? AURL : ACaption);
    AButton->setToolTip(AURL);
    AButton->OnClick = [AButton](QObject *) { OpenWebLink(AButton->toolTip()); };
}

void SetupHelpButton(TUserWinButton *AButton, const QString &APage, const QString &ACaption)
{
    SetupLinkButton(AButton, GetHelpURL(APage), ACaption);
}

static void SetWebLinkFont(QWidget *AControl)
{
    AControl->setAttribute(Qt::WA_SetFont);
    if (TGlobal *global = Global()) {
        const TFont &font = global->WebLinkStyler->Font();
        AControl->setFont(font.ToQFont());
        QPalette palette = AControl->palette();
        palette.setColor(QPalette::Text, ToQColor(font.Color()));
        AControl->setPalette(palette);
    }
}

void SetupWebLinkEdit(QLineEdit *AEdit)
{
    AEdit->setPlaceholderText(QStringLiteral("https://"));
    SetWebLinkFont(AEdit);
}

void SetupWebLinkComboBox(QComboBox *ACombo)
{
    if (ACombo->lineEdit())
        ACombo->lineEdit()->setPlaceholderText(QStringLiteral("https://"));
    else
        ACombo->setPlaceholderText(QStringLiteral("https://"));
    SetWebLinkFont(ACombo);
}

QString MakerServiceURL(const QString &AScriptURL)
{
    QUrlQuery query;
    const QString account =
        MakerServiceSettings().StoreAccount ? MakerServiceSettings().StoreAccount() : QString();
    auto encoded = [](const QString &AValue) {
        return QString::fromLatin1(QUrl::toPercentEncoding(AValue));
    };
    query.setQueryItems({
        {QStringLiteral("app"), encoded(ProductName)},
        {QStringLiteral("ver"), encoded(ProductVersion)},
        {QStringLiteral("mid"), encoded(ApplicationSession()->MachineID())},
        {QStringLiteral("acc"), encoded(account)},
    });
    return AScriptURL + u'?' + query.toString(QUrl::FullyEncoded);
}

bool RequestMakerService(const QString &AScriptURL, QByteArray &AResponse)
{
    AResponse.clear();
    try {
        AResponse = HttpGet(MakerServiceURL(AScriptURL));
        return true;
    } catch (const std::exception &e) {
        LogErrorEx(QStringLiteral("RequestMakerService"), e);
        return false;
    }
}

bool ParseNewVersionReply(const QByteArray &AReply, QString &ADescription, QString &AVersion)
{
    ADescription.clear();
    AVersion.clear();
    const QStringList lines = QString::fromUtf8(AReply).split(u'\n');
    if (lines.size() < 2)
        return false;
    AVersion = lines[0].trimmed();
    ADescription = lines[1].trimmed();
    int major = 0, minor = 0, ownMajor = 0, ownMinor = 0;
    if (!TryParseVersion(AVersion, major, minor) ||
        !TryParseVersion(ProductVersion, ownMajor, ownMinor))
        return false;
    return IsNewerVersion(major, minor, ownMajor, ownMinor) && !ADescription.isEmpty();
}

bool CheckGeneralNewVersion(QString &ADescription, QString &AVersion)
{
    LogInfo(QStringLiteral("CheckGeneralNewVersion"));
    ADescription.clear();
    AVersion.clear();
    TWaitCursor wait;
    for (const QString &server : MakerServiceSettings().ServiceURLs) {
        QByteArray reply;
        if (RequestMakerService(server + QStringLiteral("checknewversion.php"), reply))
            return ParseNewVersionReply(reply, ADescription, AVersion);
    }
    return false;
}
