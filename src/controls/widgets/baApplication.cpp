#include "controls/widgets/baApplication.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuHeapPages.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "controls/widgets/baClosedWindows.h"
#include "controls/widgets/baPlatform.h"

#include <QAtomicInt>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QThread>
#include <QTranslator>

#include <exception>

namespace
{

QAtomicInt gApplicationCaught;

// Whether the main thread is handling a caught exception now: the message
// box of the first one runs an event loop, and a handler that raises again
// from it (a timer, a repaint) must not open one box over another.
bool gApplicationHandling = false;

void ApplicationHandleOnMainThread(const std::exception_ptr &AError)
{
    if (gApplicationHandling) {
        try {
            std::rethrow_exception(AError);
        } catch (const EAbort &) {
        } catch (const std::exception &E) {
            LogException(E);
        } catch (...) {
            LogError(QStringLiteral("Application.Notify Unknown exception"));
        }
        return;
    }
    gApplicationHandling = true;
    try {
        std::rethrow_exception(AError);
    } catch (...) {
        // The handler itself never lets one go further.
        try {
            ApplicationHandleException();
        } catch (...) {
            LogError(QStringLiteral("Application.Notify The handler failed"));
        }
    }
    gApplicationHandling = false;
}

} // namespace

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    StartHeapOnHugePages();
    InstallClosedWindowsListenerTest();
}

bool TApplication::notify(QObject *AReceiver, QEvent *AEvent)
{
    // Labels show their text as it is: a name from a store or another
    // workstation ("<img src=…>", "<a href=…>") is no markup to render. Qt's
    // own guess (Qt::AutoText) gives way to plain text as a label is readied
    // for its first showing; this is also the label of every tooltip. A label
    // meant to show markup (a link) says so with Qt::RichText.
    // What the heap grew by while the last event was handled comes on huge
    // pages from here on.
    KeepHeapOnHugePages();
    if (AEvent->type() == QEvent::Polish)
        if (auto *label = qobject_cast<QLabel *>(AReceiver);
            label && label->textFormat() == Qt::AutoText)
            label->setTextFormat(Qt::PlainText);
    try {
        // A window's close and showing are followed: the controls of a
        // closed window are told of no change.
        switch (AEvent->type()) {
        case QEvent::Close:
        case QEvent::Hide:
        case QEvent::Show:
            return ClosedWindowsNotify(AReceiver, AEvent,
                                       [&] { return QApplication::notify(AReceiver, AEvent); });
        default:
            return QApplication::notify(AReceiver, AEvent);
        }
    } catch (...) {
        gApplicationCaught.fetchAndAddRelaxed(1);
        const std::exception_ptr error = std::current_exception();
        if (QThread::currentThread() == thread()) {
            ApplicationHandleOnMainThread(error);
        } else {
            // Another thread's event loop: the message is the main thread's.
            QMetaObject::invokeMethod(
                this, [error] { ApplicationHandleOnMainThread(error); }, Qt::QueuedConnection);
        }
        return false;
    }
}

int TApplication::CaughtCount()
{
    return gApplicationCaught.loadRelaxed();
}

bool InstallQtTranslations(const QString &AFolder)
{
    // The language of the program's own texts decides.
    if (LoadLocalizedString({u"en", u"ru"}) != u"ru")
        return false;
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(russian);
    const QString folder =
        AFolder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : AFolder;
    auto *translator = new QTranslator(qApp);
    if (!translator->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        LogWarning(QStringLiteral("Application.QtTranslations.Missing ") + folder);
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    LogInfo(QStringLiteral("Application.QtTranslations ") + translator->filePath());
    return true;
}
