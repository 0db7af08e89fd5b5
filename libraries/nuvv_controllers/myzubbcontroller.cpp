#include "myzubbcontroller.h"

#include "sessionmanager.h"

MyZubbController::MyZubbController(SessionManager* sessionManager, QObject* parent)
    : QObject(parent)
    , m_sessionManager(sessionManager)
{
}

MyZubbController::~MyZubbController() = default;

// The count request joins with the notification feed.
void MyZubbController::requestUnreadCountMyZubb() {}
