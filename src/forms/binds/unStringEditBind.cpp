// The string-in-edit bind: typing rules, web addresses, the dictionaries of
// countries, regions and cities, and suggestions while typing.
#include "forms/binds/unBindClasses.h"

#include "controls/paint/baCanvas.h"
#include "controls/widgets/baComEdit.h"
#include "base/values/cuTextUtils.h"
#include "engine/fields/unTlmAddressFields.h"
#include "engine/fields/unTlmStringFields.h"
#include "engine/tables/unTlmCustomTable.h"
#include "engine/tables/unTlmTableLocks.h"
#include "forms/binds/unSuggestionsLookup.h"
#include "forms/pickers/unSelectRecordForm.h"
#include "model/settings/unDictionaries.h"
#include "shell/unGlobal.h"
#include "shell/unWebLinks.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>

namespace {
// DrawItem splits this height in two: 21 pixels for the suggestion's text and 21 for its subtext.
constexpr int StringEditSuggestionHeight = 42;
constexpr int StringEditSuggestionMinWidth = 600;

// The identifier of the dictionary entry named AName, empty when none.
TID StringEditDictID(TTlmTable *ADict, const QString &AName)
{
    // The comparison is exact and case-sensitive, and with duplicate names the first entry wins.
    for (const TTlmRecordName &n : ADict->NamesAll())
        if (n.Name == AName)
            return n.ID;
    return {};
}

QString StringEditDictName(TTlmTable *ADict, const TID &AID)
{
    for (const TTlmRecordName &n : ADict->NamesAll())
        if (n.ID == AID)
            return n.Name;
    return {};
}

// Offers ADict in the record picker on the entry named AName; true with the
// chosen entry.
bool StringEditPick(const QString &ACaption, TTlmTable *ADict, const QString &AName, TID &AID)
{
    // AID goes in as the entry to start on and comes out as the choice, so callers use it only
    // after a true result.
    AID = StringEditDictID(ADict, AName);
    return SelectRecordFormExecute(ACaption, ADict, AID) && !AID.isEmpty();
}

// The country code of a country name, empty when unknown.
QString StringEditCountryCode(const QString &ACountry)
{
    QString code;
    // The code is cleared on failure so that the result doesn't depend on what the failed lookup
    // left in it.
    if (!CountryDict()->GetCodeByName(ACountry, code))
        code.clear();
    return code;
}

// The region and city preparation of the current suggestion source (the
// dictionaries' when there is none).
std::shared_ptr<TSuggestions> StringEditPreparer()
{
    // Holding a shared pointer keeps the source alive while the caller prepares a name, even if
    // the current source is replaced meanwhile.
    std::shared_ptr<TSuggestions> source = CurrentSuggestions();
    return source ? source : std::make_shared<TInternalSuggestions>();
}
} // namespace

