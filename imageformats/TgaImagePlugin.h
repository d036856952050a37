#pragma once

#include <QImageIOPlugin>

// Compiled-in TGA plug-in: the toolkit's own TGA plug-in only reads, so this one
// supplies the writer the export dialog's "*.tga" filter needs.
class TgaImagePlugin : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "tga.json")

public:
    Capabilities capabilities(QIODevice *device, const QByteArray &format) const override;
    QImageIOHandler *create(QIODevice *device, const QByteArray &format) const override;
};
