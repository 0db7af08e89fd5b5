/*
 * Models a change of a group's topic as a chat event. The private part adds the topic to the
 * shared event fields, carries it through JSON and merging, and words the notice from it. An empty
 * topic means "cleared" in the notice but "not known" in a merge, so the two cases must be kept
 * apart when either is changed.
 */
#include "storage/conversationrenameevent.h"

#include "storage/eventprivate.h"
#include "talk/enginevalue.h"
#include "talk/jsonvalue.h"
#include "talk/recordtype.h"
#include "util/textsanitizing.h"

#include "nuvv/iconversationrename.h"

#include <QCoreApplication>

namespace EventStorage {

namespace {

using talk::json::nameKey;

} // namespace

class ConversationRenameEventPrivate : public EventPrivate
{
    // Supplies tr() with this class name as the context under which translations are looked up.
    Q_DECLARE_TR_FUNCTIONS(ConversationRenameEventPrivate)

public:
    // A null rename leaves the topic empty and lets the base make a local event; privateAs needs
    // this form for new P().
    explicit ConversationRenameEventPrivate(const nuvv::IConversationRename* rename = nullptr)
        : EventPrivate(talk::ConversationRenameEventRecord, engineFields(rename))
        , name(rename ? talk::fromEngineText(rename->name()) : QString())
    {
    }

    void fromJson(const QJsonObject& json) override
    {
        EventPrivate::fromJson(json);
        name = talk::json::toString(json.value(nameKey));
    }

    QJsonObject toJson() const override
    {
        QJsonObject json = EventPrivate::toJson();
        json.insert(nameKey, name);
        return json;
    }

    // A version without topic does not clear the one known.
    void updateFrom(const talk::SharedData& other) override
    {
        // A record of another type changes nothing here, not even the time and status.
        const auto* rename = sameTypeAs<ConversationRenameEventPrivate>(other);
        if (!rename || rename == this)
            return;
        if (!rename->name.isEmpty())
            name = rename->name;
        EventPrivate::updateFrom(other);
    }

    // Copies the topic too, under the same event id.
    talk::SharedDataPrivate* clone() const override { return new ConversationRenameEventPrivate(*this); }

    QString displayText() const override
    {
        if (name.isEmpty())
            return fillIn(tr("Group topic was cleared by %0"), {isolatedDisplayName(authorId)});
        // The topic is free text and may hold placeholders itself. With the topic "%0 off" the
        // notice ends in "%0 off", because fillIn does not scan what it has inserted.
        return fillIn(tr("%0 changed the group topic to %1"), {isolatedDisplayName(authorId), Util::isolatedName(name)});
    }

    QString name;
};

ConversationRenameEvent::ConversationRenameEvent(const nuvv::IConversationRename* rename)
    : Event(new ConversationRenameEventPrivate(rename))
{
}

// Shares the private part of a rename event; any other event leaves the view with a new part and
// an empty topic.
ConversationRenameEvent::ConversationRenameEvent(const Event& event)
    : Event(privateAs<ConversationRenameEventPrivate>(event))
{
}

QString ConversationRenameEvent::name() const { return d_func<ConversationRenameEventPrivate>()->name; }
void ConversationRenameEvent::setName(const QString& name) { setField(&ConversationRenameEventPrivate::name, name); }

} // namespace EventStorage
