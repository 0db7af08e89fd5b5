/*
 * Asks the user to rate a call and sends the answer as a CallQualityFeedbackRequest. A rating
 * above BAD goes from ratingDone straight to sendCallFeedback. Any other opens the issues page,
 * whose submit button starts a chain: query the system details, pack them with the logs, then
 * send. Each step is started by the end of the one before and leaves its result in a member for
 * sendCallFeedback to read. The request ends in feedbackSent or feedbackFailed, and both lead to
 * accept().
 */
#include "callqualityfeedbackdialog.h"

#include "bugrpt/attachmentscreator.h"
#include "bugrpt/feedbackenvironment.h"
#include "logrotator.h"

#include "accountscontroller.h"
#include "factory.h"
#include "requests/callqualityfeedbackrequest.h"
#include "sessionmanager.h"
#include "talk/jid.h"
#include "util/apppath.h"
#include "util/fonts.h"
#include "util/logging.h"
#include "widgets/button.h"
#include "widgets/messagebox.h"
#include "widgets/spinner.h"
#include "widgets/widgetutils.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Pairs an issue's label with the text sent for it, so the report reads the same in every
// interface language.
struct IssueChoice
{
    // The untranslated source text. QT_TRANSLATE_NOOP only marks it for extraction; tr()
    // translates it when the check box is made.
    const char* shown;
    // What the service files the issue under.
    const char* reported;
};

// The marking context must stay the dialog's class name, or tr() in createIssuesPage will not find
// the translations.
const QList<IssueChoice>& audioIssueChoices()
{
    static const QList<IssueChoice> choices = {
        {QT_TRANSLATE_NOOP("CallQualityFeedbackDialog", "I heard Echo"), "I hear Echo"},
        {QT_TRANSLATE_NOOP("CallQualityFeedbackDialog", "I had delay on the call"), "I have delay on the call"},
        {QT_TRANSLATE_NOOP("CallQualityFeedbackDialog", "I could not hear the other person"),
         "I could not hear the other person"},
        {QT_TRANSLATE_NOOP("CallQualityFeedbackDialog", "The other person could not hear me"),
         "The other person could not hear me"},
        {QT_TRANSLATE_NOOP("CallQualityFeedbackDialog", "Speech did not sound normal"), "Speech did not sound normal"},
        {QT_TRANSLATE_NOOP("CallQualityFeedbackDialog", "Call ended unexpectedly"), "Call ended unexpectedly"},
    };
    return choices;
}

// Used for video calls only. Each entry takes the grid row of the audio entry with the same index.
const QList<IssueChoice>& videoIssueChoices()
{
    static const QList<IssueChoice> choices = {
        {QT_TRANSLATE_NOOP("CallQualityFeedbackDialog", "Image quality was poor"), "Image quality was poor"},
        {QT_TRANSLATE_NOOP("CallQualityFeedbackDialog", "Video stopped unexpectedly"), "Video stopped unexpectedly"},
        {QT_TRANSLATE_NOOP("CallQualityFeedbackDialog", "Video and Audio are out of sync"),
         "Video and Audio are out of sync"},
        {QT_TRANSLATE_NOOP("CallQualityFeedbackDialog", "I could not see the other person"),
         "I could not see the other person"},
        {QT_TRANSLATE_NOOP("CallQualityFeedbackDialog", "The other person could not see me"),
         "The other person could not see me"},
        {QT_TRANSLATE_NOOP("CallQualityFeedbackDialog", "Movements are blurry"), "Movements are blurry"},
    };
    return choices;
}

// The dynamic property that ties a check box to its report text: addIssueCheckBox writes it and
// sendCallFeedback reads it back.
const char* const reportTextProperty = "jiraString";

QString picture(const char* name)
{
    return QStringLiteral(":/nuvv_breakpad/bugrpt/resources/%1").arg(QLatin1String(name));
}