// Sets the control up from the field's options and wires its events to this bind. The handlers
// capture this, so the destructor has to detach the ones set directly on the control.
TStringInEditBind::TStringInEditBind(TTlmCustomStringField *AField, TCustomWrap *AWrap,
                                     TComEdit *AControl, TBindOptions AOptions)
    : TBindOf(AField, AWrap, AControl, AOptions)
{
    // A field with predefined values becomes a drop-down that opens on double click; DoubleClicked
    // tests the same option and then offers no dictionary.
    if (auto *field = dynamic_cast<TTlmStringField *>(AField);
        field && !field->PredefinedValues().isEmpty()) {
        AControl->SetItems(field->PredefinedValues());
        AControl->SetEditKind(ekDropDownItems);
        AControl->SetOptions(AControl->Options() | eoDropDownByDoubleClick);
    }
    if (FieldOptions().Contains(foWebAddress))
        SetupWebLinkEdit(AControl);
    IncFontSizeIfParentFont(AControl);
    AControl->setReadOnly(ReadOnly());
    if (FieldOptions().Contains(foUseSuggestions)) {
        // Without a suggestion kind nothing is looked up, but the list is still drawn by DrawItem,
        // which falls back to one plain line per item.
        if (SuggestionKindOf(FieldOptions()) != skNone) {
            AControl->OnDelayedTyping = [this](TCustomComEdit *) { StartSuggestions(); };
            AControl->OnDropDownItemSelected = [this](TCustomComEdit *, QString &, int AIndex) {
                SuggestionChosen(AIndex);
            };
        }
        AControl->SetDropDownStyle(lbOwnerDrawFixed);
        AControl->SetDropDownItemHeight(StringEditSuggestionHeight);
        AControl->SetOptions(AControl->Options() | eoDropDownAutoHeight |
                             eoNoSelectAllByDropDownChoice);
        AControl->OnDropDownDrawItem = [this](TCustomComEdit *, int AIndex, TCanvas &ACanvas,
                                              const QRect &ARect, QStyle::State AState) {
            DrawItem(AIndex, ACanvas, ARect, AState);
        };
        AControl->OnDropDownMeasureList = [](TCustomComEdit *AEdit, int &AWidth, int &) {
            // At least 600 wide, but no wider than from the edit to the screen's edge.
            const QScreen *screen = AEdit->screen() ? AEdit->screen() : QGuiApplication::primaryScreen();
            // right() is the last pixel inside the screen, hence the + 1. With the edit at x =
            // 1400 and the right edge at 1919 the room is 520, so the list gets 520 pixels
            // although the minimum is 600.
            const int room = screen ? screen->availableGeometry().right() -
                                          AEdit->mapToGlobal(QPoint(0, 0)).x() + 1
                                    : StringEditSuggestionMinWidth;
            AWidth = std::min(std::max(AWidth, StringEditSuggestionMinWidth), room);
        };
    }
    ApplyFieldOptions();
    KeepEventFilter(AControl, [this](QEvent *AEvent) {
        if (AEvent->type() == QEvent::KeyPress)
            return KeyPressed(static_cast<QKeyEvent *>(AEvent)->text());
        if (AEvent->type() == QEvent::MouseButtonDblClick)
            DoubleClicked();
        return false;
    });
    KeepConnection(QObject::connect(AControl, &QLineEdit::textEdited, AControl,
                                    [this] { ControlTextEdited(); }));
    KeepConnection(QObject::connect(AControl, &QLineEdit::editingFinished, AControl,
                                    [this] { ControlExit(); }));
}

// The control may outlive the bind, so the handlers that captured this are removed from it.
TStringInEditBind::~TStringInEditBind()
{
    // A running lookup is dropped with the bind.
    if (FFillTask)
        *FFillTask = true;
    Control()->OnDelayedTyping = nullptr;
    Control()->OnDropDownItemSelected = nullptr;
    Control()->OnDropDownDrawItem = nullptr;
    Control()->OnDropDownMeasureList = nullptr;
}

// With suggestions the list isn't filtered by the typed text, because SuggestionsDone replaces it
// with the results of each lookup.
void TStringInEditBind::ApplyFieldOptions()
{
    Control()->setEchoMode(FieldOptions().Contains(foPassword) ? QLineEdit::Password
                                                               : QLineEdit::Normal);
    Control()->SetItemsFilterMethod(FieldOptions().Contains(foUseSuggestions) ? ifmNone
                                                                              : ifmByText);
}

void TStringInEditBind::ControlTextEdited()
{
    // The case options turn what is typed at once.
    QString text = Control()->text();
    // Upper case wins when both case options are set.
    if (FieldOptions().Contains(foUpperCase))
        text = text.toUpper();
    else if (FieldOptions().Contains(foLowerCase))
        text = text.toLower();
    if (text != Control()->text()) {
        // setText moves the cursor to the end, so the position is saved and put back; otherwise
        // typing in the middle of a word would jump to its end after each turned letter.
        const int pos = Control()->cursorPosition();
        Control()->setText(text);
        Control()->setCursorPosition(pos);
    }
    DoControlChange();
}

