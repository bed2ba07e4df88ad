// The commands of the clients and partners sections: making persons
// companies and shrinking the clients' pictures.
#include "GridFixture.h"
#include "PersonFormFixture.h"

#include "base/process/cuSystemUtils.h"
#include "engine/fields/unTlmBlobFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "forms/persons/unPersonsViews.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

namespace
{

// Answers the questions as the test says and keeps their texts.
class PersonsViewsBoxes : public TSystemUIHandler
{
public:
    // Registers itself as the handler for the object's lifetime. The destructor sets null and does
    // not restore an earlier handler, so two of these must not overlap.
    PersonsViewsBoxes() { SetSystemUIHandler(this); }
    ~PersonsViewsBoxes() override { SetSystemUIHandler(nullptr); }
    TCursor ScreenCursor() override { return Qt::ArrowCursor; }
    void SetScreenCursor(TCursor) override {}
    // The text is kept before the answer is returned, so a question answered with IDNO is counted
    // too.
    int MessageBox(const QString &AText, const QString &, int) override
    {
        Texts << AText;
        return Answer;
    }
    QStringList Texts;
    int Answer = IDYES;
};

// Noise compresses badly, which keeps the PNG large enough for size comparisons, and the fixed
// seed repeats the same pixels on each run. The OR with 0xFF000000 makes every pixel opaque.
QByteArray PersonsViewsPicture(int AWidth, int AHeight, const char *AFormat)
{
    QImage image(AWidth, AHeight, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < AHeight; ++y)
        for (int x = 0; x < AWidth; ++x)
            image.setPixel(x, y, random.generate() | 0xFF000000u);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, AFormat);
    return buffer.data();
}

// Data that cannot be decoded leaves the image null, and the size comes back as 0 by 0.
QSize PersonsViewsSize(const QByteArray &AData)
{
    QImage image;
    image.loadFromData(AData);
    return image.size();
}

class PersonsViews : public ::testing::Test
{
protected:
    PersonFormDataBase db;
    // Declared after db, so it is destroyed first and the handler is unregistered while the
    // database still exists.
    PersonsViewsBoxes boxes;

    TID AddClient(const QString &AName, bool ACompany)
    {
        return db.AddIn(db.clients, [&] {
            db.clients->NameField()->SetValue(AName);
            db.clients->IsCompany()->SetValue(ACompany);
        });
    }
    bool IsCompany(const TID &AID)
    {
        // Held until the return, so the lock covers both the positioning and the read that depends
        // on it.
        TTableReadLock lock(db.clients);
        db.clients->Locate(AID);
        return db.clients->IsCompany()->Value();
    }
};

} // namespace

TEST_F(PersonsViews, ConvertingMakesOnlyPersonsCompanies)
{
    const TID person = AddClient(QStringLiteral("Иванов Иван"), false);
    const TID company = AddClient(QStringLiteral("ООО Ромашка"), true);
    TGridCore grid;
    ShowGrid(grid, db.clients);
    grid.SetSelectedIDs({person, company});

    // Refusal comes first because the person must still be unconverted for the second call on the
    // same selection.
    boxes.Answer = IDNO;
    PersonsConvertToCompany(grid);
    ASSERT_EQ(boxes.Texts.size(), 1);
    // The 2 counts the whole selection, including the record that is already a company.
    EXPECT_TRUE(boxes.Texts[0].startsWith(
        QStringLiteral("Действительно преобразовать выделенные записи (2) в организации?")));
    EXPECT_FALSE(IsCompany(person));

    boxes.Answer = IDYES;
    PersonsConvertToCompany(grid);
    EXPECT_TRUE(IsCompany(person));
    EXPECT_TRUE(IsCompany(company));
    EXPECT_EQ(grid.SelectedIDs().size(), 2);
}

TEST_F(PersonsViews, ConvertingOnlyCompaniesChangesNothing)
{
    const TID company = AddClient(QStringLiteral("ООО Ромашка"), true);
    TGridCore grid;
    ShowGrid(grid, db.clients);
    grid.SetSelectedIDs({company});
    // Taken after the setup, so only writes made by the conversion can change the count. Answer is
    // still IDYES, so a refusal cannot explain an unchanged count.
    const size_t written = db.Written.size();
    PersonsConvertToCompany(grid);
    EXPECT_EQ(boxes.Texts.size(), 1) << "the question is still asked";
    EXPECT_EQ(db.Written.size(), written);
    EXPECT_TRUE(IsCompany(company));
}

TEST(PersonsViewsImages, OnlyPicturesOutsideTheBoxAreReduced)
{
    // Larger than the box: fitted proportionally, as a smaller JPEG.
    const QByteArray large = PersonsViewsPicture(800, 600, "PNG");
    const QByteArray reduced = PersonsReducedImage(large, 200, 200);
    // Stops here on an empty result, which would otherwise pass the "smaller than" check below.
    ASSERT_FALSE(reduced.isEmpty());
    EXPECT_LT(reduced.size(), large.size());
    // The tighter ratio wins: 200/800 = 0.25 against 200/600 = 0.33, so 800x600 becomes 200x150.
    EXPECT_EQ(PersonsViewsSize(reduced), QSize(200, 150));
    // Inside the box: never re-encoded, however large the file.
    EXPECT_TRUE(PersonsReducedImage(PersonsViewsPicture(180, 120, "PNG"), 200, 200).isEmpty());
    // Nothing readable, nothing stored.
    EXPECT_TRUE(PersonsReducedImage(QByteArray("not a picture"), 10, 10).isEmpty());
    EXPECT_TRUE(PersonsReducedImage(QByteArray(), 10, 10).isEmpty());
}
