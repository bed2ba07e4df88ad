// Template groups: which user template files a group offers, when the picker
// shows, copying the shipped template and decoding a stored one.
#include "TlmTableFixture.h"

#include "base/files/cuFileUtils.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmRefFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/services/unFileServerFilesTable.h"
#include "engine/services/unStoredFilesAccess.h"
#include "engine/tables/unMacros.h"
#include "engine/tables/unTemplateFilesTable.h"
#include "engine/tables/unTemplates.h"
#include "engine/tables/unTlmUserSession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// The user may not print with templates that need the mark "M".
class TplTestSession : public ITlmUserSession
{
public:
    // Registers the object as the table user session on construction and removes it on
    // destruction. A copy would clear the registration when it died while the original still
    // relied on it, so copying is deleted.
    TplTestSession() { SetTableUserSession(this); }
    ~TplTestSession() override { SetTableUserSession(nullptr); }
    TplTestSession(const TplTestSession &) = delete;
    TplTestSession &operator=(const TplTestSession &) = delete;
    TID UserEmployee() const override { return {}; }
    TID UserPartner() const override { return {}; }
    bool GodMode() const override { return false; }
    bool HasReadAccess(TTlmTable *) override { return true; }
    bool HasWriteAccess(TTlmTable *) override { return true; }
    const TAccessItemAddits *GetReadAccessItemAddits(TTlmTable *) override { return nullptr; }
    const TAccessItemAddits *GetWriteAccessItemAddits(TTlmTable *) override { return nullptr; }
    ITlmTunedFieldRights *TunedFieldRights() override { return nullptr; }
    // Only the first argument decides: "M" is refused, while an empty mark or any other one
    // passes. The second ID is ignored.
    bool HasAccessByMarks(const TID &AWithMark, const TID &) const override
    {
        return AWithMark != QStringLiteral("M");
    }
};

// Creates the folder first, because QFile does not make missing directories, and replaces whatever
// the file held before. The data reaches the disk when the local QFile closes on return, so
// callers can read it straight away. A failed assertion leaves only this helper; the calling test
// runs on.
void TplWrite(const QString &AFileName, const QByteArray &AData)
{
    QDir().mkpath(QFileInfo(AFileName).path());
    QFile file(AFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AData);
}

