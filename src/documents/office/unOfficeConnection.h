#pragma once
// How the office layer reaches the office suite: the module that speaks UNO
// (loaded on the first connection), the suite's pipe and program, and the
// calls by name that every class of the layer makes. Without LibreOffice the
// module does not load and a connection simply fails.
#include "base/process/cuExceptions.h"
#include "base/values/cuColors.h"
#include "documents/office/unOfficeBridge.h"
#include "documents/office/unOpenOfficeTypes.h"

#include <QStringList>

#include <functional>
#include <vector>

// An error of the office suite, with the suite's own text.
class EOleException : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EOleException"); }
};

// A call on an unbound object (an empty value).
class EVariantError : public Exception
{
public:
    EVariantError() : Exception(QStringLiteral("Invalid variant operation")) {}
    QString ClassName() const override { return QStringLiteral("EVariantError"); }
};

// A value written outside its range ("CopyCount property must be greater then 0.").
class ERangeError : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("ERangeError"); }
};

// The named pipe the suite listens on: "tellomar_office_" and the program's
// process id, so that every running program has a suite of its own (its
// documents open on its own display, and a second program never reaches the
// first one's suite); tests may set their own.
QString OfficePipeName();
void SetOfficePipeName(const QString &AName);
// The program started when nothing listens on the pipe ("soffice", found on
// the search path).
QString OfficeProgram();
void SetOfficeProgram(const QString &AProgram);
// How long a started suite may take to answer (20,000 ms).
int OfficeConnectTimeout();
void SetOfficeConnectTimeout(int AMilliseconds);
// The module's file; empty looks beside the program and in ../lib/tellomar.
QString OfficeModuleFile();
void SetOfficeModuleFile(const QString &AFileName);

// The bridge to the suite, loading the module on the first call; nullptr when
// it cannot be loaded (no LibreOffice here).
IOfficeBridge *OfficeBridge();
// Puts a bridge in front of the module's (tests record calls through it);
// nullptr goes back to the module. Returns the one replaced.
IOfficeBridge *SetOfficeBridge(IOfficeBridge *ABridge);
// The module's own bridge (what an installed bridge forwards to), or nullptr.
IOfficeBridge *OfficeModuleBridge();
// Whether a bridge is there without loading the module: one installed, the
// module loaded, or its file found.
bool OfficeBridgeAvailable();

// The program found (empty when it is not there) and the arguments it is
// started with: invisible, without restoring, listening on the pipe.
QString OfficeProgramPath();
QStringList OfficeProgramArguments();

// The suite of this program: started (unless it runs already) as its office
// itself ("soffice.bin" beside the found "soffice", whose launcher would
// leave the office behind when it ends) in a process group of its own, with
// a user profile of its own (a suite keeps one process per profile and would
// hand a second program's start to the first one's process): a folder of
// the user's cache, "Tellomar/office-profiles/profile-N", taken by a lock
// file for as long as the program runs and passed over while a suite an
// earlier program left to its user runs in it, so that the next start of a
// program finds it made. The suite ends with the program (EndOfficeProcess),
// unless it shows the user a window; a watch process ends it should the
// program die. False when the program cannot be started.
bool StartOfficeProcess();
// Readies a profile folder for the suite before it starts in it: its
// registry file ("user/registrymodifications.xcu", made when missing or
// broken, its other settings kept) turns the tips of the day off and sets
// the language of the suite's windows to the program's (OfficeUILocale). A
// file that cannot be written is logged; the suite then starts as it is.
void PrepareOfficeProfile(const QString &AProfile);
// The language the suite's windows speak: the program's, "ru" for Russian
// (the default), "en-US" for any other.
QString OfficeUILocale();
// Restarts a suite that ended asking for it (the first start in a new
// profile ends with code 81), waiting for it at most AMilliseconds; true
// while the suite started here runs.
bool PollOfficeProcess(int AMilliseconds = 0);
// The process id of the suite started here, 0 when none runs.
qint64 OfficeProcessId();
// At the program's end: a suite that shows the user a window (a document
// the user may have changed) is left running, the user's to close, asking
// about what is unsaved; one that shows none, or does not answer, is ended
// (SIGTERM to its group, SIGKILL after five seconds). Either way the
// profile is let go. The jobs of the background are waited for first.
void EndOfficeProcess();

