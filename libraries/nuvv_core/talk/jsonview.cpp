#include "talk/jsonview.h"

#include <cstring>

namespace talk {

namespace {

// Deeper text is no stored record of ours: QJsonDocument reads it.
constexpr int kMaxViewDepth = 32;
// A view keeps the memory of this many values for the next text, no more.
constexpr size_t kKeptTokens = 1024;
// Up to this many digits a whole number is exact as a double, however QJsonDocument reads it.
constexpr int kMaxViewDigits = 15;

// Byte order, which for ASCII is also QString's order: negative when a comes first.
// Keys mostly differ in their first byte, which is compared before the rest.
int textOrder(QLatin1String a, QLatin1String b)
{
    const auto first = [](QLatin1String text) { return static_cast<unsigned char>(*text.data()); };
    if (!a.isEmpty() && !b.isEmpty() && first(a) != first(b))
        return first(a) < first(b) ? -1 : 1;
    const int length = qMin(a.size(), b.size());
    const int common = length > 0 ? std::memcmp(a.data(), b.data(), size_t(length)) : 0;
    return common != 0 ? common : a.size() - b.size();
}

} // namespace

bool JsonViewValue::isString() const
{
    return m_view && m_view->token(m_token)->kind == JsonView::String;
}

bool JsonViewValue::isDouble() const
{
    return m_view && m_view->token(m_token)->kind == JsonView::Number;
}

bool JsonViewValue::isBool() const
{
    if (!m_view)
        return false;
    const JsonView::Kind kind = m_view->token(m_token)->kind;
    return kind == JsonView::True || kind == JsonView::False;
}

QString JsonViewValue::toString() const
{
    return isString() ? QString(latin1()) : QString();
}

QLatin1String JsonViewValue::latin1() const
{
    return isString() ? m_view->text(m_token) : QLatin1String();
}

double JsonViewValue::toDouble() const
{
    return isDouble() ? m_view->token(m_token)->number : 0.0;
}

bool JsonViewValue::toBool() const
{
    return m_view && m_view->token(m_token)->kind == JsonView::True;
}

JsonViewObject::JsonViewObject(const JsonViewValue& value)
{
    if (value.m_view && value.m_view->token(value.m_token)->kind == JsonView::Object) {
        m_view = value.m_view;
        m_token = value.m_token;
    }
}

JsonViewValue JsonViewObject::value(QLatin1String key) const
{
    if (!m_view)
        return JsonViewValue();
    // The keys ascend: a record's two dozen take about five comparisons.
    const JsonView::Token* object = m_view->token(m_token);
    const int* first = m_view->m_keys.data() + object->start;
    const int* last = first + object->length;
    while (first < last) {
        const int* middle = first + (last - first) / 2;
        const int order = textOrder(m_view->text(*middle), key);
        if (order == 0)
            return JsonViewValue(m_view, *middle + 1);
        if (order < 0)
            first = middle + 1;
        else
            last = middle;
    }
    return JsonViewValue();
}

JsonViewArray::Iterator& JsonViewArray::Iterator::operator++()
{
    m_token = m_view->token(m_token)->next;
    return *this;
}

JsonViewArray::JsonViewArray(const JsonViewValue& value)
{
    if (value.m_view && value.m_view->token(value.m_token)->kind == JsonView::Array) {
        m_view = value.m_view;
        m_token = value.m_token;
    }
}

JsonViewArray::Iterator JsonViewArray::begin() const
{
    return m_view ? Iterator(m_view, m_token + 1) : Iterator(nullptr, -1);
}

JsonViewArray::Iterator JsonViewArray::end() const
{
    return m_view ? Iterator(m_view, m_view->token(m_token)->next) : Iterator(nullptr, -1);
}

bool JsonView::parse(const QByteArray& text)
{
    m_data = text.constData();
    m_size = text.size();
    m_tokens.clear();
    m_keys.clear();
    m_openKeys.clear();
    int at = 0;
    skipSpace(&at);
    if (at >= m_size || m_data[at] != '{' || !parseValue(&at, 0))
        return false;
    skipSpace(&at);
    return at == m_size;
}

void JsonView::clear()
{
    m_data = nullptr;
    m_size = 0;
    m_tokens.clear();
    m_keys.clear();
    m_openKeys.clear();
    if (m_tokens.capacity() > kKeptTokens) {
        m_tokens.shrink_to_fit();
        m_keys.shrink_to_fit();
        m_openKeys.shrink_to_fit();
    }
}

JsonViewObject JsonView::root() const
{
    return m_tokens.empty() ? JsonViewObject() : JsonViewObject(JsonViewValue(this, 0));
}

QLatin1String JsonView::text(int index) const
{
    const Token* found = token(index);
    return QLatin1String(m_data + found->start, found->length);
}

// The loops of the scanners keep the position in a local: stores through `at` might
// change the text's size or address as far as the compiler knows, and it would load both
// again for every character.
void JsonView::skipSpace(int* at) const
{
    const char* data = m_data;
    const int size = m_size;
    int i = *at;
    while (i < size) {
        const char c = data[i];
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            break;
        ++i;
    }
    *at = i;
}

bool JsonView::parseValue(int* at, int depth)
{
    if (*at >= m_size)
        return false;
    const char c = m_data[*at];
    if (c == '{' || c == '[')
        return parseContainer(at, depth + 1, c == '{');
    if (c == '"')
        return parseString(at, String);
    if (c == '-' || (c >= '0' && c <= '9'))
        return parseNumber(at);
    static const struct
    {
        const char* word;
        int length;
        Kind kind;
    } literals[] = {{"true", 4, True}, {"false", 5, False}, {"null", 4, Null}};
    for (const auto& literal : literals) {
        if (m_size - *at >= literal.length && std::memcmp(m_data + *at, literal.word, size_t(literal.length)) == 0) {
            const int index = int(m_tokens.size());
            m_tokens.push_back({literal.kind, *at, literal.length, index + 1, 0.0});
            *at += literal.length;
            return true;
        }
    }
    return false;
}

bool JsonView::parseString(int* at, Kind kind)
{
    const char* data = m_data;
    const int size = m_size;
    const int start = *at + 1;
    int end = start;
    for (;; ++end) {
        if (end >= size)
            return false;
        const auto c = static_cast<unsigned char>(data[end]);
        if (c == '"')
            break;
        // Escapes, control characters and anything beyond ASCII: QJsonDocument's rules.
        if (c == '\\' || c < 0x20 || c > 0x7e)
            return false;
    }
    const int index = int(m_tokens.size());
    m_tokens.push_back({kind, start, end - start, index + 1, 0.0});
    *at = end + 1;
    return true;
}

bool JsonView::parseNumber(int* at)
{
    const int start = *at;
    int digit = start;
    const bool negative = m_data[digit] == '-';
    if (negative)
        ++digit;
    qint64 whole = 0;
    int digits = 0;
    // Digits past the exact ones are counted, not added: a long number would overflow.
    while (digit < m_size && m_data[digit] >= '0' && m_data[digit] <= '9') {
        if (digits < kMaxViewDigits)
            whole = whole * 10 + (m_data[digit] - '0');
        ++digit;
        ++digits;
    }
    // No digits, a leading zero, too many digits, a fraction or an exponent.
    if (digits == 0 || digits > kMaxViewDigits || (digits > 1 && m_data[digit - digits] == '0'))
        return false;
    if (digit < m_size && (m_data[digit] == '.' || m_data[digit] == 'e' || m_data[digit] == 'E'))
        return false;
    // Negated as a whole number: "-0" reads as 0, as QJsonDocument reads it.
    const double number = double(negative ? -whole : whole);
    const int index = int(m_tokens.size());
    m_tokens.push_back({Number, start, digit - start, index + 1, number});
    *at = digit;
    return true;
}

bool JsonView::parseContainer(int* at, int depth, bool object)
{
    if (depth > kMaxViewDepth)
        return false;
    const size_t index = m_tokens.size();
    m_tokens.push_back({object ? Object : Array, *at, 0, 0, 0.0});
    const size_t openKeys = m_openKeys.size();
    const char close = object ? '}' : ']';
    ++*at;
    skipSpace(at);
    int previousKey = -1;
    if (*at < m_size && m_data[*at] == close) {
        ++*at;
    } else {
        for (;;) {
            if (object) {
                if (*at >= m_size || m_data[*at] != '"')
                    return false;
                const int key = int(m_tokens.size());
                if (!parseString(at, String))
                    return false;
                // Keys out of order or repeated: QJsonDocument decides which one holds.
                if (previousKey >= 0 && textOrder(text(previousKey), text(key)) >= 0)
                    return false;
                previousKey = key;
                m_openKeys.push_back(key);
                skipSpace(at);
                if (*at >= m_size || m_data[*at] != ':')
                    return false;
                ++*at;
                skipSpace(at);
            }
            if (!parseValue(at, depth))
                return false;
            skipSpace(at);
            if (*at >= m_size)
                return false;
            const char c = m_data[*at];
            ++*at;
            if (c == close)
                break;
            if (c != ',')
                return false;
            skipSpace(at);
        }
    }
    m_tokens[index].next = int(m_tokens.size());
    if (object) {
        // Nested objects have moved their keys on already: the rest are this object's.
        m_tokens[index].start = int(m_keys.size());
        m_tokens[index].length = int(m_openKeys.size() - openKeys);
        m_keys.insert(m_keys.end(), m_openKeys.begin() + std::ptrdiff_t(openKeys), m_openKeys.end());
        m_openKeys.resize(openKeys);
    }
    return true;
}

} // namespace talk
