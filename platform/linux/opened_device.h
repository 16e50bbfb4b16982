// Inside the Linux system: the device the port holds, for what tells the
// service manager about it (process_linux.cpp).
#pragma once

// The device the port last opened (where COMn or --device led: /dev/ttyUSB0,
// /dev/pts/3), or "" before any.
const char* OpenedDevice();