// A document of the suite is shown to the user (its window made visible, or
// opened visible): told before and after the window shows, so that a program
// that dies meanwhile leaves the suite running. The watch of the suite
// started here hears of it and, should the program die, leaves such a suite
// running as the program's end does (the profile marked for the next
// program); while it is told so, the suite is asked off the GUI thread every
// second whether it still shows a window (the user may close it), and the
// watch hears when none is left: a suite that shows nothing ends with the
// program however it ends.
void OfficeDocumentShown();
// Whether the watch was last told that the suite shows the user a window.
bool OfficeWatchToldShown();

// Calls to the suite that are not the user's own document (the warm-up,
// the question at the program's end) run off the GUI thread: AJob on a
// thread of its own, an error it raises logged under ALogKey.
void OfficeRunInBackground(const QString &ALogKey, std::function<void()> AJob);
// Waits until no job of the background runs, at most AMilliseconds; true
// when none runs.
bool OfficeWaitBackground(int AMilliseconds);
// True while EndOfficeProcess runs: a job of the background stops asking.
bool OfficeEnding();

// Reaches the suite and gives its service manager: the suite listening on the
// pipe, or, on the GUI thread, one started (StartOfficeProcess) and asked
// again until the timeout. Null when there is no module, no program, or no
// answer. Never raises.
TOOObject OfficeConnectServiceManager();
// The service manager of the suite already reached ("a new service manager"
// of the layer's algorithms); raises EOleException when it no longer answers.
TOOValue OOServiceManager();

// Calls a member of an office object by its name, reads and writes a
// property. An empty object raises EVariantError, an error of the suite
// EOleException with its text.
TOOValue OOCall(const TOOValue &AObject, const char *AMember, const std::vector<TOOValue> &AArgs = {});
TOOValue OOGet(const TOOValue &AObject, const char *AProperty);
void OOSet(const TOOValue &AObject, const char *AProperty, const TOOValue &AValue);
// A new struct of the named type ("Bridge_GetStruct").
TOOStruct OOStruct(const char *ATypeName);
// True when both values are the same object of the suite.
bool OOSame(const TOOValue &A, const TOOValue &B);

// Conversions of values read from the suite. Integers: floats rounded to the
// nearest, halves to even; enumerations give their number; empty gives 0.
int OOToInteger(const TOOValue &AValue);
double OOToDouble(const TOOValue &AValue);
bool OOToBool(const TOOValue &AValue);
QString OOToString(const TOOValue &AValue);
// Colours: the system keeps 00BBGGRR, the suite 00RRGGBB; the high byte of a
// system colour is dropped on the way.
qint32 OOColorToSuite(TColor AColor);
TColor OOColorFromSuite(qint64 AValue);

// The free functions of the layer.
// A "com.sun.star.beans.PropertyValue" with its name and value (the service
// manager is the one the struct is made for).
TOOValue MakePropertyValue(const TOOValue &AServiceManager, const QString &AName, const TOOValue &AValue);
// The file URL of a file name: the absolute path with every reserved
// character encoded ("/tmp/a b#c.odt" gives "file:///tmp/a%20b%23c.odt").
QString MakeFileURL(const QString &AFileName);
TOpenBorderLine MakeBorderLine(TColor AColor, int AInnerLineWidth, int AOuterLineWidth, int ALineDistance);
// The A1-style name of a zero-based column and row ("AA1" for 26 and 0).
QString ColRowToCellName(int ACol, int ARow);
