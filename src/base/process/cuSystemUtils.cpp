/*
 * Keeps a process-wide wait-cursor count with the cursor to put back, and sends cursor changes and
 * message boxes to the installed handler. The count decides who touches the screen: the first
 * BeginWaitCursor saves the cursor and the matching last EndWaitCursor restores it, so the calls
 * have to balance. Without a handler the cursor lives in a plain variable, and a message box
 * becomes a log line with a fixed answer. The geometry, memory and notice helpers at the end share
 * none of this state.
 */
#include "base/process/cuSystemUtils.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"

#include <QCoreApplication>

#include <atomic>

#include <sys/sysinfo.h>

namespace {

std::atomic<TSystemUIHandler *> gSystemUtilsHandler{nullptr};
std::atomic<int> gWaitLevel{0};
// Meaningful while gWaitLevel is above 0; the next outermost BeginWaitCursor overwrites it.
TCursor gSavedCursor = Qt::ArrowCursor;
TCursor gScreenCursor = Qt::ArrowCursor; // the screen cursor without a handler

TCursor GetScreenCursor()
{
    TSystemUIHandler *handler = gSystemUtilsHandler.load();
    return handler ? handler->ScreenCursor() : gScreenCursor;
}

void SetScreenCursor(TCursor ACursor)
{
    if (TSystemUIHandler *handler = gSystemUtilsHandler.load())
        handler->SetScreenCursor(ACursor);
    else
        gScreenCursor = ACursor;
}

} // namespace

void SetSystemUIHandler(TSystemUIHandler *AHandler)
{
    gSystemUtilsHandler.store(AHandler);
}

void BeginWaitCursor(TCursor ACursor)
{
    // The level is tested before it is raised: a nested call must not save the hourglass as the
    // cursor to restore.
    if (gWaitLevel.load() == 0) {
        gSavedCursor = GetScreenCursor();
        SetScreenCursor(ACursor);
    } else if (ACursor != Qt::WaitCursor) {
        SetScreenCursor(ACursor);
    }
    ++gWaitLevel;
}

void EndWaitCursor()
{
    // fetch_sub returns the count before the subtraction, so 1 means this call has reached 0.
    if (gWaitLevel.fetch_sub(1) == 1)
        SetScreenCursor(gSavedCursor);
}

void IncWaitCursorLevel()
{
    // Changes the count alone: a BeginWaitCursor that follows counts as nested and saves no
    // cursor.
    ++gWaitLevel;
}

void DecWaitCursorLevel()
{
    --gWaitLevel;
}

int WaitCursorLevel()
{
    return gWaitLevel.load();
}

void SetRestoredCursor(TCursor ACursor)
{
    if (gWaitLevel.load() > 0)
        gSavedCursor = ACursor;
    else
        SetScreenCursor(ACursor);
}

QString MessageBoxText(const QString &AText)
{
    if (AText.isEmpty())
        return AText;
    const QChar last = AText.back();
    if (last == u'.' || last == u'?' || last.unicode() <= 33)
        return AText;
    return AText + u'.';
}

QString MessageBoxCaption(const QString &ACaption)
{
    if (!ACaption.isEmpty())
        return ACaption;
    if (!Localization().ApplicationOriginalTitle().isEmpty())
        return Localization().ApplicationOriginalTitle();
    return QCoreApplication::applicationName();
}

int ShowMessageBox(const QString &AText, const QString &ACaption, int AFlags)
{
    const QString text = MessageBoxText(AText);
    const QString caption = MessageBoxCaption(ACaption);
    TSystemUIHandler *handler = gSystemUtilsHandler.load();
    if (handler && !ApplicationSession()->Silent())
        return handler->MessageBox(text, caption, AFlags);
    LogWarning(QStringLiteral("MessageBox ") + caption + QStringLiteral(": ") + text);
    // The low four bits hold the button set, the icon and default-button flags lie above them:
    // MB_YESNO | MB_ICONQUESTION is 0x24, masked to 4, and answers IDNO.
    switch (AFlags & 0x0F) {
    case MB_OK:
        return IDOK;
    case MB_YESNO:
        return IDNO;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    default:
        return IDCANCEL;
    }
}

bool RectsIntersect(const QRect &A, const QRect &B)
{
    const int aRight = A.x() + A.width(), aBottom = A.y() + A.height();
    const int bRight = B.x() + B.width(), bBottom = B.y() + B.height();
    return !(B.x() >= aRight || bRight < A.x() || B.y() >= aBottom || bBottom < A.y());
}

bool FitSizeProportionally(int &AWidth, int &AHeight, int AMaxWidth, int AMaxHeight)
{
    if (AWidth <= AMaxWidth && AHeight <= AMaxHeight)
        return false;
    // Worked in doubles so that the first scaling loses no fraction before the second: 400 × 300
    // into 200 × 100 becomes 200 × 150, then 133.33 × 100, and is cut to 133 × 100.
    double w = AWidth, h = AHeight;
    const auto toWidth = [&] {
        if (w > AMaxWidth) {
            h = h * AMaxWidth / w;
            w = AMaxWidth;
        }
    };
    const auto toHeight = [&] {
        if (h > AMaxHeight) {
            w = w * AMaxHeight / h;
            h = AMaxHeight;
        }
    };
    // The longer side is fitted first; the second step handles what still sticks out, and as it
    // can but shrink both sides it does not undo the first.
    if (AWidth >= AHeight) {
        toWidth();
        toHeight();
    } else {
        toHeight();
        toWidth();
    }
    AWidth = int(w);
    AHeight = int(h);
    return true;
}

void GetVirtualMemoryStatus(qint64 &ATotal, qint64 &AAvailable)
{
    struct sysinfo info = {};
    if (::sysinfo(&info) != 0) {
        ATotal = AAvailable = 0;
        return;
    }
    // sysinfo counts in blocks of mem_unit bytes: 2097152 blocks of 4096 are 8 GiB. A unit of 0 is
    // taken as 1.
    const qint64 unit = info.mem_unit ? info.mem_unit : 1;
    ATotal = qint64(info.totalram + info.totalswap) * unit;
    AAvailable = qint64(info.freeram + info.bufferram + info.freeswap) * unit;
}

void SendInformNotice(const QString &ASource, const QString &AText)
{
    try {
        LogWarning(QStringLiteral("SendInformNotice ") + ASource + QStringLiteral(": ") + AText);
        LogWarning(QStringLiteral("SendInformNotice.End ") + ASource);
    } catch (...) {
        // a notice must never end the caller's work
    }
}
