/*
 * Runs a document reader through a scan and turns its XML and image results into a
 * TPassportScanResult. DoScan gets the reader shared by the process, connects this scanner's event
 * sink, sets the options and asks for a document. The reader's events then arrive in ReaderEvent,
 * and the processing-finished event starts ProcessResults, which fills FScanResult and calls
 * ScanFinish. Without a reader or a connection DoScan calls ScanFinish itself, so the finish
 * callback can run before Scan returns. The XML functions at the end need no reader.
 */
#include "model/persons/unPassportScanner.h"

#include "base/knots/cuKnot.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuSystemUtils.h"
#include "base/values/cuPeriods.h"

#include <QLocale>
#include <QXmlStreamReader>

#include <vector>

namespace
{

// The text-field result and the candidates result.
constexpr int kScannerTextResult = 15;
constexpr int kScannerCandidatesResult = 9;
// The holder's photo of both sources, and the page in three lights.
constexpr int kScannerPhotoGraphic = 201;
constexpr int kScannerPhotoPlaces[] = {218, 219};
constexpr int kScannerPageLights[] = {6, 24, 128};
// The reading options switched on, in this order, after 31 is switched off.
constexpr int kScannerOptionOff = 31;
constexpr int kScannerOptionsOn[] = {6, 63, 57, 59, 61, 101, 119};
// The Russian-language readings: 1049 × 65536 + the field kind.
constexpr int ScannerRussian(int AKind)
{
    // For example, kind 8 gives 68747264 + 8 = 68747272. Being constexpr, the result can serve as
    // a case label in StoreScannerField.
    return 1049 * 65536 + AKind;
}
// Records collected at once while their elements nest; deeper ones (only a
// hostile text nests them) are passed over.
constexpr int kScannerMaxOpenRecords = 64;

TDocumentReaderFactory &ScannerFactory()
{
    static TDocumentReaderFactory factory;
    return factory;
}

// The reader of the process, made on the first scan.
std::shared_ptr<IDocumentReader> &ScannerReader()
{
    // Each scanner that connects keeps its own shared pointer as well, so resetting this one does
    // not destroy a reader still in use.
    static std::shared_ptr<IDocumentReader> reader;
    return reader;
}

// One "Document_Field_Analysis_Info" while it is read: the text of the first
// element of each wanted name under it.
struct TScannerFieldRecord {
    // The order must match the names array in ReadDocumentTextFields, which is indexed by these
    // values; PartCount sizes the arrays.
    enum TPart { FieldType, Visual, MRZ, PartCount };
    int Depth = 0;
    QString Texts[PartCount];
    bool Seen[PartCount] = {};
    // The part whose text is being collected, or -1 for none. CaptureDepth is the depth of that
    // part's element and has meaning only while a part is being collected.
    int CapturingPart = -1;
    int CaptureDepth = 0;
};

// Called for the records in document order, so for most types a later record of the same type
// replaces an earlier one.
void StoreScannerField(int AType, const QString &AValue, TPassportScanResult &AResult)
{
    const auto date = [&] { return TextToDateDef(AValue.trimmed(), 0); };
    switch (AType) {
    case 2:
        AResult.DocNumber = AValue;
        return;
    case 3:
        AResult.ExpiryDate = date();
        return;
    case 4:
        AResult.IssuedDate = date();
        return;
    case 5:
        AResult.BirthDate = date();
        return;
    case 11:
        AResult.Nationality = AValue;
        return;
    case 73:
        AResult.IssuedByCode = AValue;
        return;
    case ScannerRussian(5):
        // The Russian reading fills the birth date only while it is unset, whereas type 5 always
        // writes it. A date read from type 5 therefore wins whichever of the two comes first.
        if (AResult.BirthDate == 0)
            AResult.BirthDate = date();
        return;
    case ScannerRussian(6):
        AResult.BirthCity = AValue;
        return;
    case ScannerRussian(8):
        AResult.SurName = AValue;
        return;
    case ScannerRussian(9):
        AResult.Name = AValue;
        return;
    case ScannerRussian(12): {
        const QString gender = QLocale().toUpper(AValue);
        // The two letters M look alike but are the Latin and the Cyrillic one. A text with any
        // other beginning leaves Gender as it was.
        if (gender.startsWith(u'M') || gender.startsWith(u'М'))
            AResult.Gender = QStringLiteral("MALE");
        else if (gender.startsWith(u'F') || gender.startsWith(u'Ж'))
            AResult.Gender = QStringLiteral("FEMALE");
        return;
    }
    case ScannerRussian(24):
        AResult.IssuedBy = AValue;
        return;
    case ScannerRussian(25):
        AResult.FullName = AValue;
        return;
    case ScannerRussian(129):
        AResult.PatroName = AValue;
        return;
    // Type 0, passed for a record whose field type is not a number, ends here and is dropped.
    default:
        return;
    }
}

QString ScannerNotificationName(int ACode)
{
    static const std::pair<int, const char *> names[] = {
        {0, "Error"},
        {1, "DeviceDisconnected"},
        {2, "DocumentReady"},
        {4, "Scanning"},
        {7, "DeviceTick"},
        {8, "Calibration"},
        {9, "CalibrationProgress"},
        {10, "CalibrationStep"},
        {12, "EnumeratingDevices"},
        {13, "ConnectingDevice"},
        {14, "DocumentCanBeRemoved"},
        {15, "LidOpen"},
        {16, "Processing"},
    };
    for (const auto &[code, name] : names)
        if (code == ACode)
            return QString::fromLatin1(name);
    // A code without a name is shown as its digits, for example "3".
    return QString::number(ACode);
}

QString ScannerErrorName(int AValue)
{
    static const std::pair<int, const char *> names[] = {
        {22, "Can't recognize document type..."},
        {65, "Can't read MRZ..."},
        {66, "Can't find barcodes..."},
        {67, "Firmware doesn't support device ID storage..."},
        {68, "Device ID was not programmed..."},
        {80, "Check camera or accumulator connection..."},
    };
    for (const auto &[value, name] : names)
        if (value == AValue)
            return QString::fromLatin1(name);
    return QString::number(AValue);
}

} // namespace

