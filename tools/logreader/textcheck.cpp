/*
 * Tells text from noise by UTF-8's byte pattern: a lead byte sets how many continuation bytes must
 * follow, and that count outlasts the call.
 */
#include "textcheck.h"

bool TextCheck::isText(const QByteArray& bytes)
{
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (m_continuations > 0) {
            // A failure leaves the count standing, so a caller that goes on needs a fresh
            // TextCheck.
            if ((byte & 0xC0) != 0x80)
                return false;
            --m_continuations;
        } else if (byte >= 0xC2 && byte <= 0xDF) {
            m_continuations = 1;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            // E2 82 AC counts 2, 1, 0.
            m_continuations = 2;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            m_continuations = 3;
        } else if (byte >= 0x80) {
            // No character starts with 80 to C1 or F5 to FF.
            return false;
        }
    }
    return true;
}

bool isPlainText(const QByteArray& bytes, bool endsWhole)
{
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\r' && c != '\n' && c != '\t') || byte == 0x7F)
            return false;
    }
    TextCheck text;
    return text.isText(bytes) && (!endsWhole || text.endsWhole());
}
