// drawing-window PNG_FILE [WIDTHxHEIGHT [FRAME_FILE]]: a window that draws
// where the pointer goes while the left button is down, as a paint program
// would (1280 x 720 unless a size is given). It prints "ready" once it is on
// the screen; SIGUSR2 takes the next ink (navy, then red, then green), for a
// second drawing over the first; on SIGUSR1 or SIGTERM it writes what it
// drew to PNG_FILE, prints "saved N lines", and ends.
//
// With FRAME_FILE, the drawing is saved within a larger picture that says
// what it shows; each line of the file is one of (the coordinates from the
// drawing's top-left corner, which may lie outside it):
//   canvas WIDTH HEIGHT LEFT TOP        the picture's size, where the drawing goes
//   fill COLOUR X Y W H                 a filled rectangle
//   box COLOUR LINE_WIDTH X Y W H       a rectangle's outline
//   dashed COLOUR LINE_WIDTH X Y W H    the same, dashed
//   text COLOUR POINTS X Y WORDS...     text, its baseline at Y (DejaVu Sans)
// Lines starting with # are left out.
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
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

bool SavePng(Display* display, Pixmap canvas, const char* path, int width, int height)
{
    XImage* image = XGetImage(display, canvas, 0, 0, width, height, AllPlanes, ZPixmap);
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
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // A pixmap's image carries no colour masks: the screen's true-colour visual has them.
    const Visual* visual = DefaultVisual(display, DefaultScreen(display));
    const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
    std::vector<png_byte> row(width * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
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

unsigned long Colour(Display* display, const char* name)
{
    XColor colour, exact;
    XAllocNamedColor(display, DefaultColormap(display, DefaultScreen(display)), name, &colour, &exact);
    return colour.pixel;
}

// The drawing within the picture FRAME_FILE describes, saved as PNG_FILE.
bool SaveFramed(Display* display, Pixmap drawing, const char* framePath, const char* path)
{
    std::FILE* frame = std::fopen(framePath, "r");
    if (frame == nullptr)
        return false;
    const int screen = DefaultScreen(display);
    int width = WIDTH, height = HEIGHT, left = 0, top = 0;
    Pixmap picture = 0;
    GC gc = nullptr;
    XftDraw* text = nullptr;
    char line[1024];
    while (std::fgets(line, sizeof line, frame) != nullptr) {
        line[std::strcspn(line, "\n")] = '\0';
        char verb[16] = "", colour[64] = "";
        int a = 0, b = 0, c = 0, d = 0, e = 0, used = 0;
        if (line[0] == '#' || std::sscanf(line, "%15s", verb) != 1)
            continue;
        if (std::strcmp(verb, "canvas") == 0 && std::sscanf(line, "%*s %d %d %d %d", &width, &height, &left, &top) == 4) {
            picture = XCreatePixmap(display, RootWindow(display, screen), width, height, DefaultDepth(display, screen));
            gc = XCreateGC(display, picture, 0, nullptr);
            XSetForeground(display, gc, WhitePixel(display, screen));
            XFillRectangle(display, picture, gc, 0, 0, width, height);
            XCopyArea(display, drawing, picture, gc, 0, 0, WIDTH, HEIGHT, left, top);
            text = XftDrawCreate(display, picture, DefaultVisual(display, screen), DefaultColormap(display, screen));
            continue;
        }
        if (picture == 0)
            continue;  // nothing to draw on before the canvas
        if (std::strcmp(verb, "fill") == 0 && std::sscanf(line, "%*s %63s %d %d %d %d", colour, &a, &b, &c, &d) == 5) {
            XSetForeground(display, gc, Colour(display, colour));
            XFillRectangle(display, picture, gc, left + a, top + b, c, d);
        } else if ((std::strcmp(verb, "box") == 0 || std::strcmp(verb, "dashed") == 0) &&
                   std::sscanf(line, "%*s %63s %d %d %d %d %d", colour, &e, &a, &b, &c, &d) == 6) {
            XSetForeground(display, gc, Colour(display, colour));
            XSetLineAttributes(display, gc, e, verb[0] == 'd' ? LineOnOffDash : LineSolid, CapButt, JoinMiter);
            XDrawRectangle(display, picture, gc, left + a, top + b, c, d);
        } else if (std::strcmp(verb, "text") == 0 &&
                   std::sscanf(line, "%*s %63s %d %d %d %n", colour, &e, &a, &b, &used) == 4 && used > 0) {
            const std::string name = "DejaVu Sans:pixelsize=" + std::to_string(e);
            XftFont* font = XftFontOpenName(display, screen, name.c_str());
            XftColor ink;
            if (font == nullptr || !XftColorAllocName(display, DefaultVisual(display, screen),
                                                      DefaultColormap(display, screen), colour, &ink))
                return false;
            const char* words = line + used;
            XftDrawStringUtf8(text, &ink, font, left + a, top + b, reinterpret_cast<const FcChar8*>(words),
                              static_cast<int>(std::strlen(words)));
            XftFontClose(display, font);
        }
    }
    std::fclose(frame);
    if (picture == 0)
        return false;
    XSync(display, False);
    return SavePng(display, picture, path, width, height);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4 ||
        (argc >= 3 && !(std::sscanf(argv[2], "%dx%d", &WIDTH, &HEIGHT) == 2 && WIDTH > 0 && HEIGHT > 0))) {
        std::fprintf(stderr, "usage: drawing-window PNG_FILE [WIDTHxHEIGHT [FRAME_FILE]]\n");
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
    const bool saved = argc == 4 ? SaveFramed(display, canvas, argv[3], argv[1])
                                 : SavePng(display, canvas, argv[1], WIDTH, HEIGHT);
    if (saved)
        std::printf("saved %ld lines\n", lines);
    else
        std::printf("not saved\n");
    std::fflush(stdout);
    XCloseDisplay(display);
    return saved ? 0 : 1;
}
