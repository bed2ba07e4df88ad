/*
 * Lets scanner code run without a device. ReplayReaderInstall registers a factory, which makes a
 * ReplayDocumentReader with its own copy of the scan and leaves a raw pointer to it for the test.
 * Events reach the receivers registered through Advise once the event loop runs after
 * ReadDocument, and the results can then be fetched through the query methods. Calls and options
 * are recorded on the way, so a test can check how the reader was used.
 */
#pragma once
// A stand-in for the document reader that replays a stored scan: the results
// of kinds 15 and 9 as the reader writes them, the photo of each source and
// the page in each light. Asked to read the document, it posts the stored
// notifications, "result ready" and "processing finished" to its receivers
// through the event loop, as the reader's events arrive.
#include "model/persons/unPassportScanner.h"

#include <QCoreApplication>
#include <QMap>
#include <QPair>
#include <QTimer>

// A kind, place or light left out of its map means that the reader has nothing to give for it.
struct StoredScan {
    bool Connectable = true;
    QMap<int, QString> Results;        // by result kind
    QMap<int, QByteArray> Photos;      // by place (218, 219)
    QMap<int, QByteArray> Pages;       // by light (6, 24, 128)
    QList<QPair<int, int>> Notifications; // code, value (event 201)
};

class ReplayDocumentReader : public IDocumentReader
{
public:
    explicit ReplayDocumentReader(StoredScan AScan) : Scan(std::move(AScan)) {}

    StoredScan Scan;
    bool Connected = false;
    int ConnectCalls = 0;
    int ReadCalls = 0;
    QList<QPair<int, bool>> Options;
    // The key is the cookie. The receivers are not owned here, so each has to unadvise before it
    // is destroyed.
    QMap<int, IDocumentReaderEvents *> Receivers;
    int NextCookie = 1;
    int AdviseCalls = 0;

    bool IsConnected() override { return Connected; }
    void Connect() override
    {
        ++ConnectCalls;
        // A scan marked as not connectable leaves the flag false and raises nothing, so the caller
        // has to ask IsConnected().
        Connected = Scan.Connectable;
    }
    void SetOption(int APlace, bool AValue) override { Options.append({APlace, AValue}); }
    void ReadDocument() override
    {
        ++ReadCalls;
        // The zero timer holds the events back until the event loop runs, so ReadDocument returns
        // before the first one. The lambda keeps a pointer to this reader, which must still exist
        // at that time.
        QTimer::singleShot(0, [this] {
            for (const auto &[code, value] : Scan.Notifications)
                Send(DocumentReaderNotification, {code, value});
            Send(DocumentReaderResultReady, {0});
            Send(DocumentReaderProcessingFinished, {});
        });
    }
    int ResultCount(int AKind) override { return Scan.Results.contains(AKind) ? 1 : 0; }
    // The index is ignored, as a kind has at most one result. An absent kind gives an empty text,
    // and value() does not add it to the map.
    QString ResultXML(int AKind, int) override { return Scan.Results.value(AKind); }
    QByteArray GraphicField(int APlace, int) override { return Scan.Photos.value(APlace); }
    QByteArray PageImage(int ALight) override { return Scan.Pages.value(ALight); }
    int Advise(IDocumentReaderEvents *AEvents) override
    {
        ++AdviseCalls;
        Receivers.insert(NextCookie, AEvents);
        // Cookies start at 1 and only grow, so one that was given back is not handed to a later
        // receiver.
        return NextCookie++;
    }
    void Unadvise(int ACookie) override { Receivers.remove(ACookie); }

private:
    void Send(int ADispID, const QList<int> &AArgs)
    {
        // The loop walks the live map in cookie order, so a receiver must not call Unadvise from
        // within ReaderEvent.
        for (IDocumentReaderEvents *r : Receivers)
            r->ReaderEvent(ADispID, AArgs);
    }
};

// Installs a reader replaying AScan as the process's reader for its lifetime
// (made on the first scan, as the real one); Made counts how often.
class ReplayReaderInstall
{
public:
    explicit ReplayReaderInstall(StoredScan AScan)
    {
        // The scan is captured by value, so each reader made starts from the same data. The
        // captured this is needed to write Made and Reader.
        SetDocumentReaderFactory([this, AScan] {
            ++Made;
            auto reader = std::make_shared<ReplayDocumentReader>(AScan);
            // The shared pointer goes to the factory's caller, so Reader is good only as long as
            // someone there holds it.
            Reader = reader.get();
            return reader;
        });
    }
    // Taking the factory away keeps later scans from calling a lambda that points to a destroyed
    // object.
    ~ReplayReaderInstall() { SetDocumentReaderFactory({}); }
    // The factory would go on writing to the first object, and destroying a copy would remove it
    // too early.
    ReplayReaderInstall(const ReplayReaderInstall &) = delete;
    ReplayReaderInstall &operator=(const ReplayReaderInstall &) = delete;

