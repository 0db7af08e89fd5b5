#pragma once

#include "chat_v2/graphicsitems/basechatitemgraphicswidget.h"
#include "storage/sharedcontactevent.h"

#include <QRect>

// A contact card shared in the chat: avatar, name, city and country, and a button that
// tells the relation to the contact and adds it when it can be added.
class SharedContactItemGraphicsWidget : public BaseChatItemGraphicsWidget
{
    Q_OBJECT

public:
    // The relation the card shows.
    enum ContactState { SentByUser = 0, CanBeAdded = 1, InRoster = 2, Blocked = 3 };

    explicit SharedContactItemGraphicsWidget(QGraphicsItem* parent = nullptr);

    int type() const override;
    void setModelIndex(const QModelIndex& index, const EventStorage::Event& event) override;

    int contactState() const { return m_state; }
    GraphicsButton* addButton() const { return m_addButton; }
    PixmapGraphicsWidget* contactAvatar() const { return m_avatar; }
    SimpleTextGraphicsWidget* contactName() const { return m_name; }
    SimpleTextGraphicsWidget* contactInfo() const { return m_info; }

public slots:
    void updateContactState();
    void updateContactInfo();

signals:
    void addContactRequested(const QString& shareContactId, const QRect& sceneRect);
    void sharedContactAvatarClicked(const QString& shareContactId);

private slots:
    void addContact();

private:
    EventStorage::SharedContactEvent m_event;
    int m_state = SentByUser;
    PixmapGraphicsWidget* m_avatar;
    SimpleTextGraphicsWidget* m_name;
    SimpleTextGraphicsWidget* m_info;
    GraphicsButton* m_addButton;
};
