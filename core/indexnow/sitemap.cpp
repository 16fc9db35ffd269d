#include "core/indexnow/sitemap.h"

#include "core/base/files.h"
#include "core/base/position_index.h"
#include "core/base/text.h"
#include "core/indexnow/post_memory.h"

#include <iconv.h>
#include <pugixml.hpp>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>

namespace veltrop {

namespace {

std::string named(std::string_view source) {
    return "The sitemap " + std::string(source);
}

// An element's name as namespaces read it: its prefix, the namespace the prefix stands for,
// and the name after the prefix.
struct ElementName {
    std::string_view prefix;
    std::string_view space;
    std::string_view local;
};

// The namespace is the URI declared for the prefix (xmlns:p="…", or xmlns="…" for no
// prefix) on the element or the nearest element around it that declares it; no prefix and
// no default declared is no namespace (""). A prefix declared nowhere stands for itself
// ("p:"), so a document that writes one throughout without declaring it still reads.
ElementName elementName(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    const std::size_t colon = name.find(':');
    ElementName out;
    if (colon != std::string_view::npos)
        out.prefix = name.substr(0, colon);
    const std::string_view prefix = out.prefix;
    out.local = colon == std::string_view::npos ? name : name.substr(colon + 1);
    for (pugi::xml_node n = node; n; n = n.parent()) {
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
            const std::string_view attribute = a.name();
            if (!attribute.starts_with("xmlns"))
                continue;
            const std::string_view declared = attribute.substr(5);
            if (prefix.empty() ? declared.empty()
                               : declared.size() == prefix.size() + 1 && declared[0] == ':' &&
                                     declared.substr(1) == prefix) {
                out.space = a.value();
                return out;
            }
        }
    }
    if (!prefix.empty())
        out.space = name.substr(0, colon + 1);
    return out;
}

// The namespace of a sitemap: that of its root element, which the root's prefix stands for.
struct SitemapNamespace {
    pugi::xml_node root;
    std::string_view prefix;
    std::string_view space;
};

// Whether the element (inside the root) is named local in the sitemap's namespace.
// outerDeclares: whether an element between its parent and the root, both included but
// the root, has attributes (and so may declare a namespace).
bool isElement(const pugi::xml_node& node, const SitemapNamespace& sitemap, std::string_view local,
               bool outerDeclares) {
    if (node.type() != pugi::node_element)
        return false;
    // The local name first: most elements are ruled out without a look at the namespaces.
    const std::string_view name = node.name();
    if (!name.ends_with(local) ||
        (name.size() != local.size() && name[name.size() - local.size() - 1] != ':'))
        return false;
    // Mostly the element is written with the root's prefix and nothing between declares a
    // namespace: it is in the root's.
    const std::string_view prefix = name.size() == local.size()
                                        ? std::string_view()
                                        : name.substr(0, name.size() - local.size() - 1);
    if (prefix == sitemap.prefix && !outerDeclares && !node.first_attribute())
        return true;
    const ElementName n = elementName(node);
    return n.local == local && n.space == sitemap.space;
}

// The first <loc> and the first <lastmod> of an entry in the sitemap's namespace, in one
// pass over its children. Elements of other namespaces (the extensions for images, videos
// and so on) may share those local names: they are passed over.
struct EntryChildren {
    pugi::xml_node loc;
    pugi::xml_node lastmod;
};

// itemDeclares: whether the entry has attributes.
EntryChildren entryChildren(const pugi::xml_node& item, const SitemapNamespace& space,
                            bool itemDeclares) {
    EntryChildren out;
    for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
        if (!out.loc && isElement(c, space, "loc", itemDeclares))
            out.loc = c;
        else if (!out.lastmod && isElement(c, space, "lastmod", itemDeclares))
            out.lastmod = c;
        if (out.loc && out.lastmod)
            break;
    }
    return out;
}

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool looksGzip(std::string_view bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
           static_cast<unsigned char>(bytes[1]) == 0x8b;
}

