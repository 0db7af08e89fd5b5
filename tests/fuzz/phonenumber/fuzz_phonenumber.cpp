// Telephone numbers as users type or paste them and as contacts and replies carry them.
// Text up to the first line break is a region code for validation, the rest the number.

#include "fuzzsupport.h"

#include "util/phonenumber.h"

NUVV_FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool loaded = (PhoneNumber::initMetadata(), true);
    Q_UNUSED(loaded)
    const QString text = QString::fromUtf8(NuvvFuzz::bytes(data, size));
    const int lineBreak = text.indexOf(QLatin1Char('\n'));
    const QString region = lineBreak < 0 ? QString() : text.left(lineBreak);
    const QString rest = lineBreak < 0 ? text : text.mid(lineBreak + 1);

    const PhoneNumber number(rest);
    int cursor = rest.size();
    number.formatted(&cursor);
    number.toE164();
    number.isValid();
    number.isTollFree();
    PhoneNumber::normalized(rest);
    PhoneNumber::validate(rest, region);
    return 0;
}
