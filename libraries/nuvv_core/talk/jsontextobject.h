#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QVector>

#include <vector>

namespace talk {

// A JSON object written straight to text, byte for byte what
// QJsonDocument(object).toJson(QJsonDocument::Indented) gives for the same members:
// stored forms of thousands of records are made at a time, and building a QJsonObject
// and its document first cost about as much as compressing the text. It takes the calls a record's
// toJson makes on a QJsonObject, so that one template writes either. Keys are plain
// names; one given as QLatin1String is not copied and must outlive the object (a literal).
class JsonTextObject
{
public:
    using Array = QVector<JsonTextObject>;

    void insert(QLatin1String key, const QString& text);
    void insert(const QString& key, const QString& text);
    void insert(QLatin1String key, qint64 number);
    void insert(QLatin1String key, int number) { insert(key, qint64(number)); }
    void insert(QLatin1String key, bool value);
    void insert(QLatin1String key, JsonTextObject object);
    void insert(QLatin1String key, const Array& array);

    // The document's text: the object, then a line break.
    QByteArray toJson() const;

private:
    enum class Kind { Scalar, Object, Array };

    struct Member
    {
        QLatin1String key;
        // A key made at run time; `key` points into it.
        QByteArray ownKey;
        Kind kind;
        // Where a scalar's text lies in the object's text.
        int textStart;
        int textSize;
        // The object, or the array's elements.
        std::vector<JsonTextObject> nested;
    };

    void insertMember(Member member);
    // Appends the value's text to m_text and a member for it.
    void insertScalar(QLatin1String key, QByteArray ownKey, const QByteArray& text);
    void insertText(QLatin1String key, QByteArray ownKey, const QString& text);
    void write(QByteArray* out, int indent) const;
    void writeMember(const Member& member, QByteArray* out, int indent) const;

    // In key order.
    std::vector<Member> m_members;
    // The texts of every scalar member, one after another: one buffer, not one a member.
    QByteArray m_text;
};

} // namespace talk
