// Precompiled header of the suites that sign in through the shared fixture: the suites'
// header plus the fixture, whose locator and session headers cost such a suite more to
// parse than its own code.
#pragma once
#ifdef __cplusplus
#include "nuvv_test_pch.h"
#include "signedin.h"
#endif
