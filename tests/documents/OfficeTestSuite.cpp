/*
 * Start() launches soffice.bin, polls its pipe until the office module's bridge resolves an object
 * there, and then opens a hidden document that it keeps. The outcome is held in one shared state,
 * which Error() and Pipe() read and which a global gtest environment clears after the last test,
 * ending the process before its profile folder is removed. The free functions write flat ODF files
 * as input for tests and read results back through command-line tools or the office layer.
 * RecordingBridge installs itself as the current office bridge, logs what passes through and
 * forwards it to the module's bridge unless a test has set an answer or swallows the call.
 */
#include "OfficeTestSuite.h"

#include "TestPaths.h"
#include "base/values/cuMoneyText.h"
#include "documents/office/unOfficeConnection.h"
#include "documents/office/unOpenOfficeTables.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace {

// Shared by Start(), the accessors and the teardown. The struct does not free its raw pointers:
// TearDown() deletes them, in an order that matters.
struct OfficeSuiteState
{
    // Set before the first attempt begins, so a failed start is remembered as well as a good one.
    bool Tried = false;
    bool Running = false;
    QString Error;
    QString Pipe;
    QTemporaryDir *Profiles = nullptr;
    QProcess *Process = nullptr;
    // Holds the hidden document that Start() opens; TearDown() lets go of it before it ends the
    // process.
    TOOValue Keeper;
};

// A local static is built at first use, so it does not depend on the order in which other static
// objects are initialised.
OfficeSuiteState &OfficeSuite()
{
    static OfficeSuiteState state;
    return state;
}

// The exit code of a suite that wants to be started again.
constexpr int OfficeSuiteRestartCode = 81;

// A child that dies with the test program, whatever ends it.
void OfficeSuiteChildSetup()
{
    // Runs in the child between fork and exec, and the setting survives the exec. Linux sends the
    // signal when the thread that forked the child ends, so Start() has to be called from a thread
    // that lives as long as the tests need the suite.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

QProcessEnvironment OfficeSuiteEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // File names with Cyrillic letters need a UTF-8 locale.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Without DISPLAY the suite cannot attach to the X display of whoever runs the tests.
    env.remove(QStringLiteral("DISPLAY"));
    return env;
}

QString OfficeSuiteProfileURL(const QString &AName)
{
    return QUrl::fromLocalFile(OfficeSuite().Profiles->filePath(AName)).toString(QUrl::FullyEncoded);
}

// Ends the suite by its process id at the end of the program.
class OfficeSuiteEnvironmentEnd : public ::testing::Environment
{
public:
    // Also runs when no test started the suite: both pointers are then null, and the deletes do
    // nothing.
    void TearDown() override
    {
        OfficeSuiteState &s = OfficeSuite();
        s.Keeper = {};
        if (s.Process && s.Process->state() != QProcess::NotRunning) {
            // The process id is read while the process is known to run. Afterwards processId()
            // gives 0, and kill() with 0 would signal the test program's own process group.
            const qint64 pid = s.Process->processId();
            ::kill(pid_t(pid), SIGTERM);
            // SIGTERM gets ten seconds to work; then SIGKILL ends the process, and the second wait
            // collects it.
            if (!s.Process->waitForFinished(10000)) {
                ::kill(pid_t(pid), SIGKILL);
                s.Process->waitForFinished(5000);
            }
        }
        // The process goes before the profiles: deleting the QTemporaryDir removes the folder that
        // the suite works in.
        delete s.Process;
        s.Process = nullptr;
        delete s.Profiles;
        s.Profiles = nullptr;
    }
};

// The call runs during static initialisation, before main(), and the variable exists only to make
// it. gtest owns the environment object and deletes it itself.
[[maybe_unused]] ::testing::Environment *const OfficeSuiteEnd =
    ::testing::AddGlobalTestEnvironment(new OfficeSuiteEnvironmentEnd);

} // namespace

// The soffice found on the PATH may be a symbolic link; resolving it first gives the folder of the
// real file, where soffice.bin is looked for. Empty when there is no soffice.
QString TestOffice::ProgramFolder()
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return {};
    return QFileInfo(QFileInfo(soffice).canonicalFilePath()).absolutePath();
}

QString TestOffice::ModuleFile()
{
#ifdef TELLOMAR_OFFICE_MODULE
    return BuiltFile(TELLOMAR_OFFICE_MODULE);
#else
    return {};
#endif
}

