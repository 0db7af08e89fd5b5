#pragma once

#include <QByteArray>

// Under a wrong key, and past the end of a log's stream, blocks decrypt to noise, which is no
// UTF-8. The check carries a character split between two blocks over, and can be copied to
// look ahead.
class TextCheck
{
public:
    bool isText(const QByteArray& bytes);
    // Whether the bytes checked so far end with a whole character.
    bool endsWhole() const { return m_continuations == 0; }

private:
    int m_continuations = 0;
};

// A client log taken out of an archive holds the records as the client wrote them: UTF-8 with
// no control character but the line ends and tabs. A cipher text, or what a wrong key makes
// of one, is no such text past its first few bytes. Bytes cut from a longer text may end in
// part of a character.
bool isPlainText(const QByteArray& bytes, bool endsWhole = true);
