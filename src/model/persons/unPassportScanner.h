#pragma once
// Scanning an identity document into the person card. A scanner drives a
// document reader and turns its results into one plain record,
// TPassportScanResult; the card reads the record when the scanner reports
// that the scan finished.
//
//   scanner.SetOnScanFinish([&](TCustomPassportScanner *) { Fill(scanner.ScanResult()); });
//   scanner.Scan(); // returns at once; the result comes later
//
// TRegulaPassportScanner drives the Regula document reader through
// IDocumentReader: the reader's operations by their places in its interface
// and the events it reports. The reader's own server exists only on Windows;
// where no reader can be made a scan finishes at once with an empty result.
// The reader's XML results are read by plain functions, which also serve the
// fuzz target.
#include "base/values/cuDateTime.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

// The kind of document recognised.
enum TDocType { dtUnknown, dtRussianPassport, dtAbroadPassport, dtSNILS };

struct TPassportScanResult {
    // The images as the reader gives them: the bytes of an image file, empty
    // for none; the card decodes them.
    QByteArray FullImage;
    TDocType DocType = dtUnknown;
    QString DocNumber;
    QByteArray Photo;
    QString FullName, SurName, Name, PatroName;
    // "MALE", "FEMALE" or empty.
    QString Gender;
    TDateTime BirthDate = 0; // 0: not read
    QString BirthCity, Nationality, IssuedBy, IssuedByCode;
    TDateTime IssuedDate = 0, ExpiryDate = 0;

    void Clear() { *this = TPassportScanResult(); }
    bool IsEmpty() const;
};

class TCustomPassportScanner;
using TPassportScannerLogEvent =
    std::function<void(TCustomPassportScanner *ASender, const QString &AMessage)>;
using TPassportScannerNotifyEvent = std::function<void(TCustomPassportScanner *ASender)>;

// The contract of a scanner: Scan starts a scan and returns; the scan-finish
// event comes once when it ends, with or without a result.
class TCustomPassportScanner
{
public:
    virtual ~TCustomPassportScanner() = default;

    // Under the wait cursor: clears the result and asks for a document. A
    // failure of the reader passes on (the wait cursor goes in any case).
    void Scan();
    bool Scanning() const { return FScanning; }
    const TPassportScanResult &ScanResult() const { return FScanResult; }
    // The reader's notifications as texts.
    void SetOnLog(TPassportScannerLogEvent AValue) { FOnLog = std::move(AValue); }
    void SetOnScanFinish(TPassportScannerNotifyEvent AValue) { FOnScanFinish = std::move(AValue); }

protected:
    // Asks the reader for the document; returns before the result is there.
    virtual void DoScan() = 0;
    void Log(const QString &AMessage);
    // Logs "RPS.ScanFinish", ends the scan and tells the owner.
    void ScanFinish();

    TPassportScanResult FScanResult;

private:
    bool FScanning = false;
    TPassportScannerLogEvent FOnLog;
    TPassportScannerNotifyEvent FOnScanFinish;
};

// The events of the document reader (dispatch identifiers).
enum : int {
    DocumentReaderNotification = 201,     // code, value
    DocumentReaderRFIDNotification = 202, // code, value
    DocumentReaderResultReady = 203,
    DocumentReaderProcessingFinished = 206,
};

// Receives the reader's events; arguments in declaration order.
class IDocumentReaderEvents
{
public:
    virtual ~IDocumentReaderEvents() = default;
    virtual void ReaderEvent(int ADispID, const QList<int> &AArgs) = 0;
};

// What the scanner uses of the document reader. Every operation raises an
// exception with the reader's message when it fails.
class IDocumentReader
{
public:
    virtual ~IDocumentReader() = default;
    // Place 0: whether a device is connected; place 1: connect to it.
    virtual bool IsConnected() = 0;
    virtual void Connect() = 0;
    // A reading option by its place in the interface (6, 31, 57, 59, 61, 63,
    // 101, 119).
    virtual void SetOption(int APlace, bool AValue) = 0;
    // Place 4: start scanning and recognition; the events follow.
    virtual void ReadDocument() = 0;
    // Place 75: the number of results of a kind; place 80: a result as XML.
    virtual int ResultCount(int AKind) = 0;
    virtual QString ResultXML(int AKind, int AIndex) = 0;
    // Places 218 and 219: the holder's photo of a graphic kind; place 227:
    // the page image in a light. Empty bytes for no image.
    virtual QByteArray GraphicField(int APlace, int AGraphicKind) = 0;
    virtual QByteArray PageImage(int ALight) = 0;
    // Connects an event receiver; the cookie disconnects it.
    virtual int Advise(IDocumentReaderEvents *AEvents) = 0;
    virtual void Unadvise(int ACookie) = 0;
};

// Makes the reader of the process (nullptr when there is none). The default
// makes none: the reader's server is not available on this system.
using TDocumentReaderFactory = std::function<std::shared_ptr<IDocumentReader>()>;
// Replaces the factory and drops the process's reader (tests).
void SetDocumentReaderFactory(TDocumentReaderFactory AFactory);

class TRegulaPassportScanner : public TCustomPassportScanner
{
public:
    TRegulaPassportScanner();
    // Disconnects from the reader; the reader stays for other scanners.
    ~TRegulaPassportScanner() override;

protected:
    void DoScan() override;

private:
    class TEventSink;
    void ReaderEvent(int ADispID, const QList<int> &AArgs);
    void ProcessResults();

    std::unique_ptr<TEventSink> FEventSink;
    std::shared_ptr<IDocumentReader> FReader; // the one the sink is connected to
    int FConnectionToken = 0;
};

// ---- the reader's results, without a reader

// The text of a notification (event 201) and of an RFID notification
// (event 202).
QString DocumentReaderNotificationText(int ACode, int AValue);
QString DocumentReaderRFIDNotificationText(int ACode, int AValue);
// Reads the text fields of the result of kind 15 into AResult: every
// "Document_Field_Analysis_Info" element in document order, by its
// "FieldType", its value from "Field_Visual" or, when that is empty,
// "Field_MRZ". A text that is no XML stops the reading where it breaks.
void ReadDocumentTextFields(const QString &AXml, TPassportScanResult &AResult);
// The kind of document of the candidates result (kind 9): the first
// "Document_Candidate" under the root, by its "ID", else by its
// "DocumentName".
TDocType ReadDocumentType(const QString &AXml);
// The text re-parsed and written by the knot parser (the log's form).
QString DocumentResultLogText(const QString &AXml);
