#pragma once

#include <QDialog>

class ProfileWidget;

// The window that shows a contact's profile; it deletes itself when closed.
class ProfileDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ProfileDialog(QWidget* parent = nullptr);

    void setJid(const QString& jid);
    ProfileWidget* profileWidget() const { return m_profile; }

signals:
    void showChat(const QString& jid);
    void placeCall(const QString& number);

private:
    ProfileWidget* m_profile;
};
