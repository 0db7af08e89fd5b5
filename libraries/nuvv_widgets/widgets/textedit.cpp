#include "widgets/textedit.h"

#include "util/apppath.h"
#include "util/boundedimage.h"
#include "util/clock.h"
#include "util/filewrite.h"
#include "util/logging.h"
#include "util/pictureloader.h"
#include "util/textsanitizing.h"
#include "widgets/textlength.h"
#include "widgets/widgetutils.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QUrl>

#include <cmath>

namespace {

QImage imageFromData(const QVariant& data)
{
    if (data.userType() == QMetaType::QPixmap)
        return qvariant_cast<QPixmap>(data).toImage();
    return data.value<QImage>();
}

// The picture bytes another program offers, in the first picture format it names; none for a
// picture this program put on the clipboard, which is held decoded.
QByteArray offeredPictureBytes(const QMimeData* source)
{
    for (const QString& format : source->formats()) {
        if (!format.startsWith(QLatin1String("image/")))
            continue;
        const QByteArray bytes = source->data(format);
        if (!bytes.isEmpty())
            return bytes;
    }
    return QByteArray();
}

// JPEG has no transparency; transparent parts would turn black.
QImage onWhite(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.setDevicePixelRatio(image.devicePixelRatio());
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
}

// "IMG_<local date and time>.jpg" in the folder; a number is added when two pictures come
// within the same millisecond, so the first one is not overwritten.
QString pictureFilePath(const QString& folder)
{
    const QString stamp = Clock::nowUtc().toLocalTime().toString(QStringLiteral("ddMMyyyy_hhmmsszzz"));
    QString path = folder + QLatin1Char('/') + QStringLiteral("IMG_%1.jpg").arg(stamp);
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = folder + QLatin1Char('/') + QStringLiteral("IMG_%1_%2.jpg").arg(stamp).arg(n);
    return path;
}

} // namespace

TextEdit::TextEdit(QWidget* parent)
    : QTextEdit(parent)
{
    WidgetUtils::setBackgroundColor(viewport(), Qt::transparent);
    connect(document(), &QTextDocument::contentsChanged, this, &TextEdit::onContentsChanged);
}

bool TextEdit::autoResize() const
{
    return m_autoResize;
}

void TextEdit::setAutoResize(bool autoResize)
{
    if (m_autoResize == autoResize)
        return;
    m_autoResize = autoResize;
    updateTextEditGeometry();
}

int TextEdit::maximumAutoHeight() const
{
    return m_maximumAutoHeight;
}

void TextEdit::setMaximumAutoHeight(int height)
{
    if (m_maximumAutoHeight == height)
        return;
    m_maximumAutoHeight = height;
    updateTextEditGeometry();
}

int TextEdit::maxLength() const
{
    return m_maxLength;
}

void TextEdit::setMaxLength(int length)
{
    if (m_maxLength == length)
        return;
    m_maxLength = length;
    enforceMaxLength();
}

void TextEdit::onContentsChanged()
{
    enforceMaxLength();
    // While the content is taller than the limit and the editor already stands at it, there
    // is nothing to recompute; a jump past the limit from below still grows the editor.
    if (m_autoResize &&
        (qRound(document()->size().height()) <= m_maximumAutoHeight || m_lastHeight < m_maximumAutoHeight))
        updateTextEditGeometry();
}

void TextEdit::enforceMaxLength()
{
    QTextDocument* doc = document();
    const int textLength = doc->characterCount() - 1;
    if (m_maxLength <= 0 || textLength <= m_maxLength)
        return;
    // The cut is always at the end, wherever the text came in.
    QTextCursor cursor(doc);
    cursor.setPosition(TextLength::fitting(doc->toRawText(), m_maxLength));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.endEditBlock();
}

void TextEdit::updateTextEditGeometry()
{
    if (!m_autoResize)
        return;
    QTextDocument* doc = document();
    const qreal textWidth = doc->textWidth();
    doc->setTextWidth(width());
    const int contentHeight = qRound(doc->size().height());
    doc->setTextWidth(textWidth);
    const int height = qMin(int(std::floor(contentHeight + 2 * doc->documentMargin())), m_maximumAutoHeight);
    if (height == m_lastHeight)
        return;
    m_lastHeight = height;
    setFixedHeight(height);
}

