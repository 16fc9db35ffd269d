// What the update tests give a DataUpdate: settings with the archive URL and proxy, and
// an observer that keeps the messages.
#pragma once

#include "core/base/settings.h"
#include "core/update/data_update.h"

#include <memory>
#include <string>
#include <vector>

namespace veltrop::test {

inline SettingsSnapshot updateSettings(std::string url, std::string proxyServer = {},
                                       std::uint16_t proxyPort = 80) {
    auto settings = std::make_shared<Settings>();
    settings->endpoints.updateUrl = std::move(url);
    settings->proxyServer = std::move(proxyServer);
    settings->proxyPort = std::to_string(proxyPort);
    return settings;
}

struct UpdateMessages : UpdateObserver {
    void showMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

} // namespace veltrop::test