// Capitalises a lower-case letter typed at the end of the text when it starts a word: after "new "
// the key "y" inserts "Y". Letters typed inside the text or over a selection stay as typed.
// Returns true when the letter was inserted here, so that the key isn't handled a second time.
bool TStringInEditBind::KeyPressed(const QString &AText)
{
    if (!FieldOptions().Contains(foWordsFirstCaps) || AText.size() != 1 || !AText[0].isLetter() ||
        !AText[0].isLower() || Control()->isReadOnly())
        return false;
    const QString text = Control()->text();
    if (Control()->hasSelectedText() || Control()->cursorPosition() != text.size())
        return false;
    if (!text.isEmpty() && !text.endsWith(u' '))
        return false;
    Control()->insert(AText.toUpper());
    ControlTextEdited();
    return true;
}

// Runs when editing finishes, and normalises only text the user changed: a stored value that was
// merely shown isn't rewritten by visiting the field.
void TStringInEditBind::ControlExit()
{
    if (!Changed())
        return;
    const QString text = Field()->TransformEditingString(Control()->text());
    if (text != Control()->text())
        Control()->setText(text);
}

void TStringInEditBind::ShowValue(bool AIsRecordCopy)
{
    QString text = Field()->AsDisplayText();
    auto *table = dynamic_cast<TTlmCustomTable *>(Field()->Table());
    // Only the field that names the record gets the copy prefix; the other fields of a copied
    // record are shown unchanged.
    if (AIsRecordCopy && table && table->NameField() == Field())
        text = QStringLiteral("Копия ") + text;
    Control()->setText(text);
}

TVariant TStringInEditBind::GetAsVariant()
{
    // An empty edit gives an empty variant, not an empty string; SetAsVariantValue does the
    // reverse and shows null as empty text.
    const QString text = Control()->text();
    return text.isEmpty() ? TVariant() : TVariant(text);
}

void TStringInEditBind::SetAsVariantValue(const TVariant &AValue)
{
    Control()->setText(AValue.IsNull() ? QString() : AValue.ToText());
}

void TStringInEditBind::CheckValue()
{
    const QString text = Control()->text();
    if (text.isEmpty()) {
        CheckRequired();
        return;
    }
    // Addresses go to a mail server as they are typed: each one of a list
    // (separated by commas, semicolons or blanks) must be an address. A
    // value only shown again is not judged.
    if (FieldOptions().Contains(foIsEmail) && Changed()) {
        // Skipping empty parts lets a trailing comma or a run such as "; " pass without being
        // reported as an empty address. The first bad address throws and ends the check.
        static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
        for (const QString &address : text.split(separators, Qt::SkipEmptyParts))
            if (const QString problem = EmailAddressProblem(address); !problem.isEmpty())
                throw Exception(QStringLiteral("%1: недопустимый адрес \"%2\": %3")
                                    .arg(Field()->Caption(), EscapeControlChars(address), problem));
    }
}

void TStringInEditBind::ApplyValue()
{
    Field()->SetAsVariant(TVariant(Control()->text()));
}

// ---- neighbours of an address group

TStringInEditBind *TStringInEditBind::AddressNeighbour(int APart) const
{
    auto *group = dynamic_cast<TTlmAddressFields *>(Field()->Owner());
    auto *binds = dynamic_cast<TBinds *>(Owner());
    if (!group || !binds)
        return nullptr;
    // A part other than country or region is taken as the city.
    TTlmField *field = APart == apCountry ? group->Country()
                       : APart == apRegion ? group->Region()
                                           : group->City();
    if (!field || field == Field())
        return nullptr;
    return dynamic_cast<TStringInEditBind *>(binds->FindByField(field));
}

void TStringInEditBind::SetNeighbourText(TStringInEditBind *ANeighbour, const QString &AText)
{
    // Equal text returns early, so a neighbour that already holds the value isn't marked as
    // changed.
    if (!ANeighbour || ANeighbour->Control()->text() == AText)
        return;
    ANeighbour->Control()->setText(AText);
    // setText doesn't raise textEdited, so ControlTextEdited won't run and the change has to be
    // marked by hand.
    ANeighbour->MarkChanged();
}

// ---- double click

void TStringInEditBind::DoubleClicked()
{
    // The link opens in a read-only field too, as the read-only test comes only after it.
    if (FieldOptions().Contains(foWebAddress)) {
        const QString link = Control()->text().trimmed();
        if (!link.isEmpty())
            OpenWebLink(link);
    }
    if (Control()->Options() & eoDropDownByDoubleClick || ReadOnly())
        return;
    if (FieldOptions().Contains(foIsCountry))
        PickCountry();
    else if (FieldOptions().Contains(foIsRegion))
        PickRegion();
    else if (FieldOptions().Contains(foIsCity))
        PickCity();
}

