/*
 * Shows the report window as three pages, one visible at a time: the decision, the sending
 * progress and the thanks. freeze() or crash() opens the decision page and starts a count-down;
 * its end, or the Restart or Quit button, leads to decide(), which switches to the progress page
 * and emits the user's input. From there progress(), networkError() and reportSent() are driven
 * from outside, and the last opens the thanks page. Independently, the answer to an update feed
 * request may add a link to another version on the decision page.
 */
#include "reportdialog.h"

#include "circularprogressbar.h"
#include "monitorresources.h"
#include "updatefeed.h"

#include "util/fonts.h"
#include "util/logging.h"
#include "util/timing.h"
#include "widgets/button.h"
#include "widgets/widgetutils.h"
#include "util/desktoplinks.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int buttonHeight = 36;
constexpr int decisionHeight = 420;
const QColor fieldColor(QStringLiteral("#F6F6F6"));
const QColor linkColor(QStringLiteral("#df0074"));

QLabel* pictureLabel(const QString& path, const QSize& size, QWidget* parent)
{
    // QIcon renders the SVG at the asked size and, with AA_UseHighDpiPixmaps set, at the screen's
    // pixel ratio too.
    auto* label = new QLabel(parent);
    WidgetUtils::setLabelPixmap(label, QIcon(path).pixmap(size, QIcon::Normal, QIcon::Off));
    return label;
}

QLabel* textLabel(const QFont& font, bool wordWrap, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setWordWrap(wordWrap);
    return label;
}

Button* button(Button::ColorType color, bool underlined, QWidget* parent)
{
    auto* result = new Button(color, parent);
    QFont font = Fonts::bold11();
    font.setUnderline(underlined);
    result->setFont(font);
    result->setFixedHeight(buttonHeight);
    // The restart button's count-down text is long: the row widens the dialog rather than cut it.
    result->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return result;
}

void setFieldColor(QWidget* field)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::All, QPalette::Base, fieldColor);
    field->setPalette(palette);
}

// Only a web address may become a link that the browser opens.
bool isWebAddress(const QString& address)
{
    // QUrl lowers the scheme's case, so "HTTPS" passes too. A file: or javascript: address fails
    // on its scheme, and an http address without a host on its empty host.
    const QUrl url(address);
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

} // namespace

