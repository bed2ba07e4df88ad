/*
 * Registers the SMS tables first, then the e-mail and phone call tables.
 */
#include "messaging/unMessagingTables.h"

#include "messaging/phone/unPhoneCallsTable.h"
#include "messaging/unEmail.h"
#include "messaging/unSMS.h"

void RegisterMessagingTables()
{
    RegisterSMSTables();
    RegisterEmailTables();
    RegisterPhoneCallsTables();
}