// ---------------------------------------------------------------- result

bool TPassportScanResult::IsEmpty() const
{
    // A field added to the result must be added here by hand; Clear covers it without a change.
    return FullImage.isEmpty() && DocType == dtUnknown && DocNumber.isEmpty() && Photo.isEmpty() &&
           FullName.isEmpty() && SurName.isEmpty() && Name.isEmpty() && PatroName.isEmpty() &&
           Gender.isEmpty() && BirthDate == 0 && BirthCity.isEmpty() && Nationality.isEmpty() &&
           IssuedBy.isEmpty() && IssuedByCode.isEmpty() && IssuedDate == 0 && ExpiryDate == 0;
}

// ---------------------------------------------------------------- scanner

void TCustomPassportScanner::Scan()
{
    TWaitCursor wait;
    // Set before DoScan, which may finish the scan within the call; set afterwards, the flag would
    // stay true for a scan already over.
    FScanning = true;
    FScanResult.Clear();
    DoScan();
}

void TCustomPassportScanner::Log(const QString &AMessage)
{
    if (FOnLog)
        FOnLog(this, AMessage);
}

void TCustomPassportScanner::ScanFinish()
{
    LogInfo(QStringLiteral("RPS.ScanFinish"));
    // Cleared before the callback, so the owner sees Scanning() as false there and may start
    // another scan.
    FScanning = false;
    if (FOnScanFinish)
        FOnScanFinish(this);
}

void SetDocumentReaderFactory(TDocumentReaderFactory AFactory)
{
    ScannerFactory() = std::move(AFactory);
    // The next scan then asks the new factory. A scanner still connected to the old reader notices
    // the difference in DoScan and reconnects.
    ScannerReader().reset();
}

// Passes the reader's events to the scanner's private ReaderEvent. The scanner owns the sink, so
// the plain pointer back to it does not outlive it.
class TRegulaPassportScanner::TEventSink : public IDocumentReaderEvents
{
public:
    explicit TEventSink(TRegulaPassportScanner *AController) : FController(AController) {}
    void ReaderEvent(int ADispID, const QList<int> &AArgs) override
    {
        FController->ReaderEvent(ADispID, AArgs);
    }

private:
    TRegulaPassportScanner *FController;
};

