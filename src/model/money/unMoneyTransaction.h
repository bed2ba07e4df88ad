#pragma once
// One movement of money as callers hand it to the cash box and the budget:
// the payment dialogs, the order and settlement dialogs and the bank-register
// import fill a TMoneyTransaction and call the tables' adding operations.
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"
#include "base/values/cuMoney.h"

#include <QString>

// The ways of payment; the numbers are stored in data and transaction files
// and mean the same in every table.
enum TCashMode : int {
    cmCash = 0,          // "Наличными"
    cmBankTransfer = 1,  // "Безналичный перевод"
    cmCard = 2,          // "Банковской картой"
    cmClientBalance = 3, // "Баланс клиента": the client's personal account
    cmLoyaltyCard = 4,   // "Карта лояльности": paid with points
};

struct TMoneyTransaction {
    // Every field cleared; DateTime is ADateTime, or the corrected local now
    // when it is 0; the user's employee and partner from the user session.
    static TMoneyTransaction Create(TDateTime ADateTime = 0);

    TDateTime DateTime = 0; // becomes the record's creation date and time
    TID UserEmployee;
    TID UserPartner;
    TMoney Money;           // positive: income, negative: expense
    TMoney MoneyCustomCurr; // the amount in the currency of payment; 0: main currency
    TID CurrencyType;       // used only with a non-zero MoneyCustomCurr
    TID BalanceClient;      // the client whose personal account is touched
    int CashMode = cmCash;
    TID Operation;
    TIDs Subtypes;
    TID BSO;
    QString ExternalSystemID; // the payment's identifier in a bank or payment service
    TID LoyaltyCard;
    QString Notes;
};

// An amount as record names show it: digit groups, always two decimals and
// the session's currency text.
QString AmountText(TMoney AValue);
