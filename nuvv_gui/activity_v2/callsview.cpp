/*
 * Shows the rows of one section of the calls model and carries out what their buttons ask for. A
 * click leaves the delegate as a signal with the conversation's JID; the lambdas here look up the
 * live call for that JID in the media engine and act on it. Requests to show a conversation or a
 * profile are only passed on as the view's own signals. The root index picks the section listed,
 * and the size hint follows the rows below it.
 */
#include "callsview.h"

#include "activity_v2/callsdelegate.h"
#include "models/callsmodel.h"
#include "talk/callinstance.h"
#include "talk/mediaengine.h"
#include "widgets/widgetutils.h"

#include <QStandardItem>

CallsView::CallsView(QAbstractItemModel* model, talk::MediaEngine* mediaEngine, int popup, QWidget* parent)
    : QListView(parent)
    , m_mediaEngine(mediaEngine)
    , m_delegate(new CallsDelegate(this))
{
    setObjectName(QStringLiteral("CallsView"));
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    setUniformItemSizes(true);
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Plain);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAutoFillBackground(true);
    WidgetUtils::setBackgroundColor(this, Qt::transparent);
    viewport()->setAutoFillBackground(true);
    WidgetUtils::setBackgroundColor(viewport(), Qt::transparent);

    m_delegate->popup = popup;
    connect(m_delegate, &CallsDelegate::showConversation, this, &CallsView::showConversation);
    connect(m_delegate, &CallsDelegate::showProfile, this, &CallsView::showProfile);
    connect(m_delegate, &CallsDelegate::setAudioCallMuted, this, [this](const QString& jid, bool muted) {
        withCall(jid, [muted](talk::CallInstance* call) { call->setMuted(muted); });
    });
    connect(m_delegate, &CallsDelegate::setVideoCallMuted, this, [this](const QString& jid, bool muted) {
        withCall(jid, [muted](talk::CallInstance* call) { call->setMuteVideo(muted); });
    });
    connect(m_delegate, &CallsDelegate::acceptCall, this, [this](const QString& jid, bool withVideo) {
        withCall(jid, [withVideo](talk::CallInstance* call) { call->accept(withVideo); });
    });
    connect(m_delegate, &CallsDelegate::endCall, this,
            [this](const QString& jid) { withCall(jid, [](talk::CallInstance* call) { call->endCall(); }); });
    connect(m_delegate, &CallsDelegate::resumeCall, this,
            [this](const QString& jid) { withCall(jid, [](talk::CallInstance* call) { call->resumeCall(); }); });
    // Joining goes straight to the engine: withCall would do nothing for a group call that has no
    // live call instance here yet.
    connect(m_delegate, &CallsDelegate::joinCall, this, [this](const QString& jid) {
        if (m_mediaEngine)
            m_mediaEngine->placeCall(jid, false);
    });
    setItemDelegate(m_delegate);

    auto* calls = qobject_cast<CallsModel*>(model);
    if (calls)
        connect(calls, &CallsModel::rootIndexChanged, this, &QAbstractItemView::setRootIndex);
    // Setting a model resets the root index, and setRootIndex refuses an index of another model,
    // so the root has to be set after this.
    setModel(model);
    // Calls that began before the view was made: their section is the root already.
    if (const QStandardItem* section = calls ? calls->findSectionItem(0) : nullptr)
        setRootIndex(section->index());
}

template <class Action>
void CallsView::withCall(const QString& jid, Action action)
{
    // The QPointer turns null when the engine is destroyed, so a late click does nothing.
    if (!m_mediaEngine)
        return;
    if (talk::CallInstance* call = m_mediaEngine->callInstance(jid, QString()))
        action(call);
}

QSize CallsView::sizeHint() const
{
    // Rows are counted directly below the root index, not over the whole model. With none, the
    // height is 0 and only the width comes from the scroll area.
    if (model() && model()->rowCount(rootIndex()) > 0)
        return contentsSize();
    return QSize(QAbstractScrollArea::sizeHint().width(), 0);
}

QSize CallsView::minimumSizeHint() const
{
    // With the minimum equal to the hint, a layout can't squeeze the rows.
    return sizeHint();
}
