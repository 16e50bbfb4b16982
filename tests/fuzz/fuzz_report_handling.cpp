// Any 8-byte buffer through the report handling, for a mouse on the fixed
// rules or fitted to an area, or for a pen, the left button held or not. The
// byte after the buffer chooses: bit 0 held, bit 1 a pen, bit 2 fitted.
#include "pointer_actions.h"
#include "pointer_invariants.h"
#include "report.h"
#include "screen_mapping.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::int8_t buffer[NB_OCTETS] = {};
    std::memcpy(buffer, data, size < sizeof buffer ? size : sizeof buffer);
    const std::uint8_t choice = size > sizeof buffer ? data[sizeof buffer] : 0;
    const HeldButtons heldBefore = (choice & 1) != 0 ? ButtonBit(MouseButton::Left) : 0;
    const bool pen = (choice & 2) != 0;
    static constexpr ScreenArea FITTED = {-1280, 200, 1280, 1024};

    StartPointer(pen ? PointerKind::Pen : PointerKind::Mouse);
    if ((choice & 4) != 0)
        MapOnto(FITTED, (choice & 8) != 0);
    else
        MapWithFixedRules();
    LetGo();
    if (heldBefore) {
        const std::int8_t press[NB_OCTETS] = {static_cast<std::int8_t>(STATUS_PRESSING), 0, 0, 20, 0, 0, 0, 0};
        HandleReport(press);
    }
    fake::Reset();
    fake::g_system.recordText = false;
    HandleReport(buffer);

    const auto& calls = fake::g_system.pointer;
    const HeldButtons held = pen ? CheckPenFrames(calls, heldBefore)
                                 : CheckPointerCalls(calls, heldBefore, false, (choice & 4) != 0 ? &FITTED : nullptr);
    if (held != ButtonsHeld())
        Breach("the buttons' state does not match the calls", 0);
    // One report: one pen frame, or a mouse's calls ending in its one move.
    std::size_t moves = 0;
    for (const fake::PointerCall& call : calls)
        moves += call.kind == fake::PointerCall::Move;
    const bool recognised = IsStatus(static_cast<std::uint8_t>(buffer[STATUS_AT]));
    if (recognised != !calls.empty() || (pen ? calls.size() > 1u : moves > 1u))
        Breach("a report acted when it should not, or not when it should", 0);
    return 0;
}
