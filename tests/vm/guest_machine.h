// What every program that runs as the virtual machine's /init does first:
// mount the kernel's file systems and load the modules the guest needs (the
// display device's DRM driver, evdev, uinput), from /modules.
#pragma once

void SetUpTheGuest();
