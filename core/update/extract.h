// Extraction of the engine data archive into the data directory.
//
// Every file of the archive goes into one folder, without the folders stored in the
// archive, replacing files of the same name. The archive is first extracted into a
// staging folder inside the target; only when every entry came out whole are the files
// moved over the target's files. A damaged or hostile archive leaves the target as it was.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace veltrop {

// What the extraction reports while it works.
class ExtractObserver {
public:
    virtual ~ExtractObserver() = default;
    // A file starts, with the size the archive gives for it.
    virtual void fileStarted(std::uint64_t /*size*/) {}
    // Another 32,768 bytes of the current file have been written.
    virtual void progressStep() {}
    // Every file has been extracted.
    virtual void batchEnded() {}
    // A report: code 0 for information, above 0 for an error.
    virtual void message(int /*code*/, const std::string& /*text*/) {}
    // The files have been moved into the target folder.
    virtual void directoryUpdated() {}
};

inline constexpr std::uint64_t kExtractStepBytes = 32768;

// Bounds on what an archive may write, whatever its entries claim.
struct ExtractLimits {
    std::uint64_t maxEntryBytes = std::uint64_t{256} << 20;
    std::uint64_t maxTotalBytes = std::uint64_t{1} << 30;
};

// Why an archive was refused; the target folder is unchanged.
class ExtractError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file names the extraction put into the target folder, in archive order.
struct ExtractResult {
    std::vector<std::string> files;
    std::uint64_t bytes = 0;
};

// Extracts every file entry of archive into targetDir (created when missing), flattened.
// Folder entries are skipped. An archive that cannot be read whole, an entry with an
// absolute name, a ".." component, an empty or "." name, a control character in its
// name, a name like the update's own working files (".update-…", ".<file>.XXXXXX"), a
// link or another special file, a bad checksum, or more data than it declares or
// the limits allow, is refused: ExtractError is thrown before the target is touched.
// The files are flushed to disk once, before they are moved into place (a background
// writer starts the disk writes early while the extraction goes on).
ExtractResult extractFlat(const std::string& archive, const std::string& targetDir,
                          ExtractObserver& observer, const ExtractLimits& limits = {});

} // namespace veltrop