std::string readSource(const std::string& source, const SitemapFetch& fetch,
                       const SitemapLimits& limits) {
    std::string bytes;
    if (isUrlSource(source)) {
        bytes = fetch(source, limits.maxBytes);
    } else {
        try {
            bytes = readFile(source, limits.maxBytes);
        } catch (const FileTooLarge&) {
            throw SitemapError(named(source) + " is larger than " + sizeText(limits.maxBytes));
        } catch (const IoError& e) {
            throw SitemapError(named(source) + " cannot be read: " + e.what());
        }
    }
    if (bytes.size() > limits.maxBytes)
        throw SitemapError(named(source) + " is larger than " + sizeText(limits.maxBytes));
    return bytes;
}

} // namespace

bool isUrlSource(std::string_view source) {
    return source.starts_with("http://") || source.starts_with("https://");
}

std::string gunzip(std::string_view bytes, std::size_t maxBytes, std::string_view source) {
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        throw SitemapError(named(source) + " cannot be unpacked: out of memory");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    std::string out;
    char buffer[64 * 1024];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            const std::string reason = z.msg != nullptr ? z.msg : "the data is cut short";
            inflateEnd(&z);
            throw SitemapError(named(source) + " is not a valid gzip file: " + reason);
        }
        out.append(buffer, sizeof buffer - z.avail_out);
        if (out.size() > maxBytes) {
            inflateEnd(&z);
            throw SitemapError(named(source) + " unpacks to more than " + sizeText(maxBytes));
        }
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            inflateEnd(&z);
            throw SitemapError(named(source) + " is not a valid gzip file: the data is cut short");
        }
    }
    inflateEnd(&z);
    return out;
}

