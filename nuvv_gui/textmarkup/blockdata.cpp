/*
 * Holds a list of emoticon keys and keeps them registered with the highlighter until they are
 * replaced or this object goes.
 */
#include "blockdata.h"

#include "syntaxhighlighter.h"

BlockData::BlockData(SyntaxHighlighter* highlighter)
    : m_highlighter(highlighter)
{
}

BlockData::~BlockData()
{
    if (!m_highlighter)
        return;
    for (const QString& key : qAsConst(m_keys))
        m_highlighter->releaseEmoticon(key);
}

void BlockData::setEmoticonKeys(const QStringList& keys)
{
    // Without a highlighter the keys are not stored either.
    if (!m_highlighter)
        return;
    // Registering comes first, so a key in both lists is not released before its new registration.
    for (const QString& key : keys)
        m_highlighter->registerEmoticon(key);
    for (const QString& key : qAsConst(m_keys))
        m_highlighter->releaseEmoticon(key);
    m_keys = keys;
}

QStringList BlockData::emoticonKeys() const
{
    return m_keys;
}
