#include "syntaxhighlighter.h"

#include "blockdata.h"
#include "emoticoncontroller.h"
#include "giftextobject.h"
#include "textmarkup/emoticonanimationdriver.h"
#include "util/phonenumber.h"
#include "util/sharedresources.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPalette>
#include <QPixmapCache>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>

namespace {

// The bracketed host is bounded: an unbounded scan for its "]" from every "[" made a long
// block quadratic.
const char linkPattern[] =
    R"re((?:(?:(?:(?<scheme>[^\s]{3,6}):(?<hierarchical>//))?)(?<authority>(?:(?<userinfo>(?<user>[^:/?#@\s]+)re"
    R"re()(?::(?<password>[^:/?#@\s]+))?)@)?(?:(?<host>(?<ip6>\[(?:(?:::)?(?:[a-f\d]{1,4})?(?!f\])[^\]\s]{0,64}])|\])|(?)re"
    R"re(<ip4>\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})|(?<domain>[^:/?#@\s\p{M}\p{Z}\p{C}\p{Lm}\p{Lo}\p{S}]+)))?(?)re"
    R"re(::(?<port>\d+))?))?(?<path>/[^?#\s]*)?(?:\?(?<query>[^#\s]*))?(?:#(?<fragment>[^\s]*))?)re";

// Pictures are decoded once for the process: each document would otherwise read and decode
// its own copy at its first paint, and a timeline makes a document for every row it fills.
void shareStillPicture(QTextDocument* document, const QString& path)
{
    QPixmap picture;
    if (!QPixmapCache::find(path, &picture)) {
        if (!picture.load(path))
            return;
        QPixmapCache::insert(path, picture);
    }
    // The name as the document's image handler looks it up.
    const QUrl url(path.startsWith(QLatin1String(":/")) ? QLatin1String("qrc") + path : path);
    document->addResource(QTextDocument::ImageResource, url, picture);
}

const char emailPattern[] = R"re(^(([^/?#\s]*)@([^?/#\s]*))$)re";

const char emojiFamilyPattern[] =
    R"re((?:[\x{2764}\x{1F466}-\x{1F469}\x{1F48B}][\x{200D}\x{FE0F}]{0,2}){1,3}[\x{2764}\x{1F466}-\x{1F469}\x)re"
    R"re({1F48B}])re";

const char emojiPattern[] =
    R"re((?:\x{1F3F3}\x{FE0F}?\x{200D}?\x{1F308}|\x{1F441}\x{FE0F}?\x{200D}?\x{1F5E8}\x{FE0F}?)|[\x{0023}-\x{)re"
    R"re(0039}]\x{FE0F}?\x{20e3}|(?:\x{1F3F4}[\x{E0060}-\x{E00FF}]{1,6})|[\x{1F1E0}-\x{1F1FF}]{2}|(?:[\x{1F46)re"
    R"re(8}\x{1F469}])\x{FE0F}?[\x{1F3FA}-\x{1F3FF}]?\x{200D}?(?:[\x{2695}\x{2696}\x{2708}\x{1F4BB}\x{1F4BC}\)re"
    R"re(x{1F527}\x{1F52C}\x{1F680}\x{1F692}\x{1F33E}-\x{1F3ED}])|[\x{1F468}-\x{1F469}\x{1F9D0}-\x{1F9DF}][\x)re"
    R"re({1F3FA}-\x{1F3FF}]?\x{200D}?[\x{2640}\x{2642}\x{2695}\x{2696}\x{2708}]?\x{FE0F}?|(?:[\x{2764}\x{1F46)re"
    R"re(6}-\x{1F469}\x{1F48B}][\x{200D}\x{FE0F}]{0,2}){1,3}[\x{2764}\x{1F466}-\x{1F469}\x{1F48B}]|(?:[\x{276)re"
    R"re(4}\x{1F466}-\x{1F469}\x{1F48B}]\x{FE0F}?){2,4}|(?:[\x{1f46e}\x{1F468}\x{1F469}\x{1f575}\x{1f471}-\x{)re"
    R"re(1f487}\x{1F645}-\x{1F64E}\x{1F926}\x{1F937}]|[\x{1F460}-\x{1F482}\x{1F3C3}-\x{1F3CC}\x{26F9}\x{1F486)re"
    R"re(}\x{1F487}\x{1F6A3}-\x{1F6B6}\x{1F938}-\x{1F93E}]|\x{1F46F})\x{FE0F}?[\x{1F3FA}-\x{1F3FF}]?\x{200D}?)re"
    R"re([\x{2640}\x{2642}]?\x{FE0F}?|(?:[\x{26F9}\x{261D}\x{270A}-\x{270D}\x{1F385}-\x{1F3CC}\x{1F442}-\x{1F)re"
    R"re(4AA}\x{1F574}-\x{1F596}\x{1F645}-\x{1F64F}\x{1F6A3}-\x{1F6CC}\x{1F918}-\x{1F93E}]\x{FE0F}?[\x{1F3FA})re"
    R"re(-\x{1F3FF}])|(?:[\x{2194}-\x{2199}\x{21a9}-\x{21aa}]\x{FE0F}?|[\x{0023}-\x{002a}\x{3030}\x{303d}]\x{)re"
    R"re(FE0F}?|(?:[\x{1F170}-\x{1F171}]|[\x{1F17E}-\x{1F17F}]|\x{1F18E}|[\x{1F191}-\x{1F19A}]|[\x{1F1E6}-\x{)re"
    R"re(1F1FF}])\x{FE0F}?|\x{24c2}\x{FE0F}?|[\x{3297}\x{3299}]\x{FE0F}?|(?:[\x{1F201}-\x{1F202}]|\x{1F21A}|\)re"
    R"re(x{1F22F}|[\x{1F232}-\x{1F23A}]|[\x{1F250}-\x{1F251}])\x{FE0F}?|[\x{203c}\x{2049}]\x{FE0F}?|[\x{25aa})re"
    R"re(-\x{25ab}\x{25b6}\x{25c0}\x{25fb}-\x{25fe}]\x{FE0F}?|[\x{00a9}\x{00ae}]\x{FE0F}?|[\x{2122}\x{2139}]\)re"
    R"re(x{FE0F}?|\x{1F004}\x{FE0F}?|[\x{2b05}-\x{2b07}\x{2b1b}-\x{2b1c}\x{2b50}\x{2b55}]\x{FE0F}?|[\x{231a}-)re"
    R"re(\x{231b}\x{2328}\x{23cf}\x{23e9}-\x{23f3}\x{23f8}-\x{23fa}]\x{FE0F}?|\x{1F0CF}|[\x{2934}\x{2935}]\x{)re"
    R"re(FE0F}?)|[\x{2700}-\x{27bf}]\x{FE0F}?|[\x{1F000}-\x{1F6FF}\x{1F900}-\x{1F9FF}]\x{FE0F}?|[\x{2600}-\x{)re"
    R"re(26ff}]\x{FE0F}?|[\x{0030}-\x{0039}]\x{FE0F})re";

// The emoticon codes of the text pattern; the catalogue's own codes join them.
const char* const patternEmoticonCodes[] = {
        "(heartbreak)", "(facepalm)", "(cocktail)", "(dreaming)", "(thismuch)", "(rainbow)", "(praying)",
        "(cheers)", "(flower)", "(giggle)", "(shower)", "(winter)", "(police)", "(think)",
        "(drool)", "(party)", "(angel)", "(hurry)", "(silly)", "(heart)", "(evil)",
        "(love)", "(whew)", "(puke)", "(nerd)", "(cake)", "(sigh)", "(clap)",
        "(idea)", "d-_-b", ">>:(", "(call)", "(hug)", "(nod)", "(bye)",
        "*-)", "(no)", "|-)", ":))", "(-|", ":-#", "=))",
        "|||", "8-)", "(y)", "(t)", "(n)", ":)", ":@",
        ";)", ":(", ":*", ";(", ":|", ":$", ":p",
        ":d", ":o",
};

// Longer than any telephone number with its formatting.
const int longestPhoneNumberText = 64;

QSet<QString>& topLevelDomains()
{
    static QSet<QString> domains;
    return domains;
}

void loadTopLevelDomains()
{
    QSet<QString>& domains = topLevelDomains();
    if (!domains.isEmpty())
        return;
    nuvvSharedInitResources();
    QFile file(QStringLiteral(":/nuvv_shared/util/resources/tlds-alpha-by-domain.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    while (!file.atEnd()) {
        const QString domain = QString::fromUtf8(file.readLine().simplified());
        if (!domain.isEmpty())
            domains.insert(domain);
    }
}

bool isEdgePunctuation(QChar c)
{
    static const QString edges = QStringLiteral("!?,.:;\\\"'`[]{}()<>");
    return edges.contains(c);
}

// Addresses open in the browser or the mail program only for these; "tel" comes from the
// telephone pass.
bool isLinkScheme(const QString& scheme)
{
    static const QSet<QString> schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                       QStringLiteral("mailto"), QStringLiteral("tel")};
    return schemes.contains(scheme);
}

// Letters first, then letters, digits, "+", "-" and ".": a run that merely ends in a scheme,
// such as a picture before "http", names none.
bool isSchemeName(const QString& scheme)
{
    static const QRegularExpression name(QStringLiteral("^[a-z][a-z\\d+.-]*$"), QRegularExpression::CaseInsensitiveOption);
    return name.match(scheme).hasMatch();
}

// Compiling the patterns takes longer than highlighting a message: every highlighter
// shares one compiled copy of each (copies of an expression share its compiled form).
QRegularExpression expression(const QString& pattern)
{
    static QHash<QString, QRegularExpression> compiled;
    auto known = compiled.constFind(pattern);
    if (known == compiled.cend())
        known = compiled.insert(pattern, QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption
                                                                     | QRegularExpression::UseUnicodePropertiesOption));
    return known.value();
}