void TextEdit::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (enter && (modifiers == Qt::NoModifier || modifiers == Qt::KeypadModifier)) {
        event->accept();
        emit returnPressed();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void TextEdit::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    updateTextEditGeometry();
}

QMimeData* TextEdit::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    const QTextBlock lastBlock = document()->findBlock(end);

    QString text;
    for (QTextBlock block = document()->findBlock(start); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int fragmentStart = fragment.position();
            const int fragmentEnd = fragmentStart + fragment.length();
            if (fragmentEnd <= start || fragmentStart >= end)
                continue;
            const int from = qMax(start, fragmentStart) - fragmentStart;
            const int to = qMin(end, fragmentEnd) - fragmentStart;
            const QString fragmentText = fragment.text();
            const QTextCharFormat format = fragment.charFormat();
            if (fragmentText.contains(QChar::ObjectReplacementCharacter) && format.isImageFormat()) {
                QString code = format.property(ImageText).toString();
                if (code.isEmpty())
                    code = format.property(ImageFallbackText).toString();
                text += code.repeated(to - from);
            } else {
                // Shift+Return breaks are line separators in the document; elsewhere they are
                // line feeds.
                text += fragmentText.mid(from, to - from).replace(QChar::LineSeparator, QLatin1Char('\n'));
            }
        }
        text += QLatin1Char('\n');
        if (block == lastBlock)
            break;
    }

    auto* data = new QMimeData;
    data->setText(text.trimmed());
    return data;
}

void TextEdit::insertFromMimeData(const QMimeData* source)
{
    if (source->hasText()) {
        QString text = Util::sanitizeText(source->text());
        // More than the limit can never stay; dropping it here spares laying it out.
        if (m_maxLength > 0)
            text.truncate(TextLength::fitting(text, m_maxLength));
        QTextCursor cursor = textCursor();
        cursor.insertFragment(QTextDocumentFragment::fromPlainText(text));
        setTextCursor(cursor);
        ensureCursorVisible();
        return;
    }
    const QByteArray bytes = offeredPictureBytes(source);
    if (!bytes.isEmpty()) {
        // Another program's picture is checked and decoded on the pool: a hostile one could
        // hold the window for a long time. It lands where the paste was, however the text moved.
        auto* loader = new PictureLoader(this);
        connect(loader, &PictureLoader::loaded, this, [this, loader, at = textCursor()](const QString&, const QImage& image) {
            loader->deleteLater();
            insertImage(at, image);
        });
        loader->loadData(QString(), bytes, QSize(BoundedImage::maxSide, BoundedImage::maxSide));
        return;
    }
    if (source->hasImage()) {
        insertImage(textCursor(), imageFromData(source->imageData()));
        return;
    }
    QTextEdit::insertFromMimeData(source);
}

void TextEdit::insertImage(QTextCursor cursor, const QImage& image)
{
    if (image.isNull()) {
        qCWarning(lcWidgets) << "Pasted picture could not be read";
        return;
    }
    const QString folder = Util::appPath(Util::PrintScreens);
    if (folder.isEmpty()) {
        qCWarning(lcWidgets) << "No folder for pasted pictures";
        return;
    }
    const QString path = pictureFilePath(folder);
    if (Util::saveImageWhole(onWhite(image), path, "JPG") != Util::WriteFailure::None) {
        qCWarning(lcWidgets) << "Cannot save pasted picture" << path;
        return;
    }
    const QString url = QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded(QUrl::FullyEncoded));
    // The user's cursor follows the picture unless it moved away while the picture was read.
    const bool follow = textCursor() == cursor;
    cursor.insertHtml(QStringLiteral("<img width=\"100\" height=\"100\" src=\"%0\"/>").arg(url));
    if (follow) {
        setTextCursor(cursor);
        ensureCursorVisible();
    }
}
