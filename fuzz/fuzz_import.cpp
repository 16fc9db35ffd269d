// Feeds arbitrary bytes to the import file reader: it never crashes, every field it gives
// fits the 255-byte line of an INI file, and a profile saved from it reads back as read
// (a value cut only where the written line would grow beyond 255 bytes).
#include "core/app/import.h"
#include "core/base/ini_file.h"
#include "core/base/text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veltrop;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ImportedSite imported = parseImportFile(text);
    if (imported.profile.size() > kMaxLineBytes || imported.site.title.size() > kMaxLineBytes ||
        imported.site.pageAddress.size() > kMaxLineBytes)
        std::abort();
    if (imported.site.fullUrl != imported.site.scheme + imported.site.pageAddress)
        std::abort();
    // What the import would save, read back through the same stored form.
    IniFile store = IniFile::fromText("");
    writeStoredForm(store, "Fuzz", imported.site);
    const IniFile back = IniFile::fromText(store.toText());
    SiteRecord reread;
    readStoredForm(back, "Fuzz", reread, {});
    const auto keptAsRead = [](const std::string& kept, const std::string& original) {
        return original.starts_with(kept) &&
               (kept == original || kept.size() + 10 >= kMaxLineBytes);
    };
    if (!keptAsRead(reread.title, imported.site.title) ||
        !keptAsRead(reread.email, imported.site.email))
        std::abort();
    for (std::size_t i = 0; i < reread.keys.size(); ++i)
        if (!keptAsRead(reread.keys[i], imported.site.keys[i]))
            std::abort();
    return 0;
}
