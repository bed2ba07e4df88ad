#pragma once
// Bank statements as the system reads them: the client-bank exchange text
// ("1CClientBankExchange", versions 1.01 to 1.03) parsed into payments, the
// purposes searched for an order key or an invoice number by masks, and a
// bank's payment register (rows of cells) read into budget payments. Plain
// code over lines and cells; the callers add what is accepted.
//
//   const QStringList lines = BankExchangeFileLines(bytes);
//   TBankExchange parsed = ParseBankExchange(lines, dateMode, ignores, existing);
#include "base/values/cuDateTime.h"
#include "base/values/cuMoney.h"

#include <QHash>
#include <QStringList>

class TCSVTable;

// The lines of an exchange file: the character set from a byte-order mark
// (UTF-8, UTF-16), else Windows-1251; lines are not trimmed.
QStringList BankExchangeFileLines(const QByteArray &ABytes);

// The comparison form of purposes, masks and ignore lines: upper case, "Ё"
// as "Е", each pair of blanks as one (in one pass).
QString NormalizePaymentText(const QString &AText);

// The order key (at least AKeyLength digits) or else the invoice number a
// purpose names, by the mask lines ("{ORDERKEY}", "{INVOICE}"); without a
// mask result the last run of at least AKeyLength digits gives its last
// AKeyLength digits as the order key. At most one comes back non-empty.
void ParsePaymentTarget(const QString &APurpose, int AKeyLength, const QStringList &AMasks,
                        QString &AOrderKey, QString &AInvoice);

// The external identifier of an imported payment: "yyyymmdd-number".
QString BankPaymentExternalID(TDateTime ADate, const QString &ANumber);

// The external identifiers already in a money table with the amounts of
// their records; a payment counts as imported before only when a record of
// its identifier (or its bare number, as older records hold it) has the same
// amount, or the records of that identifier add up to it (a payment spread
// over an invoice's orders).
using TBankImportedIndex = QHash<QString, QList<TMoney>>;
bool BankPaymentImported(const TBankImportedIndex &AIndex, const QString &AExternalID,
                         const QString &ANumber, TMoney ASumm);

// One payment order read from the exchange file.
struct TBankPayment {
    int Line = 0; // the document's first line, from 1
    QString ExternalID;
    QString Number;
    TDateTime Date = 0;
    QString Payer;
    QString PayerINN;
    QString Target;
    TMoney Summ; // negative for money debited
};

struct TBankExchange {
    QList<TBankPayment> Payments; // complete, not ignored, not imported before
    QStringList Errors;           // unreadable values, incomplete documents, the version
    QStringList Ignored;          // sent away by an ignore line
    QStringList Duplicates;       // imported before
    // The lines for the wizard: each list after its heading, when not empty.
    QStringList Remarks() const;
};

// Parses the exchange file. ADateMode 0: a payment takes the document's
// date, 1: the date the money was credited or debited. AIgnores: ignore
// lines (normalised here). AExisting: the destination's payments by
// external identifier. Raises when the header line is missing.
TBankExchange ParseBankExchange(const QStringList &ALines, int ADateMode,
                                const QStringList &AIgnores, const TBankImportedIndex &AExisting);

// One row of a payment register accepted for the budget.
struct TBankRegisterPayment {
    int Row = 0;
    TDateTime Date = 0;
    TMoney Summ; // the debit negated, else the credit
    QString Number;
    QString Target;
    QString ExternalID;
    QString Notes;
};

// Reads the register's rows (columns 2 date, 10 debit, 14 credit, 15 number,
// 21 purpose). A row without a date or purpose is passed over silently; a
// row at fault adds its message to AReport. An empty or zero debit cell
// counts as no debit and the credit is read.
QList<TBankRegisterPayment> ReadBankRegister(const TCSVTable &ATable, QStringList &AReport);
// The message of a row found imported before.
QString BankRegisterDuplicateText(int ARow, const QString &AExternalID);
