/*
 * Gets a Yandex access token by the OAuth code flow. The authorization page opens in the user's
 * browser, the user brings back a confirmation code, and a POST to the service exchanges that code
 * for the token. The code comes from the dialog or, when one is installed, from a function that
 * replaces it. Host, client id and secret come from one shared settings object, and
 * YandexAuthFormExecute runs the steps in order. Cancelling answers false, while failures are
 * raised as exceptions.
 */
#include "shell/dialogs/unYandexAuthForm.h"

#include "base/net/cuDateTimeObject.h"
#include "base/net/cuWeb.h"
#include "base/process/cuApplicationSession.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuDateTime.h"
#include "base/values/cuLocalization.h"
#include "controls/images/baImageList.h"
#include "controls/paint/baButtonTexts.h"
#include "controls/widgets/baShellUtils.h"
#include "shell/unGlobal.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#ifndef TELLOMAR_YANDEX_OAUTH_HOST
// Applies only when the build has not defined the macro itself; the same goes for the two below.
// YandexOAuthSettings reads all three.
#define TELLOMAR_YANDEX_OAUTH_HOST ""
#endif
#ifndef TELLOMAR_YANDEX_CLIENT_ID
#define TELLOMAR_YANDEX_CLIENT_ID ""
#endif
#ifndef TELLOMAR_YANDEX_CLIENT_SECRET
#define TELLOMAR_YANDEX_CLIENT_SECRET ""
#endif

namespace
{

constexpr TLocalizedString sYandexUnavailable{
    u"Automatic authorization on Yandex service is not available in this configuration",
    u"Автоматическая авторизация на сервисе Яндекс недоступна в данной конфигурации"};
constexpr TLocalizedString sYandexCaption{u"Yandex authorization",
                                          u"Авторизация на сервисе Яндекс"};
constexpr TLocalizedString sYandexRequestFailed{u"Cannot execute the request to the server ",
                                                u"Невозможно выполнить запрос к серверу "};
constexpr TLocalizedString sYandexNoReply{u"No reply from the service", u"Нет ответа от сервиса"};
constexpr TLocalizedString sYandexNoToken{u"The service gave no access token",
                                          u"Сервис не выдал токен доступа"};
constexpr TLocalizedString sYandexHttpsOnly{u"The token is requested over HTTPS only: %1",
                                            u"Токен запрашивается только по HTTPS: %1"};
constexpr TLocalizedString sYandexExplain{
    u"The Yandex authorization page has opened in your browser. Sign in, allow access to "
    u"Yandex.Disk and paste the confirmation code shown there (or the address of the page "
    u"with the code) below.",
    u"В браузере открылась страница авторизации Яндекса. Войдите в свою учетную запись, "
    u"разрешите доступ к Яндекс.Диску и вставьте ниже показанный там код подтверждения (или "
    u"адрес страницы с кодом)."};
constexpr TLocalizedString sYandexOpenAgain{u"Open the authorization page again",
                                            u"Открыть страницу авторизации еще раз"};
constexpr TLocalizedString sYandexNotOpened{
    u"The browser did not open. Open this address yourself:",
    u"Браузер не открылся. Откройте этот адрес сами:"};
constexpr TLocalizedString sYandexCode{u"Confirmation code", u"Код подтверждения"};
constexpr int kYandexImage = 73;
constexpr int kYandexLogoImage = 50;
// Marks a pasted page address as opposed to a bare code; what follows it is the code.
const QString kYandexCodeMarker = QStringLiteral("verification_code?code=");

// The installed function gets the authorization address and fills in the code; false means the
// user gave up. While it is empty, the dialog is used.
std::function<bool(const QString &, QString &)> &YandexCodeAsk()
{
    static std::function<bool(const QString &, QString &)> ask;
    return ask;
}

} // namespace

