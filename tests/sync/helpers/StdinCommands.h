#pragma once
// The command loop of a child workstation: lines read from standard input
// as they come, each handed to ARun, while the event loop runs the work the
// synchronisation thread hands to the main thread in between. Ends when the
// input closes or ARun answers false.
#include <QCoreApplication>
#include <QSocketNotifier>

#include <functional>

#include <unistd.h>

inline int RunStdinCommands(const std::function<bool(const QString &ALine)> &ARun)
{
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, count);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            if (!ARun(line)) {
                input.setEnabled(false);
                QCoreApplication::quit();
                return;
            }
        }
    });
    return QCoreApplication::exec();
}
