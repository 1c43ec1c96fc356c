/*
 * Checks the SHA-256 function against known digests, then loads the built asset pack and compares
 * it with the files it was made from, and last feeds damaged copies to the loader. The pack and
 * its sources are found through paths set as macros by the build, so they must exist before the
 * tests run.
 */
#include "manager/core/asset_pack.h"

#include "manager/core/sha256.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace qz::manager {
namespace {

// Binary mode keeps line endings as they are, which the byte comparison needs. A file that cannot
// be opened gives an empty string, not an error.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string hex(const Sha256Digest& d) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    // High half first: 0xba gives 'b', then 'a'.
    for (const uint8_t b : d) s += {digits[b >> 4], digits[b & 15]};
    return s;
}

// Padding adds at least 9 bytes to a message: "abc" takes 12 and fits one 64-byte block, while 56
// bytes need 65 and so a second block.
TEST(Sha256, KnownDigests) {
    EXPECT_EQ(hex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes: the length no longer fits the first block.
    EXPECT_EQ(hex(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(AssetPack, EveryEmbeddedFileDecodesToItsSource) {
    auto loaded = AssetStore::load(read_file(QZ_MANAGER_PACK));
    // Stops the test here, as `std::get` below would throw on the error alternative. The streamed
    // text is evaluated only on failure, when the string is the one present.
    ASSERT_TRUE(std::holds_alternative<AssetStore>(loaded)) << std::get<std::string>(loaded);
    const AssetStore& store = std::get<AssetStore>(loaded);
    const std::string dist = QZ_MANAGER_WEB_DIST;
    const std::string source = QZ_MANAGER_SOURCE;
    const std::pair<const char*, std::string> files[] = {
        {"/index.html", dist + "/index.html"},           {"/assets/main.js", dist + "/assets/main.js"},
        {"/assets/main.css", dist + "/assets/main.css"}, {"/logo.svg", source + "/assets/logo.svg"},
        {"/logo.png", source + "/assets/logo.png"},
    };
    for (const auto& [path, file] : files) {
        const Asset* asset = store.find(path);
        // An ASSERT, because the next line dereferences the pointer.
        ASSERT_TRUE(asset) << path;
        EXPECT_EQ(asset->body, read_file(file)) << path;
    }
    EXPECT_EQ(store.find("/index.html")->mime, "text/html; charset=utf-8");
    for (const char* font :
         {"/fonts/Inter-Regular.otf", "/fonts/Inter-Medium.otf", "/fonts/Inter-SemiBold.otf", "/fonts/LICENSE.txt"})
        EXPECT_TRUE(store.find(font)) << font;
    // The five files above plus the three fonts and their licence make nine, so an extra file in
    // the pack fails here.
    EXPECT_EQ(store.size(), 9u);
}

TEST(AssetPack, DamagedPacksAreRefusedWithAReason) {
    const std::string pack = read_file(QZ_MANAGER_PACK);
    std::string flipped = pack;
    // The XOR changes the byte whatever its value and leaves the length alone, so a length check
    // would not notice this damage.
    flipped[flipped.size() - 10] ^= 0x55;  // inside the last file's compressed bytes
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"wrong magic", "QZA2" + pack.substr(4)},
        {"truncated", pack.substr(0, pack.size() / 2)},
        {"trailing bytes", pack + "x"},
        {"flipped byte", flipped},
    };
    for (const auto& [name, bytes] : cases) {
        auto loaded = AssetStore::load(bytes);
        EXPECT_TRUE(std::holds_alternative<std::string>(loaded)) << name;
    }
}

}  // namespace
}  // namespace qz::manager
