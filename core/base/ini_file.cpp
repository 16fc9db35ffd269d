#include "core/base/ini_file.h"

#include "core/base/files.h"
#include "core/base/text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace veltrop {

namespace {

// The start of the next line after a line that ends at end.
std::size_t skipLineBreak(std::string_view text, std::size_t end) {
    if (end >= text.size())
        return end;
    if (text[end] == '\r')
        return (end + 1 < text.size() && text[end + 1] == '\n') ? end + 2 : end + 1;
    return text[end] == '\n' ? end + 1 : end;
}

// The bytes of the 8-byte word w that equal b, each marked by its high bit. Only the lowest
// mark is exact (a borrow can mark a byte above a true match), which is the one used.
std::uint64_t bytesEqual(std::uint64_t w, unsigned char b) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    const std::uint64_t x = w ^ (ones * b);
    return (x - ones) & ~x & (ones << 7);
}

// The first CR or LF in [pos, limit), or limit when there is none; eight bytes at a time.
std::size_t lineEnd(std::string_view text, std::size_t pos, std::size_t limit) {
    const char* p = text.data();
    if constexpr (std::endian::native == std::endian::little) {
        while (pos + 8 <= limit) {
            std::uint64_t w;
            std::memcpy(&w, p + pos, 8);
            const std::uint64_t breaks = bytesEqual(w, '\r') | bytesEqual(w, '\n');
            if (breaks)
                return pos + static_cast<std::size_t>(std::countr_zero(breaks)) / 8;
            pos += 8;
        }
    }
    for (; pos < limit; ++pos)
        if (p[pos] == '\r' || p[pos] == '\n')
            return pos;
    return limit;
}

// Whether a section body read from the file is already exactly what toText writes for
// it: key lines of 1 to maxLine bytes, each ended by CR LF, then one empty line. Such a
// body can be written back as it stands without parsing it. The bytes before a line break
// are skipped 8 at a time.
bool isWrittenForm(std::string_view body, std::size_t maxLine) {
    const char* p = body.data();
    const std::size_t n = body.size();
    std::size_t i = 0;
    std::size_t length = 0; // of the current line so far
    while (i < n) {
        if (std::endian::native == std::endian::little && i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            const std::uint64_t breaks = bytesEqual(w, '\r') | bytesEqual(w, '\n');
            const std::size_t plain = breaks ? std::countr_zero(breaks) / 8 : 8;
            length += plain;
            if (length > maxLine)
                return false;
            i += plain;
            if (plain == 8)
                continue;
        }
        const char c = p[i];
        if (c == '\r') {
            if (i + 1 == n || p[i + 1] != '\n')
                return false;
            if (length == 0)
                return i + 2 == n; // the empty line ends the section
            length = 0;
            i += 2;
        } else if (c == '\n' || ++length > maxLine) {
            return false;
        } else {
            ++i;
        }
    }
    return false;
}

// Whether text holds a CR or an LF.
bool hasLineBreak(std::string_view text) {
    return lineEnd(text, 0, text.size()) != text.size();
}

bool isSectionHead(std::string_view line) {
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// A key name as stored: one line, short enough for "key=" to fit a line. Most names are
// that already and are used as they are.
std::string_view keyName(std::string_view key, std::string& storage, std::size_t maxLine) {
    if (key.size() < maxLine && !hasLineBreak(key))
        return key;
    storage = singleLine(cutUtf8(key, maxLine - 1));
    return storage;
}

// Where the search for the end of a line starting at start may stop: one byte past the
// maxLine bytes that count, or the end of the text.
std::size_t lineSearchEnd(std::size_t start, std::size_t textEnd, std::size_t maxLine) {
    return textEnd - start > maxLine ? start + maxLine + 1 : textEnd;
}

std::size_t lineLimit(IniLines lines) {
    return lines == IniLines::Whole ? std::string_view::npos : kMaxLineBytes;
}

// Calls fn with every non-empty line of a section's body ranges in text, each cut to
// maxLine bytes as reading the file cuts it.
template <class Fn>
void forEachBodyLine(std::string_view text,
                     const std::vector<std::pair<std::size_t, std::size_t>>& chunks,
                     std::size_t maxLine, Fn&& fn) {
    for (const auto& [from, to] : chunks) {
        std::size_t pos = from;
        while (pos < to) {
            const std::size_t eol = lineEnd(text, pos, to);
            const std::string_view line = cutUtf8(text.substr(pos, eol - pos), maxLine);
            pos = skipLineBreak(text, eol);
            if (!line.empty())
                fn(line);
        }
    }
}

} // namespace

std::string iniSectionName(std::string_view name) {
    return singleLine(cutUtf8(name, kMaxLineBytes - 2));
}

