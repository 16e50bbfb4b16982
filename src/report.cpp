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

std::int32_t g_threshold = DEFAULT_PRESS_THRESHOLD;

}  // namespace

void SetPressThreshold(std::int32_t threshold)
{
    g_threshold = threshold;
}

std::int32_t PressThreshold()
{
    return g_threshold;
}

bool ReadReport(const std::int8_t (&buffer)[NB_OCTETS], bool held, ReportAction& action)
{
    const std::uint8_t status = static_cast<std::uint8_t>(buffer[0]);
    const std::int32_t level = buffer[3];
    action.button = ButtonChange::None;
    action.x = TabletCoordinate(buffer[1], buffer[2]);
    action.y = TabletCoordinate(buffer[4], buffer[5]);
    action.level = level;
    if (!IsStatus(status))
        return false;  // no button event either: both need a status byte of their own
    if (status == STATUS_PRESSING && level > g_threshold && !held)
        action.button = ButtonChange::Press;
    if (status == STATUS_RELEASING && level <= g_threshold && held)
        action.button = ButtonChange::Release;
    return true;
}

void HandleReport(const std::int8_t (&buffer)[NB_OCTETS])
{
    ReportAction action;
    if (ReadReport(buffer, ButtonHeld(), action))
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
