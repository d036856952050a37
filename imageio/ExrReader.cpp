/*
 * Reads OpenEXR images into float planes and maps them to 16 bits, whole or band by band. The
 * headers are first walked by hand, so that attribute lengths, data window and tile count are held
 * against the file before OpenEXR allocates by them. openFile() then opens the same device with
 * OpenEXR and picks the channels. decode() and Rows share it and readPlanes(); Rows keeps the file
 * open between bands and counts the rows read. OpenEXR reports errors by throwing, so calls into
 * it run inside caught() or header()'s own try block.
 */
#include "imageio/ExrReader.h"

#include "base/DeviceBytes.h"
#include "base/MemoryBudget.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>

#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

constexpr quint32 kMagic = 20000630;
// Flag bits of the four bytes after the magic number, which also hold the format version.
constexpr quint32 kTiledFlag = 0x200;
constexpr quint32 kMultiPartFlag = 0x1000;
// Attribute and type names are at most 255 bytes with the long-names flag, 31 without.
constexpr int kLongestName = 256;

// OpenEXR reads through a stream it can seek: the device, read where it stands, under the
// file's own name so that OpenEXR's messages name it.
class DeviceStream : public Imf::IStream
{
public:
    // Positions given to OpenEXR count from where the device stands now, so an image that begins
    // at byte 100 still starts at 0 for it.
    DeviceStream(QIODevice *device, const QString &name)
        : Imf::IStream(QFile::encodeName(name).constData()), m_device(device), m_start(device->pos())
    {
    }

    // A short read must throw. The result only says whether more bytes follow, so false after
    // reading the file's last bytes is no error.
    bool read(char c[], int n) override
    {
        if (n < 0 || m_device->read(c, n) != n)
            throw std::runtime_error("Truncated OpenEXR file");
        return !m_device->atEnd();
    }
    uint64_t tellg() override { return uint64_t(m_device->pos() - m_start); }
    void seekg(uint64_t position) override
    {
        if (!m_device->seek(m_start + qint64(position)))
            throw std::runtime_error("Truncated OpenEXR file");
    }

private:
    // Not owned: the device must stay open as long as OpenEXR may read through this stream.
    QIODevice *m_device;
    qint64 m_start;
};

// What the walk over the header found, or why it refuses the file.
struct Walk {
    // Empty when the headers were accepted; the other fields count only then.
    QString refusal;
    // During the walk the current header's window, after it the first header's.
    QSize window;
    // Summed over all headers of a multi-part file.
    qint64 tiles = 0;
    qint64 end = 0;
};

// The data window's size; invalid when it is empty or over the size bound.
QSize windowSize(qint64 minX, qint64 minY, qint64 maxX, qint64 maxY)
{
    // The corners are inclusive, so 0 to 1919 is 1920 wide. The arguments are 64-bit because the
    // distance between two 32-bit corners can overflow 32 bits.
    const qint64 width = maxX - minX + 1;
    const qint64 height = maxY - minY + 1;
    if (width < 1 || height < 1 || width > MemoryBudget::kMaxSide || height > MemoryBudget::kMaxSide)
        return QSize();
    return QSize(int(width), int(height));
}

qint32 int32At(const QByteArray &bytes, int at)
{
    return DeviceBytes::littleEndianAt<qint32>(bytes, at);
}

// Reads the attribute's name or type at `*at`; empty at the end of a header.
bool readName(QIODevice *device, qint64 *at, QByteArray *name)
{
    // Near the file's end fewer bytes come back, which is fine as long as the closing zero is
    // among them. `*at` moves past that zero only on success.
    const QByteArray bytes = DeviceBytes::at(device, *at, kLongestName);
    const qsizetype end = bytes.indexOf('\0');
    if (end < 0)
        return false;
    *name = bytes.left(end);
    *at += end + 1;
    return true;
}

// Looks at one attribute's value: the data window's corners and the tile size decide what
// OpenEXR allocates for the offset table.
void noteAttribute(const QByteArray &name, const QByteArray &value, Walk *walk, QSize *tile)
{
    if (name == "dataWindow" && value.size() == 16)
        walk->window = windowSize(int32At(value, 0), int32At(value, 4), int32At(value, 8), int32At(value, 12));
    // Sides below 1 become 1, since walkHeader() divides by them.
    if (name == "tiles" && value.size() >= 8)
        *tile = QSize(qMax(1, int32At(value, 0)), qMax(1, int32At(value, 4)));
}

