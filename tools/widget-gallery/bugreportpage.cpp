/*
 * Embeds the real report dialog in a gallery page and fills it with a subject, a description and
 * two attachments. The attachments are generated on disk first, because the attachment widget is
 * handed file paths.
 */
#include "bugreportpage.h"

#include "attachmentwidget.h"
#include "sendreportdialog.h"
#include "util/apppath.h"
#include "widgets/textedit.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPainter>

namespace {

// Two files in the gallery's throw-away folder to attach: a picture and a text.
QStringList demoFiles()
{
    const QDir folder(Util::appPath(Util::Temp));
    const QString picture = folder.filePath(QStringLiteral("frozen-window.png"));
    QImage image(480, 360, QImage::Format_RGB32);
    image.fill(QColor(0x3b, 0x6e, 0xa5));
    QPainter painter(&image);
    painter.fillRect(40, 40, 400, 60, QColor(0xf6, 0xf6, 0xf6));
    painter.fillRect(40, 130, 250, 190, QColor(0xe0, 0x8a, 0x3c));
    // The painter has to let go of the image before it is saved.
    painter.end();
    image.save(picture);
    const QString notes = folder.filePath(QStringLiteral("steps-to-reproduce.pdf"));
    QFile file(notes);
    // The content is 18000 filler bytes; only the name and the size matter here. The path is
    // returned even if the file can't be opened.
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(18000, 'x'));
    return {picture, notes};
}

} // namespace

BugReportPage::BugReportPage(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* dialog = new SendReportDialog(this);
    // A dialog is a window of its own by default; plain widget flags let it sit inside the page's
    // layout.
    dialog->setWindowFlags(Qt::Widget);
    dialog->setConnected(true);
    // findChild() searches by type and gives null if there is no match, so the dialog must contain
    // a QLineEdit, and a TextEdit for the next line.
    dialog->findChild<QLineEdit*>()->setText(tr("The chat list stays empty"));
    dialog->findChild<TextEdit*>()->setPlainText(tr("After signing in, no chat is shown until I restart."));
    dialog->attachmentWidget()->addFiles(demoFiles());
    layout->addWidget(dialog);
    layout->addStretch(1);
}