// Defined here and not in the header because the unique pointer to TEventSink needs the complete
// class.
TRegulaPassportScanner::TRegulaPassportScanner() = default;

TRegulaPassportScanner::~TRegulaPassportScanner()
{
    // The reader was given a plain pointer to the sink, so it must be disconnected before the sink
    // is destroyed. An exception leaving a destructor would end the program, hence the catch.
    if (FReader && FEventSink) {
        try {
            FReader->Unadvise(FConnectionToken);
        } catch (const std::exception &e) {
            LogError(QStringLiteral("RPS.Unadvise ") + ExceptionText(e));
        }
    }
}

void TRegulaPassportScanner::DoScan()
{
    LogInfo(QStringLiteral("RPS.Scan"));
    // A reference, so a reader made below is stored for the whole process and found again by later
    // scans.
    std::shared_ptr<IDocumentReader> &reader = ScannerReader();
    if (!reader) {
        LogInfo(QStringLiteral("RPS.ReaderCreate"));
        // Calling an empty std::function throws, so a factory that was not set is passed over and
        // the reader stays null.
        if (ScannerFactory())
            reader = ScannerFactory()();
        if (!reader) {
            // No reader's server on this system: nothing can connect.
            LogWarning(QStringLiteral("RPS.NotConnected"));
            ScanFinish();
            return;
        }
        LogInfo(QStringLiteral("RPS.ReaderCreated"));
    }
    // True on the first scan and after the process's reader was replaced; otherwise the existing
    // connection serves again.
    if (!FEventSink || FReader != reader) {
        // The old sink is disconnected from the old reader before the next lines replace both,
        // while the token still belongs to that connection.
        if (FReader && FEventSink)
            FReader->Unadvise(FConnectionToken);
        FEventSink = std::make_unique<TEventSink>(this);
        FReader = reader;
        FConnectionToken = reader->Advise(FEventSink.get());
    }
    if (reader->IsConnected()) {
        LogInfo(QStringLiteral("RPS.AlreadyConnected"));
    } else {
        LogInfo(QStringLiteral("RPS.Connect"));
        reader->Connect();
    }
    // Asked again because Connect may return without a device being connected.
    if (!reader->IsConnected()) {
        LogWarning(QStringLiteral("RPS.NotConnected"));
        ScanFinish();
        return;
    }
    LogInfo(QStringLiteral("RPS.Connected"));
    // Set on each scan, also when the reader was connected before, and ahead of ReadDocument so
    // that they apply to this reading.
    reader->SetOption(kScannerOptionOff, false);
    for (const int place : kScannerOptionsOn)
        reader->SetOption(place, true);
    LogInfo(QStringLiteral("RPS.GetImages"));
    reader->ReadDocument();
}

void TRegulaPassportScanner::ReaderEvent(int ADispID, const QList<int> &AArgs)
{
    // value() gives 0 for an argument that is not there, so an event without arguments needs no
    // separate test.
    const int code = AArgs.value(0);
    const int value = AArgs.value(1);
    switch (ADispID) {
    case DocumentReaderNotification:
        Log(DocumentReaderNotificationText(code, value));
        return;
    case DocumentReaderRFIDNotification:
        Log(DocumentReaderRFIDNotificationText(code, value));
        return;
    // Merely logged: the results are collected once, on the processing-finished event.
    case DocumentReaderResultReady:
        Log(QStringLiteral("Result ready"));
        return;
    case DocumentReaderProcessingFinished:
        ProcessResults();
        return;
    default:
        return;
    }
}