namespace {

// A section name as stored (iniSectionName); most names are that already and are used as
// they are.
std::string_view storedSectionName(std::string_view name, std::string& storage) {
    if (name.size() <= kMaxLineBytes - 2 && !hasLineBreak(name))
        return name;
    storage = iniSectionName(name);
    return storage;
}

// FNV-1a over the ASCII-lowered bytes.
std::size_t foldedHash(std::string_view text) {
    std::uint64_t h = 14695981039346656037ULL;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        h ^= (b >= 'A' && b <= 'Z') ? b - 'A' + 'a' : b;
        h *= 1099511628211ULL;
    }
    return static_cast<std::size_t>(h ^ (h >> 29));
}

// Sections of at most this many keys are searched by a scan, and so is a larger one at its
// first look-up (most files are read for one key of such a section, a data file's
// category); its index is made at the second. Until then a table of one free slot marks
// that the first look-up was made.
constexpr std::size_t kScannedKeys = 16;

} // namespace

std::size_t IniFile::FoldedHash::operator()(std::string_view name) const {
    return foldedHash(name);
}

bool IniFile::FoldedEqual::operator()(std::string_view a, std::string_view b) const {
    return iequals(a, b);
}

IniFile::IniFile() : buffer_(std::make_unique<std::string>()) {}

IniFile::IniFile(std::string path, IniLines lines, std::uint64_t maxBytes)
    : path_(std::move(path)), maxLine_(lineLimit(lines)), buffer_(std::make_unique<std::string>()) {
    if (auto text = readFileIfExists(path_, maxBytes))
        load(std::move(*text));
}

IniFile IniFile::fromText(std::string text, std::string path, IniLines lines) {
    IniFile ini;
    ini.path_ = std::move(path);
    ini.maxLine_ = lineLimit(lines);
    ini.load(std::move(text));
    return ini;
}

IniFile IniFile::sectionOf(const std::string& path, std::string_view section,
                           std::uint64_t maxBytes) {
    IniFile ini;
    if (auto text = readFileIfExists(path, maxBytes))
        ini.load(std::move(*text), iniSectionName(section), true);
    return ini;
}

IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;
IniFile::~IniFile() = default;

void IniFile::load(std::string text, std::string_view only, bool filter) {
    buffer_ = std::make_unique<std::string>(std::move(text));
    const std::string_view all(*buffer_);
    const char* base = all.data();
    const std::size_t n = all.size();

    // Only section heads are located here; a head is a line that starts with "[".
    std::size_t pos = 0;
    Section* current = nullptr;
    std::size_t bodyStart = 0;
    auto closeBody = [&](std::size_t end) {
        if (current && end > bodyStart)
            current->chunks.emplace_back(bodyStart, end);
    };
    while (pos < n) {
        const void* hit = std::memchr(base + pos, '[', n - pos);
        if (!hit)
            break;
        const auto p = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
        if (p != 0 && base[p - 1] != '\n' && base[p - 1] != '\r') {
            pos = p + 1;
            continue;
        }
        // Only the first maxLine_ bytes of a line count, so a head is decided without
        // looking further; the line's real end is searched only for a head.
        const std::size_t near = lineSearchEnd(p, n, maxLine_);
        std::size_t eol = lineEnd(all, p, near);
        const std::string_view line = cutUtf8(all.substr(p, eol - p), maxLine_);
        if (!isSectionHead(line)) {
            pos = p + 1;
            continue;
        }
        if (eol == near)
            eol = lineEnd(all, near, n);
        closeBody(p);
        const std::string_view name = line.substr(1, line.size() - 2);
        bodyStart = skipLineBreak(all, eol);
        pos = bodyStart;
        if (filter && !iequals(name, only)) {
            current = nullptr;
            continue;
        }
        auto found = index_.find(name);
        if (found == index_.end()) {
            index_.emplace(std::string(name), sections_.size());
            Section s;
            s.name = name;
            s.parsed = false;
            sections_.push_back(std::move(s));
            current = &sections_.back();
        } else {
            // A repeated section continues the first one of that name.
            current = &sections_[found->second];
        }
    }
    closeBody(n);
}

void IniFile::parse(const Section& s) const {
    if (s.parsed)
        return;
    s.parsed = true;
    forEachBodyLine(*buffer_, s.chunks, maxLine_, [&s](std::string_view line) {
        const auto eq = line.find('=');
        if (eq == std::string_view::npos)
            s.entries.push_back({line, {}, false});
        else
            s.entries.push_back({line.substr(0, eq), line.substr(eq + 1), true});
    });
}

