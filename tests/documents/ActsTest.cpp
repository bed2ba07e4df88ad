// Acts: the next number from the numbers given and the settings' mask, the
// macros of an act's agreement and invoice, and the shipped template printed
// and read back.
#include "InvoicesFixture.h"
#include "OfficeTestSuite.h"

#include "documents/office/unOpenOffice.h"
#include "documents/unOfficeWriter.h"
#include "documents/unWordWriter.h"
#include "engine/tables/unMacros.h"
#include "model/money/unActsTable.h"
#include "model/settings/unGenTable.h"

#include <QFile>

#include <gtest/gtest.h>

namespace
{

// Checks numbering, macros and the printed template on a test database with the acts table added.
// ActsDataBase lists ActsRegistration as its first base, so the table is registered before the
// InvoicesDataBase part is constructed. Tests add agreements, invoices and acts through its
// helpers, each in its own transaction, and then ask the acts table for a number or for macros.
// Macros come from the table's current record, so a test positions the table under a read lock
// before filling them.
struct ActsRegistration {
    ActsRegistration() { RegisterActsTable(); }
};

class ActsDataBase : ActsRegistration, public InvoicesDataBase
{
public:
    TActsTable *acts = nullptr;

    // With false the invoices module is left out, and with it the act's invoice field and the INV.
    // macros.
    explicit ActsDataBase(bool AInvoicesModule = true)
    {
        TIntegerDynArray modules = BusinessModules();
        modules << ModuleAgreements << ModuleActs;
        if (AInvoicesModule)
            modules << ModuleInvoices;
        Make({&ActsTable}, modules);
        acts = Acts();
    }
    TID AddAct(const QString &ANumber, const TID &AAgreement = {}, const TID &AInvoice = {})
    {
        return InTransaction([&] {
            return AddRecord(acts, [&] {
                acts->Number()->SetValue(ANumber);
                acts->Date()->SetValue(46092); // 2026-03-11
                acts->Agreement()->SetValue(AAgreement);
                // The field is inactive when the invoices module is off; AInvoice is then ignored.
                if (acts->Invoice()->Active())
                    acts->Invoice()->SetValue(AInvoice);
            });
        });
    }
    TID AddAgreement(const QString &ANumber, const TID &APartner)
    {
        return InTransaction([&] {
            return AddRecord(agreements, [&] {
                agreements->Number()->SetValue(ANumber);
                // 45721 is 2025-03-05, the date expected after the agreement's number in the
                // printed act.
                agreements->Date()->SetValue(45721);
                agreements->PartnerID()->SetValue(APartner);
            });
        });
    }
    void SetMask(const QString &AMask)
    {
        EditFirstRecord(GenTable, [&] { Gen()->ActNumber()->SetValue(AMask); });
    }
    // The act's macros replaced in the text, as a template fills them.
    QString Filled(const TID &AAct, const QString &AText)
    {
        TMacros macros(mtGeneral, mfmPlainValues);
        // Locate moves the table's current record and CurrentFillMacros reads it, so one lock
        // covers both.
        TTableReadLock lock(acts);
        EXPECT_TRUE(acts->Locate(AAct));
        acts->CurrentFillMacros(&macros);
        return macros.ReplaceMacrosInText(AText);
    }
};

// Only the year and month reach the masks below, as 26 and 03.
const TDateTime ActsMarch2026 = 46090; // 2026-03-10

} // namespace

TEST(Acts, WithoutAMaskTheNextIsTheLargestWholeNumberPlusOne)
{
    ActsDataBase db;
    // With no acts there is nothing to count from: the result is empty, not "1".
    EXPECT_EQ(db.acts->GenerateNextActNumber(ActsMarch2026), QString());
    db.AddAct("7");
    db.AddAct("12");
    // Not a whole number, so it is passed over. The rest are compared as numbers: 12 is larger
    // than 7 and gives 13, where a comparison as text would put "7" last.
    db.AddAct("А-3");
    EXPECT_EQ(db.acts->GenerateNextActNumber(ActsMarch2026), "13");
}

TEST(Acts, AMaskTakesTheDateAndCountsPastTakenNumbers)
{
    ActsDataBase db;
    db.SetMask("{NOWYEARYY}/{NOWMONTHMM}-{NUM}");
    EXPECT_EQ(db.acts->GenerateNextActNumber(ActsMarch2026), "26/03-1");
    db.AddAct("26/03-1");
    // The counter starts at 1; "26/03-1" is taken by now, so the next try, 2, is the answer.
    EXPECT_EQ(db.acts->GenerateNextActNumber(ActsMarch2026), "26/03-2");
    // Without a counter the mask is used as it is while free.
    db.SetMask("А-{NOWYEARYY}");
    EXPECT_EQ(db.acts->GenerateNextActNumber(ActsMarch2026), "А-26");
    db.AddAct("А-26");
    // The mask has no {NUM}, so once "А-26" is taken the counter is put at its end: "А-26" and 1
    // give "А-261".
    EXPECT_EQ(db.acts->GenerateNextActNumber(ActsMarch2026), "А-261");
}

