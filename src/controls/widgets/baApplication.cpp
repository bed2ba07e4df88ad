#include "controls/widgets/baApplication.h"

#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "controls/widgets/baPlatform.h"

#include <QAtomicInt>
#include <QPointer>
#include <QThread>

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

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *AReceiver, QEvent *AEvent)
{
    try {
        return QApplication::notify(AReceiver, AEvent);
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
