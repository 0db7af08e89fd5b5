/*
 * Builds a coloured menu whose first entry calls the conversation itself and whose further entries
 * call telephone numbers. The number travels as a property on its action; the free call entry has
 * none, and actionTriggered tells the two kinds apart by that. Either way the result is one
 * callRequest with the address to call.
 */
#include "callmenu.h"

#include "factory.h"
#include "statuscontroller.h"
#include "talk/field.h"
#include "talk/jid.h"
#include "talk/mediaengine.h"
#include "talk/phoneinfo.h"
#include "talk/statusset.h"
#include "util/formatting.h"
#include "widgets/widgetutils.h"

#include <QAction>

namespace {

const char phoneProperty[] = "phoneProperty";

// A conference passes at once. Otherwise a valid last-on-mobile time is enough, even with a
// presence of 1 or lower.
bool freeCallPossible(StatusController* statusController, const QString& jid)
{
    if (talk::isConferenceJid(jid))
        return true;
    const talk::StatusSet status = statusController ? statusController->status(jid) : talk::StatusSet();
    if (status.lastOnMobile().isValid())
        return true;
    return status.status().presence() > 1;
}

} // namespace

CallMenu::CallMenu(StatusController* statusController, const QString& jid)
    : Menu(nullptr)
    , m_jid(jid)
{
    setObjectName(QStringLiteral("CallMenu"));
    const QColor green("#74C31A");
    QPalette menuPalette = palette();
    menuPalette.setColor(QPalette::Window, green);
    menuPalette.setColor(QPalette::WindowText, Qt::white);
    menuPalette.setColor(QPalette::Disabled, QPalette::WindowText, QColor("#808080"));
    menuPalette.setColor(QPalette::Highlight, green.darker(200));
    setPalette(menuPalette);

    QAction* freeCall = addAction(tr("Free call"));
    freeCall->setEnabled(freeCallPossible(statusController, jid));
    addPhoneEntries();
    connect(this, &QMenu::triggered, this, &CallMenu::actionTriggered);
}

void CallMenu::addPhoneEntries()
{
    Factory* factory = Factory::instance();
    if (!factory)
        return;
    const talk::PhoneInfo info = factory->phoneInfo(m_jid);
    // What the engine knows comes first; the two lists may name a number twice.
    for (const talk::Field& field : info.jabberPhones() + info.backendPhones()) {
        // A field without a code has no label to show, and an empty value would make an entry that
        // acts as a free call.
        if (field.fieldCode() == talk::Field::NoCode || field.value().isEmpty())
            continue;
        const QString number = Util::addInternationalPrefix(field.value());
        QAction* entry = addAction(
            WidgetUtils::literalAmpersands(tr("%1 (%2)").arg(number, talk::Field::codeLabel(field.fieldCode()))));
        entry->setProperty(phoneProperty, number);
    }
}

void CallMenu::actionTriggered(QAction* action)
{
    // A null action or an absent property both give an empty string here, which leads to the free
    // call.
    const QString number = action ? action->property(phoneProperty).toString() : QString();
    if (number.isEmpty()) {
        emit callRequest(m_jid);
        return;
    }
    Factory* factory = Factory::instance();
    talk::MediaEngine* engine = factory ? factory->mediaEngine() : nullptr;
    // Without an engine there is no SIP domain to complete the address, so the click does nothing.
    if (!engine)
        return;
    emit callRequest(QStringLiteral("%1@%2").arg(number, engine->sipDomain()));
}
