#include "statuscontroller.h"

#include "talk/talk.h"

StatusController::StatusController(talk::Talk* talk, QObject* parent)
    : QObject(parent)
    , m_talk(talk)
{
}

StatusController::~StatusController() = default;
