// What the programs that run as the virtual machine's /init share.
#pragma once

// What each does first: mount the kernel's file systems and load the
// modules the guest needs (the display device's DRM driver, evdev, uinput),
// from /modules.
void SetUpTheGuest();

// The event device in /dev/input named `wanted`, opened for reading; -1 when
// there is none (yet).
int OpenInputDeviceNamed(const char* wanted);
