#pragma once

#include "imageio/RowReader.h"
#include "imageio/TgaDecoder.h"

#include <QFile>

#include <memory>

// A TGA's rows: in file order where the file starts at the top, and a band's rows read
// backwards after a seek where an uncompressed file starts at the bottom.
class TgaRowReader : public RowReader
{
public:
    // Reads the header, identification and colour map.
    static Result open(std::unique_ptr<QFile> file, std::unique_ptr<RowReader> *reader);

private:
    TgaRowReader(std::unique_ptr<QFile> file, std::unique_ptr<TgaDecoder> decoder);
    Result readRows(int count, QImage *rows) override;

    std::unique_ptr<QFile> m_file;
    std::unique_ptr<TgaDecoder> m_decoder;
};
