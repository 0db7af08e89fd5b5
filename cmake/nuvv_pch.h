// Precompiled Qt headers shared by the library targets.
#pragma once
#ifdef __cplusplus
#include <QtCore>
#endif
