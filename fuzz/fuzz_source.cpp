// The whole source-reading path on arbitrary bytes, as the load buttons and vantrel-cli read
// files: format detection, the size and budget checks, the damage checks, our PNG decoder and
// every decoder the toolkit has, icon containers with their embedded images among them, our TIFF
// reader with its layouts (planar, tiled, 16-bit, floating point, colour tables), and the OpenEXR
// reader with its walk over the header's attributes. The first byte picks the file name's
// suffix, the rest is the file.
#include "base/MemoryBudget.h"
#include "base/MessageHandler.h"
#include "imageio/SourceImageReader.h"

#include <QBuffer>
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Decoder plug-ins are found through the application object.
    static QCoreApplication application(*argc, *argv);
    // Small enough that reading every byte of the largest image admitted stays quick.
    MemoryBudget::setBytes(qint64(64) * 1024 * 1024);
    // Damaged inputs are the point here: the decoders' warnings would only fill the log.
    MessageHandler::setSink([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const char *const kNames[] = {"in.png", "in.tga", "in.jpg", "in.bmp", "in.gif", "in.webp", "in",
                                         "in.exr", "in.tif", "in.ico", "in.icns"};
    const QString name = QString::fromLatin1(kNames[data[0] % (sizeof kNames / sizeof *kNames)]);
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImage image;
    SourceImageReader::read(&buffer, name, &image);
    // Whatever the file holds, what is handed on stays within the bound and the budget.
    if (image.width() > MemoryBudget::kMaxSide || image.height() > MemoryBudget::kMaxSide
        || MemoryBudget::imageBytes(image.size(), 4) > MemoryBudget::bytes())
        __builtin_trap();
    // Reading every byte makes an uninitialised or out-of-bounds row visible to the sanitizers.
    volatile unsigned sum = 0; // unsigned: it may wrap around
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.bytesPerLine(); ++x)
            sum = sum + image.constScanLine(y)[x];
    return 0;
}
