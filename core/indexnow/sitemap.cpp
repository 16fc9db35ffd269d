#include "core/indexnow/sitemap.h"

#include "core/base/files.h"
#include "core/indexnow/post_memory.h"

#include <pugixml.hpp>
#include <zlib.h>

#include <cstring>
#include <unordered_set>

namespace veltrop {

namespace {

std::string named(std::string_view source) {
    return "The sitemap " + std::string(source);
}

// The element's name without a namespace prefix.
std::string_view localName(const pugi::xml_node& node) {
    std::string_view name = node.name();
    if (const auto colon = name.find(':'); colon != std::string_view::npos)
        name.remove_prefix(colon + 1);
    return name;
}

pugi::xml_node child(const pugi::xml_node& node, std::string_view name) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c) == name)
            return c;
    return {};
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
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
            bytes = readFile(source);
        } catch (const IoError& e) {
            throw SitemapError(named(source) + " cannot be read: " + e.what());
        }
    }
    if (bytes.size() > limits.maxBytes)
        throw SitemapError(named(source) + " is larger than " +
                           std::to_string(limits.maxBytes / (1024 * 1024)) + " MB");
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
            throw SitemapError(named(source) + " unpacks to more than " +
                               std::to_string(maxBytes / (1024 * 1024)) + " MB");
        }
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            inflateEnd(&z);
            throw SitemapError(named(source) + " is not a valid gzip file: the data is cut short");
        }
    }
    inflateEnd(&z);
    return out;
}

SitemapDocument parseSitemap(std::string_view bytes, std::string_view source,
                             const SitemapLimits& limits) {
    std::string unpacked;
    if (looksGzip(bytes)) {
        unpacked = gunzip(bytes, limits.maxBytes, source);
        bytes = unpacked;
    }
    pugi::xml_document document;
    // No entity expansion beyond the predefined ones: pugixml never reads a DTD.
    const pugi::xml_parse_result parsed =
        document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed)
        throw SitemapError(named(source) + " is not well-formed XML: " + parsed.description() +
                           " at byte " + std::to_string(parsed.offset));
    const pugi::xml_node root = document.document_element();
    SitemapDocument out;
    std::string_view itemName;
    if (localName(root) == "urlset") {
        itemName = "url";
    } else if (localName(root) == "sitemapindex") {
        itemName = "sitemap";
        out.isIndex = true;
    } else {
        throw SitemapError(named(source) + " is not a sitemap: its root element is <" +
                           std::string(root.name()) + ">, not <urlset> or <sitemapindex>");
    }
    for (pugi::xml_node item = root.first_child(); item; item = item.next_sibling()) {
        if (item.type() != pugi::node_element || localName(item) != itemName)
            continue;
        const std::string loc = trimmed(child(item, "loc").child_value());
        if (loc.empty())
            throw SitemapError(named(source) + " has a <" + std::string(itemName) +
                               "> without a <loc> at byte " + std::to_string(item.offset_debug()));
        const std::string lastmod = trimmed(child(item, "lastmod").child_value());
        out.entries.push_back({loc, parseW3cDateTime(lastmod)});
        if (out.entries.size() > (out.isIndex ? limits.maxSitemaps : limits.maxUrls))
            throw SitemapError(named(source) + " lists more than " +
                               std::to_string(out.isIndex ? limits.maxSitemaps : limits.maxUrls) +
                               (out.isIndex ? " sitemaps" : " URLs"));
    }
    return out;
}

std::vector<SitemapUrl> readSitemap(const std::string& source, const SitemapFetch& fetch,
                                    const SitemapLimits& limits) {
    SitemapDocument top = parseSitemap(readSource(source, fetch, limits), source, limits);
    std::vector<SitemapUrl> urls;
    std::unordered_set<std::string> seen;
    const auto add = [&](std::vector<SitemapUrl>& entries, const std::string& from) {
        for (auto& entry : entries) {
            if (!seen.insert(entry.loc).second)
                continue;
            urls.push_back(std::move(entry));
            if (urls.size() > limits.maxUrls)
                throw SitemapError(named(from) + ": more than " + std::to_string(limits.maxUrls) +
                                   " URLs in all");
        }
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
            parseSitemap(readSource(sitemap.loc, fetch, limits), sitemap.loc, limits);
        if (doc.isIndex)
            throw SitemapError(named(sitemap.loc) + " is a sitemap index inside the index " +
                               source + "; an index may name sitemaps only");
        add(doc.entries, sitemap.loc);
    }
    return urls;
}

} // namespace veltrop