// The first call does the work and can take minutes; later calls return its result at once, so
// after a failure no other test waits for the deadline again.
bool TestOffice::Start()
{
    OfficeSuiteState &s = OfficeSuite();
    if (s.Tried)
        return s.Running;
    s.Tried = true;
    const QString folder = ProgramFolder();
    if (folder.isEmpty()) {
        s.Error = QStringLiteral("soffice is not installed (scripts/install-deps.sh installs it)");
        return false;
    }
    if (!ModuleFile().isEmpty())
        SetOfficeModuleFile(ModuleFile());
    if (!OfficeModuleBridge()) {
        s.Error = QStringLiteral("the office module does not load: ") + OfficeModuleFile();
        return false;
    }
    // Has to exist before the arguments are built, because OfficeSuiteProfileURL() asks it for the
    // path.
    s.Profiles = new QTemporaryDir;
    // The process id keeps test programs that run side by side on different pipes: process 4242
    // uses "tellomar_test_4242". The same name goes into --accept here and into Resolve() below.
    s.Pipe = QStringLiteral("tellomar_test_%1").arg(QCoreApplication::applicationPid());
    const QStringList arguments = {
        QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--nologo"),
        QStringLiteral("--norestore"), QStringLiteral("--nodefault"), QStringLiteral("--nolockcheck"),
        QStringLiteral("-env:UserInstallation=") + OfficeSuiteProfileURL(QStringLiteral("suite")),
        QStringLiteral("--accept=pipe,name=%1;urp;").arg(s.Pipe)};
    s.Process = new QProcess;
    s.Process->setProcessEnvironment(OfficeSuiteEnvironment());
    s.Process->setChildProcessModifier(OfficeSuiteChildSetup);
    s.Process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    s.Process->setStandardOutputFile(QProcess::nullDevice());
    // Starts the binary and not the soffice script, so the process id and exit code seen here are
    // the suite's own: TearDown() signals the one, and the loop below tests the other.
    s.Process->start(folder + QStringLiteral("/soffice.bin"), arguments);
    if (!s.Process->waitForStarted(10000)) {
        s.Error = QStringLiteral("soffice.bin does not start");
        return false;
    }
    SetOfficePipeName(s.Pipe);
    // The layer must never start a suite of its own here.
    SetOfficeProgram(QStringLiteral("/nonexistent/soffice"));
    // One limit of 240 seconds covers every restart and every wait; it is checked between rounds.
    const QDeadlineTimer deadline(240000);
    while (!deadline.hasExpired()) {
        // The first start in a new profile ends with 81 and asks to be
        // started again (what the soffice script's launcher does).
        if (s.Process->state() == QProcess::NotRunning) {
            // Any other exit code leaves the loop at once instead of waiting for the deadline.
            if (s.Process->exitCode() != OfficeSuiteRestartCode)
                break;
            s.Process->start(folder + QStringLiteral("/soffice.bin"), arguments);
            s.Process->waitForStarted(10000);
        }
        // An empty result means that the suite does not answer yet, and the loop goes round again.
        if (const TOOObject manager = OfficeModuleBridge()->Resolve(s.Pipe)) {
            // A hidden document that stays open for the whole run: closing
            // the tests' last document must not end the suite.
            const TOOValue desktop = OOCall(TOOValue(manager), "CreateInstance", {QStringLiteral("com.sun.star.frame.Desktop")});
            TOOStruct hidden = OOStruct("com.sun.star.beans.PropertyValue");
            hidden.SetMember(QStringLiteral("Name"), QStringLiteral("Hidden"));
            hidden.SetMember(QStringLiteral("Value"), true);
            s.Keeper = OOCall(desktop, "LoadComponentFromURL",
                              {QStringLiteral("private:factory/swriter"), QStringLiteral("_blank"), 0,
                               TOOValue(TOOValue::TSequence{TOOValue(hidden)})});
            s.Running = true;
            return true;
        }
        // Waiting also lets the process object see the suite end.
        s.Process->waitForFinished(200);
    }
    // Reached both when the time is up and when the suite ended with an exit code other than the
    // restart one.
    s.Error = QStringLiteral("the suite does not answer on its pipe");
    return false;
}

const QString &TestOffice::Error()
{
    return OfficeSuite().Error;
}

// Empty until Start() has found the suite and loaded the module.
QString TestOffice::Pipe()
{
    return OfficeSuite().Pipe;
}

// With -p unzip writes the bare bytes of the part and no headings. A timeout, a missing unzip and
// an archive without that part all give an empty result, the same as an empty part would.
QByteArray UnzipPart(const QString &AZipFile, const QString &APart)
{
    QProcess unzip;
    if (APart.isEmpty())
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-l"), AZipFile});
    else
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), AZipFile, APart});
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return {};
    return unzip.readAllStandardOutput();
}

