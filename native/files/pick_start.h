#pragma once
// Where the file picker opens, from the path the caller passes: a file
// given in file mode pre-fills its name, and the dialog opens in its parent
// folder; a folder opens as itself. Both "\" and "/" separate components
// (the control host sends "/" paths); the parent of a file at a drive root
// keeps its root separator ("C:/a.png" -> "C:\"), which "C:" alone would
// not mean. Pure: both trees.
#include <string>

namespace qz {

struct PickPathParts {
    std::wstring parent;  // the folder, "\"-separated; empty when the path has no folder part
    std::wstring name;    // the last component; empty when the path ends in a separator
};

// Splits at the last separator; trailing separators of the parent go,
// except a root's own.
PickPathParts split_pick_path(const std::wstring& path);

}  // namespace qz