    int Made = 0;
    ReplayDocumentReader *Reader = nullptr;
};

// The reader's results of a Russian passport, as stored from a scan.
inline StoredScan RussianPassportScan()
{
    StoredScan scan;
    // The order and content matter to the tests: type 2 has an empty visual text beside its MRZ
    // one, the Russian birth date 68747269 follows the general one with another year, and type 999
    // is there to be skipped.
    scan.Results[15] = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<ArrayOfDocument_Field_Analysis_Info>
  <Document_Field_Analysis_Info>
    <FieldType>2</FieldType>
    <Field_MRZ>4506123456</Field_MRZ>
    <Field_Visual></Field_Visual>
  </Document_Field_Analysis_Info>
  <Document_Field_Analysis_Info>
    <FieldType>5</FieldType>
    <Field_Visual>07.05.1980</Field_Visual>
  </Document_Field_Analysis_Info>
  <Document_Field_Analysis_Info>
    <FieldType>68747269</FieldType>
    <Field_Visual>01.01.1999</Field_Visual>
  </Document_Field_Analysis_Info>
  <Document_Field_Analysis_Info>
    <FieldType>68747272</FieldType>
    <Field_Visual>ИВАНОВ</Field_Visual>
  </Document_Field_Analysis_Info>
  <Document_Field_Analysis_Info>
    <FieldType>68747273</FieldType>
    <Field_Visual>ИВАН</Field_Visual>
  </Document_Field_Analysis_Info>
  <Document_Field_Analysis_Info>
    <FieldType>68747393</FieldType>
    <Field_Visual>ПЕТРОВИЧ</Field_Visual>
  </Document_Field_Analysis_Info>
  <Document_Field_Analysis_Info>
    <FieldType>68747276</FieldType>
    <Field_Visual>муж.</Field_Visual>
  </Document_Field_Analysis_Info>
  <Document_Field_Analysis_Info>
    <FieldType>68747270</FieldType>
    <Field_Visual>ГОР.^ТВЕРЬ</Field_Visual>
  </Document_Field_Analysis_Info>
  <Document_Field_Analysis_Info>
    <FieldType>11</FieldType>
    <Field_Visual>Russian Federation</Field_Visual>
  </Document_Field_Analysis_Info>
  <Document_Field_Analysis_Info>
    <FieldType>68747288</FieldType>
    <Field_Visual>ОТДЕЛОМ УФМС РОССИИ^ПО ТВЕРСКОЙ ОБЛ.</Field_Visual>
  </Document_Field_Analysis_Info>
  <Document_Field_Analysis_Info>
    <FieldType>73</FieldType>
    <Field_Visual>690001</Field_Visual>
  </Document_Field_Analysis_Info>
  <Document_Field_Analysis_Info>
    <FieldType>4</FieldType>
    <Field_Visual>12.06.2006</Field_Visual>
  </Document_Field_Analysis_Info>
  <Document_Field_Analysis_Info>
    <FieldType>999</FieldType>
    <Field_Visual>ignored</Field_Visual>
  </Document_Field_Analysis_Info>
</ArrayOfDocument_Field_Analysis_Info>
)");
    // The second candidate is a different kind of document, so taking the wrong one would change
    // the type.
    scan.Results[9] = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<ArrayOfDocument_Candidate>
  <Document_Candidate>
    <DocumentName>Russian Federation - Passport (2011)</DocumentName>
    <ID>1369317533</ID>
    <P>0.98</P>
  </Document_Candidate>
  <Document_Candidate>
    <DocumentName>Russian Federation - SNILS Card</DocumentName>
    <ID>-407467826</ID>
  </Document_Candidate>
</ArrayOfDocument_Candidate>
)");
    // Place 218 is left empty on purpose of the photo check, which has to find the one at 219.
    scan.Photos[219] = QByteArray("photo of the second source");
    scan.Pages[24] = QByteArray("page in white light");
    // The error {0, 65} comes after the start, and the scan is still expected to deliver its
    // result.
    scan.Notifications = {{13, 0}, {13, 1}, {4, 0}, {4, 1}, {0, 65}, {16, 3}};
    return scan;
}
