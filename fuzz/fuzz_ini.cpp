// Feeds arbitrary bytes to the INI reader and writer: reading, writing a key and
// reading the written text back must never crash, and every written line fits 255 bytes.
#include "core/base/ini_file.h"
#include "core/base/text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veltrop;
    std::string text(reinterpret_cast<const char*>(data), size);
    IniFile ini = IniFile::fromText(text);
    for (const auto& name : ini.sectionNames())
        (void)ini.sectionViews(name);
    ini.writeString("Fuzz", "key", text.substr(0, 300));
    const std::string out = ini.toText();
    for (const auto& line : splitLines(out))
        if (line.size() > kMaxLineBytes)
            std::abort();
    const IniFile back = IniFile::fromText(out);
    if (back.readString("Fuzz", "key") != ini.readString("Fuzz", "key"))
        std::abort();
    return 0;
}
