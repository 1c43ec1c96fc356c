/*
 * Unpacks a pack of compressed files into memory and looks them up by path. AssetStore::load walks
 * the bytes once with PackReader, whose reads move forward and fail when too little is left. The
 * first fault ends the load with an error text, so a caller gets a complete store or none.
 */
#include "manager/core/asset_pack.h"

#include "manager/core/sha256.h"

#include <brotli/decode.h>

#include <cstdint>
#include <cstring>

namespace qz::manager {
namespace {

class PackReader {
public:
    explicit PackReader(std::string_view bytes) : rest_(bytes) {}

    // A failed read consumes nothing. The result is a view into the pack, valid only while those
    // bytes live.
    bool take(size_t n, std::string_view& out) {
        if (rest_.size() < n) return false;
        out = rest_.substr(0, n);
        rest_.remove_prefix(n);
        return true;
    }
    template <class T>
    bool number(T& value) {
        std::string_view raw;
        if (!take(sizeof(T), raw)) return false;
        value = 0;
        // Lowest byte first, whatever the host's order: bytes 2C 01 give 0x2C | 0x01 << 8 = 300.
        for (size_t k = 0; k < sizeof(T); ++k) value |= T(uint8_t(raw[k])) << (8 * k);
        return true;
    }
    bool text(std::string_view& out) {
        uint16_t n = 0;
        return number(n) && take(n, out);
    }
    bool empty() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

}  // namespace

std::variant<AssetStore, std::string> AssetStore::load(std::string_view pack) {
    PackReader in(pack);
    std::string_view magic;
    uint32_t count = 0;
    if (!in.take(4, magic) || magic != "QZA1" || !in.number(count)) return std::string("asset pack header invalid");
    AssetStore store;
    for (uint32_t k = 0; k < count; ++k) {
        std::string_view path, mime, digest, compressed;
        uint32_t length = 0, packed = 0;
        if (!in.text(path) || !in.text(mime) || !in.number(length) || !in.take(32, digest) || !in.number(packed) ||
            !in.take(packed, compressed))
            return std::string("asset pack index truncated");
        const std::string name(path);
        // A repeated path is refused too, so no entry silently hides another.
        if (name.empty() || name[0] != '/' || store.files_.count(name)) return "asset path invalid: " + name;
        Asset asset{std::string(mime), std::string(length, '\0')};
        // Holds the buffer's capacity going in and the bytes written coming out; a file shorter
        // than its index entry is therefore caught below.
        size_t decoded = length;
        const auto result =
            BrotliDecoderDecompress(compressed.size(), reinterpret_cast<const uint8_t*>(compressed.data()), &decoded,
                                    reinterpret_cast<uint8_t*>(asset.body.data()));
        if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != length) return "asset does not decode: " + name;
        const Sha256Digest sum = sha256(asset.body);
        if (std::memcmp(sum.data(), digest.data(), sum.size()) != 0) return "asset checksum mismatch: " + name;
        store.files_.emplace(name, std::move(asset));
    }
    if (!in.empty()) return std::string("asset pack has trailing bytes");
    return store;
}

const Asset* AssetStore::find(std::string_view path) const {
    // The map's std::less<> compares string_view keys directly, without building a string. The
    // pointer returned belongs to the store.
    const auto it = files_.find(path);
    return it == files_.end() ? nullptr : &it->second;
}

}  // namespace qz::manager
