// One tablet report to pointer actions.
#include "report.h"

#include "system/pointer.h"
#include "system/process.h"

#include <cstring>

namespace {

// Status bytes of the reports the bridge acts on.
constexpr std::uint8_t STATUS_PRESSING = 0xE8;   // may press the left button
constexpr std::uint8_t STATUS_RELEASING = 0xE0;  // may release it
constexpr std::uint8_t STATUS_HOVERING = 0xA0;   // moves only

constexpr std::int32_t PRESS_THRESHOLD = 7;  // a level above it presses, at or below it releases
constexpr std::uint32_t RELEASE_PAUSE_MS = 10;

constexpr bool IsStatus(std::uint8_t byte)
{
    return byte == STATUS_PRESSING || byte == STATUS_RELEASING || byte == STATUS_HOVERING;
}

// Tablet units to screen pixels: the coordinate times the numerator, divided
// with truncation toward zero, then doubled, in that order. Folded into one
// factor first the rule would be 0; doubling first would give odd positions.
struct ScalingRule {
    std::int32_t numerator;
    std::int32_t denominator;
};
constexpr ScalingRule CONST_X = {1679, 10029};
constexpr ScalingRule CONST_Y = {1049, 7492};

constexpr std::int32_t Scale(std::int32_t data, ScalingRule rule)
{
    return data * rule.numerator / rule.denominator * 2;
}

static_assert(Scale(10029, CONST_X) == 3358 && Scale(7492, CONST_Y) == 2098);
static_assert(Scale(16383, CONST_X) == 5484 && Scale(16383, CONST_Y) == 4586);
static_assert(Scale(-16384, CONST_X) == -5484 && Scale(-16384, CONST_Y) == -4588);
static_assert(Scale(-5, CONST_X) == 0 && Scale(-6, CONST_X) == -2);

// A coordinate travels as a signed high part (times 128) and a low part of
// which only the low 7 bits count.
constexpr std::int32_t TabletCoordinate(std::int8_t high, std::int8_t low)
{
    return high * 128 + (low & 0x7F);
}

}  // namespace

void HandleReport(const std::int8_t (&buffer)[NB_OCTETS], std::int32_t& appui)
{
    const std::uint8_t status = static_cast<std::uint8_t>(buffer[0]);
    const std::int32_t level = buffer[3];
    if (IsStatus(status))
        NotePressLevel(level);  // a pen's pressure; the mouse passes over it

    // The button acts where the previous report left the pointer, before this report's move.
    if (status == STATUS_PRESSING && level > PRESS_THRESHOLD && appui == 0) {
        PressLeftButton();
        appui = 1;
    }
    if (status == STATUS_RELEASING && level <= PRESS_THRESHOLD && appui == 1) {
        ReleaseLeftButton();
        Pause(RELEASE_PAUSE_MS);
        appui = 0;
    }

    if (!IsStatus(status))
        return;

    const std::int32_t dataX = TabletCoordinate(buffer[1], buffer[2]);
    const std::int32_t dataY = TabletCoordinate(buffer[4], buffer[5]);
    const std::int32_t posX = Scale(dataX, CONST_X);
    const std::int32_t posY = Scale(dataY, CONST_Y);
    MovePointerTo(posX, posY);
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
