#pragma once
// One LibreOffice for the whole test program: soffice.bin started headless on
// a pipe of its own with a private profile at the first test that needs it,
// and ended by its process id when the program ends. The layer is pointed at
// that pipe and never starts a suite itself. Files the tests make are read
// back on their own: ODF parts with unzip, PDF with pdftotext.
#include "TestFolder.h"
#include "base/values/cuMoney.h"
#include "documents/office/unOpenOffice.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

class TestOffice
{
public:
    // Starts the suite once; false (with the reason in Error()) when it cannot.
    static bool Start();
    static const QString &Error();
    static QString Pipe();
    // The suite's program folder (/usr/lib/libreoffice/program).
    static QString ProgramFolder();
    // The office module built beside the tests; empty when it is not built.
    static QString ModuleFile();
};

// Asserts inside a test that the suite runs.
#define REQUIRE_TEST_OFFICE() ASSERT_TRUE(TestOffice::Start()) << TestOffice::Error().toStdString()
// For a test that starts suites of its own: skips it when the module is not
// built, fails it when the suite is not installed.
#define REQUIRE_OWN_OFFICE()                                                                       \
    do {                                                                                           \
        if (TestOffice::ModuleFile().isEmpty())                                                    \
            GTEST_SKIP() << "the office module is not built";                                      \
        ASSERT_FALSE(TestOffice::ProgramFolder().isEmpty())                                         \
            << "soffice is not installed (scripts/install-deps.sh installs it)";                   \
    } while (false)

// A part of a zip file (content.xml, styles.xml, mimetype), or its listing
// with an empty part name; empty when unzip fails.
QByteArray UnzipPart(const QString &AZipFile, const QString &APart);
// The text of a PDF file.
QString PdfText(const QString &AFile);
// Writes a flat ODF text document with that body (and automatic styles).
QString WriteFlatText(const QString &AFileName, const QString &ABody, const QString &AStyles = {});
// Writes a flat ODF spreadsheet with those sheets: each sheet a list of rows,
// each row its cells' texts; a cell "@3x2:text" spans 3 columns and 2 rows.
QString WriteFlatSheets(const QString &AFileName, const QList<QList<QStringList>> &ASheets,
                        const QStringList &ASheetNames = {});
// Whether the text holds ALabel followed by the amount as documents write
// it, with or without kopecks (no-break spaces read as spaces).
bool DocumentHasMoney(const QString &AText, const QString &ALabel, TMoney AValue);
// The texts of a text table, row by row, cells joined by "|"; a row of
// merged cells ends at its last cell.
QStringList TextTableRows(TOOWriter *AWriter, int ATable = 0);
// The texts of a sheet's used area, row by row, as the suite shows them.
QList<QStringList> SheetTexts(TOOCalc *ACalc, int ASheet = 0);

// A bridge in front of the module's: records every call (member and
// arguments), reads and writes; a member in Swallow is recorded but not
// passed on, a member in Answers is answered by its function.
class RecordingBridge : public IOfficeBridge
{
public:
    struct TCall
    {
        QString Member; // "Get:Name" and "Set:Name" for properties
        std::vector<TOOValue> Args;
    };
    RecordingBridge();
    ~RecordingBridge() override;

    TOOObject Resolve(const QString &APipeName) override;
    TOOValue Call(const TOOObject &AObject, const QString &AMember, const std::vector<TOOValue> &AArgs) override;
    TOOValue Get(const TOOObject &AObject, const QString &AProperty) override;
    void Set(const TOOObject &AObject, const QString &AProperty, const TOOValue &AValue) override;
    TOOStruct NewStruct(const QString &ATypeName) override;
    bool Same(const TOOObject &A, const TOOObject &B) override;

    std::vector<TCall> Calls;
    QStringList Swallow; // lower-case member names
    std::map<QString, std::function<TOOValue(const TOOObject &, const std::vector<TOOValue> &)>> Answers;

    // The recorded members, in order.
    QStringList Members() const;
    // The recorded calls of one member (letter case ignored).
    std::vector<TCall> CallsOf(const QString &AMember) const;

private:
    IOfficeBridge *FPrevious;
};

// The names of the property values of a sequence argument, in order.
QStringList PropertyNames(const TOOValue &ASequence);
// The value of the property value of that name in a sequence argument.
TOOValue PropertyOf(const TOOValue &ASequence, const QString &AName);

// A test with the suite running: documents it opens are closed afterwards.
struct OfficeDocumentTest : ::testing::Test
{
    TestFolder dir;
    std::vector<std::unique_ptr<TOpenOffice>> opened;

    void SetUp() override { REQUIRE_TEST_OFFICE(); }
    void TearDown() override
    {
        for (auto &document : opened)
            if (document->Connect() && !document->Document().IsEmpty())
                document->CloseDocument();
    }
    // Connects a new document object and opens the file (empty: a new document).
    template <class T>
    T *Open(const QString &AFileName = {}, TOpenOM AMode = oomHidden)
    {
        auto document = std::make_unique<T>();
        document->SetConnect(true);
        EXPECT_TRUE(document->Connect());
        document->OpenDocument(AFileName, AMode, ommNever);
        opened.push_back(std::move(document));
        return static_cast<T *>(opened.back().get());
    }
    // The whole text of the document, through the model cursor.
    static QString AllText(TOOWriter *AWriter)
    {
        TOOModelCursor *cursor = AWriter->ModelCursor();
        cursor->GotoStart(false);
        cursor->GotoEnd(true);
        return cursor->Text();
    }
};

