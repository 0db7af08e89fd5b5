#pragma once

#include <QByteArray>

// The one 16-byte symmetric key of every StreamCipherEncryption in both programs (log
// files, stored records, the unique key) and of the engine's API logs. Taken once, on
// first use, from ZUBB_CIPHER_KEY when that is set, else the built-in default. Data is
// readable only with the key it was written with, so the client and the monitor must
// agree (the monitor inherits the client's environment).
const QByteArray& programCipherKey();
