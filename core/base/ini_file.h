// The INI file of the program's stores and data files.
//
// A line "[name]" opens a section; any other non-empty line is a key, "=" and a value,
// split at the first "=". Nothing is trimmed, there are no comments, empty lines are
// ignored and section and key names are found without regard to letter case. Every line
// is at most 255 bytes: longer lines are cut when read, and a value is cut when written
// so that its whole line fits. Sections keep the order in which they were first created
// and keys the order in which they were first written; a rewritten key keeps its place.
// Each section is followed by an empty line. save() writes only after a change, and
// replaces the file atomically. A missing file reads as empty.
//
// The settings file keeps its lines whole (IniLines::Whole): a setting has no length
// limit. Section names are cut as in every other file.
//
// Loading only locates the section heads; a section's lines are parsed the first time
// the section is used, so opening a large store to read one section stays cheap.
#pragma once

#include "core/base/files.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace veltrop {

inline constexpr std::size_t kMaxLineBytes = 255;

// How long a line of the file may be.
enum class IniLines {
    Cut,   // at most 255 bytes: the stores under sites/ and the data files
    Whole, // no limit: the settings file; import files, which cut each value themselves
};

class IniFile {
public:
    IniFile();
    // Reads path; a missing file gives an empty INI file that save() creates.
    // Throws IoError when the file exists but cannot be read, FileTooLarge when it holds
    // more than maxBytes.
    explicit IniFile(std::string path, IniLines lines = IniLines::Cut,
                     std::uint64_t maxBytes = kDefaultReadLimit);
    static IniFile fromText(std::string text, std::string path = {},
                            IniLines lines = IniLines::Cut);
    // Reads only one section of path (every other section is skipped unparsed): for a
    // lookup in a large file that is not going to be written back. The result has no path,
    // so it cannot replace the file.
    static IniFile sectionOf(const std::string& path, std::string_view section,
                             std::uint64_t maxBytes = kDefaultReadLimit);

    IniFile(IniFile&&) noexcept;
    IniFile& operator=(IniFile&&) noexcept;
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;
    ~IniFile();

    const std::string& path() const { return path_; }

    bool sectionExists(std::string_view section) const;
    bool valueExists(std::string_view section, std::string_view key) const;
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue = {}) const;
    // Section names in file order, as first written.
    std::vector<std::string> sectionNames() const;
    // The key lines of a section in order (a line without "=" gives an empty value), as
    // views into the file's text, valid until the file is changed or destroyed.
    std::vector<std::pair<std::string_view, std::string_view>>
    sectionViews(std::string_view section) const;

    void writeString(std::string_view section, std::string_view key, std::string_view value);
    // Writes several keys of one section, as writeString would one after the other.
    void writeStrings(std::string_view section,
                      std::span<const std::pair<std::string_view, std::string_view>> values);
    void eraseSection(std::string_view section);
    void deleteKey(std::string_view section, std::string_view key);

    bool modified() const { return modified_; }
    // Writes the file when something changed since it was read or last saved.
    void save();
    // The whole file as save() writes it.
    std::string toText() const;

private:
    struct Entry {
        std::string_view key;
        std::string_view value;
        bool hasEquals = true;
    };
    struct Section {
        std::string_view name;
        std::vector<std::pair<std::size_t, std::size_t>> chunks; // body byte ranges
        mutable bool parsed = true;
        mutable std::vector<Entry> entries;
        // The entries by key without regard to letter case, made when a section of more
        // than a few keys is looked up a second time, or at once when many keys are
        // written into an empty section: an open-addressing table of entry
        // positions plus one (0 is a free slot). The first entry of a key is the one it
        // finds, as a scan of the entries would. Emptied when a key is deleted.
        mutable std::vector<std::uint32_t> keySlots;
        bool erased = false;
    };
    // Section names folded to ASCII lower case, for the index of sections; looked up by
    // any spelling without a copy.
    struct FoldedHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const;
    };
    struct FoldedEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };

    // Locates the section heads; with only set, just the sections of that name are kept.
    void load(std::string text, std::string_view only = {}, bool filter = false);
    const Section* find(std::string_view section) const;
    Section& findOrCreate(std::string_view section);
    // The position of the first entry of key (a stored key name) in s, or npos.
    static std::size_t findKey(const Section& s, std::string_view key);
    // Makes the index of s's keys, with room for at least that many keys.
    static void indexKeys(const Section& s, std::size_t room = 0);
    void writeInto(Section& s, std::string_view key, std::string_view value);
    void parse(const Section& s) const;
    // The whole file as save() writes it, passed to out piece by piece.
    template <class Sink> void writeText(Sink& out) const;
    std::string_view keep(std::string_view text);

    std::string path_;
    std::size_t maxLine_ = kMaxLineBytes; // npos: lines are kept whole
    std::unique_ptr<std::string> buffer_;
    // Texts written after loading, copied into blocks that never move.
    struct Arena {
        Arena() = default;
        Arena(Arena&& other) noexcept { *this = std::move(other); }
        Arena& operator=(Arena&& other) noexcept {
            blocks = std::move(other.blocks);
            next = std::exchange(other.next, nullptr);
            free = std::exchange(other.free, 0);
            return *this;
        }
        std::vector<std::unique_ptr<char[]>> blocks;
        char* next = nullptr;
        std::size_t free = 0;
    };
    Arena arena_;
    std::vector<Section> sections_;
    std::unordered_map<std::string, std::size_t, FoldedHash, FoldedEqual> index_;
    bool modified_ = false;
};

// The name under which a section is stored: one line, cut so that "[name]" fits a line.
std::string iniSectionName(std::string_view name);

} // namespace veltrop
