#include "talk/jsontextobject.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <charconv>
#include <string_view>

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
void appendStringText(QByteArray* out, const QString& text)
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

void JsonTextObject::addMember(QLatin1String literalKey, int keyFirst, int keySize, Kind kind, int first)
{
    const int end = kind == Kind::Scalar ? m_text.size() : int(m_nested.size());
    const Member member{literalKey.data(), keyFirst, keySize, kind, first, end - first};
    // Kept in key order, as QJsonObject keeps its members; a repeated key replaces the value.
    const std::string_view key = keyOf(member);
    const auto at = std::lower_bound(m_members.begin(), m_members.end(), key,
                                     [this](const Member& other, std::string_view key) { return keyOf(other) < key; });
    if (at != m_members.end() && keyOf(*at) == key)
        *at = member;
    else
        m_members.insert(at, member);
}

void JsonTextObject::insert(QLatin1String key, const QString& text)
{
    const int first = m_text.size();
    appendStringText(&m_text, text);
    addMember(key, 0, key.size(), Kind::Scalar, first);
}

void JsonTextObject::insert(const QString& key, const QString& text)
{
    const int keyFirst = m_text.size();
    m_text.append(key.toUtf8());
    const int first = m_text.size();
    appendStringText(&m_text, text);
    addMember(QLatin1String(), keyFirst, first - keyFirst, Kind::Scalar, first);
}

void JsonTextObject::insert(QLatin1String key, qint64 number)
{
    const int first = m_text.size();
    if (number >= -kExactIntegers && number <= kExactIntegers) {
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof(digits), number);
        m_text.append(digits, int(written.ptr - digits));
    } else {
        m_text.append(qtText(QJsonValue(number)));
    }
    addMember(key, 0, key.size(), Kind::Scalar, first);
}

void JsonTextObject::insert(QLatin1String key, bool value)
{
    const int first = m_text.size();
    m_text.append(value ? "true" : "false");
    addMember(key, 0, key.size(), Kind::Scalar, first);
}

void JsonTextObject::insert(QLatin1String key, const JsonTextObject& object)
{
    const int first = int(m_nested.size());
    m_nested.push_back(object);
    addMember(key, 0, key.size(), Kind::Object, first);
}

void JsonTextObject::insert(QLatin1String key, const Array& array)
{
    const int first = int(m_nested.size());
    m_nested.insert(m_nested.end(), array.cbegin(), array.cend());
    addMember(key, 0, key.size(), Kind::Array, first);
}

std::string_view JsonTextObject::keyOf(const Member& member) const
{
    return std::string_view(member.literalKey ? member.literalKey : m_text.constData() + member.keyFirst,
                            size_t(member.keySize));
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
        const std::string_view key = keyOf(*member);
        out->append('"').append(key.data(), int(key.size())).append("\": ");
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
        out->append(m_text.constData() + member.first, member.size);
        return;
    case Kind::Object:
        m_nested.at(size_t(member.first)).write(out, indent);
        return;
    case Kind::Array:
        out->append("[\n");
        for (int i = 0; i < member.size; ++i) {
            if (i > 0)
                out->append(",\n");
            appendIndent(out, indent + 1);
            m_nested.at(size_t(member.first + i)).write(out, indent + 1);
        }
        if (member.size > 0)
            out->append('\n');
        appendIndent(out, indent);
        out->append(']');
        return;
    }
}

} // namespace talk
