#pragma once

#include "imageio/RowWriter.h"

#include <QByteArray>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

struct SampleLayout;

// PNG on every core: rows are filtered and compressed in horizontal strips of about
// PngWriter::kStripBytes of filtered bytes, several strips at once, the strips joined into
// one zlib stream, an IDAT chunk each. Each strip is deflated the way that compresses a
// sample of its rows smallest: the setting's match search, runs alone, or Huffman coding
// alone. The strips depend on the image alone, so any bands give the same bytes: rows are
// gathered until they fill a strip for each core. 8-bit gray,
// RGB and RGBA rows are written as they are, and so at 16 bits are Format_Grayscale16,
// Format_RGBX64 (as RGB) and Format_RGBA64; any other format is converted to the nearest of
// them first.
class PngRowWriter : public RowWriter
{
public:
    ~PngRowWriter() override;

    static Result start(QIODevice *device, const RowLayout &layout, PngWriter::Compression compression,
                        const Progress &progress, std::unique_ptr<RowWriter> *writer);

    int bandRows() const override;
    Result write(const QImage &rows) override;
    Result finish() override;

private:
    PngRowWriter(QIODevice *device, const RowLayout &layout, PngWriter::Compression compression,
                 const Progress &progress);

    // Row `index` of the staging area, in PNG's bytes: 0 is the row above the first staged.
    unsigned char *staged(int index) const;
    void stage(const SampleLayout &samples, int first, int count);
    // Encodes the strips staged on all cores and writes their chunks.
    Result encodeStaged();
    bool tell(int stripsDone);

    QIODevice *m_device;
    RowLayout m_layout;
    PngWriter::Compression m_compression;
    int m_bytesPerPixel = 0;
    size_t m_rowBytes = 0;
    int m_rowsPerStrip = 1;
    int m_stripsStaged = 1; // the strips the staging area holds
    int m_stripsTotal = 0;
    std::unique_ptr<unsigned char[]> m_staging;
    int m_stagedFirst = 0; // the image row staged first
    int m_stagedCount = 0;
    int m_stripsDone = 0;
    unsigned long m_adler = 1;
    QByteArray m_zlibHeader; // before the first strip's data, then empty
    Progress m_progress;
    std::mutex m_told;
    std::atomic<bool> m_stopped{false};
};
