#include "documents/unOfficeWriter.h"

#include "base/process/cuApplicationSession.h"
#include "base/process/cuExceptions.h"
#include "base/process/cuLog.h"
#include "base/process/cuProgress.h"
#include "base/values/cuLocalization.h"
#include "documents/office/unOpenOffice.h"
#include "documents/unDocumentMacros.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/storage/unTlmCustomDataBase.h"
#include "engine/tables/unTlmTableLocks.h"
#include "engine/tables/unTlmTableReference.h"
#include "model/persons/unBuildingsTables.h"
#include "model/settings/unGenTable.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace
{

constexpr TLocalizedString sOwNoSuite{u"The office suite is not available",
                                      u"Офисный пакет недоступен"};

struct OwFactories {
    TOfficeWriterFactory Text;
    TOfficeWriterFactory Spreadsheet;
};

// The static inside a function is built on the first call, so factories may be registered during
// start-up in any order. Both are empty until SetOfficeWriterFactories runs.
OwFactories &OwWriterFactories()
{
    static OwFactories factories;
    return factories;
}

// The general settings' default own company and whether to ask for one.
void OwGenOwnCompany(TID &AOwnCompany, bool &AAsk)
{
    TGenTable *gen = Gen();
    if (!gen || !gen->Active())
        return;
    TTableReference reference(gen);
    // Taken before IsEmpty and held to the end, since First and the field reads depend on the same
    // current record. The lock goes before the reference, in reverse order of declaration.
    TTableReadLock lock(gen);
    if (gen->IsEmpty())
        return;
    gen->First();
    if (gen->DefaultOwnCompany())
        AOwnCompany = gen->DefaultOwnCompany()->Value();
    if (gen->AskOwnCompany())
        AAsk = gen->AskOwnCompany()->Value();
}

} // namespace

void TOfficeWriterMacros::SubChanged(TNode *AAdded, TNode *ARemoved)
{
    TMacros::SubChanged(AAdded, ARemoved);
    if (AAdded && FOnAdd)
        FOnAdd(this, static_cast<TMacro *>(AAdded));
}

TOfficeWriter::TOfficeWriter() = default;

TOfficeWriter::~TOfficeWriter() = default;

// The set is built once and kept; after ClearMacros the next call builds it anew, may ask for the
// company again, and pointers from earlier calls are dead.
TMacros *TOfficeWriter::Macros()
{
    if (FMacros)
        return FMacros.get();
    TID ownCompany;
    if (OwnCompaniesTable && OwnCompaniesTable->Active()) {
        bool ask = false;
        OwGenOwnCompany(ownCompany, ask);
        const TOfficeWriterHooks &hooks = OfficeWriterHooks();
        if (ask || (hooks.ShiftPressed && hooks.ShiftPressed())) {
            // A copy goes to the dialog, so a cancelled choice keeps the default company whatever
            // the hook wrote.
            TID picked = ownCompany;
            if (hooks.SelectOwnCompany && hooks.SelectOwnCompany(picked))
                ownCompany = picked;
        }
    }
    FMacros = std::make_unique<TOfficeWriterMacros>(Target(), mfmAll);
    // Hooked before the filling, so that in the immediate mode the macros added by FillMacrosEx
    // are replaced too.
    HookOnAdd(FMacroMode == owmmReplaceImmediately);
    FillMacrosEx(FMacros.get(), ActiveDataBase(), ownCompany);
    return FMacros.get();
}

void TOfficeWriter::ClearMacros()
{
    FMacros.reset();
}

void TOfficeWriter::HookOnAdd(bool AHook)
{
    if (!FMacros)
        return;
    // Capturing this is sound because the writer owns the macro set that holds the callback. No
    // closing pass follows in this mode, so the braces are restored after each macro.
    if (AHook)
        FMacros->SetOnAdd([this](TMacros *, TMacro *AMacro) {
            ReplaceMacro(AMacro);
            RestoreMacroBraces();
        });
    else
        FMacros->SetOnAdd({});
}

void TOfficeWriter::SetMacroMode(TOfficeWriterMacroMode AValue)
{
    if (FMacroMode == AValue)
        return;
    FMacroMode = AValue;
    // Macros collected so far never reached the hook, so they are replaced here; the hook then
    // takes care of later ones.
    if (AValue == owmmReplaceImmediately && FMacros)
        ReplaceMacros(false);
    HookOnAdd(AValue == owmmReplaceImmediately);
}

