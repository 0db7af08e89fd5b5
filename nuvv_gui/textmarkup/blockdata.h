#pragma once

#include <QPointer>
#include <QStringList>
#include <QTextBlockUserData>

class SyntaxHighlighter;

// The animated emoticons one block has registered with its highlighter, one entry per
// registration; the block owns it, so a deleted block gives its registrations back.
class BlockData : public QTextBlockUserData
{
public:
    explicit BlockData(SyntaxHighlighter* highlighter);
    ~BlockData() override;

    // Registers the new keys before releasing the old ones, so a key held before and after
    // keeps its movie running.
    void setEmoticonKeys(const QStringList& keys);
    QStringList emoticonKeys() const;

private:
    QPointer<SyntaxHighlighter> m_highlighter;
    QStringList m_keys;
};
