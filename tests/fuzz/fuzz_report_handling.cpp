// Any 8-byte buffer and either press flag through the report handling.
#include "pointer_invariants.h"
#include "report.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::int8_t buffer[NB_OCTETS] = {};
    std::memcpy(buffer, data, size < sizeof buffer ? size : sizeof buffer);
    const std::int32_t appuiBefore = size > sizeof buffer ? data[sizeof buffer] & 1 : 0;

    fake::Reset();
    fake::g_system.recordText = false;
    std::int32_t appui = appuiBefore;
    HandleReport(buffer, appui);

    const auto& calls = fake::g_system.pointer;
    if (CheckPointerCalls(calls, appuiBefore) != appui || (appui != 0 && appui != 1))
        Breach("the press flag does not match the button calls", 0);
    const std::uint8_t status = static_cast<std::uint8_t>(buffer[0]);
    const bool recognised = status == 0xA0 || status == 0xE0 || status == 0xE8;
    if (recognised != !calls.empty() || calls.size() > 3)
        Breach("a report moved when it should not, or not when it should", 0);
    return 0;
}