ReportDialog::ReportDialog(QWidget* parent)
    : QDialog(parent)
    , m_countdownTimer(new QTimer(this))
    , m_network(new QNetworkAccessManager(this))
    , m_language(QStringLiteral("en"))
{
    // The pictures below come from these resources. main registers them too; a repeated call does
    // nothing, being guarded by a static flag.
    monitorInitResources();
    setObjectName(QStringLiteral("reportDialog"));
    setWindowTitle(QCoreApplication::applicationName());
    setWindowFlags(windowFlags()
                   & ~(Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint | Qt::CustomizeWindowHint));

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidget(createDecisionContent());
    // Tall enough for the description field without scrolling on a common screen.
    m_scrollArea->setMinimumHeight(decisionHeight);

    m_buttonsWidget = new QWidget(this);
    auto* buttons = new QHBoxLayout(m_buttonsWidget);
    m_restartButton = button(Button::Green, false, m_buttonsWidget);
    m_restartButton->setObjectName(QStringLiteral("restartButton"));
    // Return restarts, whichever field holds the focus (not the description, where it is a new line).
    m_restartButton->setDefault(true);
    m_waitButton = button(Button::Grey, false, m_buttonsWidget);
    m_waitButton->setObjectName(QStringLiteral("waitButton"));
    m_quitButton = button(Button::Grey, false, m_buttonsWidget);
    m_quitButton->setObjectName(QStringLiteral("quitButton"));
    for (Button* decision : {m_restartButton, m_waitButton, m_quitButton}) {
        buttons->addWidget(decision);
        connect(decision, &Button::clicked, this, &ReportDialog::handleUserAction);
    }
    m_supportButton = button(Button::Grey, true, m_buttonsWidget);
    m_supportButton->setObjectName(QStringLiteral("supportButton"));
    m_supportButton->setFlat(true);
    m_supportButton->setTextColor(linkColor);
    buttons->addWidget(m_supportButton);
    // The address is read at the click, so the one from the latest freeze() or crash() is opened.
    connect(m_supportButton, &Button::clicked, this, [this] { DesktopLinks::open(QUrl(m_supportUrl)); });

    m_thanksWidget = new QWidget(this);
    auto* thanks = new QVBoxLayout(m_thanksWidget);
    m_thanksTitleLabel = textLabel(Fonts::bold15(), false, m_thanksWidget);
    m_thanksLabel = textLabel(Fonts::normal10(), true, m_thanksWidget);
    m_finishButton = button(Button::Green, true, m_thanksWidget);
    m_finishButton->setObjectName(QStringLiteral("finishButton"));
    // accept() emits accepted, which MonitorSession connects to Reporter::finish(); Cancel's
    // reject() leads to cancelReport() in the same way.
    connect(m_finishButton, &Button::clicked, this, &QDialog::accept);
    auto* finishRow = new QHBoxLayout;
    finishRow->addWidget(m_finishButton);
    finishRow->addStretch();
    thanks->addWidget(m_thanksTitleLabel);
    thanks->addWidget(m_thanksLabel);
    thanks->addLayout(finishRow);

    m_progressWidget = new QWidget(this);
    auto* progressPage = new QVBoxLayout(m_progressWidget);
    m_progressBar = new CircularProgressBar(m_progressWidget);
    m_progressBar->setFixedSize(64, 64);
    auto* barRow = new QHBoxLayout;
    barRow->addStretch();
    barRow->addWidget(m_progressBar, 0, Qt::AlignCenter);
    barRow->addStretch();
    m_statusLabel = textLabel(Fonts::bold14(), false, m_progressWidget);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_retryButton = button(Button::Green, false, m_progressWidget);
    m_retryButton->setObjectName(QStringLiteral("retryButton"));
    m_cancelButton = button(Button::Grey, false, m_progressWidget);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_retryButton->hide();
    m_cancelButton->hide();
    connect(m_retryButton, &Button::clicked, this, &ReportDialog::sendAgain);
    connect(m_cancelButton, &Button::clicked, this, &QDialog::reject);
    auto* retryRow = new QHBoxLayout;
    retryRow->addStretch();
    retryRow->addWidget(m_retryButton);
    retryRow->addWidget(m_cancelButton);
    retryRow->addStretch();
    progressPage->addLayout(barRow);
    progressPage->addStretch(1);
    progressPage->addWidget(m_statusLabel, 0, Qt::AlignCenter);
    progressPage->addLayout(retryRow);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    // The pages sit in one column; a hidden one takes no room, so adjustSize() after showPage()
    // fits the dialog to the page shown.
    main->addWidget(createHeader());
    main->addWidget(m_scrollArea);
    main->addWidget(m_buttonsWidget);
    main->addWidget(m_thanksWidget);
    main->addWidget(m_progressWidget);

    m_countdownTimer->setInterval(Timing::scaled(1000));
    connect(m_countdownTimer, &QTimer::timeout, this, &ReportDialog::tick);
    connect(m_network, &QNetworkAccessManager::finished, this, &ReportDialog::replyFinished);
    // The dialog is built when the monitor starts, so the answer can be there before the first
    // report; crash() asks again.
    requestFeed();

    showPage(DecisionPage);
    setMinimumSize(530, 300);
    // The labels and buttons were created without text and get it here, so every widget that
    // retranslate() touches must exist by now.
    retranslate();
    adjustSize();
}

ReportDialog::~ReportDialog() = default;

