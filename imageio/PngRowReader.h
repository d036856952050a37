#pragma once

#include "imageio/PngDecoder.h"
#include "imageio/RowReader.h"

#include <QFile>

#include <memory>

// A non-interlaced PNG's rows, straight from libpng into each band's scanlines.
class PngRowReader : public RowReader
{
public:
    // Checks the file as a whole read does (its chunks run to the end chunk) and reads its
    // header chunks.
    static Result open(std::unique_ptr<QFile> file, std::unique_ptr<RowReader> *reader);

private:
    PngRowReader(std::unique_ptr<QFile> file, std::unique_ptr<PngDecoder> decoder);
    Result readRows(int count, QImage *rows) override;

    std::unique_ptr<QFile> m_file;
    std::unique_ptr<PngDecoder> m_decoder;
    QList<QRgb> m_colours;
};
