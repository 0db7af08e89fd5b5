#pragma once

#include <QLatin1String>
#include <QString>

#include <vector>

namespace talk {

class JsonView;

// One value of a JsonView: the same answers as QJsonValue gives for it.
class JsonViewValue
{
public:
    JsonViewValue() = default;

    bool isString() const;
    bool isDouble() const;
    bool isBool() const;
    QString toString() const;
    // The text of a string without a copy; empty for any other value.
    QLatin1String latin1() const;
    double toDouble() const;
    bool toBool() const;

private:
    friend class JsonView;
    friend class JsonViewObject;
    friend class JsonViewArray;
    JsonViewValue(const JsonView* view, int token)
        : m_view(view)
        , m_token(token)
    {
    }

    const JsonView* m_view = nullptr;
    int m_token = -1;
};

// An object of a JsonView; a missing key, or a value that is no object, reads as empty.
class JsonViewObject
{
public:
    JsonViewObject() = default;
    JsonViewObject(const JsonViewValue& value);

    JsonViewValue value(QLatin1String key) const;

private:
    friend class JsonView;
    const JsonView* m_view = nullptr;
    int m_token = -1;
};

// An array of a JsonView, walked with a range-for.
class JsonViewArray
{
public:
    class Iterator
    {
    public:
        JsonViewValue operator*() const { return JsonViewValue(m_view, m_token); }
        Iterator& operator++();
        bool operator!=(const Iterator& other) const { return m_token != other.m_token; }

    private:
        friend class JsonViewArray;
        Iterator(const JsonView* view, int token)
            : m_view(view)
            , m_token(token)
        {
        }
        const JsonView* m_view;
        int m_token;
    };

    JsonViewArray() = default;
    JsonViewArray(const JsonViewValue& value);

    Iterator begin() const;
    Iterator end() const;

private:
    const JsonView* m_view = nullptr;
    int m_token = -1;
};

// JSON text read in place, for the common plain form of stored records: ASCII strings
// without escapes, whole numbers of at most 15 digits, object keys in ascending order
// (as QJsonDocument writes them). parse() refuses anything else, damage included, and
// the caller hands such text to QJsonDocument, which knows every rule; what parse()
// takes reads exactly as QJsonDocument reads it. The text must outlive the view.
class JsonView
{
public:
    bool parse(const QByteArray& text);
    JsonViewObject root() const;
    // Forgets the text; keeps the memory for the next one unless that grew large.
    void clear();

private:
    friend class JsonViewValue;
    friend class JsonViewObject;
    friend class JsonViewArray;

    enum Kind : unsigned char { Null, False, True, Number, String, Array, Object };
    struct Token
    {
        Kind kind;
        // Where a string's text or a number starts in the text, and its length; for an
        // object, where its keys start in m_keys and how many there are.
        int start;
        int length;
        // The token after this value and all it contains: its next sibling.
        int next;
        double number;
    };

    // Parses one value at `*at`; false when it is not of the plain form.
    bool parseValue(int* at, int depth);
    bool parseString(int* at, Kind kind);
    bool parseNumber(int* at);
    bool parseContainer(int* at, int depth, bool object);
    void skipSpace(int* at) const;

    const Token* token(int index) const { return index >= 0 ? &m_tokens[size_t(index)] : nullptr; }
    QLatin1String text(int index) const;

    const char* m_data = nullptr;
    int m_size = 0;
    // Kept from text to text: the vectors keep their memory.
    std::vector<Token> m_tokens;
    // The key tokens of each object, in order, one object after another: looked up by halves.
    std::vector<int> m_keys;
    // Keys of the objects still being parsed, the innermost last.
    std::vector<int> m_openKeys;
};

} // namespace talk
