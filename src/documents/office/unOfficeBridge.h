#pragma once
// The narrow interface between the office layer and the office module.
//
// The layer's classes (documents, cursors, properties, frames, page styles)
// live in the documents library and know nothing of UNO. They reach objects of
// the office suite through IOfficeBridge: members are called by the names the
// layer gives them ("GetCurrentController", "StoreAsURL"), properties are read
// and written by name, and values travel as TOOValue. The office module
// (office/uno, loaded with QLibrary) implements the interface over C++ UNO:
// each member name maps to the typed interface that carries it, properties go
// through XPropertySet, and values are converted to the UNO types at that
// edge. This header is shared by both sides and holds only inline code.
#include <QString>

#include <memory>
#include <variant>
#include <vector>

// An object of the office suite, held by the module.
class TOOHandle
{
public:
    virtual ~TOOHandle() = default;
};
using TOOObject = std::shared_ptr<TOOHandle>;

class TOOValue;

// A value of a UNO struct type: its type name and its members in the type's
// order (base members first).
struct TOOStruct
{
    QString TypeName;
    std::vector<QString> Names;
    std::vector<TOOValue> Values;

    int IndexOf(const QString &AName) const;
    bool Has(const QString &AName) const { return IndexOf(AName) >= 0; }
    // The member's value; an unknown name gives an empty value.
    const TOOValue &Member(const QString &AName) const;
    // Sets a member, adding it when the struct has none of that name.
    void SetMember(const QString &AName, TOOValue AValue);
};

// A value of a UNO enumeration: its type name and its numeric value. With an
// integer type's name ("short") it is a number that must go as that type.
struct TOOEnum
{
    QString TypeName;
    qint32 Value = 0;
};

// A value passed to or read from the suite: empty (void or a null object),
// Boolean, integer, float, string, object, struct, enumeration or sequence.
class TOOValue
{
public:
    enum class TKind { Empty, Bool, Int, Double, String, Object, Struct, Enum, Sequence };
    using TSequence = std::vector<TOOValue>;

    TOOValue() = default;
    TOOValue(bool AValue) : FValue(AValue) {}
    TOOValue(int AValue) : FValue(qint64(AValue)) {}
    TOOValue(qint64 AValue) : FValue(AValue) {}
    TOOValue(double AValue) : FValue(AValue) {}
    TOOValue(const QString &AValue) : FValue(AValue) {}
    TOOValue(const char16_t *AValue) : FValue(QString::fromUtf16(AValue)) {}
    TOOValue(TOOObject AValue) : FValue(std::move(AValue)) {}
    TOOValue(TOOStruct AValue) : FValue(std::move(AValue)) {}
    TOOValue(TOOEnum AValue) : FValue(std::move(AValue)) {}
    TOOValue(TSequence AValue) : FValue(std::move(AValue)) {}
    // A narrow literal would silently become a Boolean.
    TOOValue(const char *) = delete;

    TKind Kind() const { return TKind(FValue.index()); }
    // Void, or an object reference that is null.
    bool IsEmpty() const
    {
        return Kind() == TKind::Empty || (Kind() == TKind::Object && !std::get<TOOObject>(FValue));
    }

    // The held value; the kind must match.
    bool AsBool() const { return std::get<bool>(FValue); }
    qint64 AsInt() const { return std::get<qint64>(FValue); }
    double AsDouble() const { return std::get<double>(FValue); }
    const QString &AsString() const { return std::get<QString>(FValue); }
    const TOOObject &AsObject() const { return std::get<TOOObject>(FValue); }
    const TOOStruct &AsStruct() const { return std::get<TOOStruct>(FValue); }
    TOOStruct &AsStruct() { return std::get<TOOStruct>(FValue); }
    const TOOEnum &AsEnum() const { return std::get<TOOEnum>(FValue); }
    const TSequence &AsSequence() const { return std::get<TSequence>(FValue); }
    TSequence &AsSequence() { return std::get<TSequence>(FValue); }

    // The object, or null for any other kind.
    TOOObject Object() const { return Kind() == TKind::Object ? AsObject() : TOOObject(); }

private:
    std::variant<std::monostate, bool, qint64, double, QString, TOOObject, TOOStruct, TOOEnum,
                 TSequence>
        FValue;
};

inline int TOOStruct::IndexOf(const QString &AName) const
{
    for (size_t i = 0; i < Names.size(); ++i)
        if (Names[i] == AName)
            return int(i);
    return -1;
}

inline const TOOValue &TOOStruct::Member(const QString &AName) const
{
    static const TOOValue empty;
    const int i = IndexOf(AName);
    return i < 0 ? empty : Values[size_t(i)];
}

inline void TOOStruct::SetMember(const QString &AName, TOOValue AValue)
{
    const int i = IndexOf(AName);
    if (i >= 0) {
        Values[size_t(i)] = std::move(AValue);
        return;
    }
    Names.push_back(AName);
    Values.push_back(std::move(AValue));
}

// An error of the suite or of the bridge, thrown by the module with the
// suite's own text; the layer raises it again as EOleException.
struct TOOBridgeError
{
    QString Message;
};

// What the module gives the layer. Every call runs on the calling thread and
// waits for the suite's answer.
class IOfficeBridge
{
public:
    virtual ~IOfficeBridge() = default;
    // The service manager of the suite that listens on the named pipe, or null
    // when none answers there. Never throws.
    virtual TOOObject Resolve(const QString &APipeName) = 0;
    // Calls the member of that name (letter case ignored) with the arguments.
    virtual TOOValue Call(const TOOObject &AObject, const QString &AMember,
                          const std::vector<TOOValue> &AArgs) = 0;
    // Reads and writes a property (or an attribute such as "URL" or "Count").
    virtual TOOValue Get(const TOOObject &AObject, const QString &AProperty) = 0;
    virtual void Set(const TOOObject &AObject, const QString &AProperty,
                     const TOOValue &AValue) = 0;
    // A new struct of the named type with every member at its default.
    virtual TOOStruct NewStruct(const QString &ATypeName) = 0;
    // True when the two references are the same object of the suite.
    virtual bool Same(const TOOObject &A, const TOOObject &B) = 0;
};

// The module's one exported function: the bridge, or nullptr when the module
// was built for another version of this interface.
inline constexpr int OfficeBridgeVersion = 1;
inline constexpr const char *OfficeBridgeEntry = "TellomarOfficeBridge";
using TOfficeBridgeEntry = IOfficeBridge *(*)(int AVersion);
