#include "core/base/app_database.h"

#include "core/base/app_dir.h"
#include "core/base/files.h"

#include <array>

namespace veltrop {

namespace {

// Version 1: the memory of IndexNow posts, one row per endpoint and URL with the time of
// its last accepted post (seconds since 1970, UTC). Endpoints are numbered so that each
// row does not repeat its endpoint's address.
void createIndexNowPosts(Database& db) {
    db.exec("CREATE TABLE indexnow_endpoints ("
            "  id INTEGER PRIMARY KEY,"
            "  address TEXT NOT NULL UNIQUE);"
            "CREATE TABLE indexnow_posts ("
            "  endpoint INTEGER NOT NULL REFERENCES indexnow_endpoints(id),"
            "  url TEXT NOT NULL,"
            "  posted INTEGER NOT NULL,"
            "  PRIMARY KEY (endpoint, url)) WITHOUT ROWID");
}

// Version 2: the IndexNow values set last for each site address (key, key location,
// sitemap, all URLs), which every load of a profile of that address takes over whatever
// the profile was saved with. Addresses match without regard to ASCII letter case, as the
// profile store's URL map does.
void createSiteIndexNow(Database& db) {
    db.exec("CREATE TABLE site_indexnow ("
            "  address TEXT NOT NULL PRIMARY KEY COLLATE NOCASE,"
            "  key TEXT NOT NULL,"
            "  key_location TEXT NOT NULL,"
            "  sitemap TEXT NOT NULL,"
            "  all_urls INTEGER NOT NULL) WITHOUT ROWID");
}

// Version 3: the ranking history, one row per check of a site for a phrase on one source
// (an engine of the Ranking page or a live source): when (seconds since 1970, UTC), the
// depth, and "found" with the position, "not found", or "failed" with what went wrong.
// Sites and sources match without regard to ASCII letter case.
void createRankHistory(Database& db) {
    db.exec("CREATE TABLE rank_history ("
            "  id INTEGER PRIMARY KEY,"
            "  checked INTEGER NOT NULL,"
            "  site TEXT NOT NULL COLLATE NOCASE,"
            "  phrase TEXT NOT NULL,"
            "  source TEXT NOT NULL COLLATE NOCASE,"
            "  depth INTEGER NOT NULL,"
            "  outcome TEXT NOT NULL CHECK (outcome IN ('found', 'not found', 'failed')),"
            "  position INTEGER NOT NULL,"
            "  failure TEXT NOT NULL);"
            "CREATE INDEX rank_history_by_check ON rank_history (site, phrase, source, checked);"
            "CREATE INDEX rank_history_by_time ON rank_history (checked)");
}

// Version 4: the rows the rank tracker follows, a site, phrase and source each with the
// depth its checks look through. Their checks are the ranking history's rows.
void createRankTracked(Database& db) {
    db.exec("CREATE TABLE rank_tracked ("
            "  site TEXT NOT NULL COLLATE NOCASE,"
            "  phrase TEXT NOT NULL,"
            "  source TEXT NOT NULL COLLATE NOCASE,"
            "  depth INTEGER NOT NULL,"
            "  PRIMARY KEY (site, phrase, source)) WITHOUT ROWID");
}

// Version 5: the memory of IndexNow posts in two tables, so that posting URLs again
// rewrites a few small rows instead of every URL's: indexnow_urls numbers each endpoint
// and URL once (numbers given by the program, one past the highest so far, to the URLs of
// one post together), and indexnow_posted holds the time of the last accepted post of
// each run of numbers first to last (runs never overlap; a number in none was never
// posted). The rows of version 1 move over, and its table stays, empty, for a program of
// an earlier version opening the file.
void splitIndexNowPosts(Database& db) {
    db.exec("CREATE TABLE indexnow_urls ("
            "  endpoint INTEGER NOT NULL REFERENCES indexnow_endpoints(id),"
            "  url TEXT NOT NULL,"
            "  id INTEGER NOT NULL,"
            "  PRIMARY KEY (endpoint, url)) WITHOUT ROWID;"
            "CREATE TABLE indexnow_posted ("
            "  first INTEGER PRIMARY KEY,"
            "  last INTEGER NOT NULL,"
            "  posted INTEGER NOT NULL);"
            "INSERT INTO indexnow_urls(endpoint, url, id) "
            "  SELECT endpoint, url, row_number() OVER (ORDER BY endpoint, url) "
            "  FROM indexnow_posts;"
            // Numbers that follow each other with one time make one run.
            "INSERT INTO indexnow_posted(first, last, posted) "
            "  SELECT min(id), max(id), posted FROM ("
            "    SELECT u.id AS id, p.posted AS posted,"
            "      u.id - row_number() OVER (PARTITION BY p.posted ORDER BY u.id) AS run"
            "    FROM indexnow_posts p"
            "    JOIN indexnow_urls u ON u.endpoint = p.endpoint AND u.url = p.url)"
            "  GROUP BY posted, run ORDER BY 1;"
            "DELETE FROM indexnow_posts");
}

constexpr std::array<SchemaStep, 5> kSteps{&createIndexNowPosts, &createSiteIndexNow,
                                           &createRankHistory, &createRankTracked,
                                           &splitIndexNowPosts};

} // namespace

std::span<const SchemaStep> appSchemaSteps() {
    return kSteps;
}

Database openAppDatabase(const AppDir& dir) {
    ensureDir(dir.path(layout::kSitesDir));
    return Database(dir.path(kDatabaseFile), appSchemaSteps());
}

} // namespace veltrop