TEST(Acts, TheAgreementAndInvoiceMacrosComeFromTheActsOwnRecords)
{
    ActsDataBase db;
    const TID partner = db.AddPartner("ООО Партнер");
    const TID agreement = db.AddAgreement("Д-5", partner);
    const TID invoice = db.AddInvoice({"С-9", {}, partner, 1000});
    // A second agreement of the same partner, added later. The macros must follow the act's own
    // link and not the partner or the last record.
    db.AddAgreement("Д-6", partner);
    const TID act = db.AddAct("3", agreement, invoice);
    EXPECT_EQ(db.Filled(act, "{NUMBER}: {AGR.NUMBER}, {AGR.CONTRACTOR}, {INV.NUMBER}"),
              "3: Д-5, ООО Партнер, С-9");
    EXPECT_EQ(db.Filled(act, "{NUMBER} от {DATE}"), "3 от 11.03.2026");
    // An act without an agreement leaves its level empty.
    const TID bare = db.AddAct("4");
    // A macro without a value stays in the text as it was written, braces included.
    EXPECT_EQ(db.Filled(bare, "[{AGR.NUMBER}]"), "[{AGR.NUMBER}]");
}

TEST(Acts, WithoutTheInvoicesModuleThereIsNoInvoiceLevel)
{
    ActsDataBase db(false);
    EXPECT_FALSE(db.acts->Invoice()->Active());
    db.AddAgreement("Д-1", db.AddPartner("ООО Партнер"));
    db.AddAct("1");
    // In this mode the macros' names are gathered and no text is filled. The act has no agreement,
    // yet the AGR. names must still be listed.
    TMacros macros(mtDefine, mfmDefine);
    {
        TTableReadLock lock(db.acts);
        db.acts->First();
        db.acts->CurrentFillMacros(&macros);
    }
    bool agr = false, inv = false;
    for (int i = 0; i < macros.Count(); ++i) {
        agr = agr || macros.Macros(i)->Name().startsWith("AGR.");
        inv = inv || macros.Macros(i)->Name().startsWith("INV.");
    }
    EXPECT_TRUE(agr);
    EXPECT_FALSE(inv);
}

TEST_F(OfficeDocumentTest, TheShippedActTemplatePrintsTheActAndItsAgreement)
{
    // Stands before CreateOfficeWriter, which has to find a writer for the template.
    RegisterOfficeWriters();
    ActsDataBase db;
    const TID partner = db.AddPartner("ООО Партнер");
    const TID agreement = db.AddAgreement("Д-5", partner);
    const TID act = db.AddAct("А-17", agreement);
    const QString shipped = QStringLiteral(TELLOMAR_TEMPLATES_DIR "/Act.doc");
    ASSERT_TRUE(QFile::exists(shipped));
    const QString saved = dir.file("out/Act.doc");
    {
        std::unique_ptr<TOfficeWriter> writer = CreateOfficeWriter(shipped);
        writer->SetShowAtFinish(false);
        {
            TTableReadLock lock(db.acts);
            ASSERT_TRUE(db.acts->Locate(act));
            db.acts->CurrentFillMacros(writer->Macros());
        }
        writer->ReplaceMacros(true, QStringLiteral("Печать акта"));
        // SaveToFile is called on the word writer, so the cast also checks that a ".doc" template
        // got that kind of writer.
        auto *word = dynamic_cast<TWordWriter *>(writer.get());
        ASSERT_TRUE(word);
        word->SaveToFile(saved);
    }
    ASSERT_TRUE(QFile::exists(saved));
    // The first writer is gone with its block, so the saved file is opened anew and the PDF shows
    // what was really stored.
    Open<TOOWriter>(saved)->ExportToPDF(dir.file("act.pdf"));
    const QString text = PdfText(dir.file("act.pdf")).simplified();
    EXPECT_TRUE(text.contains("Акт № А-17 от 11.03.2026")) << text.toStdString();
    EXPECT_TRUE(text.contains("к договору № Д-5 от 05.03.2025")) << text.toStdString();
    EXPECT_TRUE(text.contains("Заказчик: ООО Партнер")) << text.toStdString();
    // A brace left in the text would be a macro of the template that nothing filled.
    EXPECT_FALSE(text.contains('{')) << text.toStdString();
}
