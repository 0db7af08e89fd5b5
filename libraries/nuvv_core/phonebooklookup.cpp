/*
 * Gives the abstract lookup its constructor and destructor, nothing more.
 */
#include "phonebooklookup.h"

PhoneBookLookup::PhoneBookLookup(QObject* parent)
    : QObject(parent)
{
}

PhoneBookLookup::~PhoneBookLookup() = default;