// One header's attributes, to its closing empty name.
bool walkHeader(QIODevice *device, qint64 *at, Walk *walk)
{
    const qint64 fileSize = device->size();
    QSize tile;
    // Cleared so that a later part without a data window is refused instead of inheriting the
    // previous part's.
    walk->window = QSize();
    for (;;) {
        QByteArray name;
        if (!readName(device, at, &name)) {
            walk->refusal = QStringLiteral("an OpenEXR header that does not end");
            return false;
        }
        if (name.isEmpty())
            break;
        QByteArray type;
        const QByteArray size = readName(device, at, &type) ? DeviceBytes::at(device, *at, 4) : QByteArray();
        if (size.size() < 4) {
            walk->refusal = QStringLiteral("an OpenEXR header that does not end");
            return false;
        }
        const qint64 claimed = int32At(size, 0);
        *at += 4;
        // Keeps `*at` inside the file: a negative length would step the walk backwards, and one
        // too long would carry it past the end.
        if (claimed < 0 || claimed > fileSize - *at) {
            walk->refusal = QStringLiteral("the OpenEXR attribute '%1' claims %2 bytes where the file has %3 left")
                                .arg(QString::fromLatin1(name))
                                .arg(claimed)
                                .arg(qMax<qint64>(0, fileSize - *at));
            return false;
        }
        // The values noteAttribute() needs lie in the first 16 bytes or fewer; longer attributes
        // are stepped over without being read.
        if (claimed <= 16)
            noteAttribute(name, DeviceBytes::at(device, *at, claimed), walk, &tile);
        *at += claimed;
    }
    if (!walk->window.isValid()) {
        walk->refusal = QStringLiteral("an OpenEXR data window that is missing, empty or over the largest of %1 x %1")
                            .arg(MemoryBudget::kMaxSide);
        return false;
    }
    // Partial tiles count as whole ones: a 100 x 50 window in 64 x 64 tiles takes 2 x 1. Only the
    // full-size level is counted, so this is the least the file must hold. A header without a tile
    // size adds nothing.
    if (tile.isValid())
        walk->tiles += (qint64(walk->window.width()) + tile.width() - 1) / tile.width()
            * ((qint64(walk->window.height()) + tile.height() - 1) / tile.height());
    return true;
}

// Walks every header of the file from where the device stands.
Walk walkHeaders(QIODevice *device)
{
    Walk walk;
    const qint64 start = device->pos();
    const QByteArray intro = DeviceBytes::at(device, start, 8);
    if (intro.size() < 8 || quint32(int32At(intro, 0)) != kMagic) {
        walk.refusal = QStringLiteral("not an OpenEXR file");
        return walk;
    }
    const quint32 flags = quint32(int32At(intro, 4));
    qint64 at = start + 8;
    QSize first;
    // A multi-part file ends its headers with one more zero byte. If the file stops before it, the
    // comparison sees no byte, the loop goes on and walkHeader() refuses the file.
    do {
        if (!walkHeader(device, &at, &walk))
            return walk;
        // Imf::InputFile presents the first part of a multi-part file, so the window must be that
        // part's.
        if (!first.isValid())
            first = walk.window;
    } while ((flags & kMultiPartFlag) && DeviceBytes::at(device, at, 1) != QByteArray(1, '\0'));
    // With 8000 bytes left after the headers, 1000 tiles pass the check below and 1001 are
    // refused.
    walk.window = first;
    // Each tile's offset takes eight bytes of the file.
    if ((flags & kTiledFlag || flags & kMultiPartFlag) && walk.tiles > (device->size() - at) / 8)
        walk.refusal = QStringLiteral("an OpenEXR header claiming %1 tiles where the file has room for fewer")
                           .arg(walk.tiles);
    return walk;
}

// The channels read: colour first (one, or three), then alpha if there is one.
struct ChannelNames {
    // The order here is the order of the colour planes in readPlanes().
    std::vector<std::string> colour;
    std::string alpha;
};

