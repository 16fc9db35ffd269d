// An engine's answer has a size limit: a run reads none of it, so an answer that never ends
// fails that engine at the limit, with a message naming it, instead of running until the
// time-out; an answer of exactly the limit is still a post.
#include "core/base/file_limits.h"
#include "tests/run/run_fixture.h"
#include "tests/support/bounded_case.h"

#include <gtest/gtest.h>

namespace veltrop::test {
namespace {

TEST(AnswerLimit, AnAnswerPastTheLimitFailsItsEngineAndTheRunGoesOn) {
    RunFixture f;
    // Far longer than the endless answer takes to reach its limit over the loopback.
    f.settings.httpTimeOut = "120";
    const std::string limit = std::to_string(limits::kAnswerBytes);
    f.engine("A at the limit", "/size/" + limit);
    f.engine("B one byte over", "/size/" + std::to_string(limits::kAnswerBytes + 1));
    f.engine("C endless", "/endless");
    f.engine("D fine", "/ok");
    expectBoundedCase("answers at and past the limit", 60.0, 64 * 1024, [&] {
        EXPECT_EQ(f.run({"http://unsaved.example/"},
                        {"A at the limit", "B one byte over", "C endless", "D fine"}),
                  RunEnd::Completed);
    });
    const auto outcomes = f.observer.outcomes();
    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_EQ(outcomes[0].outcome, Outcome::Posted) << outcomes[0].failureText;
    for (int i : {1, 2}) {
        SCOPED_TRACE(outcomes[i].engine);
        EXPECT_EQ(outcomes[i].outcome, Outcome::Failed);
        EXPECT_TRUE(outcomes[i].failureText.starts_with("63: the server "))
            << outcomes[i].failureText;
        EXPECT_NE(outcomes[i].failureText.find(limit + " bytes allowed"), std::string::npos)
            << outcomes[i].failureText;
    }
    EXPECT_EQ(outcomes[3].outcome, Outcome::Posted);
}

} // namespace
} // namespace veltrop::test
