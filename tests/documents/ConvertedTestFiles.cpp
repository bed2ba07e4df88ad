/*
 * Makes the ".doc", ".docx", ".xls" and ".xlsx" test files by writing flat OpenDocument sources
 * and running the suite's program on them. A global test environment starts this on a worker
 * thread before the first test, so other tests can run meanwhile. ConvertedTestFiles waits for the
 * worker and gives the folder, or an empty string when there is no suite or a conversion failed.
 * The folder, the thread and the result are shared through Ctf(), and the result may be read only
 * after the join.
 */
#include "ConvertedTestFiles.h"

#include "OfficeTestSuite.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>
#include <thread>

// Holds plain macros, a condition with both branches, and a table with a single CLIENTRS row
// between its heading and its total.
const QString ConvertedOrderText = QStringLiteral(
    "<text:p>Заказ: {CLIENTNAMES}, с {ORDERDATEFROM} по {ORDERDATETO}. {MYOWN}</text:p>"
    "<text:p>{ЕСЛИ({CLIENTCOUNT}=\"3\")}Гостей трое{ИНАЧЕ}Гостей не трое{КОНЕЦЕСЛИ}</text:p>"
    "<table:table table:name=\"Гости\"><table:table-column table:number-columns-repeated=\"2\"/>"
    "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>№</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"string\"><text:p>Гость</text:p></table:table-cell></table:table-row>"
    "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>{CLIENTRS.#}</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"string\"><text:p>{CLIENTRS.NAME}</text:p></table:table-cell></table:table-row>"
    "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>Всего</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"string\"><text:p>{COUNT(CLIENTRS)}</text:p></table:table-cell></table:table-row>"
    "</table:table>"
    "<text:p>Код: {ORDERQRCODE}</text:p>");

// One inner list is one row. The two row conditions ask for different client counts, 3 and 5, so
// at most one of them can hold for an order.
const QList<QStringList> ConvertedOrderSheet = {
    {"Заказ", "{CLIENTNAMES}", "{MYOWN}"},
    {"{СТРОКАЕСЛИ({CLIENTCOUNT}=\"3\")}Трое", "гостей"},
    {"{СТРОКАЕСЛИ({CLIENTCOUNT}=\"5\")}Пятеро", "гостей"},
    {"Условие", "{ЕСЛИ({CLIENTCOUNT}=\"3\")}да{ИНАЧЕ}нет{КОНЕЦЕСЛИ}"},
    {"№", "Гость"},
    {"{CLIENTRS.#}", "{CLIENTRS.NAME}"},
    {"Всего", "{COUNT(CLIENTRS)}"},
    {"QR", "{ORDERQRCODE}"},
};

