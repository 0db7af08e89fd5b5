/*
 * Collects a name, a description and attachments for a problem report and hands them to the
 * controller, which does the sending. updateState() derives the state of button, spinner and label
 * from the controller and the fields, and runs after edits, connection changes and controller
 * signals. For a screenshot the dialog hides, a separate view grabs the screen, and
 * screenshotFinished() adds the picture as a temporary file. Success closes the dialog; a failed
 * report leaves it open with its texts in place.
 */
#include "sendreportdialog.h"

#include "attachmentwidget.h"
#include "screenshotview.h"
#include "sendreportcontroller.h"

#include "util/apppath.h"
#include "util/filewrite.h"
#include "util/fonts.h"
#include "util/formatting.h"
#include "widgets/button.h"
#include "widgets/spinner.h"
#include "widgets/textedit.h"
#include "widgets/widgetutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QTemporaryFile>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The size the dialog keeps at least, where the screen has the room.
constexpr QSize preferredMinimum(530, 560);

} // namespace

// The screenshot view gets no parent, so it is a window of its own that can show while the dialog
// is hidden; the destructor has to delete it.
SendReportDialog::SendReportDialog(QWidget* parent)
    : QDialog(parent)
    , m_screenshotView(new ScreenshotView)
    , m_controller(new SendReportController(maxArchiveSize, this))
    , m_spinner(new Spinner(Spinner::RotatingSpinner, QSize(50, 50), this))
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_spinner->setBackgroundColor(QColor(80, 80, 80, 80));
    m_spinner->setTextVisible(false);
    m_spinner->hide();

    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    auto* title = new QLabel(tr("Report a problem"), content);
    title->setFont(Fonts::bold15());
    WidgetUtils::setBackgroundColor(title, QColor(QStringLiteral("#23272f")));
    contentLayout->addWidget(title);
    const QString appName = QCoreApplication::applicationName();
    auto* advice = new QLabel(tr("We recommend using the \"Reset %1\" option from the Help menu, as this may help "
                                 "improve the functionality of %1 by clearing local files and settings.")
                                  .arg(appName),
                              content);
    advice->setFont(Fonts::normal10());
    WidgetUtils::setBackgroundColor(advice, QColor(QStringLiteral("#23272f")));
    advice->setWordWrap(true);
    contentLayout->addWidget(advice);
    auto* note = new QLabel(tr("Note: none of your personal files will be deleted in the process."), content);
    note->setFont(Fonts::normal8());
    contentLayout->addWidget(note);
    contentLayout->addSpacing(10);

    auto* nameCaption = new QLabel(caption(tr("Name your problem"), tr("(Mandatory)")), content);
    nameCaption->setObjectName(QStringLiteral("nameCaption"));
    nameCaption->setFont(Fonts::bold10());
    contentLayout->addWidget(nameCaption);
    m_nameEdit = new QLineEdit(content);
    QPalette namePalette = m_nameEdit->palette();
    namePalette.setColor(QPalette::All, QPalette::Base, QColor(QStringLiteral("#F6F6F6")));
    m_nameEdit->setPalette(namePalette);
    m_nameEdit->setFixedHeight(36);
    m_nameEdit->setMaxLength(100);
    contentLayout->addWidget(m_nameEdit);

    auto* descriptionCaption = new QLabel(caption(tr("Tell us what is wrong"), tr("(Mandatory)")), content);
    descriptionCaption->setObjectName(QStringLiteral("descriptionCaption"));
    descriptionCaption->setFont(Fonts::bold10());
    contentLayout->addWidget(descriptionCaption);
    m_descriptionEdit = new TextEdit(content);
    m_descriptionEdit->setMaximumHeight(100);
    m_descriptionEdit->setMaxLength(5000);
    m_descriptionEdit->setAcceptRichText(false);
    m_descriptionEdit->setProperty("nuvv_plain", true);
    QPalette descriptionPalette = m_descriptionEdit->palette();
    descriptionPalette.setColor(QPalette::All, QPalette::Base, QColor(QStringLiteral("#F6F6F6")));
    m_descriptionEdit->setPalette(descriptionPalette);
    contentLayout->addWidget(m_descriptionEdit);

    m_attachmentWidget = new AttachmentWidget(content);
    contentLayout->addWidget(m_attachmentWidget);

    // Only the form scrolls; the button row is added outside it and stays in reach on a small
    // screen.
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setWidget(content);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->installEventFilter(this);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(contentLayout->contentsMargins());
    m_sendButton = new Button(tr("Send"), Button::Green, this);
    m_sendButton->setObjectName(QStringLiteral("sendButton"));
    buttons->addWidget(m_sendButton);
    auto* cancel = new Button(tr("Cancel"), Button::Grey, this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_statusLabel->setWordWrap(true);
    // The size message takes the row's free width, so its two numbers are not cut off.
    m_statusLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    buttons->addWidget(m_statusLabel, 4);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollArea);
    layout->addLayout(buttons);
    // The spinner was created before the scroll area and would otherwise lie beneath it.
    m_spinner->raise();

    connect(m_nameEdit, &QLineEdit::textChanged, this, &SendReportDialog::updateState);
    connect(m_descriptionEdit, &TextEdit::textChanged, this, &SendReportDialog::updateState);
    connect(m_attachmentWidget, &AttachmentWidget::makeScreenShot, this, &SendReportDialog::makeScreenShot);
    connect(m_screenshotView, &ScreenshotView::finished, this, &SendReportDialog::screenshotFinished);
    connect(m_sendButton, &Button::clicked, this, &SendReportDialog::send);
    connect(cancel, &Button::clicked, this, [this] {
        m_controller->cancel();
        reject();
    });
    // Removing a file makes the last archive obsolete: cancel() brings its size to 0, so after a
    // size failure updateState() can enable Send again. cancel() emits nothing, hence the explicit
    // update.
    connect(m_attachmentWidget, &AttachmentWidget::filesRemoved, this, [this] {
        m_controller->cancel();
        updateState();
    });
    connect(m_controller, &SendReportController::reportCreated, this, &SendReportDialog::accept);
    // Passes the failure on to the dialog's own listeners; the status label shows no text for it.
    connect(m_controller, &SendReportController::reportFailed, this, [this] {
        emit reportFailed();
        updateState();
    });
    connect(m_controller, &SendReportController::reportSizeFailed, this, &SendReportDialog::updateState);
    connect(this, &SendReportDialog::finished, this, &SendReportDialog::updateState);

    updateState();
    setMinimumSize(preferredMinimum);
    adjustSize();
    // The name is asked first: what is typed as the window appears goes there.
    m_nameEdit->setFocus(Qt::OtherFocusReason);
}

