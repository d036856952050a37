/*
 * Offers Qt a reader and writer for the format name "tga", and makes handlers already bound to the
 * caller's device.
 */
#include "imageio/TgaImagePlugin.h"

#include "imageio/TgaHandler.h"

QImageIOPlugin::Capabilities TgaImagePlugin::capabilities(QIODevice *, const QByteArray &format) const
{
    // A query with an empty format gets no capabilities, because the device is not probed here.
    return format == "tga" ? CanRead | CanWrite : Capabilities();
}

QImageIOHandler *TgaImagePlugin::create(QIODevice *device, const QByteArray &format) const
{
    auto *handler = new TgaHandler;
    handler->setDevice(device);
    handler->setFormat(format);
    return handler;
}
