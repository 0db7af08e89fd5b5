#include "dogoodcontroller.h"

#include "sessionmanager.h"

DoGoodController::DoGoodController(SessionManager* sessionManager, QObject* parent)
    : QObject(parent)
    , m_sessionManager(sessionManager)
{
}

DoGoodController::~DoGoodController() = default;

// The charity request joins with the charity state.
void DoGoodController::requestDoGood() {}
