#pragma once

#include <QList>
#include <QString>

// One kind of alert sound with its sound file and whether it sounds.
class AlertSound
{
public:
    enum Type {
        Login = 0,
        FriendOnline = 1,
        MessageReceived = 2,
        CallConnecting = 3,
        CallFailed = 4,
        CallRejected = 5,
        CallEnded = 6,
        CallOnHold = 7,
        Calling = 8,
        IncomingCall = 9,
        IncomingSecondaryCall = 10,
        CreditAdded = 11,
        EarningsReceived = 12,
        FileReceived = 13,
        FileTransferFailed = 14,
        FriendRequestReceived = 15,
        NetworkIncreased = 16,
        UpdateAvailable = 17,
        PictureTaken = 18,
    };
    static constexpr int TypeCount = 19;

    // The standard alert of the kind: its name, its file and its standard flag (every
    // kind sounds except FriendOnline).
    explicit AlertSound(Type type);

    // Every kind in type order, as built on first use.
    static QList<AlertSound> defaultAlerts();

    Type type() const { return m_type; }
    // Translated in the context "AlertSound".
    QString name() const { return m_name; }
    // The name in the language now installed.
    QString translatedName() const;
    // Inside the sounds folder.
    QString fileName() const { return m_fileName; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

private:
    QString m_name;
    QString m_fileName;
    Type m_type;
    bool m_enabled;
};