QByteArray TplRead(const QString &AFileName)
{
    QFile file(AFileName);
    // The marker text keeps an unreadable file apart from an empty one in a failed comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A database folder with the file-server table and shipped templates; the
// picker records its calls and picks Pick.
struct TplDataBase {
    // Members die in reverse order: the session unregisters itself first, then the database goes,
    // and the folder on disk is removed last.
    QTemporaryDir dir;
    FakeDataBase db;
    TplTestSession session;
    TFileServerFilesTable *server = nullptr;
    int PickerCalls = 0;
    QStringList PickerNames;
    QString Pick; // the file name to pick, empty: cancel

    TplDataBase()
    {
        // The trailing slash matters: AddStored and the expected paths append "Templates/..."
        // directly to Folder.
        db.Folder = dir.path() + "/db/";
        // Has to be filled before UpdateActiveByModules below, which works out from this list
        // whether the server table is active.
        db.Modules = {FileServerModule};
        server = static_cast<TFileServerFilesTable *>(
            db.CreateTable(&FileServerFilesTable, TableCreatorOf<TFileServerFilesTable>(),
                           etoAllowTune | etoUseMarksTable, "FileServerFiles", "F"));
        server->UpdateActiveByModules();
        // The reference is held for the whole life of the fixture and given back in the
        // destructor, so AddStored can write records at any moment in between.
        server->IncRefCount();
        SetActiveDataBase(&db);
        SetTemplatesSourcePath(dir.path() + "/program");
        // Stands in for the dialog. The lambda captures this, which is why the fixture cannot be
        // copied and why the destructor replaces the hook with an empty one.
        SetTemplatePickerExecute([this](const QString &ACaption, TTlmTable *ATable, TID &AID) {
            ++PickerCalls;
            EXPECT_EQ(ACaption, "Выберите шаблон");
            auto *table = static_cast<TTemplateFilesTable *>(ATable);
            // Walks the table to its end even after a match, so that PickerNames holds every
            // offered name. Names pile up over several calls, since nothing here resets the list.
            for (table->First(); !table->Eof(); table->Next()) {
                PickerNames << table->NameField()->Value();
                // Pick is compared with the end of the full file name, so a bare name such as
                // "Own.odt" is enough.
                if (!Pick.isEmpty() && table->FileName()->Value().endsWith(Pick))
                    AID = table->Cur();
            }
            // False plays the user's cancel; AID is then left untouched.
            return !Pick.isEmpty();
        });
    }
    ~TplDataBase()
    {
        // The global hooks are reset while the members still exist, because the picker lambda
        // points into this object. The table's reference is also dropped here, before the database
        // that created the table is destroyed.
        SetTemplatePickerExecute({});
        SetTemplatesSourcePath({});
        SetActiveDataBase(nullptr);
        server->DecRefCount();
        // CreateTable was given the address of this global, so it is cleared to keep a later test
        // from meeting a table of a database that is gone.
        FileServerFilesTable = nullptr;
    }
    TplDataBase(const TplDataBase &) = delete;
    TplDataBase &operator=(const TplDataBase &) = delete;

    // A stored file of the group with its local copy.
    TID AddStored(const QString &AGroup, const QString &AName, const QString &AWithMark = {},
                  int AState = 0)
    {
        const TID id = AddRecord(server, [&] {
            // The record keeps its path relative to the database folder and with backslashes:
            // group "TplOne" gives "Templates\TplOne\". The local copy below is written to the
            // same folder with forward slashes, and the two must agree for the file to be matched
            // with its record.
            server->Path->SetValue("Templates\\" + AGroup + "\\");
            server->RealName->SetValue(AName);
            server->State->SetValue(AState);
            if (!AWithMark.isEmpty())
                server->PrintByTemplateAccessWithMark->SetValue(AWithMark);
        });
        // State 3 marks the record as deleted, so a test gets the record without a file. In other
        // states the content is "stored " plus the name, which shows later whether a copy has been
        // overwritten.
        if (AState != 3) // the local copy of a deleted file is gone
            TplWrite(db.Folder + "Templates/" + AGroup + "/" + AName, "stored " + AName.toUtf8());
        return id;
    }
};

TEST(TemplatesTest, GroupsAndTemplatesAreFoundWithoutRegardToCase)
{
    TTemplateGroup *group = Templates().NeedGroup("TplCaseOrder", "Заказ");
    group->AddTemplate("TplCaseOrder.doc");
    EXPECT_EQ(Templates().GroupByName("tplcaseorder"), group);
    EXPECT_EQ(Templates().NeedGroup("TPLCASEORDER"), group);
    EXPECT_EQ(group->TemplateByName("tplcaseorder.DOC"), group->Templates(0));
    // The group was made before this database existed, yet both paths below lie in its folder:
    // they are worked out when asked for, not when the group is created.
    TplDataBase d;
    EXPECT_EQ(group->LocalPath(), d.db.Folder + "Templates/TplCaseOrder/");
    EXPECT_EQ(group->Templates(0)->FullSourceFileName(),
              d.dir.path() + "/program/TplCaseOrder.doc");
}

TEST(TemplatesTest, OneUserTemplateIsTakenWithoutThePicker)
{
    TplDataBase d;
    TTemplateGroup *group = Templates().NeedGroup("TplOne");
    // Of the three records, the second drops out by its state 3 and the third belongs to another
    // group. One candidate is left, so it is returned directly and the picker count stays at 0.
    d.AddStored("TplOne", "R1-my.odt");
    d.AddStored("TplOne", "R2-gone.odt", {}, 3); // deleted on the store
    d.AddStored("TplOther", "R3-other.odt");
    QString file;
    ASSERT_TRUE(group->AskUserTemplateFile({}, file));
    EXPECT_EQ(file, d.db.Folder + "Templates/TplOne/R1-my.odt");
    EXPECT_EQ(d.PickerCalls, 0);
}

TEST(TemplatesTest, ATemplateHiddenByMarksStaysHiddenDespiteItsLocalCopy)
{
    TplDataBase d;
    TTemplateGroup *group = Templates().NeedGroup("TplHidden");
    d.AddStored("TplHidden", "R1-seen.odt");
    // AddStored writes a local copy for this record too. A scan of the folder must not bring the
    // file back as one put there by hand, so the list has one entry, not two.
    d.AddStored("TplHidden", "R2-hidden.odt", "M");
    const QList<TUserTemplateFile> files = group->GetUserTemplateFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.first().FileName.endsWith("R1-seen.odt"));
    // A filled ID shows that the entry comes from the stored record and not merely from a file
    // found in the folder.
    EXPECT_FALSE(files.first().ID.isEmpty());
    QString file;
    ASSERT_TRUE(group->AskUserTemplateFile({}, file));
    EXPECT_TRUE(file.endsWith("R1-seen.odt"));
    EXPECT_EQ(d.PickerCalls, 0);
}

