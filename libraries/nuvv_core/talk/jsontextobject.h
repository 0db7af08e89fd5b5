#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QVector>

#include <string_view>
#include <vector>

namespace talk {

// A JSON object written straight to text, byte for byte what
// QJsonDocument(object).toJson(QJsonDocument::Indented) gives for the same members:
// stored forms of thousands of records are made at a time, and building a QJsonObject
// and its document first cost about as much as compressing the text. It takes the calls a record's
// toJson makes on a QJsonObject, so that one template writes either. Keys are plain
// names; one given as QLatin1String is not copied and must outlive the object (a literal).
// The texts of all its scalars share one buffer, so a member costs no allocation of its own.
class JsonTextObject
{
public:
    using Array = QVector<JsonTextObject>;

    void insert(QLatin1String key, const QString& text);
    void insert(const QString& key, const QString& text);
    void insert(QLatin1String key, qint64 number);
    void insert(QLatin1String key, int number) { insert(key, qint64(number)); }
    void insert(QLatin1String key, bool value);
    void insert(QLatin1String key, const JsonTextObject& object);
    void insert(QLatin1String key, const Array& array);

    // The document's text: the object, then a line break.
    QByteArray toJson() const;

private:
    enum class Kind { Scalar, Object, Array };

    struct Member
    {
        // A literal key, or null when the key is in m_text at keyFirst.
        const char* literalKey;
        int keyFirst;
        int keySize;
        Kind kind;
        // A scalar's text in m_text, or the nested objects in m_nested.
        int first;
        int size;
    };

    // A member whose value starts at `first` and ends with m_text or m_nested.
    void addMember(QLatin1String literalKey, int keyFirst, int keySize, Kind kind, int first);
    std::string_view keyOf(const Member& member) const;
    void write(QByteArray* out, int indent) const;
    void writeMember(const Member& member, QByteArray* out, int indent) const;

    // In key order.
    std::vector<Member> m_members;
    QByteArray m_text;
    std::vector<JsonTextObject> m_nested;
};

} // namespace talk