// The layout that the spacer is added to takes ownership of it.
QSpacerItem* expandingSpacer(QSizePolicy::Policy vertical = QSizePolicy::Expanding)
{
    return new QSpacerItem(5, 5, QSizePolicy::Expanding, vertical);
}

// Empty when there is no factory or no accounts controller. sendCallFeedback relies on that to
// leave out an empty participant.
QString ownUsername()
{
    Factory* factory = Factory::instance();
    AccountsController* accounts = factory ? factory->accountsController() : nullptr;
    return accounts ? accounts->ownAccount().account().username() : QString();
}

} // namespace

// The edit and the submit button are made in the initializer list because createIssuesPage places
// and connects them. The two pages are built up front, so moving between them is only a change of
// index.
CallQualityFeedbackDialog::CallQualityFeedbackDialog(const CallData& callData, QWidget* parent)
    : QDialog(parent)
    , m_spinner(new Spinner(Spinner::RotatingSpinner, QSize(50, 50), this))
    , m_pages(new QStackedWidget(this))
    , m_titleLabel(new QLabel(this))
    , m_subtitleLabel(new QLabel(tr("Please help us offer you the best calling experience!"), this))
    , m_iconLabel(new QLabel(this))
    , m_otherIssuesEdit(new QTextEdit(this))
    , m_submitButton(new Button(tr("Submit Feedback"), Button::Green, this))
    , m_callData(callData)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // The order fixes the indexes: 0 is the rating page and 1 the issues page. ratingDone and
    // currentPageChanged use these numbers.
    m_pages->addWidget(createRatingPage());
    m_pages->addWidget(createIssuesPage());
    m_pages->installEventFilter(this);
    // Adding the first page has already made it current, before this connection exists. That is
    // why currentPageChanged is called by hand below.
    connect(m_pages, &QStackedWidget::currentChanged, this, &CallQualityFeedbackDialog::currentPageChanged);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(createBanner());
    layout->addWidget(m_pages);
    // The dialog keeps to the size its layout asks for and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_spinner->setBackgroundColor(QColor(80, 80, 80, 80));
    m_spinner->setTextVisible(false);
    m_spinner->hide();
    // The spinner is in no layout. It lies over the pages as a sibling, so it has to be on top.
    m_spinner->raise();

    adjustSize();
    currentPageChanged(m_pages->currentIndex());
    // With no box ticked and no comment, the submit button starts disabled.
    updateSubmitButtonState();
}

// Puts the title, the subtitle and the icon in a row. Their contents come from currentPageChanged,
// and the background picture is set by eventFilter once the banner has a size.
QWidget* CallQualityFeedbackDialog::createBanner()
{
    m_titleLabel->setFont(Fonts::bold10());
    m_subtitleLabel->setFont(Fonts::normal8());
    WidgetUtils::setForegroundColor(m_subtitleLabel, Qt::darkGray);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addItem(expandingSpacer());
    texts->addWidget(m_titleLabel);
    texts->addWidget(m_subtitleLabel);
    texts->addItem(expandingSpacer());

    auto* row = new QHBoxLayout;
    row->setContentsMargins(40, 5, 20, 5);
    row->addWidget(m_iconLabel);
    row->addLayout(texts);

    // At least 640 pixels wide: the issue texts may make the pages wider, and the banner
    // spans the dialog then.
    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("banner"));
    // Without this the palette brush that eventFilter sets would not be painted.
    m_banner->setAutoFillBackground(true);
    m_banner->setLayout(row);
    m_banner->setFixedHeight(100);
    m_banner->setMinimumWidth(640);
    m_banner->installEventFilter(this);
    return m_banner;
}