// The picker starts on the entry matching the current text; cancelling leaves both the text and
// the changed mark alone.
void TStringInEditBind::PickCountry()
{
    TID id;
    if (!StringEditPick(Field()->Caption(), CountryDict(), Control()->text(), id))
        return;
    Control()->setText(StringEditDictName(CountryDict(), id));
    MarkChanged();
}

void TStringInEditBind::PickRegion()
{
    TStringInEditBind *country = AddressNeighbour(apCountry);
    // The country narrows the list of regions; without a country bind, or with an unknown name,
    // the code is empty.
    const QString code = StringEditCountryCode(country ? country->Control()->text() : QString());
    TRegionDict *regions = RegionDict(code);
    TID id;
    // The typed region is first brought to the form the preparer gives, since the starting entry
    // is found by exact name.
    if (!StringEditPick(Field()->Caption(), regions,
                        StringEditPreparer()->PrepareRegion(Control()->text()), id))
        return;
    Control()->setText(StringEditDictName(regions, id));
    MarkChanged();
    SetNeighbourText(country, QStringLiteral("Россия"));
}

// Offers the cities of the neighbouring region when its code can be found, and all cities
// otherwise. In the first case the neighbours already agree with the choice and stay untouched; in
// the second they are filled from the chosen city.
void TStringInEditBind::PickCity()
{
    TStringInEditBind *country = AddressNeighbour(apCountry);
    TStringInEditBind *region = AddressNeighbour(apRegion);
    const std::shared_ptr<TSuggestions> preparer = StringEditPreparer();
    const QString countryCode =
        StringEditCountryCode(country ? country->Control()->text() : QString());
    QString regionCode;
    // A region text that gives no code leads to the list of all cities instead of stopping the
    // command.
    if (region &&
        !RegionDict(countryCode)->GetCodeByName(preparer->PrepareRegion(region->Control()->text()),
                                                regionCode))
        regionCode.clear();
    const QString city = preparer->PrepareCity(Control()->text());
    TID id;
    if (!regionCode.isEmpty()) {
        TCityByRegionDict *cities = CityByRegionDict(countryCode, regionCode);
        if (!StringEditPick(Field()->Caption(), cities, city, id))
            return;
        Control()->setText(StringEditDictName(cities, id));
        MarkChanged();
        return;
    }
    TAllCitiesDict *cities = AllCitiesDict();
    if (!StringEditPick(Field()->Caption(), cities, city, id))
        return;
    Control()->setText(StringEditDictName(cities, id));
    MarkChanged();
    QString cityRegion;
    {
        // Locate and the read of the region must see the same current record, so both are under
        // the lock. The name is copied out so that the lock is released before the neighbours are
        // changed.
        TTableReadLock lock(cities);
        if (cities->Locate(id))
            cityRegion = cities->Region()->Value();
    }
    SetNeighbourText(region, cityRegion);
    SetNeighbourText(country, QStringLiteral("Россия"));
}

// ---- suggestions while typing

bool TStringInEditBind::SuggestionsRunning() const
{
    return FFillTask != nullptr;
}

// Starts a lookup for the current text, after cancelling the one still running so that an older
// answer can't replace a newer one. The outcome arrives in SuggestionsDone.
void TStringInEditBind::StartSuggestions()
{
    if (FFillTask) {
        *FFillTask = true;
        FFillTask.reset();
    }
    // The cancel comes before this test, so a lookup is also dropped when the edit has lost the
    // focus.
    if (!Control()->hasFocus())
        return;
    const TSuggestionKind kind = SuggestionKindOf(FieldOptions());
    const auto text = [this](int APart) {
        TStringInEditBind *neighbour = AddressNeighbour(APart);
        return neighbour ? neighbour->Control()->text() : QString();
    };
    // The entry for this bind's own part stays empty, because AddressNeighbour returns null for
    // its own field; the typed text is passed separately.
    const TAddressTexts neighbours{text(apCountry), text(apRegion), text(apCity)};
    TSuggestionsTask::TWork work = SuggestionWork(kind, neighbours, Control()->text());
    if (!work)
        return;
    // The guarded pointer turns null when the edit is destroyed, and the answer is then ignored.
    QPointer<TComEdit> edit = Control();
    FFillTask = TSuggestionsTask::Start(Control(), std::move(work),
                                        [this, edit](bool, const TSuggestionList &AList) {
                                            if (edit)
                                                SuggestionsDone(AList);
                                        });
}

