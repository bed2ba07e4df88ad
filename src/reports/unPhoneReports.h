#pragma once
// The phone-calls report ("Звонки"): incoming and outgoing calls, answered,
// answer rates and talk time per date step, per operator and per call mark.
// A call belongs to the local date of its moment (kept in GMT): the period
// test and its row both use that date.
#include "reports/unReportStepRows.h"
#include "reports/unReportTables.h"

class TPhoneCallsTable;
class TTlmDateField;
class TTlmPercentField;

class TCustomPhoneReportTable : public TTlmReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TCustomPhoneReportTable"); }

    TTlmRefsField *IncomingCalls() const { return FIncomingCalls; }
    TTlmIntegerField *IncomingCount() const { return FIncomingCount; }
    TTlmIntegerField *IncomingAnsweredCount() const { return FIncomingAnsweredCount; }
    TTlmPercentField *IncomingAnswerPercent() const { return FIncomingAnswerPercent; }
    TTlmRefsField *OutcomingCalls() const { return FOutcomingCalls; }
    TTlmIntegerField *OutcomingCount() const { return FOutcomingCount; }
    TTlmIntegerField *OutcomingAnsweredCount() const { return FOutcomingAnsweredCount; }
    TTlmPercentField *OutcomingAnswerPercent() const { return FOutcomingAnswerPercent; }
    TTlmIntegerField *Count() const { return FCount; }
    TTlmIntegerField *Duration() const { return FDuration; }

    // The calls a double click on a count shows: incoming, outgoing, or
    // both for the total; false for another field.
    bool CallsOfField(TTlmField *AField, TIDs &AIDs);

protected:
    void CreateFields() override;
    void DoBuild() override;
    // Adds the current call to its row(s) by AddCallValues.
    virtual void AddValuesByCurrentPhoneCall(TPhoneCallsTable *ACalls, TDateTime ALocalDate) = 0;
    // The key fields, first of all; none here.
    virtual void CreateKeyFields() {}
    // The current call into the current row (in edit).
    void AddCallValues(TPhoneCallsTable *ACalls);
    // Writes the calls each row gathered (when the build finished) and
    // forgets them.
    void DoBuildEnd(bool AFinished) override;

private:
    TReportRowRefs FRowCalls;
    TTlmRefsField *FIncomingCalls = nullptr;
    TTlmIntegerField *FIncomingCount = nullptr;
    TTlmRefsField *FIncomingAnsweredCalls = nullptr;
    TTlmIntegerField *FIncomingAnsweredCount = nullptr;
    TTlmPercentField *FIncomingAnswerPercent = nullptr;
    TTlmRefsField *FOutcomingCalls = nullptr;
    TTlmIntegerField *FOutcomingCount = nullptr;
    TTlmRefsField *FOutcomingAnsweredCalls = nullptr;
    TTlmIntegerField *FOutcomingAnsweredCount = nullptr;
    TTlmPercentField *FOutcomingAnswerPercent = nullptr;
    TTlmIntegerField *FCount = nullptr;
    TTlmIntegerField *FDuration = nullptr;
};

class TPhoneByDateReportTable : public TCustomPhoneReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TPhoneByDateReportTable"); }
    TTlmDateField *Date() const { return FDate; }

protected:
    void Create() override;
    void CreateKeyFields() override;
    void DoBuild() override;
    void AddValuesByCurrentPhoneCall(TPhoneCallsTable *ACalls, TDateTime ALocalDate) override;

private:
    TTlmDateField *FDate = nullptr;
    TReportStepRows FRows{this};
};

class TPhoneByOperatorReportTable : public TCustomPhoneReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TPhoneByOperatorReportTable"); }
    TTlmStringField *OperatorName() const { return FOperatorName; }

protected:
    void Create() override;
    void CreateKeyFields() override;
    void DoBuild() override;
    void AddValuesByCurrentPhoneCall(TPhoneCallsTable *ACalls, TDateTime ALocalDate) override;

private:
    TTlmStringField *FOperatorName = nullptr;
    QHash<QString, qint32> FRows;
};

class TPhoneByMarkReportTable : public TCustomPhoneReportTable
{
public:
    QString ClassName() const override { return QStringLiteral("TPhoneByMarkReportTable"); }
    const TLookupOrRef &PhoneMark() const { return FPhoneMark; }

protected:
    void Create() override;
    void CreateKeyFields() override;
    void DoBuild() override;
    void AddValuesByCurrentPhoneCall(TPhoneCallsTable *ACalls, TDateTime ALocalDate) override;

private:
    TLookupOrRef FPhoneMark;
    QHash<TID, qint32> FRows;
};
