#pragma once
// The rights of one user as the user dialog edits them: every access item of
// the rights tree in depth-first order with its view and change flags and
// restriction sets, the spread of a choice up and down the tree, and the
// three stored texts of the user record (read list, write list and the
// "Addits" knot of restrictions), also as the "UserRights" clipboard knot.
// Plain code: the dialog only draws it and passes the user's clicks.
#include <QList>
#include <QString>

class TAccessItem;
class TAccessItems;

// The stored form: the user record's "ReadTables", "WriteTables", "Addits".
struct TUserRightsTexts {
    QString ReadItems;
    QString WriteItems;
    QString Addits;
};

// The choices of the state menu.
enum TUserRightsChoice { urcNone, urcRead, urcWrite, urcAccess };

// Full rights (0) or limited by the items (1).
enum TUserRightsMode { urmFull = 0, urmLimited = 1 };

class TUserRights
{
public:
    // The lines are the items of the tree, depth first; the tree stays the
    // caller's.
    explicit TUserRights(TAccessItems &AItems);

    const QList<TAccessItem *> &Lines() const { return FLines; }
    TUserRightsMode Mode() const { return FMode; }
    void SetMode(TUserRightsMode AValue) { FMode = AValue; }

    // The three texts of the current rights.
    TUserRightsTexts ToTexts() const;
    // Full rights when the write list holds "Root.Admin" (the items stay as
    // they are); otherwise limited rights read item by item.
    void FromTexts(const TUserRightsTexts &ATexts);

    // "Все разрешено" and "Все запрещено": every item granted or denied,
    // every restriction cleared.
    void AllowAll();
    void DenyAll();

    // A choice of the state menu for one item, spread to its owners and its
    // dependent sub-items; urcNone also clears the item's restrictions.
    static void SetState(TAccessItem *AItem, TUserRightsChoice AChoice);
    // The item's depth in the tree: 1 for a top-level item.
    static int Depth(const TAccessItem *AItem);
    // The owner when it is an access item, else nullptr.
    static TAccessItem *OwnerItem(const TAccessItem *AItem);

private:
    QList<TAccessItem *> FLines;
    TUserRightsMode FMode = urmFull;
};

// The state a line shows: "Редактирование", "Просмотр", "Доступно" or
// nothing, with the change (40) or view (41) image, -1 with no text.
struct TUserRightsLineLook {
    QString Text;
    int ImageIndex = -1;
    bool Restricted = false; // a non-empty view or change restriction set
};
TUserRightsLineLook UserRightsLineLook(const TAccessItem &AItem);

// Which entries of the state menu an item offers.
struct TUserRightsMenu {
    bool ReadVisible = false;
    bool WriteVisible = false;
    bool AccessVisible = false;
    bool AdditsVisible = false; // both "Уточнить …" entries
    bool ReadAdditsEnabled = false;
    bool WriteAdditsEnabled = false;
};
TUserRightsMenu UserRightsMenu(const TAccessItem &AItem);

// Whether the item's options allow any restriction.
bool AccessItemCanBeRestricted(const TAccessItem &AItem);

// The "UserRights" knot text of the clipboard, and its reading; a text that is
// not such a knot raises "Буфер обмена не содержит данных в требуемом
// формате".
QString UserRightsToClipboardText(const TUserRightsTexts &ATexts);
TUserRightsTexts UserRightsFromClipboardText(const QString &AText);

// The login offered for a new user of the person's name: the first name, else
// the last name; empty for an empty name.
QString DefaultUserLogin(const QString &APersonName);

// Image indexes of the shared 16-pixel list the rights use.
constexpr int UserRightsWriteImage = 40;
constexpr int UserRightsReadImage = 41;
constexpr int UserRightsRestrictedImage = 22;
