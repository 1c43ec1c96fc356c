#pragma once
// The committed video fixtures (scripts/make-video-fixtures.sh), by file
// name, as the path the code under test receives (UTF-16; under Wine the
// Unix folder seen through drive Z:).
#include <string>

namespace qz::test {

inline std::u16string video_fixture(const char* name) {
    std::string path = QZ_VIDEO_FIXTURES;
    path += '/';
    path += name;
#ifdef _WIN32
    for (char& c : path)
        if (c == '/') c = '\\';
    path = "Z:" + path;
#endif
    return std::u16string(path.begin(), path.end());
}

}  // namespace qz::test
