// The duplicates wizard: where each choice leads, the conditions page, the
// search over all records with its message, the members' commands and the
// merge of the checked groups.
#include "PersonFormFixture.h"
#include "ProgressRecorder.h"

#include "base/process/cuSystemUtils.h"
#include "forms/persons/unUnitePersonsForm.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace
{

// While it lives, this object is the system UI handler, so a message box returns IDOK at once and
// leaves its text in Texts. The destructor clears the handler, as it would otherwise point to a
// destroyed object.
class UpfBoxes : public TSystemUIHandler
{
public:
    UpfBoxes() { SetSystemUIHandler(this); }
    ~UpfBoxes() override { SetSystemUIHandler(nullptr); }
    TCursor ScreenCursor() override { return Qt::ArrowCursor; }
    void SetScreenCursor(TCursor) override {}
    int MessageBox(const QString &AText, const QString &, int) override
    {
        Texts << AText;
        return IDOK;
    }
    QStringList Texts;
};

// Members are destroyed in reverse order, so the database outlives both handlers. The destructor
// body runs before that and clears the progress handler while progress still exists.
class UnitePersonsWizard : public ::testing::Test
{
protected:
    PersonFormDataBase db;
    UpfBoxes boxes;
    ProgressRecorder progress;
    UnitePersonsWizard() { TProgress::SetWindowHandler(&progress); }
    ~UnitePersonsWizard() override { TProgress::SetWindowHandler(nullptr); }
    TID Add(const QString &AName)
    {
        return db.AddIn(db.clients, [&] { db.clients->NameField()->SetValue(AName); });
    }
};

} // namespace

TEST_F(UnitePersonsWizard, TheChoicesLeadToTheirPagesAndTheConditionsFollowTheCriterion)
{
    TUnitePersonsForm form(db.clients);
    EXPECT_EQ(form.Page(0)->NextPage(), form.Page(3));
    form.rbCustom->setChecked(true);
    EXPECT_EQ(form.Page(0)->NextPage(), form.Page(1));
    form.rgMain->button(2)->setChecked(true);
    // No window walks through the pages here, so the page's handler is called by hand; the checks
    // below read the condition groups after it has run for criterion 2.
    form.Page(2)->OnShow(form.Page(2));
    // Criterion 2 is the phone itself, so its own condition is fixed at button 2 and can't be
    // changed.
    EXPECT_FALSE(form.gbPhone->isEnabled());
    EXPECT_EQ(form.rgPhone->checkedId(), 2);
    EXPECT_FALSE(form.gbCondition->isHidden());
    form.rgBirthday->button(0)->setChecked(true);
    form.rgEmail->button(0)->setChecked(true);
    EXPECT_TRUE(form.gbCondition->isHidden()) << "one condition left";
    const TDuplicateSearchSettings s = form.Settings();
    EXPECT_FALSE(s.Automatic);
    EXPECT_EQ(s.Main, 2);
    EXPECT_EQ(s.Phone, 2);
}

TEST_F(UnitePersonsWizard, SearchReviewAndMerge)
{
    // Three records share the whole name and the fourth shares only the last word of it, so the
    // search must form one group of three.
    const TID a = Add(QStringLiteral("Орлов Илья Ильич"));
    Add(QStringLiteral("Орлов Илья Ильич"));
    Add(QStringLiteral("Орлов Илья Ильич"));
    Add(QStringLiteral("Сомов Олег Ильич"));
    TUnitePersonsForm form(db.clients);
    form.rbAreaAll->setChecked(true);
    form.Search();
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_EQ(boxes.Texts[0].toStdString(),
              QStringLiteral("Найдены дубликаты: 3 записи, их можно объединить в 1 запись.").toStdString());
    form.ShowGroups();
    ASSERT_EQ(form.FMembersList->topLevelItemCount(), 3);
    // The founder left out: the first one left stays.
    form.FMembersList->topLevelItem(0)->setSelected(true);
    form.ExcludeSelected();
    ASSERT_EQ(form.Groups().size(), 1u);
    EXPECT_NE(form.Groups()[0].Major, a);
    EXPECT_EQ(form.Groups()[0].Members.size(), 2);

    form.SetAllChecked(0);
    // With no group checked the merge throws instead of returning false, and the groups stay
    // usable for the next attempt.
    EXPECT_THROW(form.Merge(), Exception);
    form.SetAllChecked(1);
    EXPECT_TRUE(form.Merge());
    TTableReadLock lock(db.clients);
    int left = 0;
    for (db.clients->First(); !db.clients->Eof(); db.clients->Next())
        ++left;
    // Of four records two are merged into one, which leaves three: the excluded founder, the
    // merged record and the one that never matched.
    EXPECT_EQ(left, 3);
    EXPECT_TRUE(db.clients->Locate(a));
}