// Only the formatted amount has its no-break spaces replaced; AText and ALabel are compared as
// given, so they must hold plain spaces already. This is a substring search, and what follows the
// amount is not looked at.
bool DocumentHasMoney(const QString &AText, const QString &ALabel, TMoney AValue)
{
    const auto plain = [](QString AMoney) { return AMoney.replace(QChar(0x00A0), u' '); };
    return AText.contains(ALabel + plain(CurrToDisplayStr(AValue, false, true))) ||
           AText.contains(ALabel + plain(CurrToDisplayStr(AValue, false, false)));
}

// The "-" sends the text to standard output. Empty when pdftotext is missing, fails or takes more
// than 30 seconds.
QString PdfText(const QString &AFile)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {AFile, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(30000) || pdftotext.exitCode() != 0)
        return {};
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// ABody and AStyles go in as raw XML, so the caller escapes them. Passing both to one arg() call
// fills the places in a single pass, and a "%2" inside the styles stays as it is. The file name
// comes back even when the file could not be opened.
QString WriteFlatText(const QString &AFileName, const QString &ABody, const QString &AStyles)
{
    const QString text =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
            "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
            "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
            "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
            "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
            "office:version=\"1.3\" office:mimetype=\"application/vnd.oasis.opendocument.text\">\n"
            "<office:automatic-styles>%1</office:automatic-styles>\n"
            "<office:body><office:text>%2</office:text></office:body>\n"
            "</office:document>\n")
            .arg(AStyles, ABody);
    QFile file(AFileName);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    return AFileName;
}

// Sheet names and cell texts are plain text and are escaped here, unlike the body given to
// WriteFlatText().
QString WriteFlatSheets(const QString &AFileName, const QList<QList<QStringList>> &ASheets,
                        const QStringList &ASheetNames)
{
    QString tables;
    for (qsizetype t = 0; t < ASheets.size(); ++t) {
        // Sheets beyond the given names are numbered from 1: with one name and two sheets, the
        // second is "Лист2".
        const QString name = t < ASheetNames.size() ? ASheetNames[t] : QStringLiteral("Лист%1").arg(t + 1);
        tables += QStringLiteral("<table:table table:name=\"%1\">").arg(name.toHtmlEscaped());
        for (const QStringList &row : ASheets[t]) {
            tables += QStringLiteral("<table:table-row>");
            for (QString cell : row) {
                QString span;
                // For "@3x2:text" the colon is at 4, mid(1, 3) gives "3x2", which splits into 3
                // columns and 2 rows, and mid(5) leaves "text". A cell that starts with "@" must
                // carry this whole prefix, since both sizes are read without a check.
                if (cell.startsWith(QLatin1Char('@'))) {
                    const qsizetype colon = cell.indexOf(QLatin1Char(':'));
                    const QStringList size = cell.mid(1, colon - 1).split(QLatin1Char('x'));
                    span = QStringLiteral(" table:number-columns-spanned=\"%1\" table:number-rows-spanned=\"%2\"")
                               .arg(size[0], size[1]);
                    cell = cell.mid(colon + 1);
                }
                // An empty cell is still written, because it holds the place of its column. Other
                // cells are typed as strings, so "007" stays text and does not become a number.
                if (cell.isEmpty())
                    tables += QStringLiteral("<table:table-cell%1/>").arg(span);
                else
                    tables += QStringLiteral("<table:table-cell%1 office:value-type=\"string\"><text:p>%2</text:p>"
                                             "</table:table-cell>")
                                  .arg(span, cell.toHtmlEscaped());
            }
            tables += QStringLiteral("</table:table-row>");
        }
        tables += QStringLiteral("</table:table>");
    }
    const QString text =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
            "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
            "office:version=\"1.3\" office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">\n"
            "<office:body><office:spreadsheet>%1</office:spreadsheet></office:body>\n"
            "</office:document>\n")
            .arg(tables);
    QFile file(AFileName);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    return AFileName;
}

QList<QStringList> SheetTexts(TOOCalc *ACalc, int ASheet)
{
    TOOCalcSheet *sheet = ACalc->Sheets()->GetSheet(ASheet);
    // Only the end of the used area is passed on, not its start.
    const TOpenRangeAddress used = sheet->UsedArea();
    return sheet->Texts(used.EndColumn, used.EndRow);
}

