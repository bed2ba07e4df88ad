#pragma once
// The staff chat panel: the messages of the last seven days as bubbles, one
// row per paragraph of a message (date line, author line, reply quote,
// attached file, record link, text lines, time), the input box with its
// reply, file and record attachments, and the list of users on line.
//
//   auto *chat = new TChatSubForm(parent);
//   TIDs others;
//   chat->FillChat(others);   // the new messages of other authors
//   chat->AttachRecord(table, id);
#include "base/knots/cuNode.h"
#include "base/values/cuDateTime.h"
#include "base/values/cuID.h"
#include "sync/chat/unChatMessages.h"

#include <QAbstractListModel>
#include <QColor>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QListView;
class QMenu;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;
class TItfObject;
class TTlmTable;

// The paragraph styles of the view, in their order.
enum TChatParagraphStyle : int {
    cpsOtherBegin,
    cpsOtherContinue,
    cpsMyBegin,
    cpsMyContinue,
    cpsAuthor,
    cpsDate,
    cpsOtherTime,
    cpsMyTime,
    cpsOtherReplyTo,
    cpsMyReplyTo,
};

// One paragraph of the view.
struct TChatParagraph {
    int Style = cpsOtherBegin;
    TID Message;
    // The rich text; links are anchors whose address is the item's tag.
    QString Html;
    // The tag of the paragraph's plain items ("N:<id>", "R:…", "A:…", "T:…").
    QString Tag;
    QPixmap Picture; // a preview or icon, above the text
    QString PictureTag;
    bool Checkpoint = false; // the first paragraph of a message
    // The text's colour; invalid: the view's (the author line takes the
    // colour of its author's marks).
    QColor Color = QColor();
};

class TChatItemModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit TChatItemModel(std::vector<TChatParagraph> &AParagraphs, QObject *AParent = nullptr)
        : QAbstractListModel(AParent), FParagraphs(AParagraphs)
    {
    }
    int rowCount(const QModelIndex &AParent = {}) const override
    {
        return AParent.isValid() ? 0 : int(FParagraphs.size());
    }
    QVariant data(const QModelIndex &AIndex, int ARole) const override;
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }
    void Appended(int AFrom)
    {
        beginInsertRows({}, AFrom, int(FParagraphs.size()) - 1);
        endInsertRows();
    }

private:
    std::vector<TChatParagraph> &FParagraphs;
};

class TChatSubForm : public QWidget
{
    Q_OBJECT
public:
    explicit TChatSubForm(QWidget *AParent = nullptr);
    ~TChatSubForm() override;

    // Adds the messages not shown yet; AOthersNew takes the new ones of
    // other authors.
    void FillChat(TIDs &AOthersNew);
    // Refreshes the list of users on line (while the toggle shows).
    void FillUsers();
    // The record linked to the next message.
    void AttachRecord(TTlmTable *ATable, const TID &ARecordID);
    // Files for the next message (each at most 10 MB, else it raises).
    void AttachFiles(const QStringList &AFiles);
    // Sends what the input box and the attachments hold.
    void Send();
    // The message the next one answers.
    void ReplyTo(const TID &AMessage);
    // Puts the author's name before the input text.
    void AddressTo(const QString &AName);
    // A click on an item with this tag.
    void TagClicked(const QString &ATag);
    // Deletes a message after asking.
    void DeleteMessage(const TID &AMessage);
    // The users on line, given by the chat view.
    std::function<TIDs()> OnlineUsers;

    // ---- parts, for the chat view and the tests
    const std::vector<TChatParagraph> &Paragraphs() const { return FParagraphs; }
    const TIDs &ShowedMessages() const { return FShowedMessages; }
    QPlainTextEdit *Input() const { return FInput; }
    QListView *View() const { return FView; }
    QWidget *ReplyPanel() const { return FReplyPanel; }
    QWidget *FilePanel() const { return FFilePanel; }
    QWidget *RecordPanel() const { return FRecordPanel; }
    QLabel *FileLabel() const { return FFileText; }
    QToolButton *UsersToggle() const { return FUsersToggle; }
    QWidget *UsersList() const { return FUsersList; }
    const QStringList &FileNames() const { return FFileNames; }
    const TID &ReplyToMessage() const { return FReplyTo; }
    // The context menu of a paragraph as it would open (for tests).
    QMenu *PopupFor(int ARow);
    // Whether the current user may write the chat.
    static bool ChatWritable();
    // The picture of the clipboard attached as a JPEG file; false without one.
    bool PastePicture();

protected:
    bool eventFilter(QObject *AObject, QEvent *AEvent) override;
    void dragEnterEvent(QDragEnterEvent *AEvent) override;
    void dropEvent(QDropEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void changeEvent(QEvent *AEvent) override;

private:
    void BuildLayout();
    void AddMessage(const TChatMessage &AMessage);
    void Add(TChatParagraph AParagraph);
    void ClearView();
    void ClearAttachments();
    void UpdateFilePanel();
    void UpdateUsersVisibility();
    void GenNotify(TItfObject *ASender, NativeInt ANotify, NativeInt AParam1, NativeInt AParam2);
    void ScrollToEnd();
    QString AuthorName(const TID &AEmployee) const;
    // The author line of an author: the name, in the colour, bold and italic
    // the author's marks set.
    TChatParagraph AuthorParagraph(const TID &AEmployee) const;

    std::vector<TChatParagraph> FParagraphs;
    TChatItemModel *FModel = nullptr;
    TIDs FShowedMessages;
    TDateTime FLastDateTime = 0;
    TID FLastUserEmployee;
    bool FAnyShown = false;
    TTlmTable *FAttachTable = nullptr;
    TID FAttachRecord;
    QStringList FFileNames;
    TID FReplyTo;
    bool FUsersExpanded = false;
    bool FGenListening = false;

    QLabel *FInfo = nullptr;
    QToolButton *FUsersToggle = nullptr;
    QWidget *FUsersList = nullptr;
    QVBoxLayout *FUsersLayout = nullptr;
    QListView *FView = nullptr;
    QWidget *FReplyPanel = nullptr;
    QLabel *FReplyPicture = nullptr;
    QLabel *FReplyText = nullptr;
    QWidget *FFilePanel = nullptr;
    QLabel *FFilePicture = nullptr;
    QLabel *FFileText = nullptr;
    QWidget *FRecordPanel = nullptr;
    QLabel *FRecordIcon = nullptr;
    QLabel *FRecordText = nullptr;
    QWidget *FInputArea = nullptr;
    QToolButton *FAttach = nullptr;
    QToolButton *FSend = nullptr;
    QPlainTextEdit *FInput = nullptr;
    QMenu *FPopup = nullptr;
};
