// The result-page scan: where a site stands among the result entries of one fetched page.
#pragma once

#include <string_view>

namespace veltrop {

// Walks the ranking transcript from one occurrence of startMarker to the next. Each
// occurrence that has an "http:" after it opens a result entry whose text runs from that
// "http:" up to (not including) the next endMarker, or to the end of the transcript when
// no endMarker follows. Occurrences inside an earlier entry's text, or between a marker
// and its "http:", are passed over. Returns the 1-based number of the first entry whose
// text contains the site (compared with the letters A to Z folded to lower case), or 0.
// The markers and "http:" are matched with case distinguished; an empty marker is never
// found, and an empty site is never found. Runs in time linear in the transcript's length.
int findRank(std::string_view transcript, std::string_view startMarker, std::string_view endMarker,
             std::string_view site) noexcept;

} // namespace veltrop