// Answers a reference to one object filled at the first call, so a change made through it is seen
// by later callers.
TYandexOAuthSettings &YandexOAuthSettings()
{
    // The service's public address unless the build names another; the
    // program's client id and secret only the deployment can give.
    static TYandexOAuthSettings settings{
        QStringLiteral(TELLOMAR_YANDEX_OAUTH_HOST).isEmpty()
            ? QString::fromUtf16(YandexOAuthPublicHost)
            : QStringLiteral(TELLOMAR_YANDEX_OAUTH_HOST),
        QStringLiteral(TELLOMAR_YANDEX_CLIENT_ID), QStringLiteral(TELLOMAR_YANDEX_CLIENT_SECRET)};
    return settings;
}

// All conditions must hold: the session shows web links, and host, client id and secret are all
// non-empty.
bool YandexAuthAvailable()
{
    const TYandexOAuthSettings &settings = YandexOAuthSettings();
    return ApplicationSession()->ShowWebLinks() && !settings.Host.isEmpty() &&
           !settings.ClientID.isEmpty() && !settings.ClientSecret.isEmpty();
}

// The host must carry its scheme and no closing slash, as the path is simply appended. With client
// id "abc" and device "1" the address ends in
// "/authorize?response_type=code&client_id=abc&device_id=1". The response type "code" asks for a
// code to exchange, not for the token itself.
QString YandexAuthorizeURL(const TYandexOAuthSettings &ASettings, const QString &ADeviceID)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("client_id"), ASettings.ClientID);
    query.addQueryItem(QStringLiteral("device_id"), ADeviceID);
    QUrl url(ASettings.Host + QStringLiteral("/authorize"));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

// Twelve digits of the local time, hours counted to 24, so 14:07:09 ends in "140709". The value
// changes every second, so two addresses built at different moments carry different ids.
QString YandexDeviceID()
{
    return QDateTimeFromDateTime(LocalDateTimeNow()).toString(QStringLiteral("yyMMddhhmmss"));
}

// Accepts a bare code or the whole page address. From "verification_code?code=ab%2Dc&cid=7" it
// takes "ab%2Dc&cid=7", cuts at "&" and decodes the rest to "ab-c".
QString YandexCodeFromText(const QString &AText)
{
    const QString text = AText.trimmed();
    const qsizetype at = text.indexOf(kYandexCodeMarker);
    // Without the marker the trimmed text is the code as it stands, with no decoding.
    if (at < 0)
        return text;
    QString code = text.mid(at + kYandexCodeMarker.size());
    // The cut must come before the decoding, or an encoded "&" or "#" inside the code would be
    // taken for its end.
    const qsizetype end = code.indexOf(QRegularExpression(QStringLiteral("[&#]")));
    if (end >= 0)
        code.truncate(end);
    return QUrl::fromPercentEncoding(code.toUtf8());
}

