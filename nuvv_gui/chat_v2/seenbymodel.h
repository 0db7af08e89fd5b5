#pragma once

#include "models/abstractconversationmodel.h"

namespace EventStorage {
class SeenEvent;
}

// The readers of a conversation's newest messages, earliest first, under one header.
class SeenByModel : public AbstractConversationModel
{
    Q_OBJECT

public:
    SeenByModel(talk::Talk* talk, AccountsController* accounts, QObject* parent = nullptr);

    void setSeenEvent(const EventStorage::SeenEvent& event);
    // The number of readers.
    int readerCount() const;

protected:
    QString sectionTitle(int section) const override;
};
