/*
 * Each file is decoded once and its outcome kept by file name. decodeAll() fills that store in
 * parallel, load() serves from it and decodes what is absent, and what setSource() gives must be
 * there before either reaches the file. A failed decode is kept as well, so a later load() returns
 * the same failure without reading the file again.
 */
#include "pack/SourceLoader.h"

#include "base/Parallel.h"
#include "imageio/SourceImageReader.h"

#include <QFileInfo>

#include <vector>

void SourceLoader::decodeAll(const QStringList &files)
{
    QStringList pending;
    for (const QString &file : files) {
        // The names a, empty, a, b leave a and b pending: two slots naming one file must not
        // decode it twice.
        if (!file.isEmpty() && !m_decoded.contains(file) && !pending.contains(file))
            pending.append(file);
    }
    // Sized beforehand so that each thread writes only its own element; the shared hash is filled
    // after they have ended.
    std::vector<Decoded> results(size_t(pending.size()));
    Parallel::forEachIndex(int(pending.size()), int(pending.size()),
                           [&](int index) { results[size_t(index)] = decode(pending[index], m_sources.value(pending[index])); });
    for (qsizetype i = 0; i < pending.size(); ++i)
        m_decoded.insert(pending[i], results[size_t(i)]);
}

Result SourceLoader::load(const QString &file, QImage *image)
{
    auto known = m_decoded.constFind(file);
    if (known == m_decoded.constEnd())
        known = m_decoded.insert(file, decode(file, m_sources.value(file)));
    // On failure the caller's image keeps what it held.
    if (known->result)
        *image = known->image;
    return known->result;
}

void SourceLoader::setSource(const SlotSource &source)
{
    m_sources.insert(source.file, source);
}

Result SourceLoader::checkFile(const QString &file)
{
    const QFileInfo info(file);
    if (!info.exists())
        return Result::failure(QStringLiteral("no such file"));
    // A folder exists too, hence this second test.
    if (!info.isFile())
        return Result::failure(QStringLiteral("not a file"));
    return Result();
}

Result SourceLoader::read(const QString &file, QImage *image, const FloatRange &range)
{
    if (const Result checked = checkFile(file); !checked)
        return checked;
    return SourceImageReader::read(file, image, range);
}

SourceLoader::Decoded SourceLoader::decode(const QString &file, const SlotSource &source)
{
    if (const Result checked = checkFile(file); !checked)
        return {QImage(), checked.prefixed(QStringLiteral("'%1': ").arg(file))};
    Decoded decoded;
    const Result read = SourceImageReader::read(file, &decoded.image, source.range, source.description);
    // Memory that ran out says nothing against the file: it keeps its name, not the claim.
    decoded.result = read.prefixed(SourceImageReader::ranOutOfMemory(read)
                                       ? QStringLiteral("'%1': ").arg(file)
                                       : QStringLiteral("'%1': not an image Vantrel can read: ").arg(file));
    return decoded;
}
