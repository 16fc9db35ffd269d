/*
 * Forwards each RankObserver call of the ranking run as a Qt signal, converting text from UTF-8
 * and each RankEngine to an int. Only showMessage blocks, waiting on the GUI thread until the
 * message is closed.
 */
#include "gui/plumbing/rank_bridge.h"

namespace veltrop::gui {

namespace {
int index(RankEngine engine) {
    // The enum's underlying value, so per-engine receivers are addressed in the enum's order.
    return static_cast<int>(engine);
}
} // namespace

RankBridge::RankBridge(Platform& user, QObject* parent) : Bridge(user, parent) {}

void RankBridge::showMessage(const std::string& text) {
    showMessageAndWait(text);
}

void RankBridge::phraseChanged(const std::string& phrase) {
    emit phraseShown(qText(phrase));
}

void RankBridge::captionChanged(RankEngine engine, const std::string& caption) {
    emit captionShown(index(engine), qText(caption));
}

void RankBridge::ledChanged(RankEngine engine, bool lit) {
    emit ledShown(index(engine), lit);
}

void RankBridge::counterChanged(RankEngine engine, int position) {
    emit counterShown(index(engine), position);
}

void RankBridge::requestUrlChanged(const std::string& url) {
    emit requestUrlShown(qText(url));
}

void RankBridge::transcriptChanged(const std::string& transcript) {
    emit transcriptShown(qText(transcript));
}

} // namespace veltrop::gui
