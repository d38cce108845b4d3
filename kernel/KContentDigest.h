#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>

// A quick fingerprint of bytes that arrive in pieces, the same however they
// are cut: it tells whether a file still holds what this process last read
// from it or wrote to it. Digests compare only within one process, and they
// are no guard against a collision made on purpose.
class KContentDigest
{
public:
    void addData(QByteArrayView bytes);
    qint64 size() const { return m_size; }

    // The digest of a whole file; false when it can not be read to its end.
    static bool ofFile(const QString& path, KContentDigest& digest);

    friend bool operator==(const KContentDigest& a, const KContentDigest& b)
    {
        return a.m_size == b.m_size && a.m_hash == b.m_hash && a.m_block == b.m_block;
    }
    friend bool operator!=(const KContentDigest& a, const KContentDigest& b) { return !(a == b); }

private:
    static constexpr qsizetype BlockSize = 64 * 1024;

    QByteArray m_block; // the bytes after the last whole block
    size_t m_hash = 0;  // of the whole blocks, each seeded with the ones before
    qint64 m_size = 0;
};
