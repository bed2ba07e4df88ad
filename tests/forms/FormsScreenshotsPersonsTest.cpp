// Pictures of the person card: a person, a company and an employee, every
// tab. Saved as PNG to the folder named by TELLOMAR_SCREENSHOT_DIR
// (scripts/screenshots.sh runs this under Xvfb at scale 1 and 2), else to a
// temporary folder; the paths are printed.
#include "../shell/ScreenshotSaver.h"
#include "PersonFormFixture.h"
#include "base/process/cuApplicationSession.h"
#include "controls/widgets/baChromeTabs.h"
#include "engine/fields/unTlmAddressFields.h"
#include "engine/fields/unTlmBlobFields.h"
#include "engine/fields/unTlmDateFields.h"
#include "engine/fields/unTlmNumberFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "forms/pickers/unFieldAdditsForm.h"
#include "forms/setup/unGenView.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>


namespace
{

// Fills a client, a company, an employee or the owner's requisites with sample data, opens the
// card on the stored record and saves one picture for each visible tab. The portrait drawn here
// gives the person's card an image without a file on disk. The tests store the data first, then
// open a PersonCardWindow and pass it to SaveTabs, which walks the tabs. The phone list differs:
// its dialog is modal, so the picture is taken from a timer while the call that opened it is still
// waiting.
QByteArray PersonShotsPortrait()
{
    QImage image(180, 220, QImage::Format_RGB32);
    image.fill(QColor(214, 226, 238));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(120, 140, 170));
    painter.drawEllipse(QPointF(90, 85), 45, 52);
    // The shape runs from y = 150 to 240 while the image ends at 220, so the bottom edge cuts off
    // its lower corners and leaves shoulders.
    painter.drawRoundedRect(QRectF(25, 150, 130, 90), 50, 50);
    // The painter has to finish before the image it draws on is saved.
    painter.end();
    QByteArray bytes;
    // The buffer writes straight into bytes, so the PNG is encoded in memory.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class PersonCardPictures : public ::testing::Test
{
protected:
    GlobalFixture global;
    PersonFormDataBase db;
    ScreenshotSaver shots;

    // The body of a destructor runs before the members are destroyed, so the hooks are cleared
    // while the database and the saver still exist.
    ~PersonCardPictures() override { PersonFormHooks() = {}; }

    void SavePicture(QWidget *AWidget, const QString &AName) { shots.Save(AWidget, AName); }
    // Every visible tab of the card, one picture each.
    void SaveTabs(PersonCardWindow &ACard, const QString &AName)
    {
        TEditForm *window = ACard.Window();
        // One fixed size for every card keeps the pictures comparable.
        window->resize(860, 640);
        window->show();
        // Counts the tabs shown, not their indexes, so the file names have no gaps: with the
        // second of three tabs hidden, the pictures end in -1 and -2.
        int shown = 0;
        for (int i = 0; i < window->TabCount(); ++i) {
            TEditFormTabObject *tab = window->Tabs(i);
            if (!window->TabVisible(tab))
                continue;
            window->SetActiveTab(tab);
            // Handling one event can post others, such as a layout followed by a repaint, so
            // several rounds run before the picture.
            for (int k = 0; k < 5; ++k)
                QApplication::processEvents();
            SavePicture(window, QStringLiteral("%1-%2").arg(AName).arg(++shown));
        }
        // A card left with a single visible tab, or none, fails the test even though the pictures
        // were saved.
        EXPECT_GT(shown, 1);
    }
    // Sets the same sample address in whichever group it gets. It writes fields of the current
    // record, so it is called inside the lambda that fills a new one.
    void Address(TTlmAddressFields *AGroup)
    {
        AGroup->PostIndex()->SetValue(QStringLiteral("170100"));
        AGroup->Country()->SetValue(QStringLiteral("Россия"));
        AGroup->Region()->SetValue(QStringLiteral("Тверская обл."));
        AGroup->City()->SetValue(QStringLiteral("Тверь"));
        AGroup->Address()->SetValue(QStringLiteral("ул. Советская, д. 12, кв. 5"));
    }
};

TEST_F(PersonCardPictures, PersonCard)
{
    // The related person is stored first, because the main record needs this id for its Relations
    // field.
    const TID other = db.AddIn(db.clients, [&] {
        db.clients->NameField()->SetValue(QStringLiteral("Петрова Мария Ивановна"));
    });
    const TID id = db.AddIn(db.clients, [&] {
        db.clients->NameField()->SetValue(QStringLiteral("Петров Иван Сергеевич"));
        // The field takes the encoded PNG bytes, not a QImage.
        db.clients->Image()->SetAsStream(PersonShotsPortrait());
        db.clients->Phone()->SetValue(QStringLiteral("9161234567"));
        db.clients->Email()->SetValue(QStringLiteral("petrov@example.ru"));
        db.clients->Gender()->SetValue(GenderMale);
        db.clients->Birthday()->SetValue(EncodeDate(1984, 7, 21));
        db.clients->IsForeign()->SetValue(true);
        Address(db.clients->YAddr());
        Address(db.clients->LAddr());
        db.clients->PassportKind()->SetValue(QStringLiteral("Паспорт гражданина Российской Федерации"));
        db.clients->PassportNumber()->SetValue(QStringLiteral("2806 123456"));
        db.clients->PassportGivenBy()->SetValue(QStringLiteral("Отделом УФМС России по Тверской обл."));
        db.clients->PassportGivenByCode()->SetValue(QStringLiteral("690-001"));
        db.clients->PassportFrom()->SetValue(EncodeDate(2006, 6, 12));
        db.clients->Nationality()->SetValue(QStringLiteral("Россия"));
        // Only the city of the birth address is set; the two other addresses are filled in full.
        db.clients->BirthAddr()->City()->SetValue(QStringLiteral("Тверь"));
        db.clients->SNILS()->SetValue(QStringLiteral("112-233-445 95"));
        db.clients->Relations()->SetValue({other});
        db.clients->Notes()->SetValue(QStringLiteral("Предпочитает номера с видом на реку."));
    });
    PersonCardWindow card = PersonCardWindow::Edit(db.clients, id);
    SaveTabs(card, QStringLiteral("PersonCard-Person"));
}

TEST_F(PersonCardPictures, CompanyCard)
{
    const TID id = db.AddIn(db.clients, [&] {
        db.clients->IsCompany()->SetValue(true);
        db.clients->NameField()->SetValue(QStringLiteral("ООО \"Ромашка\""));
        db.clients->Phone()->SetValue(QStringLiteral("4822123456"));
        db.clients->Email()->SetValue(QStringLiteral("office@romashka.ru"));
        db.clients->Website()->SetValue(QStringLiteral("romashka.ru"));
        db.clients->Director()->SetValue(QStringLiteral("Сидоров Пётр Ильич"));
        // The same name in the genitive case, as Russian wording of the kind "in the person of"
        // needs it; the document in DirectorByDoc stands in that case too.
        db.clients->DirectorRP()->SetValue(QStringLiteral("Сидорова Петра Ильича"));
        db.clients->DirectorPost()->SetValue(QStringLiteral("Генеральный директор"));
        db.clients->DirectorByDoc()->SetValue(QStringLiteral("устава"));
        db.clients->INN()->SetValue(QStringLiteral("6950000001"));
        db.clients->OGRN()->SetValue(QStringLiteral("1026900000001"));
        db.clients->KPP()->SetValue(QStringLiteral("695001001"));
        Address(db.clients->YAddr());
        db.clients->RS()->SetValue(QStringLiteral("40702810000000000001"));
        db.clients->Bank()->SetValue(QStringLiteral("ПАО Банк"));
        db.clients->BIK()->SetValue(QStringLiteral("042809679"));
        db.clients->KS()->SetValue(QStringLiteral("30101810700000000679"));
    });
    PersonCardWindow card = PersonCardWindow::Edit(db.clients, id);
    SaveTabs(card, QStringLiteral("PersonCard-Company"));
}

TEST_F(PersonCardPictures, EmployeeCard)
{
    // Employees are records of the persons table, not of clients, and the card is opened on that
    // same table below.
    const TID id = db.AddIn(db.persons, [&] {
        db.persons->NameField()->SetValue(QStringLiteral("Кузнецова Клавдия Петровна"));
        db.persons->Phone()->SetValue(QStringLiteral("9031112233"));
        db.persons->Gender()->SetValue(GenderFemale);
        db.persons->Birthday()->SetValue(EncodeDate(1979, 3, 2));
        db.persons->MedicineNumber()->SetValue(QStringLiteral("МС-1024"));
        db.persons->MedicineFrom()->SetValue(EncodeDate(2023, 9, 1));
        db.persons->MedicineTo()->SetValue(EncodeDate(2024, 9, 1));
    });
    PersonCardWindow card = PersonCardWindow::Edit(db.persons, id);
    SaveTabs(card, QStringLiteral("PersonCard-Employee"));
}

TEST_F(PersonCardPictures, RequisitesCard)
{
    // Keys are text, since some carry a letter, such as 5A, and they follow no numeric order. Keys
    // are plain ASCII and read as Latin-1, while the values hold Cyrillic and have to be read as
    // UTF-8.
    const std::pair<const char *, const char *> values[] = {
        {"1", "ООО \"Тверская гостиница\""}, {"2", "Смирнова Ольга Викторовна"},
        {"7", "6950000002"}, {"9", "1026900000002"}, {"8", "695001001"},
        {"5A", "Россия"}, {"5B", "Тверская обл."}, {"5C", "Тверь"},
        {"5", "ул. Советская, д. 1"}, {"3", "4822000111"}, {"17", "hotel@example.ru"},
        {"15", "40702810000000000002"}, {"12", "ПАО Банк"}, {"13", "042809679"},
        {"14", "30101810700000000679"}};
    // All the values are written in one transaction, which ends before the card is opened to show
    // them.
    db.BeginTransaction(etpNormal);
    for (const auto &[key, value] : values)
        GeneralValues()->SetValues(QString::fromLatin1(key), QString::fromUtf8(value));
    db.EndTransaction();
    // This card is opened through a hook and not for a record id, so the window is taken from
    // whatever the call opens; the check below stops the test if there was none.
    PersonCardWindow card = PersonCardWindow::Opened([] { GenViewHooks().Requisites(); });
    ASSERT_TRUE(card.Form);
    SaveTabs(card, QStringLiteral("PersonCard-Requisites"));
}

TEST_F(PersonCardPictures, PhoneList)
{
    const TID id = db.AddIn(db.clients, [&] {
        db.clients->NameField()->SetValue(QStringLiteral("Петров Иван Сергеевич"));
        db.clients->Phone()->SetValue(QStringLiteral("9161234567"));
        // Two further numbers with their notes; the note on the root element goes with no item of
        // its own. Together with the Phone field this makes the three entries checked below.
        db.clients->AdditPhones()->SetValue(QStringLiteral(
            "<Addits Notes=\"мобильный\"><Item Value=\"(4822)12-34-56\" Notes=\"рабочий\"/>"
            "<Item Value=\"+44 20 1234 5678\" Notes=\"в командировке\"/></Addits>"));
    });
    PersonCardWindow card = PersonCardWindow::Edit(db.clients, id);
    card.Window()->show();
    bool shot = false;
    // PhoneListClicked does not return until its dialog closes, so the work is queued beforehand
    // and runs inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        // The cast gives null if no modal window is active or it is of another class; the early
        // return then leaves shot false and the last check reports it.
        auto *dialog = qobject_cast<TFieldAdditsForm *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        for (int k = 0; k < 5; ++k)
            QApplication::processEvents();
        EXPECT_EQ(dialog->Items().size(), 3u);
        SavePicture(dialog, QStringLiteral("PersonCard-PhoneList"));
        shot = true;
        // Cancel ends the modal loop; without this click PhoneListClicked would keep waiting.
        dialog->CancelButton()->click();
    });
    card->PhoneListClicked();
    EXPECT_TRUE(shot);
}

} // namespace
