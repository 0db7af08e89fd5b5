// A line the monitor's listener reads from its socket: the Base64 of a JSON command, or
// whatever else a process of the user writes there. A command that decodes encodes to a
// line that decodes to the same command.

#include "fuzzsupport.h"

#include "interprocesshelper.h"

#include <cstdlib>

NUVV_FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = NuvvFuzz::bytes(data, size);
    for (const QByteArray& line : {input, input.toBase64()}) {
        const IPCCommand command = IPCCommand::fromRawData(line);
        command.integerValue(IPCValue::pid);
        if (command.type() == IPCCommand::Invalid)
            continue;
        const QByteArray encoded = command.toRawData();
        const IPCCommand again = IPCCommand::fromRawData(encoded);
        if (again.type() != command.type() || again.toRawData() != encoded)
            std::abort();
    }
    return 0;
}
