#pragma once

#include <QObject>
#include <QPointer>
#include <QTextObjectInterface>

class EmoticonAnimationDriver;

// Draws the animated emoticons of a document with the driver's current frames; without a
// driver the document's own image handler draws the still picture.
class GifTextObject : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    GifTextObject(EmoticonAnimationDriver* driver, QObject* parent);

    QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                    const QTextFormat& format) override;

private:
    QPointer<EmoticonAnimationDriver> m_driver;
};
