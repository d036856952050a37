#pragma once

#include <QImageIOPlugin>

// Compiled-in TGA plug-in: the writer the export dialog's "*.tga" filter needs, and
// a reader for the grayscale, colour-mapped and run-length files the toolkit's own
// TGA plug-in refuses.
class TgaImagePlugin : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "tga.json")

public:
    Capabilities capabilities(QIODevice *device, const QByteArray &format) const override;
    QImageIOHandler *create(QIODevice *device, const QByteArray &format) const override;
};
