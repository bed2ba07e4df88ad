#pragma once
// A workstation process driven by commands on its standard input, one a
// line; it answers each with lines, the last "ok" or "error …".
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

class StationProcess
{
public:
    StationProcess(const QString &AProgram, const QStringList &AArguments,
                   const QProcessEnvironment &AEnvironment = QProcessEnvironment::systemEnvironment())
    {
        FProcess.setProcessChannelMode(QProcess::SeparateChannels);
        FProcess.setProcessEnvironment(AEnvironment);
        FProcess.start(AProgram, AArguments);
    }
    // Closes its input, which ends it; killed when it does not end.
    ~StationProcess()
    {
        FProcess.closeWriteChannel();
        if (!FProcess.waitForFinished(60000)) {
            FProcess.kill();
            FProcess.waitForFinished();
        }
    }
    StationProcess(const StationProcess &) = delete;
    StationProcess &operator=(const StationProcess &) = delete;

    void Send(const QString &ACommand) { FProcess.write((ACommand + u'\n').toUtf8()); }
    // The lines of the answer to the command sent last, its last line "ok"
    // or "error …" ("timeout" when none came).
    QStringList Answer(int ATimeoutMs = 120000)
    {
        QStringList lines;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ATimeoutMs) {
            while (FProcess.canReadLine()) {
                const QString line = QString::fromUtf8(FProcess.readLine()).trimmed();
                lines << line;
                if (line == QLatin1String("ok") || line.startsWith(QLatin1String("error ")))
                    return lines;
            }
            FProcess.waitForReadyRead(200);
            if (FProcess.state() == QProcess::NotRunning && !FProcess.canReadLine()) {
                lines << QStringLiteral("error the station ended: ") +
                             QString::fromUtf8(FProcess.readAllStandardError());
                return lines;
            }
        }
        lines << QStringLiteral("timeout");
        return lines;
    }
    QStringList Ask(const QString &ACommand, int ATimeoutMs = 120000)
    {
        Send(ACommand);
        return Answer(ATimeoutMs);
    }
    // The last line of the answer to ACommand.
    QString AskLast(const QString &ACommand, int ATimeoutMs = 120000)
    {
        const QStringList lines = Ask(ACommand, ATimeoutMs);
        return lines.isEmpty() ? QString() : lines.last();
    }
    // The line of the answer to ACommand that starts with AKey and a blank,
    // without them; "<none>" when none does.
    QString AskLine(const QString &ACommand, const QString &AKey)
    {
        for (const QString &line : Ask(ACommand))
            if (line.startsWith(AKey + u' '))
                return line.mid(AKey.size() + 1);
        return QStringLiteral("<none>");
    }

private:
    QProcess FProcess;
};
