/*
 * Saves a site's IndexNow key alone into its key file for uploading.
 */
#include "core/indexnow/key_file.h"

#include "core/base/files.h"

namespace veltrop {

void writeIndexNowKeyFile(const std::string& path, std::string_view key) {
    writeFileAtomic(path, key);
}

} // namespace veltrop