// Builds one button for each rating. A click hands the rating to ratingDone, with no separate
// confirmation.
QWidget* CallQualityFeedbackDialog::createRatingPage()
{
    struct Choice
    {
        QString text;
        const char* picture;
        // Held as an int, the form ratingDone takes; sendCallFeedback casts it back to RatingType.
        int rating;
    };
    const QList<Choice> choices = {
        {tr("ZUBB! - Excellent Quality"), "rating_3.svg", int(CallQualityFeedbackRequest::RatingType::ZUBB)},
        {tr("Good enough"), "rating_2.svg", int(CallQualityFeedbackRequest::RatingType::GOODENOUGH)},
        {tr("I experienced serious problems with the call"), "rating_1.svg",
         int(CallQualityFeedbackRequest::RatingType::BAD)},
    };
    auto* box = new QVBoxLayout;
    box->setContentsMargins(40, 25, 40, 25);
    box->setSpacing(8);
    box->addItem(expandingSpacer());
    for (const Choice& choice : choices) {
        auto* button = new Button(choice.text, this);
        button->setIcon(QIcon(picture(choice.picture)));
        button->setIconSize(QSize(24, 24));
        button->setFixedWidth(526);
        // Copied for the lambda, because choices is gone by the time a button is clicked.
        const int rating = choice.rating;
        connect(button, &Button::clicked, this, [this, rating] { ratingDone(rating); });
        box->addWidget(button, 0, Qt::AlignCenter);
    }
    box->addItem(expandingSpacer());
    // Made without a parent: the stacked widget adopts the page, and setLayout moves the buttons
    // over to it.
    auto* page = new QWidget;
    page->setLayout(box);
    return page;
}

// Appends one picture with a title and note to the header row. createIssuesPage calls it once for
// audio and, for a video call, once more for video.
void CallQualityFeedbackDialog::addIssueHeader(QHBoxLayout* header, const QString& title, const QString& pictureName)
{
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setFont(Fonts::bold10());
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    auto* noteLabel = new QLabel(tr("(You can choose more than one)"), this);
    noteLabel->setFont(Fonts::normal8());
    noteLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    WidgetUtils::setForegroundColor(noteLabel, Qt::darkGray);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addItem(expandingSpacer());
    texts->addWidget(titleLabel);
    texts->addWidget(noteLabel);
    texts->addItem(expandingSpacer());
    auto* pictureLabel = new QLabel(this);
    WidgetUtils::setLabelPixmap(pictureLabel, QPixmap(pictureName));
    header->addWidget(pictureLabel);
    header->addLayout(texts);
}

// Makes a box that carries its report text and keeps the submit button up to date. The order of
// calls is the order of m_issueCheckBoxes, and so the order of the issues in the report.
QCheckBox* CallQualityFeedbackDialog::addIssueCheckBox(const QString& text, const QString& reportText)
{
    auto* box = new QCheckBox(text, this);
    box->setProperty(reportTextProperty, reportText);
    connect(box, &QCheckBox::toggled, this, &CallQualityFeedbackDialog::updateSubmitButtonState);
    m_issueCheckBoxes.append(box);
    return box;
}