void SendReportDialog::showEvent(QShowEvent* event)
{
    // On a small or scaled screen the window is no larger than the screen leaves it, frame and
    // all, and its content scrolls. Before the window manager framed it, the parent's frame
    // stands for its own.
    const QScreen* screen = this->screen();
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored; the user's size is kept then.
    if (!event->spontaneous() && screen) {
        const QWidget* framed = frameGeometry() != geometry() || !parentWidget() ? this : parentWidget()->window();
        // What the frame leaves: with 1024 x 560 available and a frame adding 16 x 39, room is
        // 1008 x 521.
        const QSize room = screen->availableGeometry().size() - (framed->frameGeometry().size() - framed->size());
        // Lowered before the resize, which cannot go below the minimum: in that example 530 x 560
        // becomes 530 x 521.
        setMinimumSize(preferredMinimum.boundedTo(room));
        resize(size().boundedTo(room));
    }
    QDialog::showEvent(event);
}

SendReportDialog::~SendReportDialog()
{
    delete m_screenshotView;
}

// Writes the paragraph direction out to follow the application's layout. Both texts are escaped,
// so markup characters in a translation show as typed, and the three-argument arg() fills the
// places in one pass, leaving a %1 inside a text alone.
QString SendReportDialog::caption(const QString& text, const QString& note)
{
    const QString direction =
        QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr");
    return QStringLiteral("<html><head/><body><p dir=\"%1\"><span style=\"color:#2c2f38;\">%2</span>"
                          "<span style=\"color:#b6b7b9;\"> %3</span></p></body></html>")
        .arg(direction, text.toHtmlEscaped(), note.toHtmlEscaped());
}

