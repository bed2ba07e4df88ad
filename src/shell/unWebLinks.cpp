/*
 * Turns link text into an address that may be opened, sets up the widgets that show links, and
 * asks a web service whether a newer version exists. Service requests go through one HTTPS fetch
 * built on curl, whose exceptions end as a logged false. The version check tries its addresses in
 * turn within one time budget. TNewVersionCheck runs it in a thread, with addresses and limits
 * gathered beforehand, and queues the answer for the main thread.
 */
#include "unWebLinks.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuTextUtils.h"
#include "controls/widgets/baShellUtils.h"
#include "controls/paint/baStylers.h"
#include "controls/widgets/baUserButtons.h"
#include "unGlobal.h"

#include "base/net/cuWeb.h"

#include <QCoreApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QLineEdit>
#include <QUrl>
#include <QUrlQuery>

#include <curl/curl.h>

#include <algorithm>
#include <stdexcept>

namespace {

// curl hands over a reply in pieces, one call for each; returning anything but the piece's size
// would end the transfer with a write error.
size_t AppendReply(char *AData, size_t ASize, size_t ACount, void *AUser)
{
    static_cast<QByteArray *>(AUser)->append(AData, qsizetype(ASize * ACount));
    return ASize * ACount;
}

// Stops a transfer once its cancel flag is set.
int WebLinksProgress(void *AUser, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *cancel = static_cast<const std::atomic_bool *>(AUser);
    // A non-zero result makes curl abort the transfer with an error. A null flag means the request
    // can't be cancelled.
    return cancel && cancel->load() ? 1 : 0;
}

// A GET over HTTPS only (redirects too), TLS 1.2 or later with the
// certificate and the host name checked, done within ATimeoutMSecs; raises
// with curl's message on failure or an HTTP error.
QByteArray HttpsGet(const QString &AURL, int ATimeoutMSecs, const std::atomic_bool *ACancel)
{
    if (!AURL.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
        throw std::runtime_error("not an HTTPS address");
    CURL *curl = curl_easy_init();
    if (!curl)
        throw std::runtime_error("curl_easy_init");
    QByteArray reply;
    const QByteArray url = AURL.toUtf8();
    // curl reads a timeout of 0 as no limit at all, hence the floor of 1 ms.
    const long timeout = std::max(1, ATimeoutMSecs);
    const QByteArray caFile = TWeb::TrustedCAFile().toLocal8Bit();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendReply);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // Connecting may use at most 10 s of the whole: a timeout of 30000 gives it 10000, one of 4000
    // gives it 4000.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::min(timeout, 10000L));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout);
    // Keeps curl from using signals for its timeouts; they don't suit a program with several
    // threads, and the version check runs here in a second one.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Makes an HTTP status of 400 or more an error; without it a server's error page would come
    // back as the reply.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, WebLinksProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic_bool *>(ACancel));
    // curl leaves progress calls off by default, and without them the cancel flag would not be
    // read during a transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    // The loopback never goes through a proxy.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK)
        throw std::runtime_error(curl_easy_strerror(code));
    return reply;
}

// Here HttpsGet's exceptions become a logged false. AResponse is assigned only after a complete
// transfer, so a failed or cancelled request leaves it empty.
bool WebLinksRequest(const QString &AURL, int ATimeoutMSecs, const std::atomic_bool *ACancel,
                     QByteArray &AResponse)
{
    AResponse.clear();
    try {
        AResponse = HttpsGet(AURL, ATimeoutMSecs, ACancel);
        return true;
    } catch (const std::exception &e) {
        LogErrorEx(QStringLiteral("RequestMakerService"), e);
        return false;
    }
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
    // The address is read from the hint at the click, so a later change of the tool tip also
    // changes what the button opens.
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
    // QUrlQuery expects items already percent-encoded and leaves a plain "+" as it is, which
    // servers commonly read as a space; encoded first, "a+b" travels as "a%2Bb".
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
    return WebLinksRequest(MakerServiceURL(AScriptURL), 30000, nullptr, AResponse);
}

bool ParseNewVersionReply(const QByteArray &AReply, QString &ADescription, QString &AVersion)
{
    ADescription.clear();
    AVersion.clear();
    const QStringList lines = QString::fromUtf8(AReply).split(u'\n');
    if (lines.size() < 2)
        return false;
    // Trimming also removes the "\r" of a CRLF reply. Both outputs are filled before the tests
    // below, so they can hold text even when the result is false.
    AVersion = lines[0].trimmed();
    ADescription = lines[1].trimmed();
    int major = 0, minor = 0, ownMajor = 0, ownMinor = 0;
    if (!TryParseVersion(AVersion, major, minor) ||
        !TryParseVersion(ProductVersion, ownMajor, ownMinor))
        return false;
    return IsNewerVersion(major, minor, ownMajor, ownMinor) && !ADescription.isEmpty();
}

QStringList NewVersionCheckURLs()
{
    QStringList urls;
    // The script name is joined without a separator, so each entry of ServiceURLs has to end in a
    // slash.
    for (const QString &server : MakerServiceSettings().ServiceURLs)
        urls << MakerServiceURL(server + QStringLiteral("checknewversion.php"));
    return urls;
}

bool CheckNewVersionAt(const QStringList &AURLs, int ATotalMSecs, const std::atomic_bool *ACancel,
                       QString &ADescription, QString &AVersion)
{
    LogInfo(QStringLiteral("CheckGeneralNewVersion"));
    ADescription.clear();
    AVersion.clear();
    QElapsedTimer elapsed;
    elapsed.start();
    for (const QString &url : AURLs) {
        if (ACancel && ACancel->load())
            return false;
        // Each address gets only what the earlier ones left: with 20000 in all and a first server
        // that fails after 12000, the second has 8000.
        const qint64 left = ATotalMSecs - elapsed.elapsed();
        if (left <= 0) {
            LogWarning(QStringLiteral("CheckGeneralNewVersion.Timeout"));
            return false;
        }
        QByteArray reply;
        // The first server that replies decides, even if its reply names no newer version or can't
        // be read; the next one is asked only when the request itself fails.
        if (WebLinksRequest(url, int(left), ACancel, reply))
            return ParseNewVersionReply(reply, ADescription, AVersion);
    }
    return false;
}

bool CheckGeneralNewVersion(QString &ADescription, QString &AVersion)
{
    return CheckNewVersionAt(NewVersionCheckURLs(), MakerServiceSettings().VersionCheckMSecs,
                             nullptr, ADescription, AVersion);
}

// ---- TNewVersionCheck

struct TNewVersionCheck::TState {
    std::atomic_bool Cancel{false};
    std::unique_ptr<QThread> Thread;
};

TNewVersionCheck::TNewVersionCheck() : FState(std::make_shared<TState>()) {}

TNewVersionCheck::~TNewVersionCheck()
{
    // The flag goes up before the wait, so a running transfer is aborted at curl's next progress
    // call; otherwise the wait could last for the rest of the time budget.
    FState->Cancel = true;
    if (FState->Thread)
        FState->Thread->wait();
}

bool TNewVersionCheck::Running() const
{
    return FState->Thread && FState->Thread->isRunning();
}

bool TNewVersionCheck::Start(QObject *AContext, TDone AOnDone)
{
    if (Running())
        return false;
    if (FState->Thread) {
        FState->Thread->wait();
        FState->Thread.reset();
    }
    // The addresses read the store account: here, on the main thread.
    const QStringList urls = NewVersionCheckURLs();
    const int total = MakerServiceSettings().VersionCheckMSecs;
    FState->Cancel = false;
    // The worker uses the raw pointer, which stays valid because the destructor waits for the
    // thread. The queued answer can outlive the check, so it gets the weak pointer, which doesn't
    // keep the state alive.
    const std::weak_ptr<TState> weak = FState;
    TState *state = FState.get();
    // Turns null when the context is destroyed, and the answer is then dropped; a null AContext
    // therefore means AOnDone is not called.
    QPointer<QObject> context(AContext);
    FState->Thread.reset(QThread::create([state, weak, urls, total, context,
                                          done = std::move(AOnDone)]() mutable {
        QString description, version;
        const bool found = CheckNewVersionAt(urls, total, &state->Cancel, description, version);
        if (state->Cancel)
            return;
        // Back on the main thread, and only while the check and its owner live.
        QMetaObject::invokeMethod(
            qApp,
            [weak, context = std::move(context), done = std::move(done), found, description,
             version] {
                const std::shared_ptr<TState> alive = weak.lock();
                // Tested again here, as the check or its context may have gone while the answer
                // was queued. Holding alive also keeps the state in place if done frees the check.
                if (alive && !alive->Cancel && context)
                    done(found, description, version);
            },
            Qt::QueuedConnection);
    }));
    FState->Thread->start();
    return true;
}
