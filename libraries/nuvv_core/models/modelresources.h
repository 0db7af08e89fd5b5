#pragma once

// Registers the pictures the models draw (nuvv_core_models.qrc); a statically linked
// library must do so by name. Any number of calls, from the GUI thread.
void initModelResources();
