#pragma once

// Registers the monitor's pictures and window icon; needed where the library is static.
void monitorInitResources();