const IniFile::Section* IniFile::find(std::string_view section) const {
    std::string storage;
    auto it = index_.find(storedSectionName(section, storage));
    if (it == index_.end())
        return nullptr;
    const Section& s = sections_[it->second];
    parse(s);
    return &s;
}

std::string_view IniFile::keep(std::string_view text) {
    if (text.empty())
        return {};
    if (text.size() > arena_.free) {
        constexpr std::size_t kBlock = std::size_t{64} * 1024;
        const std::size_t size = std::max(kBlock, text.size());
        arena_.blocks.push_back(std::make_unique<char[]>(size));
        arena_.next = arena_.blocks.back().get();
        arena_.free = size;
    }
    char* at = arena_.next;
    std::memcpy(at, text.data(), text.size());
    arena_.next += text.size();
    arena_.free -= text.size();
    return {at, text.size()};
}

IniFile::Section& IniFile::findOrCreate(std::string_view section) {
    std::string storage;
    const std::string_view name = storedSectionName(section, storage);
    auto it = index_.find(name);
    if (it != index_.end()) {
        Section& s = sections_[it->second];
        parse(s);
        return s;
    }
    index_.emplace(std::string(name), sections_.size());
    Section s;
    s.name = keep(name);
    sections_.push_back(std::move(s));
    modified_ = true;
    return sections_.back();
}

bool IniFile::sectionExists(std::string_view section) const {
    return find(section) != nullptr;
}

bool IniFile::valueExists(std::string_view section, std::string_view key) const {
    const Section* s = find(section);
    if (!s)
        return false;
    std::string storage;
    return findKey(*s, keyName(key, storage, maxLine_)) != std::string_view::npos;
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    const Section* s = find(section);
    if (!s)
        return std::string(defaultValue);
    std::string storage;
    const std::size_t at = findKey(*s, keyName(key, storage, maxLine_));
    return std::string(at == std::string_view::npos ? defaultValue : s->entries[at].value);
}

std::vector<std::string> IniFile::sectionNames() const {
    std::vector<std::string> names;
    names.reserve(sections_.size());
    for (const auto& s : sections_)
        if (!s.erased)
            names.emplace_back(s.name);
    return names;
}

std::vector<std::pair<std::string_view, std::string_view>>
IniFile::sectionViews(std::string_view section) const {
    std::vector<std::pair<std::string_view, std::string_view>> out;
    if (const Section* s = find(section)) {
        out.reserve(s->entries.size());
        for (const auto& e : s->entries)
            out.emplace_back(e.key, e.value);
    }
    return out;
}

std::size_t IniFile::findKey(const Section& s, std::string_view key) {
    const auto& entries = s.entries;
    if (s.keySlots.size() <= 1) {
        if (entries.size() <= kScannedKeys || s.keySlots.empty()) {
            if (entries.size() > kScannedKeys)
                s.keySlots.assign(1, 0);
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (iequals(entries[i].key, key))
                    return i;
            return std::string_view::npos;
        }
        indexKeys(s);
    }
    const std::size_t mask = s.keySlots.size() - 1;
    for (std::size_t at = foldedHash(key) & mask;; at = (at + 1) & mask) {
        const std::uint32_t slot = s.keySlots[at];
        if (slot == 0)
            return std::string_view::npos;
        if (iequals(entries[slot - 1].key, key))
            return slot - 1;
    }
}

void IniFile::indexKeys(const Section& s, std::size_t room) {
    std::size_t size = 16;
    while (size < 2 * std::max(room, s.entries.size()))
        size *= 2;
    s.keySlots.assign(size, 0);
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < s.entries.size(); ++i) {
        const std::string_view key = s.entries[i].key;
        std::size_t at = foldedHash(key) & mask;
        while (s.keySlots[at] != 0 && !iequals(s.entries[s.keySlots[at] - 1].key, key))
            at = (at + 1) & mask;
        if (s.keySlots[at] == 0) // a repeated key: the first one stays the one found
            s.keySlots[at] = static_cast<std::uint32_t>(i + 1);
    }
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    writeInto(findOrCreate(section), key, value);
}

void IniFile::writeStrings(std::string_view section,
                           std::span<const std::pair<std::string_view, std::string_view>> values) {
    Section& s = findOrCreate(section);
    if (s.entries.empty()) {
        s.entries.reserve(values.size());
        // Many keys into an empty section: its index is made at once, large enough for
        // them all, rather than the keys being scanned and the index made again as it fills.
        if (values.size() > kScannedKeys)
            indexKeys(s, values.size());
    }
    for (const auto& [key, value] : values)
        writeInto(s, key, value);
}

