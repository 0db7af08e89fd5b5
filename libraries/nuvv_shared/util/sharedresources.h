#pragma once

// Registers the two resource trees of this library (":/nuvv_shared/util/resources/"):
// the shared files and the application icon. A program that links this also registers
// them at load time; calling again is harmless, from any thread.
void nuvvSharedInitResources();
