/*
 * Runs a report as a chain of steps, each started by the end of the one before: system details,
 * log rotation, packing, then the upload. m_busy marks a report under way and m_report numbers it;
 * the detail and packing steps capture that number and do not go on when it no longer matches.
 * Steps that end a report clear m_busy before emitting, because a receiver may read isBusy() in
 * its slot. The system details outlive a report, so once they are collected later reports skip
 * that query.
 */
#include "sendreportcontroller.h"

#include "bugrpt/attachmentscreator.h"
#include "bugrpt/feedbackenvironment.h"
#include "logrotator.h"

#include "accountscontroller.h"
#include "factory.h"
#include "requests/bugreportrequest.h"
#include "sessionmanager.h"
#include "talk/jid.h"
#include "talk/mediaengine.h"
#include "talk/talk.h"
#include "util/apppath.h"
#include "util/logging.h"

#include <limits>

SendReportController::SendReportController(qint64 maxAttachmentSize, QObject* parent)
    : QObject(parent)
    , m_maxAttachmentSize(maxAttachmentSize)
{
    if (LogRotator* rotator = LogRotator::instance()) {
        connect(rotator, &LogRotator::rotationDone, this, [this] { rotationEnded(true); });
        connect(rotator, &LogRotator::rotationFailed, this, [this] { rotationEnded(false); });
    }
}

void SendReportController::sendReport(const QString& summary, const QString& description, const QStringList& files)
{
    if (m_busy)
        return;
    // Comes before m_busy is set, since clear() resets that flag; it also gives this report its
    // new number.
    clear();
    m_busy = true;
    m_files = files;
    m_summary = summary;
    m_description = description;
    if (m_systemDetails.isEmpty())
        collectDetails(m_report);
    else
        rotateLogs();
}

void SendReportController::collectDetails(quint64 report)
{
    auto* details = new SystemDetails(this);
    connect(details, &SystemDetails::finished, this, [this, details, report] {
        // Stored even for a cancelled report, so the next one can go straight to the rotation.
        m_systemDetails = details->details();
        details->deleteLater();
        if (m_busy && report == m_report)
            rotateLogs();
    });
    details->runQuery();
}

void SendReportController::rotateLogs()
{
    Factory* factory = Factory::instance();
    talk::MediaEngine* media = factory ? factory->mediaEngine() : nullptr;
    // A report is refused during a media call: it fails here, before a rotation is asked for.
    if (media && media->hasCallInProgress()) {
        m_busy = false;
        emit reportFailed();
        return;
    }
    LogRotator* rotator = LogRotator::instance();
    // Without a rotator the logs are packed as they stand.
    if (!rotator) {
        packReport();
        return;
    }
    // Set before the call, so that a signal sent from within rotate() is not ignored by
    // rotationEnded().
    m_awaitingRotation = true;
    rotator->rotate();
}

void SendReportController::rotationEnded(bool done)
{
    // Rotations asked for by other code, or for a report since cancelled, start nothing.
    if (!m_awaitingRotation)
        return;
    m_awaitingRotation = false;
    if (!done)
        qCWarning(lcBreakpad) << "Error rotating log files. Going ahead with report...";
    packReport();
}

void SendReportController::packReport()
{
    if (!m_busy)
        return;
    auto* creator = new AttachmentsCreator(this);
    creator->arguments.logDir = Util::appPath(Util::Logs);
    creator->arguments.rotatableLogsFilter = LogRotator::rotatableLogsFilter(true);
    creator->arguments.nonRotatableLogsFilter = LogRotator::nonRotatableLogsFilter();
    creator->arguments.additionalAttachments = m_files;
    creator->arguments.systemDetails = m_systemDetails;
    // Built without a budget and checked against the limit afterwards.
    creator->arguments.maxSize = std::numeric_limits<qint64>::max();
    const quint64 report = m_report;
    connect(creator, &AttachmentsCreator::attachmentCreated, this, [this, creator, report] {
        // Comes before the check so that a dropped result still frees its creator; cancel() does
        // not stop the packing, only its outcome is ignored.
        creator->deleteLater();
        if (!m_busy || report != m_report)
            return;
        if (!creator->result.error.isEmpty()) {
            m_busy = false;
            emit reportFailed();
            return;
        }
        m_archive = creator->result.attachment;
        postReport();
    });
    creator->createAttachment();
}

void SendReportController::postReport()
{
    // A size equal to the limit passes. m_archive is kept on failure, so archiveSize() can tell
    // the user how large the attempt was.
    if (qint64(m_archive.size()) > m_maxAttachmentSize) {
        m_busy = false;
        emit reportSizeFailed();
        return;
    }
    Factory* factory = Factory::instance();
    SessionManager* session = factory ? factory->sessionManager() : nullptr;
    if (!session) {
        m_busy = false;
        emit reportFailed();
        return;
    }
    auto* request = new BugReportRequest(session);
    m_request = request;
    request->setAccountId(session->ownAccountId());
    request->setSummary(m_summary);
    // The form has no field for steps of its own; the summary stands for them.
    request->setStepsToReproduce(m_summary);
    request->setDescription(m_description);
    if (AccountsController* accounts = factory->accountsController()) {
        const QStringList emails = accounts->ownAccount().account().emails();
        if (!emails.isEmpty())
            request->setEmail(emails.first());
    }
    const QString ownJid = factory->talk() ? factory->talk()->ownJid() : QString();
    request->setRealName(factory->conversationDisplayName(ownJid));
    request->setUserName(talk::jidNode(ownJid));
    request->setEnvironment(feedbackEnvironment(m_systemDetails));
    request->setArchive(m_archive);
    // The archive has passed the limit above; the request's budget also counts the JSON
    // part and would leave an archive at the limit out of the form.
    request->setSizeLimit(std::numeric_limits<qint64>::max());
    request->setRetryCount(3);
    request->sendOnce(
        this, [this, request] { replyReady(request->httpStatusCode()); }, [this] { replyFailed(); });
}

void SendReportController::replyReady(int httpStatus)
{
    m_busy = false;
    // Null when cancel() has dropped the request or it was destroyed; nothing is emitted then.
    if (!m_request)
        return;
    m_request = nullptr;
    // An answer alone is not success: only 201 Created counts, and even a 200 is reported as a
    // failure.
    if (httpStatus == 201)
        emit reportCreated();
    else
        emit reportFailed();
}

void SendReportController::replyFailed()
{
    m_busy = false;
    if (!m_request)
        return;
    m_request = nullptr;
    emit reportFailed();
}

// Has an effect with no report under way too: clearing m_archive brings archiveSize() back to 0,
// which lifts the state left by a size failure.
void SendReportController::cancel()
{
    clear();
    if (m_request) {
        m_request->dropUnanswered(this);
        m_request = nullptr;
    }
}

void SendReportController::reset()
{
    clear();
}

void SendReportController::clear()
{
    // Makes results still to come stale: the first report is number 1, cancelling it moves the
    // count to 2, and a result captured with 1 no longer matches.
    ++m_report;
    m_files.clear();
    m_summary.clear();
    m_description.clear();
    m_archive.clear();
    m_busy = false;
    m_awaitingRotation = false;
}

bool SendReportController::isBusy() const
{
    return m_busy;
}

qint64 SendReportController::archiveSize() const
{
    return m_archive.size();
}