void TOfficeWriter::ReplaceMacros(bool AUseProgress, const QString &AProgressText, int AStepsBefore,
                                  int AStepsAfter)
{
    LogInfo(QStringLiteral("OfficeWriter.ReplaceMacros.Begin"));
    // The braces come back also when a macro fails.
    struct TOwBracesRestore {
        TOfficeWriter *Writer;
        ~TOwBracesRestore()
        {
            // An exception leaving a destructor would end the program, so a failure here is only
            // logged.
            try {
                Writer->RestoreMacroBraces();
            } catch (const std::exception &E) {
                LogErrorEx(QStringLiteral("OfficeWriter.RestoreMacroBraces"), E);
            }
        }
    } restore{this};
    ProcessConditions();
    TMacros *macros = Macros();
    QList<TMacro *> objects, plain;
    for (int i = 0; i < macros->Count(); ++i)
        (macros->Macros(i)->ValueObject() ? objects : plain).append(macros->Macros(i));
    const int total = AUseProgress ? macros->Count() : 0;
    // Runs on through both passes. With 10 macros, 5 steps before and 2 after, progress is shown
    // at the 4th and 8th macro as 9 and 13 of 17.
    int counter = 0;
    const auto pass = [&](const QList<TMacro *> &AMacros) {
        for (TMacro *macro : AMacros) {
            ++counter;
            if (counter % 4 == 0) {
                if (AUseProgress)
                    TProgress::SetProgress(AProgressText, AStepsBefore + counter,
                                           AStepsBefore + total + AStepsAfter);
                if (!TProgress::Ping())
                    return;
            }
            ReplaceMacro(macro);
        }
    };
    pass(objects);
    LogInfo(QStringLiteral("OfficeWriter.ReplaceMacros.Ind"));
    pass(plain);
    LogInfo(QStringLiteral("OfficeWriter.ReplaceMacros.End"));
}

void TOfficeWriter::ReplaceMacro(TMacro *AMacro)
{
    try {
        TMacroValueObject *object = AMacro->ValueObject();
        const QString macroText = AMacro->MacroName();
        if (!object) {
            if (MacroExists(macroText))
                ReplaceText(macroText, ProtectedValue(AMacro->Value()));
            return;
        }
        if (dynamic_cast<TMacroPictureValueObject *>(object)) {
            if (!MacroExists(macroText))
                return;
            if (const QString file = AMacro->Value(); !file.isEmpty())
                ReplacePicture(macroText, file);
            else
                ReplaceText(macroText, QString());
            return;
        }
        auto *rows = dynamic_cast<TMacroRows *>(object);
        if (!rows)
            return;
        const QString name = AMacro->Name();
        const QString count = QStringLiteral("{COUNT(") + name + QStringLiteral(")}");
        const QString summ = QStringLiteral("{SUMM(") + name + QLatin1Char('.');
        // For rows named Items with a field Price the texts sought are "{Items.", "{COUNT(Items)}"
        // and "{SUMM(Items.". The first and last are only beginnings, as the field names are not
        // read yet; if none occurs, the costly filling is skipped.
        if (!MacroExists(QLatin1Char('{') + name + QLatin1Char('.')) && !MacroExists(count) &&
            !MacroExists(summ))
            return;
        QStringList fields;
        rows->GetFieldNames(fields);
        FillRows(AMacro, rows, fields);
        {
            TMacroRowsReadLock lock(rows);
            ReplaceText(count, QString::number(rows->GetRowCount()));
        }
        for (const QString &field : std::as_const(fields)) {
            const QString text = summ + field + QStringLiteral(")}");
            if (!rows->CanSumm(field) || !MacroExists(text))
                continue;
            TMacroRowsReadLock lock(rows);
            ReplaceText(text, ProtectedValue(rows->GetSumm(field)));
        }
    } catch (const std::exception &E) {
        LogErrorEx(QStringLiteral("ReplaceMacro ") + AMacro->Name(), E);
        // Passed on after logging the macro's name, so the first failure stops ReplaceMacros.
        throw;
    }
}

