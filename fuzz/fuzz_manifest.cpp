// The batch manifest parser on arbitrary bytes: quoting, cells, flags, sizes, sources.
#include "cli/Manifest.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<ManifestRow> rows;
    // A folder that does not exist: nothing the rows name can be found on disk.
    Manifest::parse(bytes, QStringLiteral("/nonexistent-vantrel-fuzz/sets.csv"), &rows);
    return 0;
}
