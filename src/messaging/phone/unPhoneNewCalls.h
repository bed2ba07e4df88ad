#pragma once
// The new-calls command of the phone section, without its window: under the
// store lock "GetPhoneCalls" (a local database needs none) it imports the
// calls from the services the general value "70" names, groups repeated
// calls, links the calls of the last ten days to the employee, client or
// partner whose number they show and, when "76" is "1", fetches the
// recordings of the last three days. Progress goes through TProgress, the
// lock's refusal through ShowMessageBox, an import's failure to AOnError
// (the application's exception handler) and the command goes on.
//
//   RunPhoneNewCalls(PhoneCalls(), RunningDBServerProcessor(), onError);
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"

#include <QString>

#include <exception>
#include <functional>

class IDBServerProcessor;
class TPhoneCallsTable;
class TTlmTable;

using TPhoneErrorReporter = std::function<void(std::exception_ptr AError)>;

struct TPhoneNewCallsResult {
    bool LockRefused = false;
    bool Stopped = false; // cancelled, or the lock was lost
    TIDs Added;
    int Downloaded = 0;
};

TPhoneNewCallsResult RunPhoneNewCalls(TPhoneCallsTable *ACalls, IDBServerProcessor *AServer,
                                      const TPhoneErrorReporter &AOnError);

// The message of a lock held by another workstation, and its caption.
QString PhoneCallsLockedText();
QString PhoneCallsLockedCaption();

// The calls dated on or after ASince with no person linked: their
// identifiers and numbers (strong form), in two parallel lists.
struct TWatchedCalls {
    TIDs IDs;
    QStringList Phones;
};
TWatchedCalls WatchedPhoneCalls(TPhoneCallsTable *ACalls, TDateTime ASince);
// Links watched calls to the persons of APersons whose numbers they show,
// through the calls' link ALinkField ("Client", "Employee" or "Partner"); a call
// leaves the watch once a person has its number. Unless forced, only persons
// actual since AActualSince.
void UpdatePhoneLinks(TPhoneCallsTable *ACalls, TTlmTable *APersons, const QString &ALinkField,
                      TWatchedCalls &AWatched, bool AForce, TDateTime AActualSince);
// Employees first, then clients, then partners; a forced pass follows when
// calls remain unlinked.
void LinkPhoneCallsToPersons(TPhoneCallsTable *ACalls, TDateTime AToday,
                             const std::function<bool()> &APing = {});

// Fetches the recording of the calls table's current record into its local
// file when it has a link and no file yet; a reply of 40 bytes or less
// counts as missing and leaves no file. True when the file exists after.
bool DownloadCurrentPhoneCall(TPhoneCallsTable *ACalls);