void TRegulaPassportScanner::ProcessResults()
{
    // The events come from the message loop: nothing may escape, and the
    // scan finishes whatever failed.
    const auto guarded = [](const char *AStep, const std::function<void()> &AProc) {
        // Each step gets its own try, so when the text result fails, for instance, the document
        // type, photo and page are still read.
        try {
            AProc();
        } catch (const std::exception &e) {
            LogError(QStringLiteral("RPS.") + QLatin1String(AStep) + u' ' + ExceptionText(e));
        }
    };
    IDocumentReader *reader = FReader.get();
    if (reader) {
        guarded("TextResult", [&] {
            if (reader->ResultCount(kScannerTextResult) < 1)
                return;
            const QString xml = reader->ResultXML(kScannerTextResult, 0);
            LogInfo(QStringLiteral("RPS.ResultLexicalAnalyze:"));
            LogInfo(DocumentResultLogText(xml));
            ReadDocumentTextFields(xml, FScanResult);
        });
        guarded("Candidates", [&] {
            if (reader->ResultCount(kScannerCandidatesResult) < 1)
                return;
            const QString xml = reader->ResultXML(kScannerCandidatesResult, 0);
            LogInfo(QStringLiteral("RPS.ResultCandidates:"));
            LogInfo(DocumentResultLogText(xml));
            FScanResult.DocType = ReadDocumentType(xml);
        });
        guarded("Photo", [&] {
            // Place 218 is asked first and 219 only if it gave no bytes; with neither, Photo stays
            // empty as Scan left it.
            for (const int place : kScannerPhotoPlaces) {
                const QByteArray photo = reader->GraphicField(place, kScannerPhotoGraphic);
                if (!photo.isEmpty()) {
                    FScanResult.Photo = photo;
                    break;
                }
            }
        });
        guarded("Page", [&] {
            // The lights are tried in the order 6, 24, 128, and the first image that is not empty
            // is kept.
            for (const int light : kScannerPageLights) {
                const QByteArray page = reader->PageImage(light);
                if (!page.isEmpty()) {
                    FScanResult.FullImage = page;
                    break;
                }
            }
        });
    }
    // Comes after the steps, so the callback finds the result as complete as it will get; with no
    // reader it is reached directly.
    ScanFinish();
}

// ---------------------------------------------------------------- results

QString DocumentReaderNotificationText(int ACode, int AValue)
{
    // The tests of the value differ by code. A value of 2 reads as completed for code 12, where
    // anything but 0 will do, but as still connecting for code 13, which wants exactly 1.
    switch (ACode) {
    case 0:
        return QStringLiteral("Error notification received with code \"") +
               ScannerErrorName(AValue) + u'"';
    case 1:
        return QStringLiteral("DeviceDisconnected notification received");
    case 4:
        return AValue == 1 ? QStringLiteral("Scanning completed")
                           : QStringLiteral("Start scanning...");
    case 12:
        return AValue != 0 ? QStringLiteral("Readers enumeration completed")
                           : QStringLiteral("Searching for available document readers...");
    case 13:
        return AValue == 1 ? QStringLiteral("Connection established")
                           : QStringLiteral("Connecting device...");
    default:
        return QStringLiteral("Notification code \"%1\", value %2")
            .arg(ScannerNotificationName(ACode), QString::number(AValue));
    }
}

QString DocumentReaderRFIDNotificationText(int ACode, int AValue)
{
    if (ACode == 65536)
        return QStringLiteral("RFID error notification received with code %1").arg(AValue);
    return QStringLiteral("RFID notification code %1, value %2").arg(ACode).arg(AValue);
}

