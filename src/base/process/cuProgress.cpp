/*
 * Runs one progress session at a time, from Show to Hide, with its state in gData, which is null
 * outside a session. The work reports its position or pings; reports are kept as pending, and a
 * window appears only once the work has lasted a while. From then on Push passes the latest
 * pending progress to the window handler at limited intervals and lets it process events, through
 * which a user's cancel can arrive. The work learns of it from Ping or Cancelled and has to stop
 * by itself.
 */
#include "base/process/cuProgress.h"

#include "base/process/cuSystemUtils.h"
#include "base/values/cuLocalization.h"
#include "base/values/cuMoneyText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <memory>

namespace
{

constexpr TLocalizedString sOperationCancelled{u"Operation cancelled", u"Выполнение прервано"};
constexpr TLocalizedString sWarning{u"Warning", u"Внимание"};

// The wait before a window may appear.
constexpr qint64 ShowDelayMs = 200;

std::atomic<bool> gCancelled{false};
std::unique_ptr<TProgressData> gData;
TProgressWindowHandler *gProgressHandler = nullptr;

std::function<qint64()> &TickSource()
{
    static std::function<qint64()> source;
    return source;
}

// Milliseconds from the installed source or, without one, from a timer that starts at the first
// call; only differences between two values mean anything.
qint64 TickCount()
{
    if (TickSource())
        return TickSource()();
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

bool OnMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void ShowForm()
{
    // Set even without a handler, and before the handler runs, so that a progress told while the
    // window opens does not open it again.
    gData->FormShown = true;
    if (!gProgressHandler)
        return;
    QString caption = gData->Caption;
    if (caption.isEmpty())
        caption = MessageBoxCaption({});
    gProgressHandler->ShowWindow(*gData, caption);
}

void SetLabel(const QString &AText)
{
    if (gProgressHandler && gProgressHandler->Text() != AText)
        gProgressHandler->SetText(AText);
}

void ProcessMessages()
{
    if (gProgressHandler)
        gProgressHandler->ProcessMessages();
}

// Tells the shown window the pending progress and processes the events.
void Push(qint64 ANow)
{
    // Stamped before events are processed, so that a report or ping made from inside them waits
    // for the next interval.
    gData->PushedTickCount = ANow;
    if (gData->PendingPosition >= 0) {
        const int position = gData->PendingPosition, max = gData->PendingMax;
        // -1 means nothing is pending: a later Push without a new report then only processes
        // events.
        gData->PendingPosition = -1;
        // Positions count from 0 and the bar from 1, so position 0 of 10 shows as 1 of 10, or
        // "10%".
        if (gProgressHandler)
            gProgressHandler->SetBar(position + 1, max);
        if (gData->PendingCounted)
            SetLabel(TProgress::CountedText(gData->PendingStatus, position, max));
        else
            SetLabel(gData->PendingStatus.isEmpty()
                         ? QString::number(TProgress::Percent(position, max)) + u'%'
                         : gData->PendingStatus);
    }
    // Kept last: an event may end the session, after which gData must not be touched. The callers
    // do not use it after Push either.
    ProcessMessages();
}

void SetPending(const QString &AStatus, int APosition, int AMax, bool ACounted)
{
    gData->PendingStatus = AStatus;
    gData->PendingPosition = APosition;
    gData->PendingMax = AMax;
    gData->PendingCounted = ACounted;
}

void Report(const QString &AStatus, int APosition, int AMax, bool ACounted)
{
    if (!gData || AMax == 0 || APosition >= AMax)
        return;
    const qint64 now = TickCount();
    // Stored before the checks below, so a report that comes too early is not lost: a later Ping
    // can still show it.
    SetPending(AStatus, APosition, AMax, ACounted);
    if (!gData->FormShown) {
        const int percent = TProgress::Percent(APosition, AMax);
        // Without poShowImmediately the window opens only early in the work and at every fourth
        // position: 12 of 100 (13%) qualifies, 13 does not, and 40 (41%) is too late. Even with
        // the option the delay still applies.
        const bool qualifies =
            gData->Options.testFlag(poShowImmediately) || (percent <= 30 && APosition % 4 == 0);
        if (!qualifies || now - gData->SavedTickCount < ShowDelayMs)
            return;
        ShowForm();
        Push(now);
        return;
    }
    if (now - gData->PushedTickCount >= ProgressUpdateMs)
        Push(now);
}

} // namespace

void TProgress::Show(const QString &ACaption, TProgressOptions AOptions, TImageList *AImages,
                     int ACaptionImageIndex)
{
    if (gData) {
        // Sessions do not nest: the running one is replaced, its window goes
        // and its wait cursor stays counted once.
        if (gData->FormShown && gProgressHandler)
            gProgressHandler->HideWindow();
    } else {
        BeginWaitCursor();
    }
    gCancelled = false;
    gData = std::make_unique<TProgressData>();
    gData->Caption = ACaption;
    gData->Options = AOptions;
    gData->Images = AImages;
    gData->CaptionImageIndex = ACaptionImageIndex;
    gData->SavedTickCount = TickCount();
}

int TProgress::Percent(int APosition, int AMax)
{
    if (AMax == 0)
        return 0;
    // Rounded to the nearest, halves away from zero.
    const qint64 num = (qint64(APosition) + 1) * 100;
    const qint64 den = AMax;
    const qint64 q =
        (2 * (num < 0 ? -num : num) + (den < 0 ? -den : den)) / (2 * (den < 0 ? -den : den));
    return int(((num < 0) != (den < 0)) ? -q : q);
}

void TProgress::SetProgress(const QString &AStatus, int APosition, int AMax)
{
    Report(AStatus, APosition, AMax, false);
}

void TProgress::SetProgressCounted(const QString &AStatus, int APosition, int AMax)
{
    Report(AStatus, APosition, AMax, true);
}

QString TProgress::CountedText(const QString &AStatus, int APosition, int AMax)
{
    // Position 4 of 10 gives "5 из 10", on a line of its own below the status if there is one.
    const QString count =
        IntToGroupedStr(APosition + 1) + QStringLiteral(" из ") + IntToGroupedStr(AMax);
    return AStatus.isEmpty() ? count : AStatus + u'\n' + count;
}

void TProgress::SetProgress(int APosition, int AMax)
{
    SetProgress(QString(), APosition, AMax);
}

// For work without a measure: the window opens at once, with no delay, and shows the text without
// a bar.
void TProgress::SetProgress(const QString &AStatus)
{
    if (!gData)
        return;
    if (!gData->FormShown)
        ShowForm();
    if (gProgressHandler)
        gProgressHandler->HideBar();
    // Drops an older position, which the next Push would otherwise bring back over this text.
    gData->PendingPosition = -1;
    SetLabel(AStatus);
    gData->PushedTickCount = TickCount();
    ProcessMessages();
}

bool TProgress::Ping()
{
    // The thread is checked first, so that other threads do not read gData, which has no lock.
    // They get true, even after a cancel.
    if (!OnMainThread() || !gData)
        return true;
    if (gData->FormShown) {
        const qint64 now = TickCount();
        if (now - gData->PushedTickCount >= ProgressUpdateMs)
            Push(now);
    } else if (gData->PendingPosition >= 0 && gData->Options.testFlag(poShowImmediately)) {
        // A progress told once and a work that went on pinging since: the
        // window may appear at the ping as at a progress.
        const qint64 now = TickCount();
        if (now - gData->SavedTickCount >= ShowDelayMs) {
            ShowForm();
            Push(now);
        }
    }
    return !gCancelled;
}

void TProgress::Cancel()
{
    gCancelled = true;
}

bool TProgress::Cancelled()
{
    return gCancelled;
}

bool TProgress::Visible()
{
    return gData != nullptr;
}

bool TProgress::FormShown()
{
    return gData && gData->FormShown;
}

void TProgress::Hide()
{
    if (!gData)
        return;
    // The session is taken out before anything else runs, so events handled while the window
    // closes or the message is open find none, and a second Hide does nothing.
    std::unique_ptr<TProgressData> data = std::move(gData);
    EndWaitCursor();
    if (data->FormShown && gProgressHandler)
        gProgressHandler->HideWindow();
    // The cancel belongs to this session: left set, it would end the next
    // work that asks without a progress of its own (a print, a download).
    const bool cancelled = gCancelled.exchange(false);
    if (cancelled && !data->Options.testFlag(poNoInformCancelled))
        ShowMessageBox(LoadLocalizedString(sOperationCancelled), LoadLocalizedString(sWarning),
                       MB_ICONWARNING);
}

void TProgress::SetWindowHandler(TProgressWindowHandler *AHandler)
{
    gProgressHandler = AHandler;
}

TProgressWindowHandler *TProgress::WindowHandler()
{
    return gProgressHandler;
}

void TProgress::SetTickCountSource(std::function<qint64()> ASource)
{
    // An empty function restores the built-in timer. Change it between sessions only, as a running
    // one compares with ticks of the former source.
    TickSource() = std::move(ASource);
}
