// The office profile the program starts its suite with: the suite shows no
// tips of the day, whatever the profile held.
#include "TestFolder.h"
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

int OfficeTipsSettings(const QList<OfficeProfileSetting> &ASettings, const QString &AValue)
{
    int count = 0;
    for (const OfficeProfileSetting &s : ASettings)
        if (s.Path == u"/org.openoffice.Office.Common/Misc" && s.Name == u"ShowTipOfTheDay" &&
            s.Value == AValue)
            ++count;
    return count;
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
        const QString profile = folder.path() + QStringLiteral("/profile-1");
        if (!c.Content.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(profile + QStringLiteral("/user")));
            QFile file(profile + QStringLiteral("/user/registrymodifications.xcu"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.Content);
        }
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
