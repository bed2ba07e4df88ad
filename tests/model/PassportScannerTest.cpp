// The passport scanner: the reader's XML results read into one record, the
// notification texts, and a scan driven through a reader replaying a stored
// scan (or no reader at all).
#include "ReplayDocumentReader.h"
#include "base/values/cuDateTime.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace
{

// ABody goes in unescaped between the root tags, so callers pass ready-made field elements.
QString ScannerFields(const QString &ABody)
{
    return QStringLiteral("<?xml version=\"1.0\"?><ArrayOfDocument_Field_Analysis_Info>") + ABody +
           QStringLiteral("</ArrayOfDocument_Field_Analysis_Info>");
}

// The visual text comes before the MRZ one in the parameters but after it in the XML. Neither text
// is escaped, so markup characters in them would change the structure of the document.
QString ScannerField(int AType, const QString &AVisual, const QString &AMRZ = {})
{
    // The type fills %1 first. The two texts then go in through one call, which replaces %2 and %3
    // in a single pass, so a percent sign in one text is not taken as a place for the other.
    return QStringLiteral("<Document_Field_Analysis_Info><FieldType>%1</FieldType>"
                          "<Field_MRZ>%2</Field_MRZ><Field_Visual>%3</Field_Visual>"
                          "</Document_Field_Analysis_Info>")
        .arg(AType)
        .arg(AMRZ, AVisual);
}

// Puts 1049 above the low 16 bits and the field kind into them, so a kind has to stay below 65536.
// Kind 5 gives 68747264 + 5 = 68747269, the type of the second birth date in the stored scan.
constexpr int ScannerRu(int AKind)
{
    return 1049 * 65536 + AKind;
}

// Runs the event loop until the scanner has finished (or a second passed).
void WaitForScan(const TCustomPassportScanner &AScanner)
{
    QElapsedTimer timer;
    timer.start();
    // Running out of time is not reported here, so a caller that depends on the end of the scan
    // checks it afterwards. The replayed events wait in the event loop and would not arrive
    // without processEvents().
    while (AScanner.Scanning() && timer.elapsed() < 1000)
        QCoreApplication::processEvents();
}

TEST(PassportScannerResults, TextFieldsByType)
{
    TPassportScanResult r;
    ReadDocumentTextFields(RussianPassportScan().Results[15], r);
    EXPECT_EQ(r.DocNumber, QStringLiteral("4506123456")) << "the MRZ when the visual is empty";
    EXPECT_EQ(r.BirthDate, EncodeDate(1980, 5, 7)) << "a later Russian birth date does not win";
    EXPECT_EQ(r.SurName, QStringLiteral("ИВАНОВ"));
    EXPECT_EQ(r.Name, QStringLiteral("ИВАН"));
    EXPECT_EQ(r.PatroName, QStringLiteral("ПЕТРОВИЧ"));
    // The stored text is the abbreviation "муж." with its dot, and it still has to give MALE.
    EXPECT_EQ(r.Gender, QStringLiteral("MALE"));
    EXPECT_EQ(r.BirthCity, QStringLiteral("ГОР.^ТВЕРЬ")) << "texts stay as read";
    EXPECT_EQ(r.Nationality, QStringLiteral("Russian Federation"));
    EXPECT_EQ(r.IssuedBy, QStringLiteral("ОТДЕЛОМ УФМС РОССИИ^ПО ТВЕРСКОЙ ОБЛ."));
    EXPECT_EQ(r.IssuedByCode, QStringLiteral("690001"));
    EXPECT_EQ(r.IssuedDate, EncodeDate(2006, 6, 12));
    // The stored scan has no field of type 3 and none of Russian kind 25, so the expiry date stays
    // 0 and the full name stays empty.
    EXPECT_EQ(r.ExpiryDate, 0);
    EXPECT_TRUE(r.FullName.isEmpty());
}

TEST(PassportScannerResults, BirthDatesGenderAndOddInput)
{
    // A general birth date after a Russian one overwrites it; a Russian one
    // after a general one does not.
    TPassportScanResult r;
    // The two readings hold the same dates in opposite order and both must end at 02.02.1991: the
    // field type decides, not which field came last.
    ReadDocumentTextFields(ScannerFields(ScannerField(ScannerRu(5), "01.01.1990") +
                                         ScannerField(5, "02.02.1991")),
                           r);
    EXPECT_EQ(r.BirthDate, EncodeDate(1991, 2, 2));
    // Without this the date from the first reading would still be there when the second one is
    // checked.
    r.Clear();
    ReadDocumentTextFields(ScannerFields(ScannerField(5, "02.02.1991") +
                                         ScannerField(ScannerRu(5), "01.01.1990")),
                           r);
    EXPECT_EQ(r.BirthDate, EncodeDate(1991, 2, 2));

    // Cyrillic and Latin letters both count, and so does a longer text such as "жен". A text that
    // names neither gender must leave the field alone.
    const struct {
        const char *Text, *Gender;
    } genders[] = {{"м", "MALE"},   {"М", "MALE"},     {"m", "MALE"}, {"жен", "FEMALE"},
                   {"F", "FEMALE"}, {"x", "previous"}, {"", "previous"}};
    for (const auto &g : genders) {
        TPassportScanResult one;
        // A start value that is not empty tells a gender left alone from one overwritten with an
        // empty text.
        one.Gender = QStringLiteral("previous");
        ReadDocumentTextFields(
            ScannerFields(ScannerField(ScannerRu(12), QString::fromUtf8(g.Text))), one);
        EXPECT_EQ(one.Gender, QString::fromUtf8(g.Gender)) << g.Text;
    }

    // Unparseable dates give 0, odd field types are skipped, broken XML stops
    // where it breaks; nothing raises.
    TPassportScanResult odd;
    // February has no 31st day, so the text has the form of a date without being one. The full
    // name stands after the element of type "x", so finding it shows that reading went on past the
    // odd element, and the unclosed tag after the root must not undo what was already read.
    ReadDocumentTextFields(ScannerFields(ScannerField(3, "31.02.2020") +
                                         QStringLiteral("<Document_Field_Analysis_Info><FieldType>x"
                                                        "</FieldType><Field_Visual>v</Field_Visual>"
                                                        "</Document_Field_Analysis_Info>") +
                                         ScannerField(ScannerRu(25), "Иванов Иван")) +
                               QStringLiteral("<broken"),
                           odd);
    EXPECT_EQ(odd.ExpiryDate, 0);
    EXPECT_EQ(odd.FullName, QStringLiteral("Иванов Иван"));
    EXPECT_TRUE(odd.DocNumber.isEmpty());
    TPassportScanResult none;
    ReadDocumentTextFields(QStringLiteral("not xml at all"), none);
    EXPECT_TRUE(none.IsEmpty());
}

TEST(PassportScannerResults, DocumentTypeByCandidate)
{
    // The second candidate is the same in each document, and its ID alone would give dtSNILS. A
    // case that expects dtUnknown therefore also shows that the answer is not taken from the
    // second candidate.
    const auto candidates = [](const QString &AID, const QString &AName) {
        return QStringLiteral("<?xml version=\"1.0\"?><ArrayOfDocument_Candidate>"
                              "<Document_Candidate><DocumentName>%1</DocumentName><ID>%2</ID>"
                              "</Document_Candidate><Document_Candidate><ID>-407467826</ID>"
                              "</Document_Candidate></ArrayOfDocument_Candidate>")
            .arg(AName, AID);
    };
    // With an empty name the ID has to decide; with the ID 1, which matches no type, the name has
    // to. The lower-case passport name gives dtUnknown, so names are compared with case.
    const struct {
        const char *ID, *Name;
        TDocType Type;
    } cases[] = {
        {"1369317533", "", dtRussianPassport},
        {"-2132689911", "", dtRussianPassport},
        {"2002495450", "", dtRussianPassport},
        {"1758730563", "", dtAbroadPassport},
        {"-407467826", "", dtSNILS},
        {"1", "Russian Federation - ePassport (2014)", dtAbroadPassport},
        {"1", "Russian Federation - Passport", dtRussianPassport},
        {"1", "Russian Federation - SNILS Card", dtSNILS},
        {"1", "russian federation - passport", dtUnknown},
        {"1", "Kazakhstan - Passport", dtUnknown},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReadDocumentType(candidates(QString::fromLatin1(c.ID),
                                              QString::fromLatin1(c.Name))),
                  c.Type)
            << c.ID << " " << c.Name;
    EXPECT_EQ(ReadDocumentType(QStringLiteral("<x/>")), dtUnknown);
    EXPECT_EQ(ReadDocumentType(QString()), dtUnknown);
}

TEST(PassportScannerResults, NotificationTexts)
{
    // A code or value that has a text is shown by it, and another one by its number: error 22 has
    // words, while error 7 and code 99 stay numbers. For code 13 the value 1 reads as connected,
    // but 2 still reads as connecting.
    const struct {
        int Code, Value;
        const char *Text;
    } cases[] = {
        {0, 22, "Error notification received with code \"Can't recognize document type...\""},
        {0, 7, "Error notification received with code \"7\""},
        {1, 0, "DeviceDisconnected notification received"},
        {4, 1, "Scanning completed"},
        {4, 0, "Start scanning..."},
        {12, 3, "Readers enumeration completed"},
        {12, 0, "Searching for available document readers..."},
        {13, 1, "Connection established"},
        {13, 2, "Connecting device..."},
        {16, 5, "Notification code \"Processing\", value 5"},
        {99, -1, "Notification code \"99\", value -1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DocumentReaderNotificationText(c.Code, c.Value), QString::fromLatin1(c.Text));
    // 65536 selects the error wording, which shows just the value; 3 gets the general wording with
    // both numbers.
    EXPECT_EQ(DocumentReaderRFIDNotificationText(65536, 4),
              QStringLiteral("RFID error notification received with code 4"));
    EXPECT_EQ(DocumentReaderRFIDNotificationText(3, 4),
              QStringLiteral("RFID notification code 3, value 4"));
}

TEST(PassportScanner, ScanThroughAStoredScan)
{
    // The factory has to be in place before Scan() asks for a reader. Being declared first,
    // install is also destroyed after the scanner.
    ReplayReaderInstall install(RussianPassportScan());
    TRegulaPassportScanner scanner;
    QStringList log;
    int finished = 0;
    scanner.SetOnLog([&](TCustomPassportScanner *, const QString &AText) { log << AText; });
    scanner.SetOnScanFinish([&](TCustomPassportScanner *) { ++finished; });
    scanner.Scan();
    EXPECT_TRUE(scanner.Scanning()) << "the result comes through the event loop";
    EXPECT_EQ(finished, 0);
    // The fatal check keeps the lines below from going through a null pointer if Scan() made no
    // reader.
    ASSERT_NE(install.Reader, nullptr);
    EXPECT_EQ(install.Reader->ConnectCalls, 1);
    // The reader appends each SetOption call to a list, so the comparison covers order and repeats
    // as well as values.
    const QList<QPair<int, bool>> options = {{31, false}, {6, true},   {63, true}, {57, true},
                                             {59, true},  {61, true},  {101, true}, {119, true}};
    EXPECT_EQ(install.Reader->Options, options);
    WaitForScan(scanner);
    EXPECT_FALSE(scanner.Scanning());
    EXPECT_EQ(finished, 1);
    const TPassportScanResult &r = scanner.ScanResult();
    EXPECT_EQ(r.DocType, dtRussianPassport) << "the first candidate";
    EXPECT_EQ(r.DocNumber, QStringLiteral("4506123456"));
    // The stored scan has a photo at place 219 only, and place 218 answers with an empty array,
    // which must not end up as the photo.
    EXPECT_EQ(r.Photo, QByteArray("photo of the second source"));
    EXPECT_EQ(r.FullImage, QByteArray("page in white light"));
    EXPECT_TRUE(log.contains(QStringLiteral("Connection established")));
    EXPECT_TRUE(log.contains(QStringLiteral("Error notification received with code \"Can't read MRZ...\"")));
    // The processing-finished event is sent after the result but adds no line of its own to the
    // log.
    EXPECT_EQ(log.last(), QStringLiteral("Result ready"));

    // A second scan keeps the reader and its one event connection.
    scanner.Scan();
    WaitForScan(scanner);
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(install.Made, 1);
    EXPECT_EQ(install.Reader->AdviseCalls, 1);
    EXPECT_EQ(install.Reader->ConnectCalls, 1) << "already connected";
    EXPECT_EQ(install.Reader->Receivers.size(), 1);
}

TEST(PassportScanner, ScannersShareTheReaderAndLeaveIt)
{
    ReplayReaderInstall install(RussianPassportScan());
    {
        // The inner block ends the life of both scanners before the last check, while install
        // lives on.
        TRegulaPassportScanner first;
        first.Scan();
        WaitForScan(first);
        TRegulaPassportScanner second;
        second.Scan();
        WaitForScan(second);
        EXPECT_EQ(install.Made, 1);
        EXPECT_EQ(install.Reader->Receivers.size(), 2);
    }
    // Reader is a raw pointer, so this line needs the reader to be still held after both scanners
    // are gone.
    EXPECT_TRUE(install.Reader->Receivers.isEmpty()) << "each scanner disconnects itself";
}

TEST(PassportScanner, UnpluggedOrMissingReaderFinishesAtOnceEmpty)
{
    StoredScan unplugged = RussianPassportScan();
    unplugged.Connectable = false;
    // The first round has a reader whose Connect() leaves it unconnected; the second installs no
    // factory at all.
    for (bool withReader : {true, false}) {
        std::unique_ptr<ReplayReaderInstall> install;
        if (withReader)
            install = std::make_unique<ReplayReaderInstall>(unplugged);
        TRegulaPassportScanner scanner;
        int finished = 0;
        scanner.SetOnScanFinish([&](TCustomPassportScanner *) { ++finished; });
        scanner.Scan();
        // The test has not run the event loop since calling Scan(), so the callback must have come
        // from inside that call.
        EXPECT_EQ(finished, 1) << withReader;
        EXPECT_FALSE(scanner.Scanning());
        EXPECT_TRUE(scanner.ScanResult().IsEmpty());
        if (install) {
            EXPECT_EQ(install->Reader->ReadCalls, 0);
        }
    }
}

TEST(PassportScanner, EmptyResultIsEmpty)
{
    TPassportScanResult r;
    EXPECT_TRUE(r.IsEmpty());
    // One filled field is enough to make the result not empty. The Clear() before the photo is set
    // makes the photo the only content in its turn.
    r.IssuedDate = 1;
    EXPECT_FALSE(r.IsEmpty());
    r.Clear();
    r.Photo = "x";
    EXPECT_FALSE(r.IsEmpty());
    r.Clear();
    EXPECT_TRUE(r.IsEmpty());
}

} // namespace