// A value containing "{Name}" would otherwise be taken for a macro by a later replacement. The
// flag spares RestoreMacroBraces two searches of the document when no value had braces.
QString TOfficeWriter::ProtectedValue(const QString &AValue)
{
    const QString value = TMacros::ProtectMacroBraces(AValue);
    if (!FBracesProtected && TMacros::HasProtectedMacroBraces(value))
        FBracesProtected = true;
    return value;
}

void TOfficeWriter::RestoreMacroBraces()
{
    if (!FBracesProtected)
        return;
    FBracesProtected = false;
    ReplaceText(QString(QChar(TMacros::ProtectedOpenBrace)), QStringLiteral("{"));
    ReplaceText(QString(QChar(TMacros::ProtectedCloseBrace)), QStringLiteral("}"));
}

TOfficeWriterHooks &OfficeWriterHooks()
{
    static TOfficeWriterHooks hooks;
    return hooks;
}

bool IsProgIDRegistered(const QString &AProgID)
{
    // Only this one identifier is known; it counts as registered when the soffice program is found
    // on the PATH.
    if (AProgID.compare(QStringLiteral("com.sun.star.ServiceManager"), Qt::CaseInsensitive) != 0)
        return false;
    return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty();
}

// The result is the same for every setting; a PrintEngine of 1 only adds a log line.
TWordWriterMode DefaultWordWriterMode()
{
    if (GlobalSettings().PrintEngine == 1)
        LogInfo(QStringLiteral("DefaultWordWriterMode: Microsoft Office is unavailable, the office "
                               "suite is used"));
    return wwmLibreOpenOfficeWriter;
}

void SetOfficeWriterFactories(TOfficeWriterFactory AText, TOfficeWriterFactory ASpreadsheet)
{
    OwWriterFactories() = {std::move(AText), std::move(ASpreadsheet)};
}

std::unique_ptr<TOfficeWriter> CreateOfficeWriter(const QString &ATemplateFileName,
                                                  const QString &ALoadFromFileName)
{
    // The suite's own spreadsheets are templates too.
    static const QStringList sheets = {QStringLiteral("xls"), QStringLiteral("xlsx"), QStringLiteral("ods"),
                                       QStringLiteral("ots"), QStringLiteral("fods")};
    // Only the part after the last dot counts, in either case: "act.v2.XLSX" gives a spreadsheet,
    // a name without an extension a text document. ALoadFromFileName has no say.
    const bool spreadsheet = sheets.contains(QFileInfo(ATemplateFileName).suffix(), Qt::CaseInsensitive);
    const TOfficeWriterFactory &factory =
        spreadsheet ? OwWriterFactories().Spreadsheet : OwWriterFactories().Text;
    if (!factory)
        throw Exception(LoadLocalizedString(sOwNoSuite));
    return factory(ATemplateFileName, ALoadFromFileName);
}

QString OfficeSuiteMissingText()
{
    return LoadLocalizedString(
        {u"", u"LibreOffice/OpenOffice не установлен или установленная версия не поддерживает автоматизацию"});
}

// False means the user cancelled before connecting; a failed connection throws. The document opens
// hidden and, given a template, as a new document based on it, so the template file itself is not
// edited.
bool OpenOfficeWriterDocument(TOpenOffice &ADocument, const QString &ATemplateFileName)
{
    ADocument.SetConnect(true);
    if (!TProgress::Ping())
        return false;
    if (!ADocument.Connect())
        throw Exception(OfficeSuiteMissingText());
    ADocument.OpenDocument(ATemplateFileName,
                           ATemplateFileName.isEmpty() ? TOpenOM(oomHidden) : oomHidden | oomAsTemplate, ommNever);
    return true;
}

// Errors are logged and not passed on, so a caller cannot learn of them. Nothing happens if no
// document was opened, as after a cancelled start; a shown document stays open for the user.
void FinishOfficeWriterDocument(TOpenOffice &ADocument, bool AShow, const QString &ALogKey)
{
    try {
        if (ADocument.Document().IsEmpty() || !ADocument.Connect())
            return;
        if (AShow)
            ADocument.SetVisible(true);
        else
            ADocument.CloseDocument();
    } catch (const std::exception &E) {
        LogErrorEx(ALogKey, E);
    }
}
