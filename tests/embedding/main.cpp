// Starts the window from a parent project and exports a TGA through Vantrel's export
// service, called as such a program calls it: both need the artwork and the TGA writer,
// which the linker must keep.
//   embedding OUTPUT.tga   exits 0 when the file reads back as the packed texture
#include "export/ExportService.h"
#include "app/MainWindow.h"
#include "core/TextureProcessor.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPixmap>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: embedding OUTPUT.tga\n");
        return 2;
    }
    MainWindow window;
    window.show();
    if (QPixmap(QStringLiteral(":/resources/icon_app.png")).isNull()) {
        std::fprintf(stderr, "embedding: the embedded artwork is missing\n");
        return 1;
    }
    QImage source(16, 16, QImage::Format_Grayscale8);
    source.fill(200);
    ChannelState red(TextureChannel::Red);
    red.image = source;
    red.hasTexture = true;
    const ChannelState green(TextureChannel::Green), blue(TextureChannel::Blue), alpha(TextureChannel::Alpha);
    const QImage packed = TextureProcessor::buildPackedTexture(red, green, blue, alpha, QSize(16, 16), true);
    const QString path = QFile::decodeName(argv[1]);
    QString error;
    if (!ExportService::overwriteImage(path, packed, &error)) {
        std::fprintf(stderr, "embedding: %s\n", qPrintable(error));
        return 1;
    }
    const bool same = QImage(path).convertToFormat(QImage::Format_RGBA8888) == packed;
    std::fprintf(stderr, same ? "embedding: exported %s\n" : "embedding: %s reads back wrong\n", argv[1]);
    return same ? 0 : 1;
}
