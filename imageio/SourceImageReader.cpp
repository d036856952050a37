#include "imageio/SourceImageReader.h"

#include "base/MemoryBudget.h"
#include "base/RegularFile.h"
#include "imageio/ImageFormatPlugins.h"
#include "imageio/ImageFormats.h"
#include "imageio/LibraryMessages.h"
#include "imageio/ToolkitReader.h"

#include <QFile>
#include <QImageReader>

#include <atomic>
#include <new>

namespace {

// Every header read, process-wide: a plan and its decode should read a file's header once.
std::atomic<qint64> headerReadCount{0};

// The toolkit's default limit (256 MB) refuses ordinary 8192 x 8192 textures. Set
// once, so readers on several threads never write it while others read it.
void prepareReaders()
{
    static const bool prepared = [] {
        QImageReader::setAllocationLimit(SourceImageReader::kAllocationLimitMB);
        LibraryMessages::route();
        return true;
    }();
    Q_UNUSED(prepared);
    ImageFormatPlugins::ensureRegistered();
}

// The row of the table whose reader takes the file describes it; the toolkit's reader the rest.
SourceDescription describeFormat(QIODevice *device, const QString &name)
{
    const ImageFormat *format = ImageFormats::identify(device, name);
    if (!format)
        return ToolkitReader::describe(device);
    SourceDescription description;
    description.reader = SourceDescription::Reader::Format;
    description.format = format;
    format->describe(device, name, &description);
    return description;
}

// What the file's header says of it, read once; the device is left where it was.
SourceDescription describeDevice(QIODevice *device, const QString &name)
{
    ++headerReadCount;
    const qint64 start = device->pos();
    const SourceDescription description = describeFormat(device, name);
    device->seek(start);
    return description;
}

Result readSource(QIODevice *device, const QString &name, const SourceDescription &description, QImage *image,
                  const FloatRange &range)
{
    if (description.format)
        return description.format->read(device, name, description, range, image);
    return ToolkitReader::read(device, description, image);
}

} // namespace

SourceDescription SourceImageReader::describe(const QString &path)
{
    prepareReaders();
    QFile file;
    SourceDescription none;
    none.reader = SourceDescription::Reader::None;
    if (!RegularFile::open(path, &file))
        return none;
    try {
        return describeDevice(&file, path);
    } catch (const std::bad_alloc &) {
        return none;
    }
}

QSize SourceImageReader::size(const QString &path)
{
    return describe(path).size;
}

qint64 SourceImageReader::headerReads()
{
    return headerReadCount.load();
}

void SourceImageReader::countHeaderRead()
{
    ++headerReadCount;
}

Result SourceImageReader::read(const QString &path, QImage *image, const FloatRange &range,
                               const SourceDescription &described)
{
    QFile file;
    if (const Result opened = RegularFile::open(path, &file); !opened)
        return opened;
    return read(&file, path, image, range, described);
}

Result SourceImageReader::read(QIODevice *device, const QString &name, QImage *image, const FloatRange &range,
                               const SourceDescription &described)
{
    // Said plainly: the decoders would call an empty file a format they do not know.
    if (!device->isSequential() && device->size() == 0)
        return Result::failure(QStringLiteral("The file is empty (0 bytes)"));
    prepareReaders();
    // Wherever memory runs out on the way, in a decoder or the toolkit, the reason says so.
    try {
        const bool known = described.isRead() && described.reader != SourceDescription::Reader::None;
        return readSource(device, name, known ? described : describeDevice(device, name), image, range);
    } catch (const std::bad_alloc &) {
        return Result::failure(QStringLiteral("not enough memory to read it"));
    }
}

Result SourceImageReader::withinSizeBound(const QSize &size)
{
    if (size.width() > MemoryBudget::kMaxSide || size.height() > MemoryBudget::kMaxSide)
        return Result::failure(QStringLiteral("a %1 x %2 image, over the largest of %3 x %3")
                                   .arg(size.width())
                                   .arg(size.height())
                                   .arg(MemoryBudget::kMaxSide));
    return Result();
}

bool SourceImageReader::ranOutOfMemory(const Result &read)
{
    return read.failed() && read.reason().startsWith(QLatin1String("not enough memory"));
}
