// One tablet report to pointer actions.
#include "report.h"

#include "pointer_actions.h"

void HandleReport(const std::int8_t (&buffer)[NB_OCTETS])
{
    const TabletReport report = DecodeReport(buffer);
    const std::uint8_t status = report.status;
    if (!IsStatus(status))
        return;  // no button event either: both need a status byte of their own

    const std::int32_t level = report.level;
    const bool held = ButtonHeld();
    ReportAction action;
    action.button = ButtonChange::None;
    if (status == STATUS_PRESSING && level > PRESS_THRESHOLD && !held)
        action.button = ButtonChange::Press;
    if (status == STATUS_RELEASING && level <= PRESS_THRESHOLD && held)
        action.button = ButtonChange::Release;
    action.x = report.x;
    action.y = report.y;
    action.level = level;
    ActOnReport(action);
}