// The pattern's codes and the catalogue's, longest first so that no code hides a longer
// one starting the same way.
QString buildEmoticonPattern(const QStringList& catalogueKeys)
{
    QStringList codes;
    QSet<QString> folded;
    for (const char* code : patternEmoticonCodes) {
        codes.append(QString::fromLatin1(code));
        folded.insert(codes.constLast().toCaseFolded());
    }
    for (const QString& key : catalogueKeys) {
        if (!key.isEmpty() && !folded.contains(key.toCaseFolded())) {
            codes.append(key);
            folded.insert(key.toCaseFolded());
        }
    }
    std::stable_sort(codes.begin(), codes.end(),
                     [](const QString& a, const QString& b) { return a.length() > b.length(); });
    for (QString& code : codes)
        code = QRegularExpression::escape(code);
    return QLatin1Char('(') + codes.join(QLatin1Char('|')) + QLatin1Char(')');
}

// Built again only when the catalogue's codes change: every message of a timeline has a
// highlighter of its own, and building the pattern took a quarter of filling a row.
QString emoticonPattern(const EmoticonController* catalogue)
{
    static QStringList builtKeys;
    static QString built;
    const QStringList keys =
        catalogue ? catalogue->emoticonsOfCategory(EmoticonV2::Category::Emoticons) : QStringList();
    if (built.isEmpty() || keys != builtKeys) {
        builtKeys = keys;
        built = buildEmoticonPattern(keys);
    }
    return built;
}

