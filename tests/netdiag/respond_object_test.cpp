// The probe's answer records: reading them from the answer body by member name and printing them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "netdiag/sso/RespondObject.h"
#include "netdiag/sso/RespondObjectCDN.h"

namespace {

using OrvelHot::SSOTester::RespondObject;
using OrvelHybrid::RespondObjectCDN;

// Each body is parsed and the result compared with one exact line of text. Members may be missing:
// `{}` is still a record, with 0 for numbers, False for flags and nothing after `ip=`. Members the
// record doesn't know, such as `extra`, are passed over, while a top-level array, a bare string,
// non-JSON text or an empty body gives no record.
TEST(RespondObjectTest, ReadsByMemberNameAndPrints) {
  struct Case {
    const char* body;
    std::optional<std::string> printed;  // none: not an answer record
  };
  const std::vector<Case> cases = {
      {R"({"action":3,"succ":true,"err":0,"err_t":7,"ip":"10.1.2.3"})",
       "action=3 succ=True err=0 err_t=7 ip=10.1.2.3"},
      {R"({"succ":false,"extra":{"a":1}})", "action=0 succ=False err=0 err_t=0 ip="},
      {R"({})", "action=0 succ=False err=0 err_t=0 ip="},
      // A member sent as null reads as absent.
      {R"({"succ":true,"ip":null})", "action=0 succ=True err=0 err_t=0 ip="},
      {R"([{"succ":true}])", std::nullopt},
      {R"("succ")", std::nullopt},
      {"<html>busy</html>", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::optional<RespondObject> answer = RespondObject::Parse(c.body);
    // This has to be an ASSERT: the next line dereferences `c.printed` whenever a record came
    // back, so going on after a mismatch would read an empty optional.
    ASSERT_EQ(answer.has_value(), c.printed.has_value());
    if (answer) EXPECT_EQ(answer->Print(), *c.printed);
  }
}

// The list prints joined by commas with no spaces, and an empty, null or missing list prints as
// `[EMPTY]`. This record prints no `ip`.
TEST(RespondObjectTest, TheDiagnosisRecordPrintsItsListOrEmpty) {
  struct Case {
    const char* body;
    std::optional<std::string> printed;
  };
  const std::vector<Case> cases = {
      {R"({"action":1,"succ":true,"err":2,"err_t":3,"bd_url_list":["https://a/x","https://b/y"],"dma":true,"is_enc":false})",
       "action=1 succ=True err=2 err_t=3 bundleUrlList=https://a/x,https://b/y dma=True is_enc=False"},
      {R"({"succ":true,"bd_url_list":[]})",
       "action=0 succ=True err=0 err_t=0 bundleUrlList=[EMPTY] dma=False is_enc=False"},
      {R"({"succ":true,"bd_url_list":null,"is_enc":true})",
       "action=0 succ=True err=0 err_t=0 bundleUrlList=[EMPTY] dma=False is_enc=True"},
      {R"({"succ":false})", "action=0 succ=False err=0 err_t=0 bundleUrlList=[EMPTY] dma=False is_enc=False"},
      {"not json", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::optional<RespondObjectCDN> answer = RespondObjectCDN::Parse(c.body);
    // Stops the test on a mismatch, so that `*c.printed` below is read only when it holds a text.
    ASSERT_EQ(answer.has_value(), c.printed.has_value());
    if (answer) EXPECT_EQ(answer->Print(), *c.printed);
  }
}

}  // namespace
