#pragma once
// How long the main thread stood still: a 10 ms timer on it notes the
// longest pause between its ticks while an operation runs, so a test sees
// whether the desk would have frozen (a network wait on the main thread
// shows as a pause of the whole wait). The time the thread stood ready
// while other processes had the processors is not its own pause: on a
// machine busy with other builds and tests it is taken off where the kernel
// tells it (/proc/thread-self/schedstat).
//
//   MainThreadPauses pauses;
//   const qint64 longest = pauses.LongestWhile([&] { Start(); }, [&] { return Done(); });
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <functional>

class MainThreadPauses
{
public:
    // The longest pause a responsive desk shows: its timers tick within
    // 100 ms, with room for a machine busy with other builds and tests (a
    // wait on the network on the main thread shows as seconds).
    static constexpr qint64 Responsive = 250;

    // The time until now counts for nothing: a step that holds the thread
    // by design (an import applied in one transaction) has just ended.
    void Forgive()
    {
        FLast = FClock.elapsed();
        FLastWaited = WaitedMs();
    }

    // Runs AStart from the event loop, as the program's timers start work,
    // and handles events until ADone holds or ATimeoutMs passed; the longest
    // pause of the timer meanwhile.
    qint64 LongestWhile(const std::function<void()> &AStart, const std::function<bool()> &ADone,
                        int ATimeoutMs = 120000)
    {
        FClock.start();
        FLast = 0;
        FLastWaited = WaitedMs();
        qint64 longest = 0;
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = FClock.elapsed();
            const qint64 waited = WaitedMs();
            longest = std::max(longest, now - FLast - (waited - FLastWaited));
            FLast = now;
            FLastWaited = waited;
        });
        tick.start();
        QTimer::singleShot(0, AStart);
        while (!ADone() && FClock.elapsed() < ATimeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        tick.stop();
        return std::max(longest, FClock.elapsed() - FLast - (WaitedMs() - FLastWaited));
    }

    // How long this thread has stood ready for a processor in all, in
    // milliseconds (0 where the kernel does not tell).
    static qint64 WaitedMs()
    {
        QFile file(QStringLiteral("/proc/thread-self/schedstat"));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = file.readAll().simplified().split(' ');
        return fields.size() >= 2 ? fields[1].toLongLong() / 1000000 : 0;
    }

private:
    QElapsedTimer FClock;
    qint64 FLast = 0;
    qint64 FLastWaited = 0;
};
