#include "talk/jsontextobject.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace talk {

namespace {

// Doubles hold integers exactly up to here; QJsonValue keeps numbers as doubles.
constexpr qint64 kExactIntegers = qint64(1) << 53;

// The text QJsonDocument writes for a lone value, without the array around it.
QByteArray qtText(const QJsonValue& value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Plain ASCII text is appended in quotes as it is; other text without anything to
// escape is its UTF-8 in quotes. Escapes and lone surrogates, which are rare, are left to
// Qt's own writer.
void appendStringText(const QString& text, QByteArray* out)
{
    const int start = out->size();
    out->resize(start + text.size() + 2);
    char* to = out->data() + start;
    *to++ = '"';
    bool ascii = true;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == '"' || u == '\\' || c.isSurrogate()) {
            out->resize(start);
            out->append(qtText(text));
            return;
        }
        ascii = ascii && u < 0x80;
        *to++ = char(u);
    }
    *to = '"';
    if (!ascii) {
        out->resize(start);
        out->append('"').append(text.toUtf8()).append('"');
    }
}

void appendIndent(QByteArray* out, int indent)
{
    out->append(4 * indent, ' ');
}

} // namespace

void JsonTextObject::insertText(QLatin1String key, QByteArray ownKey, const QString& text)
{
    const int start = m_text.size();
    appendStringText(text, &m_text);
    insertMember({key, std::move(ownKey), Kind::Scalar, start, m_text.size() - start, {}});
}

void JsonTextObject::insertScalar(QLatin1String key, QByteArray ownKey, const QByteArray& text)
{
    const int start = m_text.size();
    m_text.append(text);
    insertMember({key, std::move(ownKey), Kind::Scalar, start, text.size(), {}});
}

void JsonTextObject::insert(QLatin1String key, const QString& text)
{
    insertText(key, QByteArray(), text);
}

void JsonTextObject::insert(const QString& key, const QString& text)
{
    QByteArray ownKey = key.toUtf8();
    const QLatin1String view(ownKey.constData(), ownKey.size());
    insertText(view, std::move(ownKey), text);
}

void JsonTextObject::insert(QLatin1String key, qint64 number)
{
    if (number < -kExactIntegers || number > kExactIntegers) {
        insertScalar(key, QByteArray(), qtText(QJsonValue(number)));
        return;
    }
    // The digits as QByteArray::number() writes them, without an array of their own.
    char digits[24];
    char* end = digits + sizeof(digits);
    char* at = end;
    quint64 magnitude = number < 0 ? quint64(-number) : quint64(number);
    do {
        *--at = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (number < 0)
        *--at = '-';
    const int start = m_text.size();
    m_text.append(at, int(end - at));
    insertMember({key, QByteArray(), Kind::Scalar, start, int(end - at), {}});
}

void JsonTextObject::insert(QLatin1String key, bool value)
{
    insertScalar(key, QByteArray(), value ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
}

void JsonTextObject::insert(QLatin1String key, JsonTextObject object)
{
    Member member{key, QByteArray(), Kind::Object, 0, 0, {}};
    member.nested.push_back(std::move(object));
    insertMember(std::move(member));
}

void JsonTextObject::insert(QLatin1String key, const Array& array)
{
    insertMember({key, QByteArray(), Kind::Array, 0, 0, {array.cbegin(), array.cend()}});
}

void JsonTextObject::insertMember(Member member)
{
    // Room for a whole record's members at once; nested objects have a few.
    if (m_members.capacity() == 0)
        m_members.reserve(8);
    // Kept in key order, as QJsonObject keeps its members; a repeated key replaces the value.
    const auto at = std::lower_bound(m_members.begin(), m_members.end(), member.key,
                                     [](const Member& other, QLatin1String key) { return other.key < key; });
    if (at != m_members.end() && at->key == member.key)
        *at = std::move(member);
    else
        m_members.insert(at, std::move(member));
}

QByteArray JsonTextObject::toJson() const
{
    QByteArray out;
    // Room for a whole account at once.
    out.reserve(2048);
    write(&out, 0);
    out.append('\n');
    return out;
}

void JsonTextObject::write(QByteArray* out, int indent) const
{
    out->append("{\n");
    for (auto member = m_members.cbegin(); member != m_members.cend(); ++member) {
        if (member != m_members.cbegin())
            out->append(",\n");
        appendIndent(out, indent + 1);
        out->append('"').append(member->key.data(), member->key.size()).append("\": ");
        writeMember(*member, out, indent + 1);
    }
    if (!m_members.empty())
        out->append('\n');
    appendIndent(out, indent);
    out->append('}');
}

void JsonTextObject::writeMember(const Member& member, QByteArray* out, int indent) const
{
    switch (member.kind) {
    case Kind::Scalar:
        out->append(m_text.constData() + member.textStart, member.textSize);
        return;
    case Kind::Object:
        member.nested.front().write(out, indent);
        return;
    case Kind::Array:
        out->append("[\n");
        for (auto element = member.nested.cbegin(); element != member.nested.cend(); ++element) {
            if (element != member.nested.cbegin())
                out->append(",\n");
            appendIndent(out, indent + 1);
            element->write(out, indent + 1);
        }
        if (!member.nested.empty())
            out->append('\n');
        appendIndent(out, indent);
        out->append(']');
        return;
    }
}

} // namespace talk
