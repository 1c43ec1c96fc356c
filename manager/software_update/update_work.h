#pragma once
// What the download and the install need of the manager around them: the
// update check's client, settings and re-check, the file calls (the blob
// cache's seam) and the cameras' usage query.
#include "manager/release_content/blob_cache/cache_files.h"
#include "manager/software_update/camera_usage.h"
#include "manager/software_update/update_check.h"

#include <memory>

namespace qz::update {

struct UpdateWork {
    UpdateCheckContext check;
    std::shared_ptr<content::CacheFileSystem> files;
    UsageQuery usage;
};

}  // namespace qz::update