void TStringInEditBind::SuggestionsDone(const TSuggestionList &AList)
{
    // The task is released before the focus test, so SuggestionsRunning turns false even when the
    // answer is discarded.
    FFillTask.reset();
    if (!Control()->hasFocus())
        return;
    // The list is kept beside the items because SuggestionChosen and DrawItem look suggestions up
    // by the item's index.
    FSuggestions = AList;
    Control()->SetItems(SuggestionTexts(AList));
    const bool show = !Control()->text().isEmpty() && !AList.isEmpty();
    // An open popup is refilled in place; otherwise it is opened, or closed when the text or the
    // list is empty.
    if (Control()->DroppedDown() && show)
        Control()->RefillPopup();
    else
        Control()->SetDroppedDown(show);
}

// Carries the chosen suggestion over to the other address parts. Each kind fills only the parts
// above it: a region sets the country, a city also the region, and a street address also the city.
void TStringInEditBind::SuggestionChosen(int AIndex)
{
    if (AIndex < 0 || AIndex >= FSuggestions.size())
        return;
    TAddressTexts texts;
    if (!ApplySuggestionToNeighbours(FSuggestions[AIndex], texts))
        return;
    const TSuggestionItem *item = FSuggestions[AIndex].Item.get();
    SetNeighbourText(AddressNeighbour(apCountry), texts.Country);
    if (!dynamic_cast<const TRegionSuggestionItem *>(item))
        SetNeighbourText(AddressNeighbour(apRegion), texts.Region);
    if (dynamic_cast<const TStreetAddressSuggestionItem *>(item))
        SetNeighbourText(AddressNeighbour(apCity), texts.City);
}

void TStringInEditBind::DrawItem(int AIndex, TCanvas &ACanvas, const QRect &ARect,
                                 QStyle::State AState)
{
    QPainter *painter = ACanvas.Painter();
    const QString text = AIndex >= 0 && AIndex < Control()->Items().size()
                             ? Control()->Items()[AIndex]
                             : QString();
    // The text must match as well as the index, since the items may not come from the last
    // suggestions; without a match the row is drawn as one plain line.
    const TSuggestionItem *item =
        AIndex >= 0 && AIndex < FSuggestions.size() && FSuggestions[AIndex].Text == text
            ? FSuggestions[AIndex].Item.get()
            : nullptr;
    const QColor color = ToQColor(ACanvas.Font.Color());
    QFont font = ACanvas.Font.ToQFont();
    painter->save();
    if (!item) {
        painter->setFont(font);
        painter->setPen(color);
        painter->drawText(ARect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        painter->restore();
        return;
    }
    const QRect upper(ARect.left() + 2, ARect.top(), ARect.width() - 4, ARect.height() / 2);
    // The lower half takes the remainder of an odd height: 43 pixels split into 21 and 22, leaving
    // no gap.
    const QRect lower(ARect.left() + 2, ARect.top() + ARect.height() / 2, ARect.width() - 4,
                      ARect.height() - ARect.height() / 2);
    // Only the main text of an inactive entry is struck out; the font is reset before the subtext
    // is drawn.
    font.setStrikeOut(!item->Active);
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(upper, Qt::AlignLeft | Qt::AlignBottom, text);
    font.setStrikeOut(false);
    painter->setFont(font);
    // On the selected row the subtext keeps the row's own font colour instead of grey, so that it
    // follows the highlight.
    painter->setPen(AState & QStyle::State_Selected ? color : ToQColor(clGrayText));
    painter->drawText(lower, Qt::AlignLeft | Qt::AlignTop, item->SubText);
    painter->restore();
}
