// The stored form of records (cache rows, history items' custom data): Base64 text of
// Qt-compressed JSON. Each input is tried as the text itself and as the bytes under the
// Base64, so that mutations reach the compressed stream directly. A stored account is
// read in place, without a document, so it is tried too.

#include "fuzzsupport.h"

#include "backend/account.h"
#include "storage/event.h"
#include "talk/shareddata.h"
#include "util/boundedinflater.h"

NUVV_FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = NuvvFuzz::bytes(data, size);
    for (const QByteArray& stored : {input, input.toBase64()}) {
        talk::SharedData::jsonFromBinaryData(stored);
        EventStorage::Event::createFromBinaryData(stored);
        Backend::Account(QString()).fromBinaryData(stored);
    }
    BoundedInflater::uncompress(input, 1024 * 1024);
    return 0;
}
