// One tablet report to pointer actions.
#include "report.h"

#include "pointer_actions.h"

#include <cstring>

namespace {

// Status bytes of the reports the bridge acts on.
constexpr std::uint8_t STATUS_PRESSING = 0xE8;   // may press the left button
constexpr std::uint8_t STATUS_RELEASING = 0xE0;  // may release it
constexpr std::uint8_t STATUS_HOVERING = 0xA0;   // moves only

constexpr bool IsStatus(std::uint8_t byte)
{
    return byte == STATUS_PRESSING || byte == STATUS_RELEASING || byte == STATUS_HOVERING;
}

// A coordinate travels as a signed high part (times 128) and a low part of
// which only the low 7 bits count.
constexpr std::int32_t TabletCoordinate(std::int8_t high, std::int8_t low)
{
    return high * 128 + (low & 0x7F);
}

}  // namespace

void HandleReport(const std::int8_t (&buffer)[NB_OCTETS])
{
    const std::uint8_t status = static_cast<std::uint8_t>(buffer[0]);
    if (!IsStatus(status))
        return;  // no button event either: both need a status byte of their own

    const std::int32_t level = buffer[3];
    const bool held = ButtonHeld();
    ReportAction action;
    action.button = ButtonChange::None;
    if (status == STATUS_PRESSING && level > PRESS_THRESHOLD && !held)
        action.button = ButtonChange::Press;
    if (status == STATUS_RELEASING && level <= PRESS_THRESHOLD && held)
        action.button = ButtonChange::Release;
    action.x = TabletCoordinate(buffer[1], buffer[2]);
    action.y = TabletCoordinate(buffer[4], buffer[5]);
    action.level = level;
    ActOnReport(action);
}

std::uint32_t KeepNextReport(std::int8_t (&buffer)[NB_OCTETS], std::uint32_t nInBlock)
{
    if (IsStatus(static_cast<std::uint8_t>(buffer[0])))
        return 0;
    for (std::uint32_t i = 1; i < nInBlock; ++i) {
        if (IsStatus(static_cast<std::uint8_t>(buffer[i]))) {
            std::memmove(buffer, buffer + i, nInBlock - i);
            return nInBlock - i;
        }
    }
    return 0;
}
