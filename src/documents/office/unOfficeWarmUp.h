#pragma once
// The office suite made ready while the user works, so that the first
// document of a session costs what the next one does: started (nothing waits
// for it), then reached once it answers, and held by a hidden empty document
// of its own, so that closing the session's documents never ends it. Every
// call to the suite here (loading the module, asking the pipe, opening and
// closing the hidden document) runs off the GUI thread
// (OfficeRunInBackground). Stopping closes that document; the suite is the
// program's own (StartOfficeProcess) and ends with it.
//
//   StartOfficeWarmUp();        // after login; returns at once
//   … documents …
//   StopOfficeWarmUp();         // at the end of the session
#include <QString>

// Starts the program's suite (StartOfficeProcess) on the layer's pipe
// (OfficePipeName) unless it runs already, and from then on asks the pipe
// every 250 ms in the background, for at most the connection timeout, until
// it answers; then opens the hidden document there. Returns at once; false
// when there is no bridge to the suite.
bool StartOfficeWarmUp();
// Whether the hidden document is open (the suite is ready).
bool OfficeWarmUpReady();
// Closes the hidden document in the background (the suite ends when it was
// the last window) and stops asking.
void StopOfficeWarmUp();
// The moments of the warm-up for the log and for tests: "started",
// "answered", "ready", "stopped".
QString OfficeWarmUpState();