// Lone surrogates become U+FFFD: the expressions need valid UTF-16, and positions stay.
QString matchableText(const QString& text)
{
    QString work = text;
    for (int i = 0; i < work.size(); ++i) {
        const QChar c = work.at(i);
        if (c.isHighSurrogate() && i + 1 < work.size() && work.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            work[i] = QChar::ReplacementCharacter;
    }
    return work;
}

QTextCharFormat linkFormat(const QUrl& url)
{
    QTextCharFormat format;
    format.setForeground(QGuiApplication::palette().brush(QPalette::Current, QPalette::Link));
    format.setFontUnderline(true);
    format.setToolTip(url.toString());
    format.setAnchor(true);
    format.setAnchorHref(url.toString());
    return format;
}

// True when the range already carries exactly this format; marking it again would only
// add to the undo history.
bool hasFormat(const QTextBlock& block, int from, int to, const QTextCharFormat& format)
{
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.position() + fragment.length() <= from || fragment.position() >= to)
            continue;
        if (fragment.charFormat() != format)
            return false;
    }
    return true;
}

// The index after the last symbol or control character (pictures, emoji), 0 when none.
int endOfLastSymbol(const QStringRef& text)
{
    int end = 0;
    for (int i = 0; i < text.size(); ++i) {
        uint codePoint = text.at(i).unicode();
        int length = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            length = 2;
        }
        const QChar::Category category = QChar::category(codePoint);
        if (category >= QChar::Other_Control && category <= QChar::Other_NotAssigned)
            end = i + length;
        else if (category >= QChar::Symbol_Math && category <= QChar::Symbol_Other)
            end = i + length;
        i += length - 1;
    }
    return end;
}

bool isKnown(const EmoticonInfo& info)
{
    return !info.key.isEmpty() && info.category != EmoticonV2::Category::Invalid;
}

} // namespace