// Works in two stages: the XML is read once, collecting the raw texts of the records, and
// afterwards the records are turned into result fields. A record that was open when the XML broke
// off is still stored with the text it had.
void ReadDocumentTextFields(const QString &AXml, TPassportScanResult &AResult)
{
    static const QString names[TScannerFieldRecord::PartCount] = {
        QStringLiteral("FieldType"), QStringLiteral("Field_Visual"), QStringLiteral("Field_MRZ")};
    // The records in document order of their start; those still open.
    std::vector<TScannerFieldRecord> records;
    // Holds indexes and not pointers, because adding a record may move the vector's elements.
    std::vector<size_t> open;
    int depth = 0;
    QXmlStreamReader xml(AXml);
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            // Raised before the element is handled and lowered after its end is handled, so both
            // ends of an element see the same depth; the root has depth 1.
            ++depth;
            const QStringView name = xml.name();
            // Runs before a new record is opened, so a record is not matched against its own
            // element.
            for (const size_t i : open) {
                TScannerFieldRecord &r = records[i];
                // While a part is being collected, elements nested in it do not start another
                // part.
                if (r.CapturingPart >= 0)
                    continue;
                for (int part = 0; part < TScannerFieldRecord::PartCount; ++part)
                    if (!r.Seen[part] && name == names[part]) {
                        r.Seen[part] = true;
                        r.CapturingPart = part;
                        r.CaptureDepth = depth;
                        break;
                    }
            }
            // Beyond the limit no record is opened, but the outer records go on collecting from
            // the elements inside.
            if (name == u"Document_Field_Analysis_Info" &&
                open.size() < size_t(kScannerMaxOpenRecords)) {
                records.emplace_back();
                records.back().Depth = depth;
                open.push_back(records.size() - 1);
            }
            break;
        }
        case QXmlStreamReader::Characters:
            for (const size_t i : open) {
                TScannerFieldRecord &r = records[i];
                // Appended, since the reader may deliver one text in several pieces; text of
                // elements nested in the part is included.
                if (r.CapturingPart >= 0)
                    r.Texts[r.CapturingPart] += xml.text();
            }
            break;
        case QXmlStreamReader::EndElement:
            for (const size_t i : open) {
                TScannerFieldRecord &r = records[i];
                // The depth tells the part's own end from the end of an element nested in it. A
                // part started at depth 4 is closed by the end at depth 4, not by one at 5.
                if (r.CapturingPart >= 0 && r.CaptureDepth == depth)
                    r.CapturingPart = -1;
            }
            // Open records lie at growing depths, so the last one is the only one this element can
            // close.
            if (!open.empty() && records[open.back()].Depth == depth)
                open.pop_back();
            --depth;
            break;
        default:
            break;
        }
    }
    for (TScannerFieldRecord &r : records) {
        bool isNumber = false;
        const int type = r.Texts[TScannerFieldRecord::FieldType].trimmed().toInt(&isNumber);
        const QString visual = r.Texts[TScannerFieldRecord::Visual].trimmed();
        const QString value =
            visual.isEmpty() ? r.Texts[TScannerFieldRecord::MRZ].trimmed() : visual;
        // With type "68747272", an empty visual text and the MRZ text "ABC", the value is "ABC"
        // and goes to SurName.
        StoreScannerField(isNumber ? type : 0, value, AResult);
    }
}

TDocType ReadDocumentType(const QString &AXml)
{
    TKnot root;
    root.SetAsText(AXml);
    TKnot *candidate = root.FindKnot(QStringLiteral("Document_Candidate"));
    if (!candidate)
        return dtUnknown;
    // A missing ID becomes an empty text, which matches none of the known ones, so the name
    // decides.
    const TKnot *idKnot = candidate->FindKnot(QStringLiteral("ID"));
    const QString id = idKnot ? idKnot->KnotValue().trimmed() : QString();
    static const std::pair<QStringView, TDocType> ids[] = {
        {u"1369317533", dtRussianPassport}, {u"-2132689911", dtRussianPassport},
        {u"2002495450", dtRussianPassport}, {u"1758730563", dtAbroadPassport},
        {u"-407467826", dtSNILS},
    };
    // Compared whole, and before the name: a known ID settles the type whatever the name says.
    for (const auto &[known, type] : ids)
        if (id == known)
            return type;
    const TKnot *nameKnot = candidate->FindKnot(QStringLiteral("DocumentName"));
    const QString name = nameKnot ? nameKnot->KnotValue() : QString();
    static const std::pair<QStringView, TDocType> names[] = {
        {u"Russian Federation - Passport", dtRussianPassport},
        {u"Russian Federation - ePassport", dtAbroadPassport},
        {u"Russian Federation - SNILS Card", dtSNILS},
    };
    // Only the beginning has to match, so "Russian Federation - Passport (1997)" is still taken as
    // a Russian passport. The ePassport name does not begin with the Passport one, so their order
    // does not matter.
    for (const auto &[known, type] : names)
        if (name.startsWith(known))
            return type;
    return dtUnknown;
}

QString DocumentResultLogText(const QString &AXml)
{
    TKnot knot;
    knot.SetAsText(AXml);
    return knot.AsText();
}