QWidget* ReportDialog::createHeader()
{
    auto* header = new QWidget(this);
    auto* grid = new QGridLayout(header);
    grid->setContentsMargins(20, 10, 20, 0);
    grid->setVerticalSpacing(2);
    grid->setHorizontalSpacing(8);
    grid->setColumnStretch(2, 1);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->addWidget(pictureLabel(QStringLiteral(":/resources/appicon.svg"), QSize(64, 64), header), 0, 0, 4, 1,
                    Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(pictureLabel(QStringLiteral(":/resources/zubbtext.svg"), QSize(232, 32), header), 1, 1, 1, 2,
                    Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(pictureLabel(QStringLiteral(":/resources/tagline.svg"), QSize(120, 12), header), 2, 2,
                    Qt::AlignLeft | Qt::AlignVCenter);
    return header;
}

QWidget* ReportDialog::createDecisionContent()
{
    // No parent yet: QScrollArea::setWidget() in the constructor takes ownership.
    auto* content = new QWidget;
    auto* box = new QVBoxLayout(content);
    m_headlineLabel = textLabel(Fonts::bold15(), false, content);
    m_infoLabel = textLabel(Fonts::normal10(), true, content);
    m_resetInfoLabel = textLabel(Fonts::normal10(), true, content);
    m_noteLabel = textLabel(Fonts::normal8(), true, content);
    m_resetCheckBox = new QCheckBox(content);
    m_resetCheckBox->setFont(Fonts::normal10());
    m_helpLabel = textLabel(Fonts::normal10(), true, content);
    m_contactLabel = textLabel(Fonts::bold10(), false, content);
    m_contactEdit = new QLineEdit(content);
    m_contactEdit->setFixedHeight(buttonHeight);
    m_contactEdit->setFont(Fonts::normal10());
    setFieldColor(m_contactEdit);
    m_descriptionLabel = textLabel(Fonts::bold10(), false, content);
    m_descriptionEdit = new QTextEdit(content);
    m_descriptionEdit->setFont(Fonts::normal10());
    // Pasted formatting is dropped, in keeping with decide(), which sends plain text.
    m_descriptionEdit->setAcceptRichText(false);
    m_descriptionEdit->setProperty("nuvv_plain", true);
    setFieldColor(m_descriptionEdit);
    m_versionLinkLabel = textLabel(Fonts::normal8(), false, content);
    m_versionLinkLabel->setObjectName(QStringLiteral("versionLinkLabel"));
    m_versionLinkLabel->setTextFormat(Qt::RichText);
    // Qt opens a clicked link by itself, so replyFinished() lets only web addresses into this
    // label.
    m_versionLinkLabel->setOpenExternalLinks(true);
    m_versionLinkLabel->hide();
    for (QWidget* widget : std::initializer_list<QWidget*>{
             m_headlineLabel, m_infoLabel, m_resetInfoLabel, m_noteLabel, m_resetCheckBox, m_helpLabel,
             m_contactLabel, m_contactEdit, m_descriptionLabel, m_descriptionEdit, m_versionLinkLabel})
        box->addWidget(widget);
    return content;
}

void ReportDialog::setLanguage(const QString& language)
{
    // Only stored: the next feed answer is read in this language, while the texts change through
    // changeEvent() and a link already shown keeps its address.
    m_language = language;
}

void ReportDialog::showPage(Page page)
{
    m_scrollArea->setVisible(page == DecisionPage);
    m_buttonsWidget->setVisible(page == DecisionPage);
    m_thanksWidget->setVisible(page == ThanksPage);
    m_progressWidget->setVisible(page == ProgressPage);
    // Hiding a page may leave the keyboard focus on one of its buttons, where Return
    // would still click it.
    if (page == ThanksPage)
        m_finishButton->setFocus();
    else if (page == ProgressPage)
        setFocus();
}

void ReportDialog::requestFeed()
{
    // The answer arrives in replyFinished(). Requests may overlap; the answer that comes last
    // decides the link.
    m_network->get(QNetworkRequest(QUrl(UpdateFeed::feedUrl(UpdateFeed::defaultChannel))));
}

void ReportDialog::freeze(const QString& supportUrl)
{
    // Undoes the hiding by an earlier crash(), after which waiting was no choice.
    m_waitButton->show();
    showDialog(supportUrl);
}

void ReportDialog::crash(const QString& supportUrl)
{
    showDialog(supportUrl);
    m_waitButton->hide();
    requestFeed();
}

void ReportDialog::showDialog(const QString& supportUrl)
{
    m_supportUrl = supportUrl;
    showPage(DecisionPage);
    // A frozen client repeats its Freeze every second: only the first showing starts the
    // count-down and ticks, else the repeats would run it down twice as fast.
    if (!m_countdownTimer->isActive()) {
        // The timer is started before tick() is called, because tick() decides only while it is
        // active. The direct call shows the full count at once rather than after the first period.
        m_secondsLeft = countdownSeconds;
        m_countdownTimer->start();
        tick();
    }
    // A repeated Freeze finds the dialog visible and neither resizes it nor takes the focus while
    // the user types.
    if (!isVisible()) {
        adjustSize();
        show();
        raise();
        activateWindow();
    }
}

// Writes the count, then lowers it. Starting from 2 it writes 2 at once, 1 after one period and 0
// after two, when the count falls to -1 and a restart is decided for the user. A count-down
// therefore lasts as many timer periods as its starting number.
void ReportDialog::tick()
{
    updateButtonText();
    if (--m_secondsLeft >= 0)
        return;
    if (m_countdownTimer->isActive()) {
        m_countdownTimer->stop();
        decide(true);
    }
}

void ReportDialog::updateButtonText()
{
    const QString name = QCoreApplication::applicationName();
    // The count is -1 once it has run out; a language change then leaves the last text.
    if (m_secondsLeft < 0)
        return;
    // Minutes are rounded down: 119 and 60 both show 1 minute, and from 59 the text counts
    // seconds.
    if (m_secondsLeft < 60)
        m_restartButton->setText(tr("Restart %1 (%2 second(s) remaining)").arg(name).arg(m_secondsLeft));
    else
        m_restartButton->setText(tr("Restart %1 (%2 minute(s) remaining)").arg(name).arg(m_secondsLeft / 60));
}

void ReportDialog::handleUserAction()
{
    // Stopped first, so that the count-down cannot decide a second time after the user has.
    m_countdownTimer->stop();
    if (sender() == m_waitButton) {
        // Waiting is no decision: userActionDone is not emitted, and the next freeze() starts a
        // fresh count-down.
        emit wait();
        close();
        return;
    }
    decide(sender() == m_restartButton);
}

void ReportDialog::decide(bool restartApplication)
{
    m_progressBar->setProgress(0, 0);
    // The page is switched before the signal, since a directly connected receiver may cause
    // progress() or networkError() to run before emit returns.
    showPage(ProgressPage);
    adjustSize();
    emit userActionDone(m_descriptionEdit->toPlainText(), m_contactEdit->text(), m_resetCheckBox->isChecked(),
                        restartApplication);
    // Cleared once the signal has carried its copy. The contact and the reset choice stay for a
    // later report.
    m_descriptionEdit->clear();
}

void ReportDialog::progress(qlonglong bytesSent, qlonglong bytesTotal)
{
    updateProgressBar(bytesSent, bytesTotal);
    // 0 of 0 says nothing about an upload: the bar is set, but a failure text and its Retry and
    // Cancel buttons stay.
    if (bytesSent == 0 && bytesTotal == 0)
        return;
    m_statusLabel->setText(tr("Sending..."));
    m_retryButton->hide();
    m_cancelButton->hide();
    repaint();
}

void ReportDialog::updateProgressBar(qlonglong bytesSent, qlonglong bytesTotal)
{
    m_progressBar->setProgress(int(bytesSent), int(bytesTotal));
}

void ReportDialog::networkError()
{
    m_progressBar->setProgress(0, 0);
    m_statusLabel->setText(tr("Network error occurred. Try Again?"));
    m_retryButton->show();
    m_cancelButton->show();
    repaint();
}

void ReportDialog::sendAgain()
{
    // The failure display is taken back before the signal, so that a new failure reported during
    // the emit is not wiped out.
    m_progressBar->setProgress(0, 0);
    m_statusLabel->setText(tr("Sending..."));
    m_retryButton->hide();
    m_cancelButton->hide();
    emit retry();
}

void ReportDialog::reportSent()
{
    m_progressWidget->hide();
    m_progressBar->stopAnimation();
    showPage(ThanksPage);
    adjustSize();
}

// Sets the texts anew, for the constructor as well as for a language change. Those that depend on
// state are rebuilt from that state: the status, the count-down and the version link.
void ReportDialog::retranslate()
{
    const QString name = QCoreApplication::applicationName();
    m_headlineLabel->setText(tr("%1 has quit unexpectedly.").arg(name));
    m_infoLabel->setText(tr("Your system and other applications have not been affected. We\u2019ve created a report "
                            "that you can send us to help improve %1.")
                             .arg(name));
    m_resetInfoLabel->setText(tr("We recommend using the \"Reset %1\" option from the Help menu, as this may help "
                                 "improve the functionality of %1 by clearing local files and settings.")
                                  .arg(name));
    m_noteLabel->setText(tr("Note: None of your personal files will be deleted in the process."));
    m_resetCheckBox->setText(tr("Reset %1").arg(name));
    m_helpLabel->setText(tr("Please help us fix the issue by describing what happened before the error occurred."));
    m_contactLabel->setText(tr("Your username or email"));
    m_descriptionLabel->setText(tr("Describe your problem"));
    m_waitButton->setText(tr("Wait"));
    m_quitButton->setText(tr("Quit"));
    m_supportButton->setText(tr("Contact support"));
    m_thanksLabel->setText(tr("Your report will help us polish our services, so we can offer a seamlessand "
                              "compelling experience for you in the future. We are sorry for the "
                              "inconvenience,please rest assured that we are working hard to fix this problem."));
    m_finishButton->setText(tr("Finish"));
    m_thanksTitleLabel->setText(tr("Thank you for your help."));
    m_retryButton->setText(tr("Retry"));
    m_cancelButton->setText(tr("Cancel"));
    // networkError() shows both buttons, and progress() and sendAgain() hide them. isHidden()
    // tells such an explicit hide() from a button whose page is merely not shown, so the failure
    // is recognised on any page; isVisible() would be false in both cases.
    const bool failed = !m_retryButton->isHidden() && !m_cancelButton->isHidden();
    m_statusLabel->setText(failed ? tr("Network error occurred. Try Again?") : tr("Sending..."));
    updateButtonText();
    updateVersionLinkText();
    fitDecisionContent();
    adjustSize();
}

void ReportDialog::replyFinished(QNetworkReply* reply)
{
    // Cleared first, so that each early return below leaves no link from an older answer.
    m_newVersionUrl.clear();
    updateVersionLinkText();
    qCDebug(lcMonitor) << "Update feed answered";
    if (!reply) {
        qCWarning(lcMonitor) << "Wrong reply";
        return;
    }
    const QByteArray body = reply->readAll();
    // The manager leaves deleting the reply to the receiver of its signal; deleteLater() is used
    // because this runs inside that signal.
    reply->deleteLater();
    const UpdateFeed::Reading reading = UpdateFeed::read(body, m_language, QString(), QString());
    if (reading.outcome == UpdateFeed::Reading::Missing) {
        qCWarning(lcMonitor) << "Version data is missing";
        return;
    }
    if (reading.entries.isEmpty())
        return;
    // Only the first entry counts. Versions are compared as texts for equality, with no notion of
    // newer or older.
    const Update::VersionInfo& first = reading.entries.constFirst();
    if (first.version == QCoreApplication::applicationVersion())
        return;
    if (!isWebAddress(first.url)) {
        qCWarning(lcMonitor) << "The feed's package address is no web address";
        return;
    }
    m_newVersionUrl = first.url;
    updateVersionLinkText();
}

void ReportDialog::updateVersionLinkText()
{
    if (m_newVersionUrl.isEmpty()) {
        m_versionLinkLabel->clear();
        m_versionLinkLabel->hide();
        return;
    }
    // %1 is the link's word and %2 the address. One arg() call fills in both, so a "%1" inside the
    // address, as in "%1F", is not taken for a place marker. Escaping keeps a quote in the address
    // from ending the href.
    const QString link = QStringLiteral("<a href=\"%2\"><span style=\" text-decoration: underline; "
                                        "color:#df0074;\">%1</span></a>")
                             .arg(tr("available.").toHtmlEscaped(), m_newVersionUrl.toHtmlEscaped());
    m_versionLinkLabel->setText(tr("If a problem still persists try updating the app. New version is %1").arg(link));
    m_versionLinkLabel->show();
    // The link comes with the feed's answer, mostly after the dialog was sized.
    fitDecisionContent();
    // A hidden dialog is sized by showDialog() just before it opens.
    if (isVisible())
        adjustSize();
}

void ReportDialog::fitDecisionContent()
{
    // The scroll area's own size hint stops at 24 lines of text, which left the version
    // link below the description field out of sight: it asks for its content's height.
    m_scrollArea->setMinimumHeight(qMax(decisionHeight, m_scrollArea->widget()->sizeHint().height()));
}

void ReportDialog::keyPressEvent(QKeyEvent* event)
{
    // QDialog would take Escape as reject(), which cancels the report.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    // Return on the thank-you page finishes, wherever the focus was left.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_thanksWidget->isVisible()) {
        m_finishButton->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ReportDialog::closeEvent(QCloseEvent* event)
{
    // The window system's close (title bar, Alt+F4) would end the report unseen.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    // Reached through close() calls in the program: Wait, an unfreeze or a new client. QDialog's
    // own closeEvent() is not called, since it would reject() a visible dialog and so cancel the
    // report.
    m_countdownTimer->stop();
    event->accept();
}

void ReportDialog::changeEvent(QEvent* event)
{
    // Comes when MonitorSession::loadTranslation() removes or installs the translator.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}
