#pragma once
// The changes a transaction file carries, as the database keeps them between
// reading the file and applying it to each table it concerns: the knots of
// the document in one flat array, their parameters as spans of one UTF-8
// pool of the decoded values, names kept once. The text is parsed straight
// into this form (a well-formed transaction text in UTF-8; anything else goes
// through the knot reader and is copied over), and released: a file holds a
// few bytes a change beside its values, not the text nor a knot per change.
//
//   auto changes = LoadTransactionChanges(dataBaseID, fileName);
//   for (int a = changes->FirstChild(changes->Root()); a >= 0; a = changes->Next(a))
//       changes->FillKnot(a, scratch);   // the action's parameters, as a knot
#include "base/cuID.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class TKnot;

class TTlmTransactionChanges
{
public:
    // The knot's document copied over, whatever it holds.
    static std::unique_ptr<TTlmTransactionChanges> FromKnot(const TKnot &ARoot);
    // Parses the text of a tree file (UTF-8 after its byte-order mark) as the
    // knot reader would; nullptr for anything but a well-formed document
    // (the caller then reads it through the knot reader).
    static std::unique_ptr<TTlmTransactionChanges> Parse(QByteArrayView AUtf8);

    // Knots: the root is 0; children and siblings in document order, -1 at
    // the end.
    int Root() const { return 0; }
    int KnotCount() const { return int(FKnots.size()); }
    const QString &Name(int AKnot) const { return FNames[qsizetype(FKnots[size_t(AKnot)].Name)]; }
    int FirstChild(int AKnot) const { return FKnots[size_t(AKnot)].FirstChild; }
    int Next(int AKnot) const { return FKnots[size_t(AKnot)].Next; }
    // The first child of that name, -1 when none.
    int FindChild(int AKnot, const QString &AName) const;
    // The text value of the first parameter of that name; empty when there
    // is none or it is a bare flag.
    QString ReadStr(int AKnot, const QString &AName) const;
    // Makes AKnot's parameters those of the knot (names, values and flags,
    // in order), reusing its parameter objects and their memory.
    void FillKnot(int AKnot, TKnot &ATarget) const;

    // The parameters one by one, without a knot: the count, the name of
    // each as an index into the names (one index a name), and its text as
    // the knot holds it (empty for a bare flag), decoded into AText.
    int ParamCount(int AKnot) const { return int(FKnots[size_t(AKnot)].ParamCount); }
    quint32 ParamName(int AKnot, int AParam) const
    {
        return FParams[size_t(FKnots[size_t(AKnot)].FirstParam) + size_t(AParam)].Name;
    }
    void ParamText(int AKnot, int AParam, QString &AText) const;
    int NameCount() const { return int(FNames.size()); }
    const QString &NameText(quint32 AName) const { return FNames[qsizetype(AName)]; }
    // The index of a name, -1 when no knot or parameter bears it.
    int FindName(const QString &AName) const { return int(FNames.indexOf(AName)); }

    // What the root says of the transaction.
    const TID &DataBaseID() const { return FDataBaseID; }
    int CreatedInAppVersionMajor() const { return FAppVersionMajor; }
    int CreatedInAppVersionMinor() const { return FAppVersionMinor; }

    // The memory held, in bytes (for the log and the benchmarks).
    qint64 HeldBytes() const;

    // The changes of each table on its own, in the order the tables first
    // appear: the root with its parameters, and the table's actions where
    // they stood (at the root or under "Temporary"). What is not an action
    // of a table ("Table.Kind") is left out.
    std::vector<std::pair<QString, std::unique_ptr<TTlmTransactionChanges>>> SplitByTable() const;

private:
    struct TKnotEntry {
        quint32 Name = 0;
        quint32 FirstParam = 0;
        quint32 ParamCount = 0;
        qint32 FirstChild = -1;
        qint32 Next = -1;
    };
    struct TParamEntry {
        quint32 Name = 0;
        quint32 Offset = 0;
        quint32 Length = 0;
        quint8 Kind = 0; // 0 flag, 1 text, 2 text of Latin-1 characters only
    };
    class TParser;

    quint32 NameIndex(const QString &AName);
    void DecodeValue(const TParamEntry &AParam, QString &AText) const;
    void ReadRoot();
    // Copies a knot of ASource with its subtree under AParent (-1: as the
    // root); the index of the copy.
    int CopyKnot(const TTlmTransactionChanges &ASource, int AKnot, int AParent, bool ASubtree);

    std::vector<TKnotEntry> FKnots;
    std::vector<TParamEntry> FParams;
    std::string FPool; // the decoded values, UTF-8
    std::vector<qint32> FLastChild; // while copying knots in
    std::vector<qint32> FNameMap;   // the same: the source's names here
    QList<QString> FNames;
    TID FDataBaseID;
    int FAppVersionMajor = 0;
    int FAppVersionMinor = 0;
};

// Reads a transaction file into its changes, as LoadTransactionFile reads it
// into a transaction: the same limits, errors, and refusal of a file of
// another database (nullptr then).
// AText, when given, holds the text while it is read: a caller reading many
// files passes the same one, and its memory serves them all.
std::unique_ptr<TTlmTransactionChanges> LoadTransactionChanges(const TID &ADataBaseID,
                                                               const QString &AFileName,
                                                               QByteArray *AText = nullptr);

// A transaction file read by the byte reader alone, as LoadTransactionChanges
// reads it first: nullptr for anything it does not take (an unreadable,
// damaged or odd file), never an error. Safe on any thread.
std::unique_ptr<TTlmTransactionChanges> TryReadTransactionChanges(const QString &AFileName,
                                                                  QByteArray &AText);
// LoadTransactionChanges for a file TryReadTransactionChanges read before
// (AReady; nullptr: read it now, with the knot reader where needed).
std::unique_ptr<TTlmTransactionChanges> LoadTransactionChanges(
    const TID &ADataBaseID, const QString &AFileName,
    std::unique_ptr<TTlmTransactionChanges> AReady, QByteArray *AText);

// Transaction files read on a thread of their own while the caller applies
// the ones before: each is read by the byte reader there, in the order given,
// a few files ahead of the caller. The caller takes them in that order; what
// the byte reader did not take comes back empty, for the caller to read as
// ever.
class TTransactionReadAhead
{
public:
    explicit TTransactionReadAhead(QStringList AFileNames);
    ~TTransactionReadAhead();
    TTransactionReadAhead(const TTransactionReadAhead &) = delete;
    TTransactionReadAhead &operator=(const TTransactionReadAhead &) = delete;

    // The changes of the file when it is one of the next (waiting for
    // them; files passed over are dropped); nullptr otherwise.
    std::unique_ptr<TTlmTransactionChanges> Take(const QString &AFileName);

private:
    struct TState;
    std::unique_ptr<TState> FState;
};