QStringList TextTableRows(TOOWriter *AWriter, int ATable)
{
    TOOTable *table = AWriter->Tables()->GetTable(ATable);
    QStringList rows;
    const int columns = table->Columns()->Count();
    for (int row = 0; row < table->Rows()->Count(); ++row) {
        QStringList cells;
        for (int col = 0; col < columns; ++col) {
            // The column count is the whole table's, so a row with merged cells runs out early and
            // GetCell() throws. In a table of three columns, a row with two cells gives "a|b". The
            // row is added in any case, which keeps list positions equal to table rows.
            try {
                cells << table->GetCell(col, row)->AsText();
            } catch (const EOleException &) {
                break; // a row of merged cells
            }
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// --- RecordingBridge ---

RecordingBridge::RecordingBridge() : FPrevious(SetOfficeBridge(this)) {}

// Puts back the bridge that the constructor replaced, so recorders that overlap must be destroyed
// in the reverse order of their creation.
RecordingBridge::~RecordingBridge()
{
    SetOfficeBridge(FPrevious);
}

// Not recorded. Like the other methods it forwards to the module's bridge and not to FPrevious, so
// a recorder installed over another one does not pass calls to it.
TOOObject RecordingBridge::Resolve(const QString &APipeName)
{
    return OfficeModuleBridge()->Resolve(APipeName);
}

// The call is logged first, so answered, swallowed and throwing calls are recorded too. Answers
// wins over Swallow when both hold the member. Lookup uses the lower-case name: "CreateInstance"
// is found only under "createinstance".
TOOValue RecordingBridge::Call(const TOOObject &AObject, const QString &AMember, const std::vector<TOOValue> &AArgs)
{
    Calls.push_back({AMember, AArgs});
    const QString lower = AMember.toLower();
    if (const auto answer = Answers.find(lower); answer != Answers.end())
        return answer->second(AObject, AArgs);
    if (Swallow.contains(lower))
        return {};
    return OfficeModuleBridge()->Call(AObject, AMember, AArgs);
}

// Reading "Name" is logged as "Get:Name" and answered under the key "get:name". Swallow is not
// consulted for reads.
TOOValue RecordingBridge::Get(const TOOObject &AObject, const QString &AProperty)
{
    Calls.push_back({QStringLiteral("Get:") + AProperty, {}});
    const QString key = QStringLiteral("get:") + AProperty.toLower();
    if (const auto answer = Answers.find(key); answer != Answers.end())
        return answer->second(AObject, {});
    return OfficeModuleBridge()->Get(AObject, AProperty);
}

// Neither Answers nor Swallow applies here: every write reaches the office. The new value is
// logged as the single argument.
void RecordingBridge::Set(const TOOObject &AObject, const QString &AProperty, const TOOValue &AValue)
{
    Calls.push_back({QStringLiteral("Set:") + AProperty, {AValue}});
    OfficeModuleBridge()->Set(AObject, AProperty, AValue);
}

TOOStruct RecordingBridge::NewStruct(const QString &ATypeName)
{
    return OfficeModuleBridge()->NewStruct(ATypeName);
}

bool RecordingBridge::Same(const TOOObject &A, const TOOObject &B)
{
    return OfficeModuleBridge()->Same(A, B);
}

// Names keep the letter case the caller used, so comparing this list is case-sensitive, unlike
// CallsOf().
QStringList RecordingBridge::Members() const
{
    QStringList result;
    for (const TCall &call : Calls)
        result << call.Member;
    return result;
}

// Properties need their prefix: "get:name" finds the reads of Name. The result holds copies, so
// later calls do not change it.
std::vector<RecordingBridge::TCall> RecordingBridge::CallsOf(const QString &AMember) const
{
    std::vector<TCall> result;
    for (const TCall &call : Calls)
        if (call.Member.compare(AMember, Qt::CaseInsensitive) == 0)
            result.push_back(call);
    return result;
}

// Gives an empty list for a value that is not a sequence; the items are expected to be structs
// with a Name member.
QStringList PropertyNames(const TOOValue &ASequence)
{
    QStringList names;
    if (ASequence.Kind() != TOOValue::TKind::Sequence)
        return names;
    for (const TOOValue &item : ASequence.AsSequence())
        names << OOToString(item.AsStruct().Member(QStringLiteral("Name")));
    return names;
}

// The first match wins, and letter case counts. An empty value can mean no sequence, no such name,
// or a property whose own value is empty; PropertyNames() tells these apart.
TOOValue PropertyOf(const TOOValue &ASequence, const QString &AName)
{
    if (ASequence.Kind() == TOOValue::TKind::Sequence)
        for (const TOOValue &item : ASequence.AsSequence())
            if (OOToString(item.AsStruct().Member(QStringLiteral("Name"))) == AName)
                return item.AsStruct().Member(QStringLiteral("Value"));
    return {};
}
