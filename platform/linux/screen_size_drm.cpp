// The screen's size from the kernel's current display mode (libdrm): the
// bounding box of the outputs that show something, for when there is no X
// display to ask (the console, or a display server that gives no size).
#include "pointer_paths.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

namespace {

constexpr int CARDS_LOOKED_AT = 8;  // /dev/dri/card0 to card7

// Widens the box to the active CRTCs of one card.
void AddActiveOutputs(int fd, int& right, int& bottom)
{
    drmModeRes* resources = drmModeGetResources(fd);
    if (resources == nullptr)
        return;
    for (int i = 0; i < resources->count_crtcs; ++i) {
        drmModeCrtc* crtc = drmModeGetCrtc(fd, resources->crtcs[i]);
        if (crtc == nullptr)
            continue;
        if (crtc->mode_valid) {
            right = std::max(right, static_cast<int>(crtc->x + crtc->mode.hdisplay));
            bottom = std::max(bottom, static_cast<int>(crtc->y + crtc->mode.vdisplay));
        }
        drmModeFreeCrtc(crtc);
    }
    drmModeFreeResources(resources);
}

}  // namespace

bool ScreenSizeFromDisplayMode(int& width, int& height)
{
    int right = 0, bottom = 0;
    for (int card = 0; card < CARDS_LOOKED_AT; ++card) {
        char path[32];
        std::snprintf(path, sizeof path, "/dev/dri/card%d", card);
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        AddActiveOutputs(fd, right, bottom);
        close(fd);
    }
    if (right <= 0 || bottom <= 0)
        return false;
    width = right;
    height = bottom;
    return true;
}
