#pragma once
// An observer of the run log's lines: called with each line before it is
// written, on the writing thread (the start benchmark stamps the phases of
// a start with the program's own lines). nullptr for none; an exception it
// throws is swallowed, as the log never raises.
#include <QString>

using TLogLineObserver = void (*)(char ALevel, const QString &AText);
void SetLogLineObserver(TLogLineObserver AObserver);