// Losing the connection only disables Send; a report under way is not cancelled.
void SendReportDialog::setConnected(bool connected)
{
    m_connected = connected;
    updateState();
}

// The last archive's size outlasts a size failure, so Send stays disabled through later edits of
// the texts until cancel() clears it. An archive of exactly maxArchiveSize passes; one byte more
// is too large.
void SendReportDialog::updateState()
{
    const bool busy = m_controller->isBusy();
    const bool tooLarge = m_controller->archiveSize() > maxArchiveSize;
    const bool valid = m_connected && !m_nameEdit->text().isEmpty()
                       && !m_descriptionEdit->toPlainText().isEmpty() && !tooLarge;
    m_sendButton->setEnabled(!busy && valid);
    m_spinner->setVisible(busy);
    if (busy)
        m_spinner->start();
    else
        m_spinner->stop();
    if (!busy && tooLarge) {
        m_statusLabel->setText(tr("You can't attach more than %0 including internal data. You are trying to attach %1")
                                   .arg(Util::formatFileSize(maxArchiveSize),
                                        Util::formatFileSize(m_controller->archiveSize())));
    }
    // Black for progress, red for the size error: the two cases in which the label shows.
    WidgetUtils::setForegroundColor(m_statusLabel, busy ? QColor(Qt::black) : QColor(Qt::red));
    m_statusLabel->setVisible(busy || tooLarge);
}

void SendReportDialog::send()
{
    // Written first because sendReport() can fail before it returns, as with details already
    // collected and a media call in progress; the closing updateState() then hides the waiting
    // text again.
    m_statusLabel->setText(tr("Wait, please.\nSending bug report..."));
    m_controller->sendReport(m_nameEdit->text(), m_descriptionEdit->toPlainText(), m_attachmentWidget->files());
    updateState();
}

void SendReportDialog::makeScreenShot(bool fullscreen)
{
    // Out of the picture while the screen is grabbed.
    hide();
    // The half second gives the window system time to take the dialog off the screen. The view is
    // the timer's context, so if the dialog is destroyed meanwhile, the view goes with it and the
    // callback does not run.
    QTimer::singleShot(500, m_screenshotView, [this, fullscreen] { m_screenshotView->takeScreenshot(fullscreen); });
}

void SendReportDialog::screenshotFinished(const QPixmap& pix)
{
    if (pix.isNull()) {
        show();
        return;
    }
    // Removed with the dialog: the file lives as long as the report may need it.
    auto* file = new QTemporaryFile(Util::appPath(Util::PrintScreens) + QDir::separator()
                                        + QStringLiteral("screenshot.XXXXXX.jpg"),
                                    this);
    // Opening creates the file and picks its unique name. A failure here or in the save closes the
    // hidden dialog through reject() instead of showing it again.
    if (!file->open()) {
        file->deleteLater();
        reject();
        return;
    }
    // Closed but not removed: the name stays valid, and the image is written to it by path.
    file->close();
    if (Util::saveImageWhole(pix.toImage(), file->fileName(), "jpg", 80) != Util::WriteFailure::None) {
        file->deleteLater();
        reject();
        return;
    }
    m_attachmentWidget->addFiles({file->fileName()});
    show();
}

bool SendReportDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The spinner sits in no layout, so it is fitted by hand to the scroll area and covers the
    // form but not the buttons.
    if (watched == m_scrollArea && event->type() == QEvent::Resize)
        m_spinner->setGeometry(m_scrollArea->geometry());
    return QDialog::eventFilter(watched, event);
}

AttachmentWidget* SendReportDialog::attachmentWidget() const
{
    return m_attachmentWidget;
}

SendReportController* SendReportDialog::controller() const
{
    return m_controller;
}

// The dialog keeps ownership and deletes the view in its destructor, so the pointer must not
// outlive the dialog.
ScreenshotView* SendReportDialog::screenshotView() const
{
    return m_screenshotView;
}
