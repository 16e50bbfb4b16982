// drawing-window PNG_FILE [WIDTHxHEIGHT]: a window that draws where the
// pointer goes while the left button is down, as a paint program would
// (1280 x 720 unless a size is given). It prints "ready" once it is on the
// screen; SIGUSR2 takes the next ink (navy, then red, then green), for a
// second drawing over the first; on SIGUSR1 or SIGTERM it writes what it
// drew to PNG_FILE, prints "saved N lines", and ends.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <vector>

namespace {

int WIDTH = 1280;
int HEIGHT = 720;
constexpr int PEN_WIDTH = 7;
constexpr const char* INKS[] = {"navy", "firebrick", "forest green"};

volatile std::sig_atomic_t g_saveRequested = 0;
volatile std::sig_atomic_t g_inksAsked = 0;

void RequestSave(int)
{
    g_saveRequested = 1;
}

void NextInk(int)
{
    g_inksAsked = g_inksAsked + 1;
}

bool SavePng(Display* display, Pixmap canvas, const char* path)
{
    XImage* image = XGetImage(display, canvas, 0, 0, WIDTH, HEIGHT, AllPlanes, ZPixmap);
    std::FILE* file = std::fopen(path, "wb");
    if (image == nullptr || file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, WIDTH, HEIGHT, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // A pixmap's image carries no colour masks: the screen's true-colour visual has them.
    const Visual* visual = DefaultVisual(display, DefaultScreen(display));
    const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
    std::vector<png_byte> row(WIDTH * 3);
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            for (int c = 0; c < 3; ++c)
                row[x * 3 + c] = masks[c] == 0 ? 0 : static_cast<png_byte>((pixel & masks[c]) * 255 / masks[c]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    XDestroyImage(image);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && !(argc == 3 && std::sscanf(argv[2], "%dx%d", &WIDTH, &HEIGHT) == 2 && WIDTH > 0 && HEIGHT > 0)) {
        std::fprintf(stderr, "usage: drawing-window PNG_FILE [WIDTHxHEIGHT]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "drawing-window: no X display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, WIDTH, HEIGHT, 0,
                                              BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, "tablet-bridge: dessin");
    XSizeHints hints = {};
    hints.flags = PPosition | PMinSize | PMaxSize;
    hints.min_width = hints.max_width = WIDTH;
    hints.min_height = hints.max_height = HEIGHT;
    XSetWMNormalHints(display, window, &hints);
    XSelectInput(display, window, ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                                      PointerMotionMask);

    // What is drawn lives in a pixmap, shown in the window and saved from there.
    const Pixmap canvas = XCreatePixmap(display, window, WIDTH, HEIGHT, DefaultDepth(display, screen));
    const GC pen = XCreateGC(display, canvas, 0, nullptr);
    XSetForeground(display, pen, WhitePixel(display, screen));
    XFillRectangle(display, canvas, pen, 0, 0, WIDTH, HEIGHT);
    XColor ink, exact;
    XAllocNamedColor(display, DefaultColormap(display, screen), INKS[0], &ink, &exact);
    XSetForeground(display, pen, ink.pixel);
    int inkUsed = 0;
    XSetLineAttributes(display, pen, PEN_WIDTH, LineSolid, CapRound, JoinRound);

    std::signal(SIGUSR1, RequestSave);
    std::signal(SIGTERM, RequestSave);
    std::signal(SIGUSR2, NextInk);
    XMapRaised(display, window);

    bool drawing = false;
    int lastX = 0, lastY = 0;
    long lines = 0;
    while (!g_saveRequested) {
        if (inkUsed != g_inksAsked) {
            inkUsed = g_inksAsked;
            XAllocNamedColor(display, DefaultColormap(display, screen), INKS[inkUsed % 3], &ink, &exact);
            XSetForeground(display, pen, ink.pixel);
            std::printf("ink %d\n", inkUsed % 3);
            std::fflush(stdout);
        }
        if (XPending(display) == 0) {
            XFlush(display);
            pollfd p = {ConnectionNumber(display), POLLIN, 0};
            poll(&p, 1, 100);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
        case MapNotify:
            std::printf("ready\n");
            std::fflush(stdout);
            break;
        case Expose:
            XCopyArea(display, canvas, window, pen, 0, 0, WIDTH, HEIGHT, 0, 0);
            break;
        case ButtonPress:
            if (event.xbutton.button == Button1) {
                drawing = true;
                lastX = event.xbutton.x;
                lastY = event.xbutton.y;
                XDrawPoint(display, canvas, pen, lastX, lastY);
            }
            break;
        case ButtonRelease:
            if (event.xbutton.button == Button1)
                drawing = false;
            break;
        case MotionNotify:
            if (drawing) {
                XDrawLine(display, canvas, pen, lastX, lastY, event.xmotion.x, event.xmotion.y);
                ++lines;
                XCopyArea(display, canvas, window, pen, 0, 0, WIDTH, HEIGHT, 0, 0);
            }
            lastX = event.xmotion.x;
            lastY = event.xmotion.y;
            break;
        default:
            break;
        }
    }
    const bool saved = SavePng(display, canvas, argv[1]);
    if (saved)
        std::printf("saved %ld lines\n", lines);
    else
        std::printf("not saved\n");
    std::fflush(stdout);
    XCloseDisplay(display);
    return saved ? 0 : 1;
}
