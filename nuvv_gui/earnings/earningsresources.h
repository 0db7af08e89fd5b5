#pragma once

// Registers the pictures of the earnings views (the scene's coin and person, the list's
// 14 x 14 coins); calling again is harmless.
void initEarningsResources();
