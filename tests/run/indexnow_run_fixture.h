// A submission run fixture for IndexNow engines: the engine IndexNow posting to a local
// IndexNow endpoint for the site https://www.site.example/ with a key.
#pragma once

#include "core/indexnow/indexnow.h"
#include "tests/run/run_fixture.h"
#include "tests/support/indexnow_peer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace veltrop::test {

class IndexNowRun : public ::testing::Test {
protected:
    explicit IndexNowRun(bool https = false) : peer(https) {}

    void SetUp() override {
        // The engine's file names the real endpoint; the setting points it at the peer.
        writeBytes(fx.app.file("data/IndexNow.vlx"),
                   crlf({"[SITE]", "KIND=IndexNow", "ACTION=https://api.indexnow.org/indexnow",
                         "METHOD=POST", "URL=https://www.indexnow.org/"}));
        fx.settings.endpoints.indexNow["IndexNow"] = peer.endpoint();
        fx.site.scheme = "https://";
        fx.site.pageAddress = "www.site.example/";
        fx.site.recomputeFullUrl();
        fx.site.indexNowKey = "abcd1234abcd1234";
        ErrorLog(fx.errorLogPath()).clear();
    }

    RunEnd run(IndexNowInputs inputs = {}, std::vector<std::string> engines = {"IndexNow"}) {
        fx.submission = std::make_unique<SubmissionRun>(services());
        fx.submission->setIndexNowInputs(std::move(inputs));
        return fx.run({fx.site.fullUrl}, engines);
    }
    virtual RunServices services() { return fx.services(); }

    static IndexNowInputs sitemap(std::vector<std::string> urls) {
        IndexNowInputs in;
        in.sitemap.emplace();
        for (auto& u : urls)
            in.sitemap->push_back({std::move(u), std::nullopt});
        return in;
    }

    EngineOutcome lastOutcome() const {
        const auto all = fx.observer.outcomes();
        return all.empty() ? EngineOutcome{} : all.back();
    }

    IndexNowPeer peer;
    RunFixture fx;
};

} // namespace veltrop::test