// Exchanges the code for the token and answers a non-empty token or raises. The secret goes in the
// body of the request, not in the address.
QString YandexPostJSON(const QString &ATokenURL, const QString &ACode, const QString &AClientID,
                       const QString &AClientSecret)
{
    LogInfo(QStringLiteral("YandexAuthForm.PostJSON.Begin"));
    TWaitCursor wait;
    // The client secret never travels in clear.
    if (QUrl(ATokenURL).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        throw Exception(FormatLocalizedString(sYandexHttpsOnly, {ATokenURL}));
    // These four fields are the form of an OAuth token request; the code must come from an
    // authorization made with the same client id.
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    form.addQueryItem(QStringLiteral("code"), ACode);
    form.addQueryItem(QStringLiteral("client_id"), AClientID);
    form.addQueryItem(QStringLiteral("client_secret"), AClientSecret);
    QString reply;
    try {
        TWeb::Post(ATokenURL, QStringLiteral("application/x-www-form-urlencoded"),
                   form.toString(QUrl::FullyEncoded), reply);
    } catch (const Exception &E) {
        // The original error goes to the log, and the user gets a new one that names the address
        // and keeps the reason as its last part.
        LogErrorEx(QStringLiteral("YandexAuthForm.PostJSON"), E);
        throw Exception(LoadLocalizedString(sYandexRequestFailed) + ATokenURL +
                        QStringLiteral("\r\n\r\n") + E.Message());
    }
    const QJsonDocument json = QJsonDocument::fromJson(reply.toUtf8());
    // Text that does not parse gives a null document, so an empty reply, an HTML page and a JSON
    // array all end here.
    if (!json.isObject())
        throw Exception(LoadLocalizedString(sYandexNoReply));
    const QJsonObject object = json.object();
    // toString() gives an empty string for a missing key and for a value that is not a string, so
    // the one test below covers both.
    const QString token = object.value(QStringLiteral("access_token")).toString();
    if (token.isEmpty()) {
        // The readable description is preferred and the short error code is the fallback:
        // {"error":"invalid_grant"} gives a message ending in ": invalid_grant".
        QString reason = object.value(QStringLiteral("error_description")).toString();
        if (reason.isEmpty())
            reason = object.value(QStringLiteral("error")).toString();
        LogError(QStringLiteral("YandexAuthForm.PostJSON.NoToken ") + reason);
        throw Exception(LoadLocalizedString(sYandexNoToken) +
                        (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
    }
    LogInfo(QStringLiteral("YandexAuthForm.PostJSON.End"));
    return token;
}

// ------------------------------------------------------------------ dialog

TYandexAuthForm::TYandexAuthForm(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("YandexAuthForm"));
    setWindowTitle(LoadLocalizedString(sYandexCaption));
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    // The pictures come from Global(), which may be null; the dialog then works without its icon
    // and logo.
    if (Global())
        setWindowIcon(QIcon(QPixmap::fromImage(Global()->iml16()->Image(kYandexImage))));
    // Built once for the life of the dialog, so the first opening, the button and the address
    // shown on failure all use the same device id.
    FURL = YandexAuthorizeURL(YandexOAuthSettings(), YandexDeviceID());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnTop"));
    // The panel fills its own background only with this set; the white of the palette would not be
    // painted otherwise.
    top->setAutoFillBackground(true);
    QPalette white = top->palette();
    white.setColor(QPalette::Window, Qt::white);
    // The text colour is fixed together with the white background, so the title stays readable
    // under a dark system theme.
    white.setColor(QPalette::WindowText, Qt::black);
    top->setPalette(white);
    top->setFixedHeight(65);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(16, 8, 16, 8);
    auto *logo = new QLabel(top);
    if (Global())
        logo->setPixmap(QPixmap::fromImage(Global()->iml40()->Image(kYandexLogoImage)));
    topLayout->addWidget(logo);
    auto *title = new QLabel(LoadLocalizedString(sYandexCaption), top);
    SetHeaderLabelFont(title);
    topLayout->addWidget(title, 1);
    layout->addWidget(top);

    auto *body = new QVBoxLayout();
    body->setContentsMargins(16, 8, 16, 0);
    body->setSpacing(10);
    auto *explain = new QLabel(LoadLocalizedString(sYandexExplain), this);
    explain->setWordWrap(true);
    body->addWidget(explain);
    auto *again = new QPushButton(LoadLocalizedString(sYandexOpenAgain), this);
    again->setObjectName(QStringLiteral("btOpen"));
    again->setMinimumWidth(again->sizeHint().width() + 24);
    connect(again, &QPushButton::clicked, this, [this] { OpenAuthorizePage(); });
    body->addWidget(again, 0, Qt::AlignLeft);
    FAddress = new QLabel(this);
    FAddress->setObjectName(QStringLiteral("lbAddress"));
    FAddress->setWordWrap(true);
    // Lets the user copy the address into a browser by hand.
    FAddress->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FAddress->setVisible(false);
    body->addWidget(FAddress);
    auto *codeLabel = new QLabel(LoadLocalizedString(sYandexCode), this);
    body->addWidget(codeLabel);
    FCode = new QLineEdit(this);
    FCode->setObjectName(QStringLiteral("edCode"));
    codeLabel->setBuddy(FCode);
    // UpdateOK uses FOK, which is made further down, so the text of FCode must not be changed
    // before that.
    connect(FCode, &QLineEdit::textChanged, this, [this] { UpdateOK(); });
    body->addWidget(FCode);
    body->addStretch(1);
    layout->addLayout(body, 1);

    auto *buttons = new QDialogButtonBox(this);
    buttons->setContentsMargins(16, 0, 16, 0);
    FOK = buttons->addButton(LoadLocalizedString(sButtonOK), QDialogButtonBox::AcceptRole);
    // Enter in the code field presses this button, and does nothing while the button is disabled.
    FOK->setDefault(true);
    buttons->addButton(LoadLocalizedString(sButtonCancel), QDialogButtonBox::RejectRole);
    // accept is virtual, so this reaches the override below and its check of the code.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Sets the first state of the button, disabled for the empty field; both FCode and FOK must
    // exist by now.
    UpdateOK();
    resize(671, 330);
}

bool TYandexAuthForm::OpenAuthorizePage()
{
    int result = 0;
    const bool opened = ExecuteFile(FURL, {}, QStringLiteral("open"), false, &result);
    // The text is set on every try but shown only after a failure, so a later successful try hides
    // it again.
    FAddress->setText(LoadLocalizedString(sYandexNotOpened) + QStringLiteral("\n") + FURL);
    FAddress->setVisible(!opened);
    // Only the result code is logged, not the address.
    LogInfo(QStringLiteral("YandexAuthForm.Open ") + QString::number(result));
    return opened;
}

void TYandexAuthForm::showEvent(QShowEvent *AEvent)
{
    QDialog::showEvent(AEvent);
    // A dialog can get several show events, for instance when hidden and shown again; the page
    // opens by itself only at the first.
    if (FOpened)
        return;
    // Set before the page is opened, so a show event arriving meanwhile does not open it twice.
    FOpened = true;
    OpenAuthorizePage();
}

void TYandexAuthForm::UpdateOK()
{
    // Uses the same extraction as accept(), so the button is enabled exactly when accept() would
    // go through. An address ending in "code=" keeps it disabled.
    FOK->setEnabled(!YandexCodeFromText(FCode->text()).isEmpty());
}

void TYandexAuthForm::accept()
{
    // Stored before the base accept() ends exec(), so the caller finds the code ready as soon as
    // the dialog returns.
    FCodeText = YandexCodeFromText(FCode->text());
    if (FCodeText.isEmpty())
        return;
    QDialog::accept();
}

// ------------------------------------------------------------- the whole

bool YandexAuthFormExecute(QString &AToken)
{
    LogInfo(QStringLiteral("YandexAuthFormExecute"));
    // Raised, not answered with false, so the caller can tell a missing configuration from a user
    // who cancelled.
    if (!YandexAuthAvailable())
        throw Exception(LoadLocalizedString(sYandexUnavailable));
    // A copy, so the host, id and secret used for the request cannot change while the dialog runs
    // its own event loop.
    const TYandexOAuthSettings settings = YandexOAuthSettings();
    QString code;
    if (YandexCodeAsk()) {
        // The code from the installed function is used as given; it does not pass through
        // YandexCodeFromText.
        if (!YandexCodeAsk()(YandexAuthorizeURL(settings, YandexDeviceID()), code))
            return false;
    } else {
        TYandexAuthForm form(QApplication::activeWindow());
        if (form.exec() != QDialog::Accepted)
            return false;
        code = form.Code();
    }
    // AToken is assigned only once the request has succeeded; after a cancel or an exception it
    // keeps its old value.
    AToken = YandexPostJSON(settings.Host + QStringLiteral("/token"), code, settings.ClientID,
                            settings.ClientSecret);
    return true;
}

void SetYandexAuthCodeAsk(std::function<bool(const QString &, QString &)> AAsk)
{
    // Installing an empty function brings the dialog back.
    YandexCodeAsk() = std::move(AAsk);
}
