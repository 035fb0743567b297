#include "core/PasswordHash.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QStringList>

#include <sodium.h>

namespace {
// Rows hashed before Argon2id: "pbkdf2-sha256$iterations$salt$key".
const QString kPbkdf2Scheme = QStringLiteral("pbkdf2-sha256");
// Bounds for values read back from the table, so a damaged row cannot make
// the check run for minutes.
constexpr int kMaxPbkdf2Iterations = 10000000;

const unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
const size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

bool SodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool ConstantTimeEqual(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool IsArgon2id(const QString& stored)
{
    return stored.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX)) && stored.size() < crypto_pwhash_STRBYTES;
}

struct Pbkdf2Hash {
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

bool ParsePbkdf2(const QString& stored, Pbkdf2Hash* out)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kPbkdf2Scheme)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > kMaxPbkdf2Iterations)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !key || salt.decoded.isEmpty() || key.decoded.isEmpty())
        return false;
    if (out) {
        out->iterations = iterations;
        out->salt = salt.decoded;
        out->key = key.decoded;
    }
    return true;
}
}  // namespace

QString HashPassword(const QString& plain)
{
    if (!SodiumReady())
        throw PasswordHashError("libsodium could not be initialised");
    const QByteArray utf8 = plain.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()), kOpsLimit, kMemLimit)
        != 0)
        throw PasswordHashError("not enough memory to hash the password");
    return QString::fromLatin1(out);
}

bool IsPasswordHash(const QString& stored)
{
    return IsArgon2id(stored) || ParsePbkdf2(stored, nullptr);
}

bool PasswordNeedsRehash(const QString& stored)
{
    if (!IsArgon2id(stored) || !SodiumReady())
        return true;
    const QByteArray text = stored.toLatin1();
    // 1 for other limits, -1 for a string it cannot read: both are replaced.
    return crypto_pwhash_str_needs_rehash(text.constData(), kOpsLimit, kMemLimit) != 0;
}

bool VerifyPassword(const QString& plain, const QString& stored)
{
    const QByteArray utf8 = plain.toUtf8();
    if (IsArgon2id(stored)) {
        if (!SodiumReady())
            return false;
        const QByteArray text = stored.toLatin1();
        return crypto_pwhash_str_verify(text.constData(), utf8.constData(),
                                        static_cast<unsigned long long>(utf8.size()))
               == 0;
    }
    Pbkdf2Hash hash;
    if (ParsePbkdf2(stored, &hash))
        return ConstantTimeEqual(QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, utf8, hash.salt,
                                                                    hash.iterations, hash.key.size()),
                                 hash.key);
    // An old row written before hashing: its clear text must match exactly.
    return ConstantTimeEqual(utf8, stored.toUtf8());
}