// R, G and B win over Y, and Y over a single channel of whatever name; further channels beside R,
// G and B or Y are ignored, except A.
Result findChannels(const Imf::ChannelList &channels, ChannelNames *names)
{
    const auto has = [&channels](const char *name) { return channels.findChannel(name) != nullptr; };
    if (has("R") || has("G") || has("B")) {
        if (!has("R") || !has("G") || !has("B"))
            return Result::failure(QStringLiteral("an OpenEXR colour image needs all of R, G and B"));
        names->colour = {"R", "G", "B"};
    } else if (has("Y")) {
        names->colour = {"Y"};
    } else {
        int count = 0;
        // Each round overwrites the name, which is used only if the count ends at 1; an empty list
        // ends at 0 and fails.
        for (auto channel = channels.begin(); channel != channels.end(); ++channel, ++count)
            names->colour = {channel.name()};
        if (count != 1)
            return Result::failure(
                QStringLiteral("an OpenEXR image needs R, G and B, Y or a single channel; it has %1").arg(count));
    }
    // A file whose single channel is called A is read as gray, so that channel must not serve as
    // alpha as well.
    if (has("A") && names->colour.size() > 0 && names->colour.front() != "A")
        names->alpha = "A";
    return Result();
}

int channelCount(const ChannelNames &names)
{
    return int(names.colour.size()) + (names.alpha.empty() ? 0 : 1);
}

// Reads the data window's rows [first, first + planes->size.height()) into the planes.
void readPlanes(Imf::InputFile &file, const ChannelNames &names, int first, FloatPlanes *planes)
{
    // The window need not start at 0: with min.y at -10, `first` 20 and 5 rows, file rows 10 to 14
    // are read.
    const Imath::Box2i window = file.header().dataWindow();
    const Imath::Box2i rows(Imath::V2i(window.min.x, window.min.y + first),
                            Imath::V2i(window.max.x, window.min.y + first + planes->size.height() - 1));
    // Slice::Make shifts each base pointer so that the corner of `rows` lands on the plane's first
    // float, with rows packed at the window's full width. Asking for FLOAT lets OpenEXR convert
    // other sample types.
    Imf::FrameBuffer frame;
    for (size_t i = 0; i < names.colour.size(); ++i)
        frame.insert(names.colour[i], Imf::Slice::Make(Imf::FLOAT, planes->colour[i].data(), rows));
    if (!names.alpha.empty())
        frame.insert(names.alpha, Imf::Slice::Make(Imf::FLOAT, planes->alpha.data(), rows));
    // Set anew on each call, because the slices point into planes that may live for one band only.
    file.setFrameBuffer(frame);
    file.readPixels(rows.min.y, rows.max.y);
}

// An open OpenEXR file and what its header says.
struct OpenFile {
    std::unique_ptr<DeviceStream> stream;
    // Declared after the stream it reads through, so it is destroyed before it.
    std::unique_ptr<Imf::InputFile> file;
    ChannelNames names;
    QSize window;
};

// The header walked, the file opened where the device stands and its channels found.
Result openFile(QIODevice *device, const QString &name, OpenFile *open)
{
    // The walk puts the device back after each look, so the stream created below starts at the
    // same byte. Opening can throw, so callers run this inside caught().
    const Walk walk = walkHeaders(device);
    if (!walk.refusal.isEmpty())
        return Result::failure(walk.refusal);
    open->window = walk.window;
    open->stream = std::make_unique<DeviceStream>(device, name);
    open->file = std::make_unique<Imf::InputFile>(*open->stream);
    return findChannels(open->file->header().channels(), &open->names);
}