QWidget* CallQualityFeedbackDialog::createIssuesPage()
{
    auto* header = new QHBoxLayout;
    addIssueHeader(header, tr("Audio Issues:"), picture("speaker_icon_40.svg"));
    if (m_callData.hasVideo)
        addIssueHeader(header, tr("Video Issues:"), picture("camera_icon_40.svg"));

    auto* grid = new QGridLayout;
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(5);
    const QList<IssueChoice>& audio = audioIssueChoices();
    // Without video, index 3 goes to row 1, column 1, and the six audio issues fill three rows.
    // With video the same box goes to row 3, column 0.
    for (int i = 0; i < audio.size(); ++i) {
        QCheckBox* box = addIssueCheckBox(tr(audio.at(i).shown), QString::fromLatin1(audio.at(i).reported));
        // A video call gives audio the left column; otherwise two columns, row by row.
        if (m_callData.hasVideo)
            grid->addWidget(box, i, 0);
        else
            grid->addWidget(box, i / 2, i % 2);
    }
    if (m_callData.hasVideo) {
        const QList<IssueChoice>& video = videoIssueChoices();
        // Column 1 puts the video issues beside the audio ones, under their own header.
        for (int i = 0; i < video.size(); ++i)
            grid->addWidget(addIssueCheckBox(tr(video.at(i).shown), QString::fromLatin1(video.at(i).reported)), i, 1);
    }

    m_otherIssuesEdit->setMaximumHeight(45);
    m_otherIssuesEdit->setProperty("nuvv_plain", true);
    connect(m_otherIssuesEdit, &QTextEdit::textChanged, this, &CallQualityFeedbackDialog::handleOtherIssuesTextChanged);
    connect(m_submitButton, &Button::clicked, this, &CallQualityFeedbackDialog::prepareFeedbackData);
    auto* submitRow = new QHBoxLayout;
    submitRow->addItem(expandingSpacer(QSizePolicy::Preferred));
    submitRow->addWidget(m_submitButton);

    auto* box = new QVBoxLayout;
    box->setContentsMargins(40, 25, 40, 25);
    box->setSpacing(12);
    box->addLayout(header);
    box->addLayout(grid);
    // The labels and boxes start as children of the dialog and move to the page when it gets this
    // layout.
    box->addWidget(new QLabel(tr("Other issues, please specify"), this));
    box->addWidget(m_otherIssuesEdit);
    box->addLayout(submitRow);
    auto* page = new QWidget;
    page->setLayout(box);
    return page;
}

