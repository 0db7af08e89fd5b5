#pragma once

#include "nuvv/iobject.h"

namespace nuvv {

class IJid;
class IField;

// Contact information kept for one JID: a list of coded fields.
class IContactInfo : public IObject
{
public:
    virtual const IJid* jid() const = 0;
    // Field iteration: firstField restarts, nextField goes on; null past the end.
    virtual const IField* firstField() const = 0;
    virtual const IField* nextField() const = 0;
    virtual void setJid(const IJid* jid) = 0;
    // Adds a copy of the field.
    virtual void addField(const IField* field) = 0;
    virtual void release() = 0;
};

} // namespace nuvv
