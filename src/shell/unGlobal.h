#pragma once
// The global data module: created first at start and alive for the whole run.
// It decides the work, databases and logs folders and the log file name, opens
// the program-wide settings file, configures the run's global objects (the
// network-corrected clock, the application session and the display settings)
// and runs the clock-correction timer. The shared image lists, cell styles,
// stylers and painters of the forms join it with the control toolkit; the
// account list and the user session with their own units.
#include "base/cuIniFile.h"
#include "controls/baAppComponents.h"

#include <QString>
#include <QTimer>

#include <memory>

// The product's name (title, settings file, work folder) and version.
extern const QString ProductName;
extern const QString ProductVersion;

class TGlobal
{
public:
    // The start-up of the data module (the order of its steps matters): the
    // command line's "WorkPath", "LogsPath", "CloseOnFinish" and "Silent" are
    // taken out of ACommandLine. Raises EFileError when a folder cannot be made.
    explicit TGlobal(const TCommandLine &ACommandLine);
    // Writes "MachineUniqueID", "Inaccuracy" and the display settings back.
    ~TGlobal();
    TGlobal(const TGlobal &) = delete;
    TGlobal &operator=(const TGlobal &) = delete;

    // Folders with a trailing "/".
    const QString &WorkPath() const { return FWorkPath; }
    const QString &DataBasesPath() const { return FDataBasesPath; }
    const QString &LogsPath() const { return FLogsPath; }
    // The run's log: logs folder + start time "yyyymmdd_hhnnss" + ".txt".
    const QString &LogFileName() const { return FLogFileName; }
    // The program-wide settings file ("Tellomar.ini" in the work folder).
    TIniFile &IniFile() { return *FIniFile; }
    // The command line of the run, less the keys taken at start.
    TCommandLine &CommandLine() { return FCommandLine; }

    // The clock-correction timer (1,800,000 ms), running from creation.
    QTimer &GMTActualizeTimer() { return FGMTActualize; }
    void tmGMTActualizeTimer();

    static constexpr int GMTActualizeInterval = 1800000;

private:
    void SaveSettings();

    TCommandLine FCommandLine;
    QString FWorkPath;
    QString FDataBasesPath;
    QString FLogsPath;
    QString FLogFileName;
    std::unique_ptr<TIniFile> FIniFile;
    QTimer FGMTActualize;
};

// The data module of the run; null before it is created and after it is freed.
TGlobal *Global();

// A new workstation identifier: the first three hex digits of a new GUID.
QString NewMachineUniqueID();