TEST(TemplatesTest, SeveralTemplatesAreOfferedInThePicker)
{
    TplDataBase d;
    TTemplateGroup *group = Templates().NeedGroup("TplSeveral");
    // This template exists both as a record and as a local file, yet must appear once: with
    // Own.odt the picker gets two names, not three.
    d.AddStored("TplSeveral", "R1-first.odt");
    // A file put into the local folder by hand counts too, once.
    TplWrite(d.db.Folder + "Templates/TplSeveral/Own.odt", "own");
    d.Pick = "Own.odt";
    QString file;
    ASSERT_TRUE(group->AskUserTemplateFile({}, file));
    EXPECT_EQ(file, d.db.Folder + "Templates/TplSeveral/Own.odt");
    EXPECT_EQ(d.PickerCalls, 1);
    // Sorted because the order in which the picker lists the templates is not what is being
    // checked.
    d.PickerNames.sort();
    EXPECT_EQ(d.PickerNames, (QStringList{"Own.odt", "R1-first.odt"}));
    // With Pick empty the picker reports a cancel. The file variable still holds the path of
    // Own.odt from the first call, so the last check proves that a cancel empties it.
    d.Pick.clear();
    EXPECT_FALSE(group->AskUserTemplateFile({}, file));
    EXPECT_TRUE(file.isEmpty());
}

TEST(TemplatesTest, WithoutUserTemplatesTheFirstShippedOneIsCopiedOverAnOlderCopy)
{
    TplDataBase d;
    TTemplateGroup *group = Templates().NeedGroup("TplShipped");
    // Starts from an empty list, so that the .odt is surely the first template and the .ods the
    // second.
    group->ClearTemplates();
    group->AddTemplate("TplShipped.odt");
    group->AddTemplate("TplShipped.ods");
    TplWrite(d.dir.path() + "/program/TplShipped.odt", "shipped text");
    TplWrite(d.dir.path() + "/program/TplShipped.ods", "shipped sheet");
    // The older copy lies in the folder, but its record hides it from the user.
    d.AddStored("TplShipped", "TplShipped.odt", "M");
    QString file;
    try {
        // The requested name counts here because no user template is available; an unknown one is
        // reported by an exception.
        group->AskUserTemplateFile("Missing.odt", file);
        ADD_FAILURE() << "a missing template was not reported";
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(), "Шаблон не найден: Missing.odt");
    }
    // An empty name means the first shipped template. Reading "shipped text" afterwards proves
    // that the older stored content was replaced.
    ASSERT_TRUE(group->AskUserTemplateFile({}, file));
    EXPECT_EQ(file, d.db.Folder + "Templates/TplShipped/TplShipped.odt");
    EXPECT_EQ(TplRead(file), "shipped text");
    // The .odt copied just now is still hidden by its marked record, so the group again falls back
    // to the shipped templates and finds this one regardless of case.
    ASSERT_TRUE(group->AskUserTemplateFile("tplshipped.ODS", file));
    EXPECT_EQ(TplRead(file), "shipped sheet");
    EXPECT_EQ(d.PickerCalls, 0);
    // The copy is the group's user template from now on.
    ASSERT_TRUE(group->AskUserTemplateFile("Missing.odt", file));
    EXPECT_TRUE(file.endsWith("TplShipped.ods"));
}

