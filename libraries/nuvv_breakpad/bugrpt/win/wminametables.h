#pragma once

#include <QString>

// English names of the numbers WMI reports; empty for a number outside the table.

// Win32_SystemEnclosure ChassisTypes, 1 to 24.
QString chassisTypeName(int type);
// Availability of a device, 1 to 17.
QString availabilityName(int availability);
// Win32_Processor Architecture.
QString processorArchitectureName(int architecture);
// Win32_OperatingSystem OSLanguage, a decimal language code.
QString osLanguageName(int language);
// Win32_OperatingSystem Locale, a locale identifier (1033 is 0x0409).
QString localeName(int locale);
