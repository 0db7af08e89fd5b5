/*
 * Turns engine objects and texts into variants, picking the form by the object's concrete class.
 */
#include "sim/object.h"

#include "sim/datetime.h"
#include "sim/jid.h"
#include "sim/list.h"

namespace nuvv::sim {

QVariant describeText(const char* text)
{
    return text ? QVariant(QString::fromUtf8(text)) : QVariant();
}

QVariant describeObject(const IObject* object)
{
    if (!object)
        return QVariant();
    if (auto* jid = dynamic_cast<const Jid*>(object))
        return jid->fullText();
    if (auto* time = dynamic_cast<const DateTime*>(object))
        return time->isValid() ? QVariant(time->msecsSinceEpoch()) : QVariant(time->describe());
    if (auto* list = dynamic_cast<const List*>(object))
        return list->describeItems();
    // Checked last, so the classes above keep their special forms. Object does not derive from
    // IObject, so this matches only objects that have both bases.
    if (auto* simObject = dynamic_cast<const Object*>(object))
        return simObject->describe();
    return QVariant();
}

} // namespace nuvv::sim
