// qz_readable: whether a file can be read now.
#include "native/files/file_readable.h"
#include "native/include/qzvcam_native.h"

extern "C" int32_t qz_readable(const wchar_t* path) { return qz::file_readable(path) ? 1 : 0; }
