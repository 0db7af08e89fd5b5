/*
 * Sizes and paints inline objects for the text layout. Those of type AnimatedEmoticonObject take
 * their size and frame from the driver while it exists; other types go to the handler the layout
 * holds for ImageObject. That handler can also stand in for an animated emoticon, whose format is
 * an image format carrying a file name.
 */
#include "giftextobject.h"

#include "syntaxhighlighter.h"
#include "textmarkup/emoticonanimationdriver.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

namespace {

QTextObjectInterface* imageHandler(QTextDocument* doc)
{
    return doc->documentLayout()->handlerForObject(QTextFormat::ImageObject);
}

} // namespace

GifTextObject::GifTextObject(EmoticonAnimationDriver* driver, QObject* parent)
    : QObject(parent)
    , m_driver(driver)
{
}

QSizeF GifTextObject::intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format)
{
    if (format.objectType() == SyntaxHighlighter::AnimatedEmoticonObject && m_driver)
        return m_driver->emoticonSize();
    QTextObjectInterface* handler = imageHandler(doc);
    // Without an image handler the size is invalid, with -1 for both width and height.
    return handler ? handler->intrinsicSize(doc, posInDocument, format) : QSizeF();
}

void GifTextObject::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                               const QTextFormat& format)
{
    if (format.objectType() == SyntaxHighlighter::AnimatedEmoticonObject && m_driver) {
        // A null frame, as when no movie plays for the key, falls through to the image handler.
        const QPixmap frame = m_driver->currentPixmap(format.property(SyntaxHighlighter::EmoticonKey).toString());
        // Frames are drawn at the object's size: the GIFs are larger than the text line.
        if (!frame.isNull()) {
            painter->drawPixmap(rect, frame, QRectF(frame.rect()));
            return;
        }
    }
    if (QTextObjectInterface* handler = imageHandler(doc))
        handler->drawObject(painter, rect, doc, posInDocument, format);
}
