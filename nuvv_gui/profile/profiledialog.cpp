/*
 * Hosts one ProfileWidget in a window of fixed size, passes the user to show down to it, and
 * re-emits its chat and call requests as the dialog's own signals.
 */
#include "profiledialog.h"

#include "profilewidget.h"
#include "statuscontroller.h"

#include "factory.h"

#include <QVBoxLayout>

ProfileDialog::ProfileDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ProfileDialog"));
    setWindowFlags(windowFlags() & ~(Qt::WindowContextHelpButtonHint | Qt::WindowMaximizeButtonHint
                                     | Qt::CustomizeWindowHint));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Profile"));
    Factory* factory = Factory::instance();
    // Without a Factory the widget is still created, only with null services, so setJid() can use
    // m_profile without a check.
    m_profile = factory ? new ProfileWidget(factory->talk(), factory->accountsController(),
                                            factory->statusController(), this)
                        : new ProfileWidget(nullptr, nullptr, nullptr, this);
    connect(m_profile, &ProfileWidget::showChat, this, &ProfileDialog::showChat);
    connect(m_profile, &ProfileWidget::placeCall, this, &ProfileDialog::placeCall);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_profile);
    setFixedSize(600, 500);
}

void ProfileDialog::setJid(const QString& jid)
{
    m_profile->setJid(jid);
}
