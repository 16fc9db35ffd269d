/*
 * Thin wrappers that pass every batch-list call to one SavedLists built from the batch names file
 * and the .vlb extension.
 */
#include "core/site/batch_lists.h"

#include "core/base/app_dir.h"
#include "core/base/files.h"
#include "core/site/saved_lists.h"

namespace veltrop {

const SavedLists& batchLists() {
    // A function-local static is built on first use, its initialisation is thread-safe by the
    // language, and all wrappers share it.
    static const SavedLists lists{layout::kBatchNames, kBatchListExtension};
    return lists;
}

std::vector<std::string> batchListNames(const AppDir& dir) {
    return batchLists().names(dir);
}

std::size_t dropStrandedBatchNames(const AppDir& dir) {
    return batchLists().dropNamesWithoutFile(dir);
}

void saveBatchList(const AppDir& dir, std::string_view name,
                   const std::vector<std::string>& entries) {
    batchLists().save(dir, name, entries);
}

std::vector<std::string> loadBatchList(const AppDir& dir, std::string_view name) {
    return batchLists().load(dir, name);
}

} // namespace veltrop
