#pragma once
// The office suite made ready while the user works, so that the first
// document of a session costs what the next one does: started in the
// background (nothing waits for it), then reached once it answers, and held
// by a hidden empty document of its own, so that closing the session's
// documents never ends it. Stopping closes that document; the suite is the
// program's own (StartOfficeProcess) and ends with it.
//
//   StartOfficeWarmUp();        // after login; returns at once
//   … documents …
//   StopOfficeWarmUp();         // at the end of the session
#include <QString>

// Starts the program's suite (StartOfficeProcess) on the layer's pipe
// (OfficePipeName) unless something listens there already, and from then on
// asks it every 250 ms, for at most the connection timeout, until it
// answers; then opens the hidden document. False when there is nothing to
// start (no module, no program).
bool StartOfficeWarmUp();
// Whether the hidden document is open (the suite is ready).
bool OfficeWarmUpReady();
// Closes the hidden document (the suite ends when it was the last window)
// and stops asking.
void StopOfficeWarmUp();
// The moments of the warm-up for the log and for tests: "started",
// "answered", "ready", "stopped".
QString OfficeWarmUpState();