namespace {

// The encoding a document's XML declaration names (encoding="…" in <?xml … ?> at its very
// start); empty when it names none.
std::string_view declaredEncoding(std::string_view bytes) {
    if (!bytes.starts_with("<?xml"))
        return {};
    const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
    auto at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return {};
    at = declaration.find_first_not_of(" \t\r\n", at + 8);
    if (at == std::string_view::npos || declaration[at] != '=')
        return {};
    at = declaration.find_first_not_of(" \t\r\n", at + 1);
    if (at == std::string_view::npos || (declaration[at] != '"' && declaration[at] != '\''))
        return {};
    const auto end = declaration.find(declaration[at], at + 1);
    if (end == std::string_view::npos)
        return {};
    return declaration.substr(at + 1, end - at - 1);
}

// The bytes converted from the encoding to UTF-8 with iconv; they stand at offset in the
// document (after a byte-order mark), which a message counts from. Throws SitemapError
// naming the encoding when iconv does not know it or the bytes are not in it.
std::string convertToUtf8(std::string_view bytes, const std::string& encoding,
                          std::string_view source, std::size_t offset = 0) {
    const iconv_t cd = iconv_open("UTF-8", encoding.c_str());
    // iconv_open fails with the value (iconv_t)-1.
    if (cd == reinterpret_cast<iconv_t>(-1)) // NOLINT(performance-no-int-to-ptr)
        throw SitemapError(named(source) + " is in the encoding " + encoding +
                           ", which cannot be read; save it as UTF-8");
    struct Close {
        iconv_t cd;
        ~Close() { iconv_close(cd); }
    } close{cd};
    std::string out(bytes.size() + bytes.size() / 2 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::size_t written = 0;
    // The input, then the flush that ends a stateful encoding; more room whenever the output
    // fills up. iconv succeeds only once it has taken all its input.
    for (bool flushing = false;;) {
        char* to = out.data() + written;
        std::size_t toLeft = out.size() - written;
        const std::size_t rc = flushing ? iconv(cd, nullptr, nullptr, &to, &toLeft)
                                        : iconv(cd, &in, &inLeft, &to, &toLeft);
        const int error = errno;
        written = out.size() - toLeft;
        if (rc != static_cast<std::size_t>(-1)) {
            if (flushing)
                break;
            flushing = true;
            continue;
        }
        if (error == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        throw SitemapError(named(source) + " is not valid " + encoding + " at byte " +
                           std::to_string(offset + bytes.size() - inLeft) +
                           (error == EINVAL ? ": the data is cut short" : "") +
                           "; save it as UTF-8");
    }
    out.resize(written);
    return out;
}

// A document in UTF-8: one in UTF-16 (known by its byte-order mark, or by "<?" in its
// first two units) or in another encoding its XML declaration names is converted; a
// document that names none, or UTF-8 (or its subset US-ASCII), is taken as it is.
std::string inUtf8(std::string bytes, std::string_view source) {
    const auto startsWith = [&](std::initializer_list<unsigned char> prefix) {
        return bytes.size() >= prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), bytes.begin(), [](unsigned char a, char b) {
                   return a == static_cast<unsigned char>(b);
               });
    };
    if (startsWith({0xff, 0xfe, 0, 0}) || startsWith({0, 0, 0xfe, 0xff}))
        throw SitemapError(named(source) + " is in the encoding UTF-32, which cannot be read; "
                                           "save it as UTF-8");
    if (startsWith({0xff, 0xfe}))
        return convertToUtf8(std::string_view(bytes).substr(2), "UTF-16LE", source, 2);
    if (startsWith({0xfe, 0xff}))
        return convertToUtf8(std::string_view(bytes).substr(2), "UTF-16BE", source, 2);
    if (startsWith({'<', 0, '?', 0}))
        return convertToUtf8(bytes, "UTF-16LE", source);
    if (startsWith({0, '<', 0, '?'}))
        return convertToUtf8(bytes, "UTF-16BE", source);
    if (startsWith({0xef, 0xbb, 0xbf}))
        return bytes;
    const std::string encoding(declaredEncoding(bytes));
    const std::string lower = asciiLower(encoding);
    if (lower.empty() || lower == "utf-8" || lower == "utf8" || lower == "us-ascii" ||
        lower == "ascii")
        return bytes;
    if (lower.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_.:") != std::string::npos)
        throw SitemapError(named(source) + " declares an encoding that is not a name");
    if (lower.starts_with("utf-16") || lower.starts_with("utf-32") || lower.starts_with("ucs"))
        throw SitemapError(named(source) + " declares the encoding " + encoding +
                           " but is not written in it (no byte-order mark); save it as UTF-8");
    return convertToUtf8(bytes, encoding, source);
}

// Parses one document held in bytes, which the parser takes over as its buffer.
SitemapDocument parseDocument(std::string bytes, std::string_view source,
                              const SitemapLimits& limits) {
    if (looksGzip(bytes))
        bytes = gunzip(bytes, limits.maxBytes, source);
    bytes = inUtf8(std::move(bytes), source);
    pugi::xml_document document;
    // No entity expansion beyond the predefined ones: pugixml never reads a DTD.
    // Parsed in place: the text of the nodes points into bytes.
    const pugi::xml_parse_result parsed = document.load_buffer_inplace(
        bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed)
        throw SitemapError(named(source) + " is not well-formed XML: " + parsed.description() +
                           " at byte " + std::to_string(parsed.offset));
    const pugi::xml_node root = document.document_element();
    // The root is known by its local name whatever its namespace (sitemaps are written with
    // an https or an older namespace too); its entries are in the namespace it is in.
    const ElementName rootName = elementName(root);
    const SitemapNamespace space{root, rootName.prefix, rootName.space};
    SitemapDocument out;
    std::string_view itemName;
    if (rootName.local == "urlset") {
        itemName = "url";
    } else if (rootName.local == "sitemapindex") {
        itemName = "sitemap";
        out.isIndex = true;
    } else {
        throw SitemapError(named(source) + " is not a sitemap: its root element is <" +
                           std::string(root.name()) + ">, not <urlset> or <sitemapindex>");
    }
    std::size_t items = 0;
    for (pugi::xml_node item = root.first_child(); item; item = item.next_sibling())
        ++items;
    out.entries.reserve(std::min(items, limits.maxUrls + 1));
    for (pugi::xml_node item = root.first_child(); item; item = item.next_sibling()) {
        if (!isElement(item, space, itemName, false))
            continue;
        const EntryChildren children =
            entryChildren(item, space, static_cast<bool>(item.first_attribute()));
        const std::string_view loc = trimmed(children.loc.child_value());
        if (loc.empty())
            throw SitemapError(named(source) + " has a <" + std::string(itemName) +
                               "> without a <loc> at byte " + std::to_string(item.offset_debug()));
        const std::string_view lastmod = trimmed(children.lastmod.child_value());
        const std::optional<std::int64_t> time = parseW3cDateTime(lastmod);
        out.entries.push_back({std::string(loc), time, !lastmod.empty() && !time});
        if (out.entries.size() > (out.isIndex ? limits.maxSitemaps : limits.maxUrls))
            throw SitemapError(named(source) + " lists more than " +
                               (out.isIndex ? countOf(limits.maxSitemaps, "sitemap")
                                            : countOf(limits.maxUrls, "URL")));
    }
    return out;
}

} // namespace

std::string countOf(std::size_t n, std::string_view noun) {
    return std::to_string(n) + " " + std::string(noun) + (n == 1 ? "" : "s");
}

SitemapDocument parseSitemap(std::string_view bytes, std::string_view source,
                             const SitemapLimits& limits) {
    return parseDocument(std::string(bytes), source, limits);
}

std::vector<SitemapUrl> readSitemap(const std::string& source, const SitemapFetch& fetch,
                                    const SitemapLimits& limits) {
    SitemapDocument top = parseDocument(readSource(source, fetch, limits), source, limits);
    std::vector<SitemapUrl> urls;
    PositionIndex seen; // positions in urls, by loc
    // Moves a document's entries to the end of urls and keeps of them, in place, those
    // whose loc is not there yet.
    const auto add = [&](std::vector<SitemapUrl>& entries, const std::string& from) {
        std::size_t kept = urls.size();
        if (urls.empty())
            urls.swap(entries);
        else
            urls.insert(urls.end(), std::make_move_iterator(entries.begin()),
                        std::make_move_iterator(entries.end()));
        seen.reserve(urls.size());
        for (std::size_t i = kept; i < urls.size(); ++i) {
            const std::string& loc = urls[i].loc;
            const std::size_t hash = std::hash<std::string_view>{}(loc);
            if (seen.find(hash, [&](std::size_t at) { return urls[at].loc == loc; }) !=
                PositionIndex::npos)
                continue;
            seen.add(hash, kept);
            if (kept != i)
                urls[kept] = std::move(urls[i]);
            if (++kept > limits.maxUrls)
                throw SitemapError(named(from) + ": more than " + countOf(limits.maxUrls, "URL") +
                                   " in all");
        }
        urls.erase(urls.begin() + static_cast<std::ptrdiff_t>(kept), urls.end());
    };
    if (!top.isIndex) {
        add(top.entries, source);
        return urls;
    }
    for (const auto& sitemap : top.entries) {
        if (!isUrlSource(sitemap.loc))
            throw SitemapError(named(source) + " names " + sitemap.loc +
                               ", which is not an http or https URL");
        SitemapDocument doc =
            parseDocument(readSource(sitemap.loc, fetch, limits), sitemap.loc, limits);
        if (doc.isIndex)
            throw SitemapError(named(sitemap.loc) + " is a sitemap index inside the index " +
                               source + "; an index may name sitemaps only");
        add(doc.entries, sitemap.loc);
    }
    return urls;
}

} // namespace veltrop
