// The words of the pointer's reasons.
#include "pointer_reasons.h"

#include "messages.h"
#include "say.h"

#include <cstdio>

namespace {

bool IsUinputTrouble(PointerTrouble what)
{
    return what == PointerTrouble::UinputNoRight || what == PointerTrouble::UinputAbsent ||
           what == PointerTrouble::UinputFailed;
}

// What stands in uinput's way, and how to clear it; `what` none for a
// failure without words of its own (its number is said).
struct UinputProblem {
    Text what;
    Text remedy;
};

UinputProblem UinputProblemOf(PointerTrouble trouble)
{
    if (trouble == PointerTrouble::UinputNoRight)
        return {msg::UinputNoRight, msg::UinputNoRightRemedy};
    if (trouble == PointerTrouble::UinputAbsent)
        return {msg::UinputAbsent, msg::UinputAbsentRemedy};
    return {Text{}, msg::UinputOtherRemedy};
}

void SayPenUinputReason(const PointerReason& r)
{
    if (r.what == PointerTrouble::UinputNoRight)
        Say(stderr, msg::PenUinputNoRight);
    else if (r.what == PointerTrouble::UinputAbsent)
        Say(stderr, msg::PenUinputAbsent);
    else
        Say(stderr, msg::PenUinputFails, r.error);
}

void SayUinputReason(const PointerReason& r)
{
    if (r.kind == PointerKind::Pen) {
        SayPenUinputReason(r);
        return;
    }
    const UinputProblem problem = UinputProblemOf(r.what);
    if (r.instead == PointerInstead::XTest || r.instead == PointerInstead::XTestUnfollowed) {
        const Text notFollowed = r.instead == PointerInstead::XTestUnfollowed ? Text{msg::DesktopPointerDoesNotFollow} : Text{};
        if (problem.what.sz == nullptr)
            Say(stderr, msg::UinputFailsXTestInstead, r.error, r.szDisplay, notFollowed, problem.remedy);
        else
            Say(stderr, msg::UinputTroubleXTestInstead, problem.what, r.szDisplay, notFollowed, problem.remedy);
        return;
    }
    if (problem.what.sz == nullptr)
        Say(stderr, msg::UinputFailsThenRemedy, r.error, problem.remedy);
    else
        Say(stderr, msg::UinputProblemThenRemedy, problem.what, problem.remedy);
}

}  // namespace

void SayPointerReason(const PointerReason& r)
{
    if (IsUinputTrouble(r.what)) {
        SayUinputReason(r);
        return;
    }
    switch (r.what) {
    case PointerTrouble::XDisplayNotNamed:
        Say(stderr, msg::XDisplayNotNamed);
        break;
    case PointerTrouble::XDisplayWontOpen:
        if (r.instead == PointerInstead::Uinput)
            Say(stderr, msg::XDisplayWontOpenUinputInstead, r.szDisplay);
        else
            Say(stderr, msg::XDisplayWontOpen, r.szDisplay);
        break;
    case PointerTrouble::XTestMissing:
        Say(stderr, msg::XTestMissing, r.szDisplay);
        break;
    case PointerTrouble::ScreenSizeUnknown:
        Say(stderr, msg::ScreenSizeUnknown);
        break;
    case PointerTrouble::PenUnknown:
        Say(stderr, msg::PenUnknownToWindows);
        break;
    case PointerTrouble::PenRefused:
        Say(stderr, msg::PenRefusedByWindows, r.error);
        break;
    case PointerTrouble::PenMoveRefused:
        Say(stderr, msg::PenMoveRefusedByWindows, r.error);
        break;
    default:
        break;
    }
}
