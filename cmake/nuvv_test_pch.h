// Precompiled header shared by every test unit: the library header plus QtTest with its
// widget part, which every suite includes.
#pragma once
#ifdef __cplusplus
#include "nuvv_pch.h"
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#endif
