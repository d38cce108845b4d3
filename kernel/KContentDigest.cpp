/*
 * Hashes a byte stream in fixed 64 KiB blocks, seeding each block's hash with the hash so far, and
 * keeps the tail shorter than one block as raw bytes. Two digests are equal only when size,
 * chained hash and tail all match. ofFile reads a whole file through addData in 1 MiB pieces.
 */
#include "KContentDigest.h"

#include "KRegularFile.h"

#include <QFile>
#include <QHash>

#include <algorithm>

void KContentDigest::addData(QByteArrayView bytes)
{
    m_size += bytes.size();
    // Whole blocks are hashed as they fill, so the pieces' sizes do not count.
    while (!bytes.isEmpty()) {
        // When no tail is pending and a whole block is available, it is hashed straight from the
        // caller's bytes, skipping the copy into m_block.
        if (m_block.isEmpty() && bytes.size() >= BlockSize) {
            m_hash = qHashBits(bytes.data(), size_t(BlockSize), m_hash);
            bytes = bytes.sliced(BlockSize);
            continue;
        }
        const qsizetype taken = std::min(BlockSize - m_block.size(), bytes.size());
        m_block.append(bytes.first(taken));
        bytes = bytes.sliced(taken);
        if (m_block.size() == BlockSize) {
            m_hash = qHashBits(m_block.constData(), size_t(BlockSize), m_hash);
            m_block.resize(0);
        }
    }
}

bool KContentDigest::ofFile(const QString& path, KContentDigest& digest)
{
    // Resets the digest first, so a reused digest does not carry over earlier data.
    digest = KContentDigest();
    QFile file(path);
    if (openRegularFile(file, QIODevice::ReadOnly) != KFileOpen::Opened)
        return false;
    QByteArray piece(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(piece.data(), piece.size());
        if (read < 0)
            return false;
        if (read == 0)
            return true;
        digest.addData(QByteArrayView(piece.constData(), read));
    }
}
