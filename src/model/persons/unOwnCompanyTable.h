#pragma once
// The own organisation's requisites while the own-companies registry is off:
// one company record outside any database, read from the general values and
// written back to them whenever the record is stored, so that the person
// card edits them as any company.
//
//   TOwnCompanyTable table;
//   table.Load();                         // made, filled and posted
//   …                                     // the card edits and posts it
#include "model/persons/unCustomPersonsTable.h"

#include <utility>
#include <vector>

class TTlmCustomStringField;

class TOwnCompanyTable : public TCustomExtPersonsTable
{
public:
    TOwnCompanyTable();
    QString ClassName() const override { return QStringLiteral("TOwnCompanyTable"); }

    // Once: makes the table outside any database, appends its one record as
    // a company filled from the general values (the name "Компания 1" when
    // none is stored) and posts it; every later post writes the record back
    // to the general values.
    void Load();
    // The record's identifier (after Load).
    const TID &RecordID() const { return FRecordID; }

    // The general value keys of the texts, in the order they are written.
    std::vector<std::pair<QString, TTlmCustomStringField *>> TextKeys() const;

protected:
    void Create() override;
    // As in the own-companies registry, less what the settings keep no
    // value for (post indexes, the director's genitive, post and document,
    // the picture, further phones): the card does not offer them.
    void CreateMainFields() override;
    void AfterPost(qint32 AInsertingIndex, qint32 AEditingIndex) override;

private:
    void WriteBack();

    bool FApplyChangesOnPost = false;
    TID FRecordID;
};
