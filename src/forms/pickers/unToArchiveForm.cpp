/*
 * Asks in a fixed-size modal dialog whether records go into the archive or come out of it, and
 * returns the answer as a bool. The constructor lays out a picture, two explaining texts and a
 * pair of radio buttons; the execute function shows the form and reads the buttons only after OK.
 * No record is touched here, so the marking is left to the caller.
 */
#include "forms/pickers/unToArchiveForm.h"

#include "base/process/cuLog.h"
#include "base/values/cuLocalization.h"
#include "controls/layout/baWrapKinds.h"
#include "shell/unGlobal.h"

namespace {

constexpr TLocalizedString sToArchiveAbout{
    u"Putting records into the archive speeds the program up: thousands of records nobody "
    u"uses any more are not loaded. To see the archived records, click the \"Load archive\" "
    u"button.",
    u"Помещение записей в архив используется для ускорения работы программы, чтобы не "
    u"загружать тысячи записей, которыми давно не пользуются. Чтобы увидеть архивные записи, "
    u"потребуется щелкнуть по кнопке \"Загрузить архив\"."};
constexpr TLocalizedString sToArchiveMarksOnly{
    u"This operation only marks the records shown in the table as going into or out of the "
    u"archive. The records really move after the next compaction of the database and a "
    u"restart of the program.",
    u"Данная операция лишь отметит выведенные в таблице записи как помещаемые в архив или "
    u"извлекаемые из архива. Реально записи будут помещены/извлечены после ближайшей "
    u"следующей компоновки базы данных и перезапуска программы."};
constexpr TLocalizedString sToArchivePut{u"Put the shown records into the archive",
                                         u"Поместить видимые записи в архив"};
constexpr TLocalizedString sToArchiveTake{u"Take the shown records out of the archive",
                                          u"Извлечь видимые записи из архива"};
// The picture of the dialog in the large image list.
constexpr int ToArchiveImage = 22;

} // namespace

TToArchiveForm::TToArchiveForm(const QString &ACaption)
    : TWrappedForm(ACaption, 520, 330, {}, wfsFixedSize)
{
    TWrapper *root = Wrapper();
    // Without the global object there is no image list to take the picture from; the dialog then
    // opens with the texts and buttons alone.
    if (Global())
        root->AddImageIndex(Global()->iml32(), ToArchiveImage);
    // The container continues the picture's row, so both texts stand beside the picture and not
    // below it.
    TWrapContainer *texts = root->AddContainer(0, TWrapOptions(woContinuesRow) | woWidthFull);
    texts->AddLabel(LoadLocalizedString(sToArchiveAbout), woWidthFull);
    texts->AddLabel(LoadLocalizedString(sToArchiveMarksOnly), woWidthFull);
    FRb1 = root->AddRadioButton(LoadLocalizedString(sToArchivePut));
    FRb2 = root->AddRadioButton(LoadLocalizedString(sToArchiveTake));
    // One button is checked from the start, so OK has an answer even when the user clicks neither.
    FRb1->SetChecked(true);
    AddFooterWithOKCancelButtons();
    SetInitialControl(FRb1);
}

bool ToArchiveFormExecute(const QString &ACaption, bool &AToArchive)
{
    LogInfo(QStringLiteral("ToArchiveFormExecute"));
    TToArchiveForm form(ACaption);
    // Any result but mrOk leaves AToArchive as the caller set it.
    if (form.ShowModal() != mrOk)
        return false;
    // One button is enough to read: unchecked means that the other direction was chosen.
    AToArchive = form.ToArchive()->Checked();
    return true;
}
