#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct crypto_hash_sha256_state;

namespace sonavel {

// Ed25519 keys and signatures (libsodium) and SHA-256, in the text forms the update site and the
// settings use: base64 without padding for keys and signatures, lower-case hex for digests.
using PublicKey = std::array<unsigned char, 32>;
using Signature = std::array<unsigned char, 64>;

// The secret half of a signing key (seed and public key, as libsodium keeps it); wiped when dropped.
class SecretKey {
public:
    SecretKey();
    ~SecretKey();
    SecretKey(const SecretKey& other);
    SecretKey& operator=(const SecretKey& other);

    std::array<unsigned char, 64>& bytes() { return bytes_; }
    const std::array<unsigned char, 64>& bytes() const { return bytes_; }
    PublicKey publicKey() const;

private:
    std::array<unsigned char, 64> bytes_{};
};

struct KeyPair {
    PublicKey publicKey{};
    SecretKey secretKey;
};

KeyPair generateKeyPair();
Signature signMessage(std::string_view message, const SecretKey& key);
bool verifySignature(std::string_view message, const Signature& signature, const PublicKey& key);

std::string base64Encode(std::span<const unsigned char> bytes);
// Strict: only the unpadded standard alphabet, no white space, unused trailing bits zero.
std::optional<std::vector<unsigned char>> base64Decode(std::string_view text);

// SHA-256 computed piece by piece, for files too big to hold in memory.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    void add(std::string_view bytes);
    std::string hex(); // finishes the digest

private:
    std::unique_ptr<crypto_hash_sha256_state> state_;
};

std::string sha256Hex(std::string_view bytes);

// A file as the signed metadata lists it: its size and SHA-256.
struct FileDigest {
    std::uint64_t size = 0;
    std::string sha256;

    bool operator==(const FileDigest&) const = default;
};

} // namespace sonavel
