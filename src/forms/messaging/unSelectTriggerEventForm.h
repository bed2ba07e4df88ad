#pragma once
// The trigger-event picker: the registered events (or those of a list) in the
// record picker, at first only those some rule uses; the user may remove that
// filter and then sees the unused ones coloured important. Record windows,
// grids and the order dialog fire the picked event by hand for a record
// ("Вызвать событие...").
//
//   int event = 0;
//   if (SelectTriggerEventFormExecute(u"Выберите событие"_s, event, events)) …
//
// RegisterMessagingForms() at start installs the picker into the record
// window's hook and the template picker of the messaging rules.
#include "base/values/cuArrays.h"

#include <QString>

class TTlmCustomDataBase;

// AEventID comes in as the preselected event and goes out as the choice;
// AEvents empty offers every event. The rules counted are those of
// ADataBase (the active database when nullptr).
bool SelectTriggerEventFormExecute(const QString &ACaption, int &AEventID,
                                   const TIntegerDynArray &AEvents = {},
                                   TTlmCustomDataBase *ADataBase = nullptr);

void RegisterMessagingForms();
