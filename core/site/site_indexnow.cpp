/*
 * Keeps the IndexNow values set last for each site address in the application database, and lays
 * them over the values a loaded profile brought. recordSiteIndexNow writes the four values under
 * scheme plus page address. takeLastSetIndexNow reads that row back into the record and returns
 * the key the record held when it differs; olderKeyNote turns that key into a message. Both
 * functions skip a site with an empty page address, and the reader does not open a database whose
 * file is absent.
 */
#include "core/site/site_indexnow.h"

#include "core/base/app_database.h"
#include "core/base/app_dir.h"
#include "core/base/files.h"

#include <cstdint>

namespace veltrop {

std::string indexNowAddress(const SiteRecord& site) {
    return site.scheme + site.pageAddress;
}

void recordSiteIndexNow(const AppDir& dir, const SiteRecord& site) {
    if (site.pageAddress.empty())
        return;
    Database db = openAppDatabase(dir);
    // This is an upsert. The first record for an address inserts a row, and later ones overwrite
    // all four values of that row, so only the latest set is kept. The all-URLs choice is stored
    // as the integer 1 or 0.
    db.prepare("INSERT INTO site_indexnow(address, key, key_location, sitemap, all_urls) "
               "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(address) DO UPDATE SET "
               "key = excluded.key, key_location = excluded.key_location, "
               "sitemap = excluded.sitemap, all_urls = excluded.all_urls")
        .bind(1, indexNowAddress(site))
        .bind(2, site.indexNowKey)
        .bind(3, site.indexNowKeyLocation)
        .bind(4, site.indexNowSitemap)
        .bind(5, std::int64_t{site.indexNowAllUrls ? 1 : 0})
        .run();
}

std::optional<std::string> takeLastSetIndexNow(const AppDir& dir, SiteRecord& site) {
    if (site.pageAddress.empty() || !fileExists(dir.path(kDatabaseFile)))
        return std::nullopt;
    const Database db = openAppDatabase(dir);
    Statement find = db.prepare("SELECT key, key_location, sitemap, all_urls FROM site_indexnow "
                                "WHERE address = ?1");
    find.bind(1, indexNowAddress(site));
    // No row for the address: the record keeps the values it was loaded with, and no older key is
    // reported.
    if (!find.step())
        return std::nullopt;
    std::optional<std::string> older;
    const std::string_view key = find.text(0);
    // This is compared before the overwrite below, and an empty key in the record is never
    // reported. A record key "" with stored "abc" returns nothing; a record key "old" with stored
    // "abc" returns "old".
    if (!site.indexNowKey.empty() && site.indexNowKey != key)
        older = site.indexNowKey;
    site.indexNowKey = std::string(key);
    site.indexNowKeyLocation = std::string(find.text(1));
    site.indexNowSitemap = std::string(find.text(2));
    site.indexNowAllUrls = find.int64(3) != 0;
    return older;
}

std::string olderKeyNote(std::string_view profile, std::string_view olderKey,
                         const SiteRecord& site) {
    std::string note = "The saved profile \"" + std::string(profile) +
                       "\" holds the IndexNow key " + std::string(olderKey) + ". ";
    // site is read after the load, so an empty key here means the stored key for the address is
    // empty.
    if (site.indexNowKey.empty())
        return note + "The key of " + indexNowAddress(site) +
               " was removed since, so the site keeps having none.";
    return note + "The newer key set for " + indexNowAddress(site) + " since, " + site.indexNowKey +
           ", is kept.";
}

} // namespace veltrop