// The changes of one run form one undo step with the edit that typed the text, so one undo
// takes back both. The step opens at the first change: a run that changes nothing leaves
// the undo history alone.
class SyntaxHighlighter::BlockEdit
{
public:
    explicit BlockEdit(const QTextBlock& block)
        : m_cursor(block)
    {
    }

    ~BlockEdit() { finish(); }

    QTextCursor& cursor()
    {
        if (!m_open) {
            m_cursor.joinPreviousEditBlock();
            m_open = true;
        }
        return m_cursor;
    }

    void finish()
    {
        if (m_open)
            m_cursor.endEditBlock();
        m_open = false;
    }

private:
    QTextCursor m_cursor;
    bool m_open = false;
};

SyntaxHighlighter::SyntaxHighlighter(int flags, QTextDocument* document, EmoticonAnimationDriver* driver)
    : QSyntaxHighlighter(document)
    , m_driver(driver)
    , m_linkExpression(expression(QString::fromUtf8(linkPattern)))
    , m_emailExpression(expression(QString::fromUtf8(emailPattern)))
    , m_emoticonExpression(expression(emoticonPattern(driver ? driver->controller() : nullptr)))
    , m_emojiExpression(expression(QString::fromUtf8(emojiPattern)))
    , m_emojiFamilyExpression(expression(QString::fromUtf8(emojiFamilyPattern)))
    , m_flags(flags)
{
    // A document without a layout reports no changes, and nothing would be highlighted.
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    if ((m_flags & AnimateEmoticons) && driver)
        layout->registerHandler(AnimatedEmoticonObject, new GifTextObject(driver, this));
    loadTopLevelDomains();
}

SyntaxHighlighter::~SyntaxHighlighter()
{
    if (!(m_flags & AnimateEmoticons) || !m_driver)
        return;
    for (auto it = m_animatedCounts.cbegin(); it != m_animatedCounts.cend(); ++it) {
        for (int i = 0; i < it.value(); ++i)
            m_driver->removeEmoticon(it.key());
    }
    m_animatedCounts.clear();
}

int SyntaxHighlighter::flags() const
{
    return m_flags;
}

void SyntaxHighlighter::setHighlight(int position, int length, const QTextCharFormat& format)
{
    if (position == m_highlightPosition && length == m_highlightLength && format == m_highlightFormat)
        return;
    m_highlightPosition = position;
    m_highlightLength = length;
    m_highlightFormat = format;
    rehighlight();
}

bool SyntaxHighlighter::hasAnimatedEmoticons() const
{
    return !m_animatedCounts.isEmpty();
}

int SyntaxHighlighter::animatedEmoticonCount(const QString& key) const
{
    return m_animatedCounts.value(key);
}

void SyntaxHighlighter::registerEmoticon(const QString& key)
{
    if (!(m_flags & AnimateEmoticons))
        return;
    if (m_driver)
        m_driver->addEmoticon(key);
    ++m_animatedCounts[key];
}

void SyntaxHighlighter::releaseEmoticon(const QString& key)
{
    if (!(m_flags & AnimateEmoticons))
        return;
    const auto it = m_animatedCounts.find(key);
    // Only what this highlighter registered is given back.
    if (it == m_animatedCounts.end())
        return;
    if (--it.value() <= 0)
        m_animatedCounts.erase(it);
    if (m_driver)
        m_driver->removeEmoticon(key);
}

void SyntaxHighlighter::highlightBlock(const QString& text)
{
    // The edits below make the document ask for this block again; that request finds
    // nothing left to do and is skipped.
    if (m_flags == 0 || m_highlighting)
        return;
    if (text.isEmpty()) {
        // A block emptied by the user gives back what its pictures held.
        if (m_flags & AnimateEmoticons)
            updateBlockData(QStringList());
        return;
    }
    QScopedValueRollback<bool> guard(m_highlighting, true);

    BlockEdit edit(currentBlock());
    const int blockPosition = currentBlock().position();
    QString work = matchableText(text);
    // Undo and redo bring earlier text back as it was: changing it then would push a new
    // step, drop the steps still to redo and make undo go round in circles. A plain edit
    // has emptied the redo history by the time it is highlighted.
    const bool replaying = document()->isRedoAvailable();

    if ((m_flags & HighlightLinks) && !replaying)
        markLinks(edit, blockPosition, work);
    if ((m_flags & HighlightPhoneNumbers) && !replaying)
        markPhoneNumber(edit, blockPosition, work);
    if ((m_flags & HighlightEmoticons) && m_driver) {
        QStringList animatedKeys;
        if (m_flags & AnimateEmoticons)
            animatedKeys = animatedKeysInBlock();
        if (!replaying)
            animatedKeys += insertPictures(m_emoticonExpression, true, edit, blockPosition, work);
        if (m_flags & AnimateEmoticons)
            updateBlockData(animatedKeys);
    }
    if ((m_flags & HighlightEmoji) && m_driver && !replaying) {
        insertPictures(m_emojiFamilyExpression, false, edit, blockPosition, work);
        insertPictures(m_emojiExpression, false, edit, blockPosition, work);
    }
    edit.finish();

    // After the edit: ending it may have reformatted the block.
    const int start = m_highlightPosition - blockPosition;
    if (start >= 0 && start < work.length())
        setFormat(start, m_highlightLength, m_highlightFormat);
}