// The copy of a shipped template bears the name the user sees in the print
// menus, in Russian; a template without such a name keeps its file's.
TEST(TemplatesTest, AShippedTemplatesCopyIsNamedInRussian)
{
    TplDataBase d;
    const struct {
        const char *Shipped;
        const char *Shown;
    } cases[] = {
        {"Order.doc", "Заказ.doc"},
        {"Matrix.xls", "Сводка на дату.xls"},
        {"Invoice.doc", "Счет.doc"},
        {"TplOwnName.odt", "TplOwnName.odt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Shipped);
        const QString name = QString::fromUtf8(c.Shipped);
        // Each case gets its own group, so that a copy made for one case is not taken as a user
        // template in the next.
        TTemplateGroup *group = Templates().NeedGroup("TplRussian" + name);
        group->ClearTemplates();
        group->AddTemplate(name);
        TplWrite(d.dir.path() + "/program/" + name, "shipped " + name.toUtf8());
        QString file;
        ASSERT_TRUE(group->AskUserTemplateFile({}, file));
        // Compared as std::string so that a mismatch is printed as readable text.
        EXPECT_EQ(file.toStdString(),
                  QString(group->LocalPath() + QString::fromUtf8(c.Shown)).toStdString());
        EXPECT_EQ(TplRead(file), "shipped " + name.toUtf8());
        // Copied again when the database is opened without user templates.
        ASSERT_TRUE(QFile::remove(file));
        // Removing the file left the group without a user template, so it is copied again under
        // the same Russian name. The check uses contains, so paths copied for other groups do not
        // matter.
        EXPECT_TRUE(Templates().CopyShippedTemplates().contains(file));
        EXPECT_TRUE(QFile::exists(file));
    }
}

// Records the calls in order and writes fixed bytes instead of decoding, so a test can tell its
// output from a plain copy.
class TplStoredFiles : public IStoredFilesAccess
{
public:
    QStringList Calls;
    void MakeLocalCopyActual(const QString &AFullName) override { Calls << "actual " + AFullName; }
    void DecodeToFile(const QString &AStored, const QString &ADest) override
    {
        Calls << "decode " + AStored;
        TplWrite(ADest, "decoded");
    }
    void EncodeFromFile(const QString &, const QString &AStored) override
    {
        Calls << "encode " + AStored;
    }
};

TEST(TemplatesTest, AStoredTemplateIsDecodedIntoATemporaryFileOfItsExtension)
{
    QTemporaryDir dir;
    const QString stored = dir.filePath("R1-a.Docx");
    TplWrite(stored, "plain bytes");
    // No access object is installed yet, so the bytes arrive unchanged, but still in a new file.
    // The extension keeps its case, ".Docx".
    const QString plain = Templates().DecodeUserTemplateFile(stored);
    EXPECT_TRUE(plain.endsWith(".Docx"));
    EXPECT_NE(plain, stored);
    EXPECT_EQ(TplRead(plain), "plain bytes");

    TplStoredFiles access;
    SetStoredFilesAccess(&access);
    const QString decoded = Templates().DecodeUserTemplateFile(stored);
    // The access object lives on the stack, so it is unregistered before the test ends. The
    // expected calls show that the local copy is brought up to date before it is decoded.
    SetStoredFilesAccess(nullptr);
    EXPECT_EQ(access.Calls, (QStringList{"actual " + stored, "decode " + stored}));
    EXPECT_EQ(TplRead(decoded), "decoded");
    // Both decoded files stay on disk until this call, which removes them together.
    DeleteTemporaryFiles();
    EXPECT_FALSE(QFile::exists(plain));
    EXPECT_FALSE(QFile::exists(decoded));
}

TEST(TemplatesTest, ATablesFillerListsTheSelectedRecordsOnlyWhenDefining)
{
    ClientsDataBase d;
    AddRecord(d.clients, [&] { d.clients->NameField()->SetValue("Иванов"); });
    TSelectedRecordsMacrosFiller filler(d.clients);
    TMacros define(mtGeneral, mfmDefine);
    // Defining describes what a template may use, so RECORDS appears with its field names, without
    // any record being selected.
    filler.FillMacros(&define);
    TMacro *records = define.Find("RECORDS");
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(records->Description(), "Выделенные записи");
    QStringList names;
    static_cast<TMacroRows *>(records->ValueObject())->GetFieldNames(names);
    EXPECT_TRUE(names.contains("NAME"));
    TMacros values(mtGeneral, mfmAll);
    // NAME is filled from the current record, so the table has to stand on one first.
    d.clients->First();
    filler.FillMacros(&values);
    EXPECT_EQ(values.Find("RECORDS"), nullptr);
    EXPECT_EQ(values.Find("NAME")->Value(), "Иванов");
}

} // namespace
