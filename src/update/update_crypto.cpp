/*
 * Wraps libsodium for updates: Ed25519 keys, detached signatures, strict unpadded base64 and
 * SHA-256 as lower-case hex. Functions that need the library first call ensureSodium, which runs
 * sodium_init once per process. SecretKey keeps the 64-byte libsodium secret key and zeroes it on
 * destruction. Sha256 holds its state on the heap so the header only forward-declares it, and
 * hex() finishes that state.
 */
#include "update/update_crypto.h"

#include "update/update_error.h"

#include <sodium.h>

namespace sonavel {
namespace {

void ensureSodium() {
    // The static is initialised once; a failed init is remembered, so every later call throws too.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw UpdateError("nie można uruchomić biblioteki kryptograficznej libsodium");
}

} // namespace

SecretKey::SecretKey() = default;

SecretKey::~SecretKey() {
    sodium_memzero(bytes_.data(), bytes_.size());
}

SecretKey::SecretKey(const SecretKey& other) : bytes_(other.bytes_) {}

SecretKey& SecretKey::operator=(const SecretKey& other) {
    bytes_ = other.bytes_;
    return *this;
}

PublicKey SecretKey::publicKey() const {
    PublicKey key{};
    crypto_sign_ed25519_sk_to_pk(key.data(), bytes_.data());
    return key;
}

KeyPair generateKeyPair() {
    ensureSodium();
    KeyPair pair;
    crypto_sign_keypair(pair.publicKey.data(), pair.secretKey.bytes().data());
    return pair;
}

Signature signMessage(std::string_view message, const SecretKey& key) {
    ensureSodium();
    Signature signature{};
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), key.bytes().data());
    return signature;
}

bool verifySignature(std::string_view message, const Signature& signature, const PublicKey& key) {
    ensureSodium();
    return crypto_sign_verify_detached(signature.data(),
                                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                       key.data()) == 0;
}

std::string base64Encode(std::span<const unsigned char> bytes) {
    constexpr int variant = sodium_base64_VARIANT_ORIGINAL_NO_PADDING;
    // The reported length leaves room for a terminating zero, and cutting at the first zero leaves
    // the exact text; e.g. 32 bytes give 43 characters.
    std::string text(sodium_base64_encoded_len(bytes.size(), variant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), variant);
    text.resize(text.find('\0'));
    return text;
}

std::optional<std::vector<unsigned char>> base64Decode(std::string_view text) {
    ensureSodium();
    // Four characters carry three bytes, so this bound covers any valid text; e.g. a signature's
    // 86 characters give room for 65 bytes.
    std::vector<unsigned char> bytes(text.size() * 3 / 4 + 1);
    std::size_t length = 0;
    const char* end = nullptr;
    // No ignore set is passed, so any character outside the alphabet fails; a text the decoder
    // stopped short of is refused too.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    // One text per value: unused trailing bits must be zero.
    if (base64Encode(bytes) != text)
        return std::nullopt;
    return bytes;
}

Sha256::Sha256() : state_(std::make_unique<crypto_hash_sha256_state>()) {
    ensureSodium();
    crypto_hash_sha256_init(state_.get());
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::add(std::string_view bytes) {
    crypto_hash_sha256_update(state_.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
                              bytes.size());
}

std::string Sha256::hex() {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256_final(state_.get(), digest.data());
    std::string text(digest.size() * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), digest.data(), digest.size());
    // Drops the terminator sodium_bin2hex writes, leaving 64 hex digits.
    text.pop_back();
    return text;
}

std::string sha256Hex(std::string_view bytes) {
    Sha256 hash;
    hash.add(bytes);
    return hash.hex();
}

} // namespace sonavel
