#pragma once

#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTextFormat>

class EmoticonAnimationDriver;

// Marks a document up in place: web and e-mail addresses and, on request, a block that is
// one telephone number become anchors; emoticon codes and emoji become inline pictures,
// animated ones drawn with the driver's frames. Unlike an ordinary highlighter it edits the
// document itself; only the search overlay is a display format.
class SyntaxHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    enum HighlightFlag {
        HighlightLinks = 0x01,
        HighlightEmoticons = 0x02,
        HighlightEmoji = 0x04,
        AnimateEmoticons = 0x08,
        HighlightPhoneNumbers = 0x10,
    };
    // Image format properties holding the catalogue key of an emoticon and of an emoji.
    enum KeyProperty { EmoticonKey = 1, EmojiKey = 2 };
    enum { AnimatedEmoticonObject = QTextFormat::UserObject + 1 };

    // The document owns the highlighter; the driver may be null (no pictures then).
    SyntaxHighlighter(int flags, QTextDocument* document, EmoticonAnimationDriver* driver);
    ~SyntaxHighlighter() override;

    int flags() const;
    // Paints a display-only format over a document range, for the find bar.
    void setHighlight(int position, int length, const QTextCharFormat& format);
    bool hasAnimatedEmoticons() const;
    // How many registrations of the key this highlighter holds in the driver.
    int animatedEmoticonCount(const QString& key) const;

    void registerEmoticon(const QString& key);
    void releaseEmoticon(const QString& key);

protected:
    void highlightBlock(const QString& text) override;

private:
    class BlockEdit;

    void markLinks(BlockEdit& edit, int blockPosition, QString& work);
    void markPhoneNumber(BlockEdit& edit, int blockPosition, QString& work);
    // Replaces each catalogue match of the expression by a picture; returns the keys of
    // the animated ones inserted.
    QStringList insertPictures(const QRegularExpression& expression, bool emoticons, BlockEdit& edit,
                               int blockPosition, QString& work);
    QStringList animatedKeysInBlock() const;
    void updateBlockData(const QStringList& animatedKeys);

    QPointer<EmoticonAnimationDriver> m_driver;
    QRegularExpression m_linkExpression;
    QRegularExpression m_emailExpression;
    QRegularExpression m_emoticonExpression;
    QRegularExpression m_emojiExpression;
    QRegularExpression m_emojiFamilyExpression;
    QHash<QString, int> m_animatedCounts;
    QTextCharFormat m_highlightFormat;
    int m_flags;
    int m_highlightPosition = -1;
    int m_highlightLength = 0;
    bool m_highlighting = false;
};
