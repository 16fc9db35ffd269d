/*
 * Each observer call converts its UTF-8 strings to QString and its RankEngine to an int, then
 * emits the matching signal. Only showMessage runs code of its own, and it does so on the GUI
 * thread.
 */
#include "gui/widgets/rank_bridge.h"

#include "gui/app/operation_thread.h"

namespace veltrop::gui {

namespace {
QString text(const std::string& bytes) {
    // The size is passed explicitly, so embedded zero bytes are kept.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
int index(RankEngine engine) {
    return static_cast<int>(engine);
}
} // namespace

RankBridge::RankBridge(std::function<void(const std::string&)> showMessage, QObject* parent)
    : QObject(parent), showMessage_(std::move(showMessage)) {}

void RankBridge::showMessage(const std::string& message) {
    // The message is captured by reference, which holds only because the call waits until the GUI
    // thread has run the callback.
    onGuiThreadAndWait(this, [this, &message] { showMessage_(message); });
}

void RankBridge::phraseChanged(const std::string& phrase) {
    emit phraseShown(text(phrase));
}

void RankBridge::captionChanged(RankEngine engine, const std::string& caption) {
    emit captionShown(index(engine), text(caption));
}

void RankBridge::ledChanged(RankEngine engine, bool lit) {
    emit ledShown(index(engine), lit);
}

void RankBridge::counterChanged(RankEngine engine, int position) {
    emit counterShown(index(engine), position);
}

void RankBridge::requestUrlChanged(const std::string& url) {
    emit requestUrlShown(text(url));
}

void RankBridge::transcriptChanged(const std::string& transcript) {
    emit transcriptShown(text(transcript));
}

} // namespace veltrop::gui