void IniFile::writeInto(Section& s, std::string_view key, std::string_view value) {
    std::string storage;
    const std::string_view k = keyName(key, storage, maxLine_);
    const std::size_t room = maxLine_ > k.size() + 1 ? maxLine_ - k.size() - 1 : 0;
    // A value goes into one line: a line break in it becomes a blank (copied only then).
    std::string_view v = cutUtf8(value, room);
    std::string blanked;
    if (hasLineBreak(v)) {
        blanked = singleLine(v);
        v = blanked;
    }
    if (const std::size_t at = findKey(s, k); at != std::string_view::npos) {
        Entry& found = s.entries[at];
        if (!found.hasEquals || found.value != v) {
            found.value = keep(v);
            found.hasEquals = true;
            modified_ = true;
        }
        return;
    }
    s.entries.push_back({keep(k), keep(v), true});
    // A new key: the index, once made, takes it in (made anew when it is half full).
    if (s.keySlots.size() > 1) {
        if (2 * s.entries.size() > s.keySlots.size()) {
            indexKeys(s);
        } else {
            const std::size_t mask = s.keySlots.size() - 1;
            std::size_t at = foldedHash(s.entries.back().key) & mask;
            while (s.keySlots[at] != 0)
                at = (at + 1) & mask;
            s.keySlots[at] = static_cast<std::uint32_t>(s.entries.size());
        }
    }
    modified_ = true;
}

void IniFile::eraseSection(std::string_view section) {
    std::string storage;
    auto it = index_.find(storedSectionName(section, storage));
    if (it == index_.end())
        return;
    sections_[it->second].erased = true;
    index_.erase(it);
    modified_ = true;
}

void IniFile::deleteKey(std::string_view section, std::string_view key) {
    std::string storage;
    auto it = index_.find(storedSectionName(section, storage));
    if (it == index_.end())
        return;
    Section& s = sections_[it->second];
    parse(s);
    const std::size_t at = findKey(s, keyName(key, storage, maxLine_));
    if (at == std::string_view::npos)
        return;
    s.entries.erase(s.entries.begin() + static_cast<std::ptrdiff_t>(at));
    s.keySlots.clear(); // the positions after it moved
    modified_ = true;
}

namespace {

// Collects the whole text in memory (toText).
struct StringSink {
    std::string& out;
    void append(std::string_view text) { out += text; }
    void append(char c) { out += c; }
};

// Passes the text to a file in pieces of a small buffer, so that a large file is never
// held twice in memory: long runs of bytes read from the file (untouched sections) go out
// from where they are, without a copy.
class FileSink {
public:
    explicit FileSink(AtomicFile& file) : file_(file) { buffer_.reserve(kBuffer); }
    void append(std::string_view text) {
        if (text.size() >= kDirect) {
            flush();
            file_.write(text);
            return;
        }
        buffer_ += text;
        if (buffer_.size() >= kBuffer)
            flush();
    }
    void append(char c) { buffer_ += c; }
    void flush() {
        if (buffer_.empty())
            return;
        file_.write(buffer_);
        buffer_.clear();
    }

private:
    static constexpr std::size_t kBuffer = std::size_t{64} * 1024;
    static constexpr std::size_t kDirect = std::size_t{16} * 1024;
    AtomicFile& file_;
    std::string buffer_;
};

} // namespace

template <class Sink> void IniFile::writeText(Sink& out) const {
    const std::string_view all(*buffer_);
    for (const auto& s : sections_) {
        if (s.erased)
            continue;
        out.append('[');
        out.append(s.name);
        out.append("]\r\n");
        if (!s.parsed) {
            // An untouched section goes out from the text it was read from: as it stands
            // when it is in written form already, otherwise line by line.
            if (s.chunks.size() == 1) {
                const auto [from, to] = s.chunks.front();
                const std::string_view body = all.substr(from, to - from);
                if (isWrittenForm(body, maxLine_)) {
                    out.append(body);
                    continue;
                }
            }
            forEachBodyLine(all, s.chunks, maxLine_, [&out](std::string_view line) {
                out.append(line);
                out.append("\r\n");
            });
            out.append("\r\n");
            continue;
        }
        for (const auto& e : s.entries) {
            out.append(e.key);
            if (e.hasEquals) {
                out.append('=');
                out.append(e.value);
            }
            out.append("\r\n");
        }
        out.append("\r\n");
    }
}

std::string IniFile::toText() const {
    std::string out;
    out.reserve(buffer_->size() + 256);
    StringSink sink{out};
    writeText(sink);
    return out;
}

void IniFile::save() {
    if (!modified_)
        return;
    AtomicFile file(path_);
    FileSink sink(file);
    writeText(sink);
    sink.flush();
    file.commit();
    modified_ = false;
}

} // namespace veltrop