// Reacts to the resizing of the pages and the banner. It does not consume the events, so both
// widgets still handle them as usual.
bool CallQualityFeedbackDialog::eventFilter(QObject* object, QEvent* event)
{
    // The spinner covers both pages and takes their input while it shows.
    if (object == m_pages && event->type() == QEvent::Resize)
        m_spinner->setGeometry(m_pages->geometry());
    if (object == m_banner && event->type() == QEvent::Resize) {
        // The :: is needed because the variable being declared has the same name and would hide
        // the function. The picture is stretched to the banner's whole size, so a banner wider
        // than 640 pixels has no gap and no repeated tile.
        const QPixmap picture = QIcon(::picture("feedback_banner_640_110.svg"))
                                    .pixmap(QSize(640, 100), QIcon::Normal, QIcon::Off)
                                    .scaled(m_banner->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPalette palette = m_banner->palette();
        palette.setBrush(QPalette::All, QPalette::Window, picture);
        m_banner->setPalette(palette);
    }
    return QDialog::eventFilter(object, event);
}

// Fits the banner and the window title to the page shown. An index other than 0 or 1 leaves the
// texts alone and only adjusts the size.
void CallQualityFeedbackDialog::currentPageChanged(int currentPage)
{
    if (currentPage == 0) {
        m_subtitleLabel->show();
        m_titleLabel->setText(tr("Please rate your call"));
        WidgetUtils::setLabelPixmap(m_iconLabel, QIcon(picture("on_the_phone.svg")).pixmap(QSize(48, 48)));
        setWindowTitle(tr("Please rate your call"));
    } else if (currentPage == 1) {
        m_subtitleLabel->hide();
        m_titleLabel->setText(tr("Choose from the list the issue(s) you have experienced"));
        WidgetUtils::setLabelPixmap(m_iconLabel, QIcon(picture("feedback_choices_icon.svg")).pixmap(QSize(48, 48)));
        setWindowTitle(tr("Call Quality Feedback"));
    }
    // The texts and the subtitle's visibility have changed, so the size is worked out again.
    adjustSize();
}

// Stores the rating and the account it is given for, then chooses the path. sendCallFeedback reads
// both members, so they must be set before it is called.
void CallQualityFeedbackDialog::ratingDone(int rating)
{
    m_rating = rating;
    Factory* factory = Factory::instance();
    AccountsController* accounts = factory ? factory->accountsController() : nullptr;
    m_accountId = accounts ? accounts->ownAccount().account().id() : QString();
    // On the direct path no issues were chosen and prepareFeedbackData has not run, so the request
    // goes out without packed logs.
    if (rating <= int(CallQualityFeedbackRequest::RatingType::BAD))
        m_pages->setCurrentIndex(1);
    else
        sendCallFeedback();
}

// Submitting needs a connected session and at least one issue, either a ticked box or a comment.
// The comment is not trimmed, so a single space counts as text.
void CallQualityFeedbackDialog::updateSubmitButtonState()
{
    bool anyIssue = !m_otherIssuesEdit->toPlainText().isEmpty();
    for (const QCheckBox* box : qAsConst(m_issueCheckBoxes))
        anyIssue = anyIssue || box->isChecked();
    m_submitButton->setEnabled(m_sessionState == SessionManager::Connected && anyIssue);
}

// Holds the comment to maxCommentLength by cutting its end. When text is pasted into the middle of
// a full comment, the last characters are lost, not the pasted ones.
void CallQualityFeedbackDialog::handleOtherIssuesTextChanged()
{
    const QString text = m_otherIssuesEdit->toPlainText();
    if (text.size() > maxCommentLength) {
        // setPlainText would emit textChanged and enter this method again.
        const QSignalBlocker blocker(m_otherIssuesEdit);
        m_otherIssuesEdit->setPlainText(text.left(maxCommentLength));
        // Replacing the text puts the cursor at the start, which would break up the user's typing.
        m_otherIssuesEdit->moveCursor(QTextCursor::End);
    }
    updateSubmitButtonState();
}

// Takes a SessionManager state. A repeated state does nothing, LoggedOut closes the dialog, and
// any other state only decides whether the button can be used.
void CallQualityFeedbackDialog::setCallState(int state)
{
    if (state == m_sessionState)
        return;
    m_sessionState = state;
    if (state == SessionManager::LoggedOut)
        close();
    else
        updateSubmitButtonState();
}

// May be called while the spinner already shows: on the submit path it runs once when preparation
// starts and again when the request is sent.
void CallQualityFeedbackDialog::showSpinner()
{
    m_spinner->setGeometry(m_pages->geometry());
    m_spinner->show();
    m_spinner->raise();
    m_spinner->start();
}

// Starts the chain behind the submit button. The helpers are children of the dialog and the dialog
// is the context of the connections, so deleting the dialog also ends the chain before the request
// is made.
void CallQualityFeedbackDialog::prepareFeedbackData()
{
    auto* details = new SystemDetails(this);
    connect(details, &SystemDetails::finished, this, [this, details] {
        // Kept in a member because the details are used twice: in the archive and in the request's
        // environment.
        m_systemDetails = details->details();
        // The helper is still emitting its signal, so its deletion waits for the event loop.
        details->deleteLater();
        auto* creator = new AttachmentsCreator(this);
        creator->arguments.logDir = Util::appPath(Util::Logs);
        // The encrypted archives only, never the logs being written.
        creator->arguments.rotatableLogsFilter = LogRotator::rotatableLogsFilter(true);
        creator->arguments.nonRotatableLogsFilter = LogRotator::nonRotatableLogsFilter();
        creator->arguments.systemDetails = m_systemDetails;
        connect(creator, &AttachmentsCreator::attachmentCreated, this, [this, creator] {
            creator->deleteLater();
            // A failed archive stops here: the ratings and issues are not sent without it.
            if (!creator->result.error.isEmpty()) {
                feedbackFailed(creator->result.error);
                return;
            }
            m_attachment = creator->result.attachment;
            sendCallFeedback();
        });
        // Started last, since the run copies the arguments and later changes would not reach it.
        creator->createAttachment();
    });
    details->runQuery();
    showSpinner();
}

// Builds the request from what the earlier steps left in the members. It is called directly from
// ratingDone or at the end of the chain in prepareFeedbackData.
void CallQualityFeedbackDialog::sendCallFeedback()
{
    Factory* factory = Factory::instance();
    SessionManager* session = factory ? factory->sessionManager() : nullptr;
    // A missing factory also gives a null session, so factory can be used without a check from
    // here on.
    if (!session) {
        feedbackFailed(QStringLiteral("no session"));
        return;
    }
    using Request = CallQualityFeedbackRequest;
    auto* request = new Request(session);
    request->setAccountId(m_accountId);
    // The phone session is tested first, so a call with both a phone session and video is filed as
    // PAID.
    if (m_callData.hasPhoneSession)
        request->setCallType(Request::CallType::PAID);
    else if (m_callData.hasVideo)
        request->setCallType(Request::CallType::VIDEO);
    else
        request->setCallType(Request::CallType::AUDIO);
    request->setEnvironment(feedbackEnvironment(m_systemDetails));

    const QString username = ownUsername();
    request->setRealName(factory->conversationDisplayName(username));
    request->setUserName(talk::jidNode(username));
    request->setInitiator(talk::jidNode(username));
    request->setRating(Request::RatingType(m_rating));

    QStringList issues;
    for (const QCheckBox* box : qAsConst(m_issueCheckBoxes)) {
        // Adds the fixed report text, not the translated label on the box.
        if (box->isChecked())
            issues.append(box->property(reportTextProperty).toString());
    }
    const QString comment = m_otherIssuesEdit->toPlainText();
    // The choice depends on hasVideo alone, whatever call type was set above.
    if (m_callData.hasVideo) {
        // Audio issues of a video call are filed with the video ones.
        request->setVideoIssues(issues);
        request->setOtherVideoIssues(comment);
    } else {
        request->setAudioIssues(issues);
        request->setOtherAudioIssues(comment);
    }
    request->setCallStartTime(m_callData.startTime / 1000);
    request->setCallEndTime(m_callData.endTime / 1000);
    // Each person once, however often she joined; an account without a user name adds no
    // empty participant.
    QStringList participants = m_callData.participants;
    // With participants a, b, a and the own name b, the list becomes a, b, a, b and then a, b.
    // Each name keeps its first place.
    if (!username.isEmpty())
        participants.append(username);
    participants.removeDuplicates();
    request->setParticipants(participants);
    request->setArchive(m_attachment);
    // The request outlives a closed dialog; it ends itself either way.
    const QPointer<CallQualityFeedbackDialog> dialog(this);
    request->sendOnce(
        nullptr,
        [dialog] {
            if (dialog)
                dialog->feedbackSent();
        },
        [dialog, request] {
            // The message is read from the request while the callback runs, before the dialog
            // shows its box.
            if (dialog)
                dialog->feedbackFailed(request->errorMessage());
        });
    showSpinner();
}

// Ends a successful send. Only a BAD rating, which asked more of the user, gets a thank-you box;
// for the others the dialog closes at once.
void CallQualityFeedbackDialog::feedbackSent()
{
    qCDebug(lcNetwork) << "CallQualityFeedback sent";
    m_spinner->hide();
    m_spinner->stop();
    if (m_rating != int(CallQualityFeedbackRequest::RatingType::BAD)) {
        accept();
        return;
    }
    MessageBox* box = MessageBox::information(this, tr("Call Quality Feedback"),
                                              tr("Feedback sent successfully. Thank you."), QMessageBox::Ok);
    // The dialog stays open behind the box and is accepted when the box is closed.
    connect(box, &QMessageBox::finished, this, &QDialog::accept);
}

// Takes failures from each stage: no archive, no session or a failed request. The reason goes to
// the log only, and the user sees a general message. The dialog is accepted once the box is
// closed, so its result does not tell a failure from a success.
void CallQualityFeedbackDialog::feedbackFailed(const QString& error)
{
    qCWarning(lcNetwork) << "CallQualityFeedback failed:" << error;
    MessageBox* box =
        MessageBox::warning(this, tr("Call Quality Feedback"), tr("Feedback failed."), QMessageBox::Ok);
    connect(box, &QMessageBox::finished, this, &QDialog::accept);
}
