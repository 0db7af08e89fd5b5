#include "mainwindow/mainwindow.h"

#include "bugrpt/callqualityfeedbackdialog.h"
#include "factory.h"
#include "sessionmanager.h"
#include "talk/calldata.h"

#include <QRandomGenerator>

namespace {

// A non-paid call is asked about when this counter, started at random, reaches a multiple of 5.
constexpr quint32 samplingPeriod = 5;
constexpr qint64 shortestSampledCallMs = 10000;

QPointer<CallQualityFeedbackDialog>& openFeedbackDialog()
{
    static QPointer<CallQualityFeedbackDialog> dialog;
    return dialog;
}

bool sampled()
{
    static quint32 counter = QRandomGenerator::global()->generate();
    return ++counter % samplingPeriod == 0;
}

} // namespace

CallQualityFeedbackDialog* MainWindow::callQualityFeedbackDialog()
{
    return openFeedbackDialog();
}

void MainWindow::offerCallQualityFeedback(const CallData& callData)
{
    SessionManager* session = Factory::instance() ? Factory::instance()->sessionManager() : nullptr;
    if (!session || session->sessionState() != SessionManager::Connected)
        return;
    if (!callData.wasEstablished || !callData.isOutgoing)
        return;
    if (!callData.hasPhoneSession) {
        if (!sampled())
            return;
        const qint64 duration = callData.endTime - callData.startTime;
        if (duration < shortestSampledCallMs)
            return;
    }
    QPointer<CallQualityFeedbackDialog>& open = openFeedbackDialog();
    if (open)
        open->reject();
    auto* dialog = new CallQualityFeedbackDialog(callData, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    open = dialog;
    dialog->setCallState(session->sessionState());
    connect(session, &SessionManager::sessionStateChanged, dialog, &CallQualityFeedbackDialog::setCallState);
    dialog->show();
}
