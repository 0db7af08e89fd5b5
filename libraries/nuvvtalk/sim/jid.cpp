/*
 * Checks and splits texts of the form node@domain/resource. The constructor runs isValidText()
 * first and stores the full and bare texts only on success, so an invalid Jid has both empty.
 * isValidText() cuts at the first slash, then at the first @, and gives each piece to its own
 * check.
 */
#include "sim/jid.h"

namespace nuvv::sim {

namespace {

bool validNode(const std::string& node)
{
    if (node.empty())
        return false;
    // Read as unsigned, the bytes of non-ASCII UTF-8 characters are 0x80 or more and pass; as
    // negative signed values they would fail the test against the blank.
    for (unsigned char c : node) {
        if (c <= ' ' || c == 0x7f)
            return false;
        switch (c) {
        case '"': case '&': case '\'': case '/': case ':': case '<': case '>': case '@':
            return false;
        default:
            break;
        }
    }
    return true;
}

bool validDomain(const std::string& domain)
{
    if (domain.empty() || domain.front() == '.' || domain.back() == '.')
        return false;
    char previous = 0;
    for (char c : domain) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.';
        // Two dots in a row enclose an empty label: a..b fails at its second dot.
        if (!allowed || (c == '.' && previous == '.'))
            return false;
        previous = c;
    }
    return true;
}

bool validResource(const std::string& resource)
{
    if (resource.empty())
        return false;
    for (unsigned char c : resource) {
        // Spaces are allowed here, unlike in a node, and so are / and @.
        if (c < ' ' || c == 0x7f)
            return false;
    }
    return true;
}

} // namespace

bool Jid::isValidText(const std::string& text)
{
    const std::size_t slash = text.find('/');
    // Cutting the resource off first keeps an @ inside it from being taken for the node's:
    // example.org/a@b has the bare part example.org and no node. Without a slash, npos makes this
    // the whole text.
    const std::string bare = text.substr(0, slash);
    if (slash != std::string::npos && !validResource(text.substr(slash + 1)))
        return false;
    const std::size_t at = bare.find('@');
    if (at == std::string::npos)
        return validDomain(bare);
    // A second @ lands in the domain, which refuses it.
    return validNode(bare.substr(0, at)) && validDomain(bare.substr(at + 1));
}

Jid::Jid(const char* text)
{
    if (!text || !isValidText(text))
        return;
    m_valid = true;
    m_full = text;
    m_bare = m_full.substr(0, m_full.find('/'));
}

// An invalid source is passed on as null, which makes this one invalid too.
Jid::Jid(const IJid& other)
    : Jid(other.isValid() ? other.full() : nullptr)
{
}

const char* Jid::full() const
{
    return m_full.c_str();
}

const char* Jid::bare() const
{
    return m_bare.c_str();
}

bool Jid::isValid() const
{
    return m_valid;
}

void Jid::release()
{
    delete this;
}

QVariantMap Jid::describe() const
{
    return {{QStringLiteral("jid"), fullText()}};
}

JidPtr jid(const QString& text)
{
    return JidPtr(new Jid(text.toUtf8().constData()));
}

} // namespace nuvv::sim
