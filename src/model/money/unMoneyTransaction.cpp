/*
 * Starts money movements with their time and the session user's identity, and formats amounts for
 * record names.
 */
#include "model/money/unMoneyTransaction.h"

#include "base/net/cuDateTimeObject.h"
#include "base/values/cuMoneyText.h"
#include "engine/tables/unTlmUserSession.h"

TMoneyTransaction TMoneyTransaction::Create(TDateTime ADateTime)
{
    TMoneyTransaction result;
    result.DateTime = ADateTime != 0 ? ADateTime : LocalDateTimeNow();
    // Without a user session both IDs stay as default-constructed and nothing is raised.
    if (ITlmUserSession *session = TableUserSession()) {
        result.UserEmployee = session->UserEmployee();
        result.UserPartner = session->UserPartner();
    }
    return result;
}

QString AmountText(TMoney AValue)
{
    return CurrToDisplayStr(AValue, true, true);
}
