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

// Plain ASCII text is copied in quotes as it is; other text without anything to escape
// is its UTF-8 in quotes. Escapes and lone surrogates, which are rare, are left to Qt's
// own writer.
QByteArray stringText(const QString& text)
{
    QByteArray quoted(text.size() + 2, Qt::Uninitialized);
    char* out = quoted.data();
    *out++ = '"';
    bool ascii = true;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == '"' || u == '\\' || c.isSurrogate())
            return qtText(text);
        ascii = ascii && u < 0x80;
        *out++ = char(u);
    }
    *out = '"';
    if (!ascii)
        quoted = '"' + text.toUtf8() + '"';
    return quoted;
}

void appendIndent(QByteArray* out, int indent)
{
    out->append(4 * indent, ' ');
}

} // namespace

void JsonTextObject::insert(QLatin1String key, const QString& text)
{
    insertMember({QByteArray::fromRawData(key.data(), key.size()), Kind::Scalar, stringText(text), {}});
}

void JsonTextObject::insert(const QString& key, const QString& text)
{
    insertMember({key.toUtf8(), Kind::Scalar, stringText(text), {}});
}

void JsonTextObject::insert(QLatin1String key, qint64 number)
{
    const bool exact = number >= -kExactIntegers && number <= kExactIntegers;
    insertMember({QByteArray::fromRawData(key.data(), key.size()), Kind::Scalar,
                  exact ? QByteArray::number(number) : qtText(QJsonValue(number)), {}});
}

void JsonTextObject::insert(QLatin1String key, bool value)
{
    insertMember({QByteArray::fromRawData(key.data(), key.size()), Kind::Scalar,
                  value ? QByteArrayLiteral("true") : QByteArrayLiteral("false"), {}});
}

void JsonTextObject::insert(QLatin1String key, const JsonTextObject& object)
{
    insertMember({QByteArray::fromRawData(key.data(), key.size()), Kind::Object, {}, {object}});
}

void JsonTextObject::insert(QLatin1String key, const Array& array)
{
    insertMember({QByteArray::fromRawData(key.data(), key.size()), Kind::Array, {}, {array.cbegin(), array.cend()}});
}

void JsonTextObject::insertMember(Member member)
{
    // Kept in key order, as QJsonObject keeps its members; a repeated key replaces the value.
    const auto at = std::lower_bound(m_members.begin(), m_members.end(), member.key,
                                     [](const Member& other, const QByteArray& key) { return other.key < key; });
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
        out->append('"').append(member->key).append("\": ");
        writeMember(*member, out, indent + 1);
    }
    if (!m_members.empty())
        out->append('\n');
    appendIndent(out, indent);
    out->append('}');
}

void JsonTextObject::writeMember(const Member& member, QByteArray* out, int indent)
{
    switch (member.kind) {
    case Kind::Scalar:
        out->append(member.text);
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
