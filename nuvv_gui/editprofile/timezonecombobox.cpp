/*
 * Fills a combo box from the shared list that timeZones() also hands out, so items and list agree
 * in text and order.
 */
#include "editprofile/timezonecombobox.h"

#include "util/profiletimezones.h"

TimezoneComboBox::TimezoneComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setObjectName(QStringLiteral("TimezoneComboBox"));
    setFocusPolicy(Qt::StrongFocus);
    setProperty("nuvv_plain", true);
    setProperty("_q_respect_max_visible_items", true);
    addItems(timeZones());
}

const QStringList& TimezoneComboBox::timeZones()
{
    return ProfileTimeZones::all();
}