void SyntaxHighlighter::markLinks(BlockEdit& edit, int blockPosition, QString& work)
{
    const QSet<QString>& domains = topLevelDomains();
    // The matches read a copy of the text as it was: a match shares its subject, and
    // blanking an address in a text a match still shared copied the whole block per address.
    // The blanked ranges lie before the next search, which never looks back.
    const QString subject = work;
    int from = 0;
    while (from < subject.size()) {
        // The text was made valid UTF-16 once; checking it again per match made long blocks quadratic.
        const QRegularExpressionMatch match = m_linkExpression.match(subject, from, QRegularExpression::NormalMatch,
                                                                     QRegularExpression::DontCheckSubjectStringMatchOption);
        if (!match.hasMatch())
            break;
        const int matchStart = match.capturedStart();
        int matchEnd = match.capturedEnd();
        if (matchEnd == matchStart) {
            from = matchEnd + 1;
            continue;
        }
        // Pictures, emoji and other symbols end a user part: the address starts after
        // them, so a run over the pictures finds the same address as the run over the codes.
        const int symbolEnd = endOfLastSymbol(match.capturedRef(QStringLiteral("userinfo")));
        if (symbolEnd > 0) {
            from = match.capturedStart(QStringLiteral("userinfo")) + symbolEnd;
            continue;
        }
        from = matchEnd;
        // An address that is no link still keeps its codes as text: "mailto:x@y.z" holds no ":x".
        bool blank = match.capturedLength(QStringLiteral("userinfo")) > 0
            || (match.capturedLength(QStringLiteral("hierarchical")) > 0
                && isSchemeName(match.captured(QStringLiteral("scheme"))));
        const auto blankMatch = qScopeGuard([&] {
            if (blank)
                work.replace(matchStart, matchEnd - matchStart, QString(matchEnd - matchStart, QLatin1Char(' ')));
        });
        const int authorityStart = match.capturedStart(QStringLiteral("authority"));
        const int authorityEnd = match.capturedEnd(QStringLiteral("authority"));
        // A picture in the path ends the address.
        const int objectAt = work.midRef(matchStart, matchEnd - matchStart).indexOf(QChar::ObjectReplacementCharacter);
        if (objectAt >= 0)
            matchEnd = matchStart + objectAt;
        const QString scheme = match.captured(QStringLiteral("scheme")).toLower();
        const bool hierarchical = !match.captured(QStringLiteral("hierarchical")).isEmpty();

        QString value = work.mid(matchStart, matchEnd - matchStart);
        if (value.isEmpty())
            continue;
        const int lead = isEdgePunctuation(value.at(0)) ? 1 : 0;
        const int trail = isEdgePunctuation(value.at(value.size() - 1)) ? 1 : 0;
        if (lead + trail >= value.size())
            continue;
        value = value.mid(lead, value.size() - lead - trail);

        // The edge characters come off the authority only where it reaches the edge: a
        // full stop after a path says nothing about the host.
        QString authority;
        if (authorityStart >= 0) {
            const int first = authorityStart + (authorityStart == matchStart ? lead : 0);
            const int last = qMin(authorityEnd, matchEnd) - (authorityEnd >= matchEnd ? trail : 0);
            authority = work.mid(first, qMax(0, last - first)).toLower();
        }
        bool knownDomain = false;
        if (!authority.isEmpty()) {
            const QString topLevel = QString::fromUtf8(authority.section(QLatin1Char('.'), -1, -1).toUtf8().trimmed());
            knownDomain = topLevel != authority && domains.contains(topLevel);
        }
        if (!knownDomain)
            knownDomain = !scheme.isEmpty() && hierarchical && !match.captured(QStringLiteral("host")).isEmpty();
        if (!knownDomain)
            continue;

        if (scheme.isEmpty() && m_emailExpression.match(authority).hasMatch()
            && !value.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
            value = QStringLiteral("mailto:%0").arg(value);

        const QUrl url = QUrl::fromUserInput(value);
        if (!url.isValid() || !isLinkScheme(url.scheme()))
            continue;
        const QTextCharFormat format = linkFormat(url);
        const int from = blockPosition + matchStart + lead;
        const int to = blockPosition + matchEnd - trail;
        if (!hasFormat(currentBlock(), from, to, format)) {
            QTextCursor& cursor = edit.cursor();
            cursor.setPosition(from);
            cursor.setPosition(to, QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
        blank = true;
    }
}

void SyntaxHighlighter::markPhoneNumber(BlockEdit& edit, int blockPosition, QString& work)
{
    if (work.trimmed().isEmpty() || work.size() > longestPhoneNumberText)
        return;
    if (PhoneNumber::validate(work, QString()) != PhoneNumber::NoError)
        return;
    const QUrl url = QUrl::fromUserInput(QStringLiteral("tel:%0").arg(work));
    if (!url.isValid())
        return;
    const QTextCharFormat format = linkFormat(url);
    if (!hasFormat(currentBlock(), blockPosition, blockPosition + work.size(), format)) {
        QTextCursor& cursor = edit.cursor();
        cursor.setPosition(blockPosition);
        cursor.setPosition(blockPosition + work.size(), QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
    work.fill(QLatin1Char(' '));
}

QStringList SyntaxHighlighter::insertPictures(const QRegularExpression& expression, bool emoticons,
                                              BlockEdit& edit, int blockPosition, QString& work)
{
    const EmoticonController* catalogue = m_driver ? m_driver->controller() : nullptr;
    if (!catalogue)
        return {};
    QStringList animatedKeys;
    int offset = 0;
    // The matches are found in the text as it was when the pass began.
    QRegularExpressionMatchIterator matches = expression.globalMatch(QString(work));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const int length = match.capturedLength();
        if (length == 0)
            continue;
        const EmoticonInfo info = catalogue->emoticon(match.captured());
        if (!isKnown(info))
            continue;
        const int start = match.capturedStart() - offset;
        offset += length - 1;

        QTextImageFormat format;
        format.setToolTip(EmoticonController::toolTip(info));
        // Every picture takes the size the animations are drawn at, whatever its file's size.
        const QSizeF size = m_driver->emoticonSize();
        format.setWidth(size.width());
        format.setHeight(size.height());
        if (emoticons) {
            format.setProperty(EmoticonKey, info.key);
            const QString animatedPath = EmoticonController::animatedImagePath(info);
            if (!animatedPath.isEmpty() && (m_flags & AnimateEmoticons)) {
                animatedKeys.append(info.key);
                format.setName(animatedPath);
                format.setObjectType(AnimatedEmoticonObject);
            } else {
                format.setName(EmoticonController::imagePath(info));
            }
        } else {
            format.setName(EmoticonController::imagePath(info));
            format.setProperty(EmojiKey, info.key);
        }
        QTextCursor& cursor = edit.cursor();
        if (format.objectType() != AnimatedEmoticonObject)
            shareStillPicture(cursor.document(), format.name());
        cursor.setPosition(blockPosition + start);
        cursor.setPosition(blockPosition + start + length, QTextCursor::KeepAnchor);
        cursor.insertImage(format);
        work.replace(start, length, QLatin1Char(' '));
    }
    return animatedKeys;
}

QStringList SyntaxHighlighter::animatedKeysInBlock() const
{
    // One entry per picture: adjacent equal pictures share one format range.
    QStringList keys;
    const QTextBlock block = currentBlock();
    const QString blockText = block.text();
    for (const QTextLayout::FormatRange& range : block.textFormats()) {
        if (range.format.objectType() != AnimatedEmoticonObject)
            continue;
        const QString key = range.format.property(EmoticonKey).toString();
        const int pictures = blockText.midRef(range.start, range.length).count(QChar::ObjectReplacementCharacter);
        for (int i = 0; i < pictures; ++i)
            keys.append(key);
    }
    return keys;
}

void SyntaxHighlighter::updateBlockData(const QStringList& animatedKeys)
{
    auto* data = dynamic_cast<BlockData*>(currentBlockUserData());
    if (!data) {
        if (animatedKeys.isEmpty())
            return;
        data = new BlockData(this);
        setCurrentBlockUserData(data);
    }
    data->setEmoticonKeys(animatedKeys);
}
