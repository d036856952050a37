/*
 * Sends libtiff's errors and warnings to Qt's message handler through qWarning(), using handlers
 * set once for the whole process.
 */
#include "imageio/LibraryMessages.h"

#include <QtGlobal>

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

void tiffMessage(const char *module, const char *format, va_list arguments)
{
    // A longer message is cut to 511 characters plus the terminating null.
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    qWarning("libtiff: %s: %s", module ? module : "", text);
}

} // namespace

void LibraryMessages::route()
{
    // Concurrent callers wait here until the handlers are set.
    static std::once_flag routed;
    std::call_once(routed, [] {
        TIFFSetErrorHandler(&tiffMessage);
        TIFFSetWarningHandler(&tiffMessage);
    });
}
