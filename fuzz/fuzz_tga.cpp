#include "imageio/SourceImageReader.h"
#include "imageio/TgaDecoder.h"

#include <QBuffer>
#include <QImageReader>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The limit the program runs with, so oversized claims are refused as they are there.
    QImageReader::setAllocationLimit(SourceImageReader::kAllocationLimitMB);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    if (TgaDecoder::canDecode(&buffer)) {
        QImage image;
        TgaDecoder::decode(&buffer, &image);
        // Reading every pixel makes any uninitialised or out-of-bounds row visible to the sanitizers.
        volatile unsigned sum = 0; // unsigned: it may wrap around
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.bytesPerLine(); ++x)
                sum = sum + image.constScanLine(y)[x];
    }
    return 0;
}
