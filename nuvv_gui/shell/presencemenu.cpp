/*
 * Builds a menu of three checkable, mutually exclusive entries and ties each to its presence
 * twice. The action's data lets checkedPresence() read the value back, and the signal mapper's id
 * turns a click into presenceTriggered and lets setCurrentPresence() find the action for a value.
 */
#include "shell/presencemenu.h"

#include "avatar/avatardescriptor.h"

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QSignalMapper>

namespace {

QIcon presenceIcon(int presence)
{
    AvatarDescriptor descriptor;
    descriptor.presenceState = AvatarDescriptor::normalizedPresence(presence);
    descriptor.badgeSize = 16;
    descriptor.presenceFlags = AvatarDescriptor::Desktop;
    descriptor.composite = false;
    return QIcon(PresenceIcon(descriptor));
}

} // namespace

PresenceMenu::PresenceMenu(QWidget* parent)
    : QMenu(parent)
    , m_mapper(new QSignalMapper(this))
{
    setTitle(tr("Online Status"));
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    const QList<QPair<QString, nuvv::STATUS_SHOW_TYPE>> entries{
        {tr("&Available"), nuvv::STATUS_AVAILABLE},
        {tr("A&way"), nuvv::STATUS_EXTENDED_AWAY},
        {tr("&Busy"), nuvv::STATUS_BUSY},
    };
    for (const auto& [text, presence] : entries) {
        auto* action = new QAction(presenceIcon(presence), text, this);
        action->setCheckable(true);
        action->setData(int(presence));
        addAction(action);
        group->addAction(action);
        m_mapper->setMapping(action, presence);
        // Only triggered reaches the mapper, and QAction emits that for a user's choice, not for
        // setChecked(). A presence set by the program is therefore not reported back as if the
        // user had picked it.
        connect(action, &QAction::triggered, m_mapper, qOverload<>(&QSignalMapper::map), Qt::DirectConnection);
    }
    connect(m_mapper, &QSignalMapper::mappedInt, this,
            [this](int presence) { emit presenceTriggered(nuvv::STATUS_SHOW_TYPE(presence)); });
}

int PresenceMenu::checkedPresence() const
{
    for (QAction* action : actions()) {
        if (action->isChecked())
            return action->data().toInt();
    }
    return -1;
}

void PresenceMenu::setCurrentPresence(nuvv::STATUS_SHOW_TYPE presence)
{
    // An id without a mapping yields null, so the cast fails and the present check mark stays.
    if (auto* action = qobject_cast<QAction*>(m_mapper->mapping(int(presence))))
        action->setChecked(true);
}