// Runs `read`, turning what OpenEXR throws into the failure's reason.
template <typename Read>
Result caught(Read read)
{
    // std::bad_alloc derives from std::exception and has to be caught first to keep its own
    // message.
    try {
        return read();
    } catch (const std::bad_alloc &) {
        return Result::failure(QStringLiteral("not enough memory to read it"));
    } catch (const std::exception &error) {
        return Result::failure(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        return Result::failure(QStringLiteral("not a readable OpenEXR image"));
    }
}

Result decode(QIODevice *device, const QString &name, const FloatRange &range, QImage *image)
{
    OpenFile open;
    if (const Result opened = openFile(device, name, &open); !opened)
        return opened;
    const ChannelNames &names = open.names;
    const QSize &window = open.window;
    // Checked before the planes are allocated, from the walked window and the channels found.
    const qint64 needed = MemoryBudget::floatImageBytes(window, channelCount(names));
    if (needed > MemoryBudget::bytes())
        return Result::failure(QStringLiteral("a %1 x %2 image needs %3, more than the memory budget of %4")
                                   .arg(window.width())
                                   .arg(window.height())
                                   .arg(MemoryBudget::megabytes(needed), MemoryBudget::megabytes(MemoryBudget::bytes())));
    FloatPlanes planes;
    if (!planes.allocate(window, int(names.colour.size()), !names.alpha.empty()))
        return Result::failure(
            QStringLiteral("not enough memory for a %1 x %2 image").arg(window.width()).arg(window.height()));
    readPlanes(*open.file, names, 0, &planes);
    return planes.mapToSixteenBits(range, image);
}

} // namespace

bool ExrReader::isExr(const QString &name)
{
    return QFileInfo(name).suffix().compare(QLatin1String("exr"), Qt::CaseInsensitive) == 0;
}

bool ExrReader::canDecode(QIODevice *device)
{
    // Peeking leaves the device where it was for the next format's test.
    return quint32(int32At(device->peek(4), 0)) == kMagic;
}

ExrReader::Header ExrReader::header(QIODevice *device)
{
    // OpenEXR moves the device, so the position is restored at the end, also after an exception. A
    // refused walk has not moved it and returns an empty header directly.
    const qint64 start = device->pos();
    const Walk walk = walkHeaders(device);
    if (!walk.refusal.isEmpty())
        return {};
    Header header;
    try {
        DeviceStream stream(device, QString());
        Imf::InputFile file(stream);
        ChannelNames names;
        if (findChannels(file.header().channels(), &names))
            header = {walk.window, channelCount(names)};
    } catch (...) {
        header = {};
    }
    device->seek(start);
    return header;
}

Result ExrReader::read(QIODevice *device, const QString &name, const FloatRange &range, QImage *image)
{
    return caught([&] { return decode(device, name, range, image); });
}

struct ExrReader::Rows::State
{
    OpenFile open;
    FloatRange range;
    // Rows read so far, counted from the data window's top and not from row 0 of the file.
    int next = 0;
    // Added up over the bands, for mapping() to report.
    qint64 clamped = 0;
};

ExrReader::Rows::Rows() : m_state(std::make_unique<State>()) {}

// Defined here, where State is complete, as the smart pointer's deleter requires.
ExrReader::Rows::~Rows() = default;

Result ExrReader::Rows::open(QIODevice *device, const QString &name, const FloatRange &range)
{
    State &state = *m_state;
    state.range = range;
    // The device is read again for each band, so it must outlast this object's reads.
    return caught([&] { return openFile(device, name, &state.open); });
}

QSize ExrReader::Rows::size() const
{
    return m_state->open.window;
}

QImage::Format ExrReader::Rows::format() const
{
    const ChannelNames &names = m_state->open.names;
    // Depends on the channels found, so it holds only after open() succeeded.
    return FloatPlanes::format(int(names.colour.size()), !names.alpha.empty());
}

Result ExrReader::Rows::read(QImage *band)
{
    State &state = *m_state;
    const Result read = caught([&] {
        const ChannelNames &names = state.open.names;
        FloatPlanes planes;
        // Planes are needed for this band alone. The band must be as wide as the data window,
        // because readPlanes() fills full rows, and must not reach below its last row.
        if (!planes.allocate(band->size(), int(names.colour.size()), !names.alpha.empty()))
            return Result::failure(QStringLiteral("not enough memory to read it"));
        readPlanes(*state.open.file, names, state.next, &planes);
        return planes.mapRows(state.range, state.next, band, &state.clamped);
    });
    // Only a band that succeeded moves the position on.
    if (read)
        state.next += band->height();
    return read;
}

QString ExrReader::Rows::mapping() const
{
    // Covers the bands read so far, so the count is complete only after the last one.
    return FloatPlanes::givenMapping(m_state->range, m_state->clamped);
}
