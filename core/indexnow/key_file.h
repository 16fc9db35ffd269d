// The site's IndexNow key file, written for the user to upload.
#pragma once

#include <string>
#include <string_view>

namespace veltrop {

// Writes the key file (the key alone) atomically. Throws IoError.
void writeIndexNowKeyFile(const std::string& path, std::string_view key);

} // namespace veltrop
