// The office profile the program starts its suite with: the suite shows no
// tips of the day and speaks the program's language, whatever the profile
// held.
#include "TestFolder.h"
#include "base/values/cuLocalization.h"
#include "documents/office/unOfficeConnection.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace
{

struct OfficeProfileSetting {
    QString Path;
    QString Name;
    QString Value;
};

// The settings of a profile's registry file, as the suite reads them; an
// empty list and a failure when the file is not well-formed.
QList<OfficeProfileSetting> OfficeProfileSettings(const QString &AProfile)
{
    QFile file(AProfile + QStringLiteral("/user/registrymodifications.xcu"));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no registry file";
        return {};
    }
    QList<OfficeProfileSetting> result;
    QXmlStreamReader xml(&file);
    QString path;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"item")
            path = xml.attributes().value(QStringLiteral("oor:path")).toString();
        else if (xml.name() == u"prop")
            result << OfficeProfileSetting{
                path, xml.attributes().value(QStringLiteral("oor:name")).toString(), {}};
        else if (xml.name() == u"value" && !result.isEmpty())
            result.last().Value = xml.readElementText();
    }
    if (xml.hasError()) {
        ADD_FAILURE() << xml.errorString().toStdString();
        return {};
    }
    return result;
}

// How many times the setting stands with that value.
int OfficeSettingCount(const QList<OfficeProfileSetting> &ASettings, const QString &APath,
                       const QString &AName, const QString &AValue)
{
    int count = 0;
    for (const OfficeProfileSetting &s : ASettings)
        if (s.Path == APath && s.Name == AName && s.Value == AValue)
            ++count;
    return count;
}

// A profile folder in the test's folder, its registry file holding AContent
// (none when empty).
QString OfficeProfileWith(const TestFolder &AFolder, const QByteArray &AContent)
{
    const QString profile = AFolder.path() + QStringLiteral("/profile-1");
    if (AContent.isEmpty())
        return profile;
    EXPECT_TRUE(QDir().mkpath(profile + QStringLiteral("/user")));
    QFile file(profile + QStringLiteral("/user/registrymodifications.xcu"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AContent);
    return profile;
}

int OfficeTipsSettings(const QList<OfficeProfileSetting> &ASettings, const QString &AValue)
{
    return OfficeSettingCount(ASettings, QStringLiteral("/org.openoffice.Office.Common/Misc"),
                              QStringLiteral("ShowTipOfTheDay"), AValue);
}

int OfficeLanguageSettings(const QList<OfficeProfileSetting> &ASettings, const QString &AValue)
{
    return OfficeSettingCount(ASettings, QStringLiteral("/org.openoffice.Office.Linguistic/General"),
                              QStringLiteral("UILocale"), AValue);
}

} // namespace

// A new profile, one the suite wrote with tips on and other settings, and one
// whose file is broken: each turns the tips off once and keeps the rest.
TEST(OfficeProfile, TheSuiteShowsNoTipsOfTheDay)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                            "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
    const QByteArray other =
        "<item oor:path=\"/org.openoffice.Office.Common/Save/Document\"><prop "
        "oor:name=\"AutoSave\" oor:op=\"fuse\"><value>false</value></prop></item>\n";
    const QByteArray tipsOn =
        "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop oor:name=\"ShowTipOfTheDay\" "
        "oor:op=\"fuse\"><value>true</value></prop></item>\n";
    const struct {
        const char *Name;
        QByteArray Content; // empty: no file
        bool KeepsOther;
    } cases[] = {
        {"new", {}, false},
        {"written by the suite", head + other + tipsOn + "</oor:items>\n", true},
        {"broken", "<oor:items><item", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TestFolder folder;
        const QString profile = OfficeProfileWith(folder, c.Content);
        // Twice: the second start finds the profile ready.
        for (int start = 0; start < 2; ++start) {
            PrepareOfficeProfile(profile);
            const QList<OfficeProfileSetting> settings = OfficeProfileSettings(profile);
            EXPECT_EQ(OfficeTipsSettings(settings, QStringLiteral("false")), 1);
            EXPECT_EQ(OfficeTipsSettings(settings, QStringLiteral("true")), 0);
            int others = 0;
            for (const OfficeProfileSetting &s : settings)
                others += s.Name == u"AutoSave" ? 1 : 0;
            EXPECT_EQ(others, c.KeepsOther ? 1 : 0);
        }
    }
}

// The suite's windows speak the program's language: Russian by default,
// English for a program started in English; a language the suite's own
// settings chose before gives way, once.
TEST(OfficeProfile, TheSuiteSpeaksTheProgramsLanguage)
{
    const quint16 language = Localization().ActiveLanguage();
    struct Restore {
        quint16 Language;
        ~Restore() { Localization().SetActiveLanguage(Language); }
    } restore{language};
    const QByteArray german =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
        "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
        "<item oor:path=\"/org.openoffice.Office.Linguistic/General\"><prop oor:name=\"UILocale\" "
        "oor:op=\"fuse\"><value>de</value></prop></item>\n</oor:items>\n";
    const struct {
        const char *Name;
        quint16 Language;
        QByteArray Content; // empty: no file
        const char *Expected;
    } cases[] = {
        {"Russian, a new profile", LANG_RUSSIAN, {}, "ru"},
        {"Russian, the suite chose German", LANG_RUSSIAN, german, "ru"},
        {"English", LANG_ENGLISH_US, german, "en-US"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Localization().SetActiveLanguage(c.Language);
        TestFolder folder;
        const QString profile = OfficeProfileWith(folder, c.Content);
        for (int start = 0; start < 2; ++start) {
            PrepareOfficeProfile(profile);
            const QList<OfficeProfileSetting> settings = OfficeProfileSettings(profile);
            EXPECT_EQ(OfficeLanguageSettings(settings, QString::fromLatin1(c.Expected)), 1);
            EXPECT_EQ(OfficeLanguageSettings(settings, QStringLiteral("de")), 0);
            EXPECT_EQ(OfficeTipsSettings(settings, QStringLiteral("false")), 1);
        }
    }
}