namespace {

// A std::thread destroyed while still joinable ends the program, so the worker must be joined
// before this state goes.
struct CtfState
{
    QTemporaryDir Folder;
    std::thread Worker;
    // Written by the worker and read after joining it; the join is what makes a lock needless.
    bool Made = false;
};

CtfState &Ctf()
{
    // Built on first use. The language lets one thread build it while others wait, so the worker
    // and the main thread may both call this.
    static CtfState state;
    return state;
}

// A child that dies with the test program.
void CtfChildSetup()
{
    // Linux sends this signal when the thread that started the child ends. Here that is the
    // worker, which waits for each conversion, so a normal run is not cut short.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// The conversions' environment, read on the main thread before they start:
// the tests change variables of their own (the temporary folder, the cache)
// while the conversions run, and the environment is no object to share.
QProcessEnvironment CtfEnvironmentOfConversions()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fixed locale, and below no display, keep the result independent of the machine's settings
    // and desktop.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("DISPLAY"));
    return env;
}

// One conversion by a suite of its own profile; a new profile's first start
// ends with 81 and is run again.
bool CtfConvert(const QProcessEnvironment &env, const QString &AProgram, const QString &AProfile,
                const QStringList &AFiles, const QString &AFormat, const QString &AOutDir)
{
    // Only exit code 81 leads to the second attempt; other outcomes return at once, and 81 twice
    // counts as a failure.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QProcess convert;
        convert.setProcessEnvironment(env);
        convert.setChildProcessModifier(CtfChildSetup);
        convert.setStandardOutputFile(QProcess::nullDevice());
        convert.setStandardErrorFile(QProcess::nullDevice());
        // A profile of its own keeps this process apart from a suite already running. The option
        // takes a URL, not a path. Results keep the source's base name: order.fodt gives
        // order.doc.
        convert.start(AProgram, QStringList{QStringLiteral("--headless"), QStringLiteral("--norestore"),
                                            QStringLiteral("-env:UserInstallation=")
                                                + QUrl::fromLocalFile(AProfile).toString(QUrl::FullyEncoded),
                                            QStringLiteral("--convert-to"), AFormat, QStringLiteral("--outdir"),
                                            AOutDir}
                                    + AFiles);
        // Waits up to five minutes. After a timeout the return destroys the QProcess, which kills
        // the child.
        if (!convert.waitForFinished(300000) || convert.exitStatus() != QProcess::NormalExit)
            return false;
        if (convert.exitCode() != 81)
            return convert.exitCode() == 0;
    }
    return false;
}

// The conversions run beside the other tests from the program's start.
class CtfEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const QString folder = TestOffice::ProgramFolder();
        if (folder.isEmpty())
            return;
        // The captures are evaluated here, on the main thread, before the worker begins; it then
        // uses its own copies of the path and the environment.
        Ctf().Worker = std::thread([program = QString(folder + QStringLiteral("/soffice.bin")),
                                    env = CtfEnvironmentOfConversions()] {
            const QString path = Ctf().Folder.path();
            const QString profile = Ctf().Folder.filePath(QStringLiteral("profile"));
            const QString text = WriteFlatText(path + QStringLiteral("/order.fodt"), ConvertedOrderText);
            const QString sheet = WriteFlatSheets(path + QStringLiteral("/order.fods"), {ConvertedOrderSheet});
            const QString three = WriteFlatSheets(path + QStringLiteral("/three.fods"),
                                                  {{{"Имя", "Телефон"}, {"Иванов", "+7 900"}, {"Петров", ""}},
                                                   {{"второй"}},
                                                   {{"третий"}}});
            const QString two =
                WriteFlatSheets(path + QStringLiteral("/two.fods"), {{{"Номер"}, {"1"}}, {{"Лист", "два"}}});
            // The four runs share one profile and so go one after another. The first failure stops
            // the chain, and Made is true only if all four succeed.
            Ctf().Made = CtfConvert(env, program, profile, {text}, QStringLiteral("doc"), path)
                         && CtfConvert(env, program, profile, {text}, QStringLiteral("docx"), path)
                         && CtfConvert(env, program, profile, {sheet, two}, QStringLiteral("xls"), path)
                         && CtfConvert(env, program, profile, {sheet, three}, QStringLiteral("xlsx"), path);
        });
    }
    void TearDown() override
    {
        // No longer joinable if a test has already waited for the files, or if no worker was
        // started.
        if (Ctf().Worker.joinable())
            Ctf().Worker.join();
    }
};

// Initialising this variable registers the environment before the tests run. GoogleTest owns the
// object and deletes it, so the pointer must not be deleted here.
[[maybe_unused]] ::testing::Environment *const CtfStart = ::testing::AddGlobalTestEnvironment(new CtfEnvironment);

} // namespace

QString ConvertedTestFiles()
{
    // The first call may wait for all the conversions; later ones find the thread joined and
    // return at once. Calls must not overlap, since two threads cannot join the same worker.
    if (Ctf().Worker.joinable())
        Ctf().Worker.join();
    return Ctf().Made ? Ctf().Folder.path() : QString();
}
