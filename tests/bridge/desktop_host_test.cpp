// The desktop host: it answers every call of the host class table with the table's result kind,
// under both names of the aliased classes, and records what it cannot carry out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include "bridge/DesktopHost.h"
#include "bridge/HostClasses.h"
#include "player/EngineLog.h"
#include "player/host/HostBridge.h"

using namespace OrvelHot;
using player::HostArgs;
using player::HostBridge;
using player::HostBytes;
using player::HostValue;

namespace {

// Gives an argument that fits a parameter of the given kind. None yields the empty HostValue, and
// the bytes are the letter H in UTF-16BE.
HostValue Sample(HostKind kind) {
  switch (kind) {
    case HostKind::Text:
      return std::string("sample");
    case HostKind::Bool:
      return true;
    case HostKind::Int:
      return 1;
    case HostKind::Bytes:
      return HostBytes{0, 72};
    case HostKind::None:
      break;
  }
  return {};
}

// The case numbers are positions in the HostValue variant, so reordering its alternatives breaks
// this mapping. Index 0, the empty value, falls to None.
HostKind KindOf(const HostValue& value) {
  switch (value.index()) {
    case 1:
      return HostKind::Text;
    case 2:
      return HostKind::Bool;
    case 3:
      return HostKind::Int;
    case 4:
      return HostKind::Bytes;
    default:
      return HostKind::None;
  }
}

// LANG set for the scope of one test, restored afterwards.
class ScopedLang {
 public:
  // A null `value` unsets LANG. The old text is copied into a string first, because the pointer
  // from getenv may not outlive the setenv call.
  explicit ScopedLang(const char* value) {
    if (const char* old = std::getenv("LANG")) _old = old;
    if (value) {
      ::setenv("LANG", value, 1);
    } else {
      ::unsetenv("LANG");
    }
  }
  ~ScopedLang() {
    if (_old) {
      ::setenv("LANG", _old->c_str(), 1);
    } else {
      ::unsetenv("LANG");
    }
  }
  // A copy would restore LANG a second time, possibly after another scope had changed it.
  ScopedLang(const ScopedLang&) = delete;
  ScopedLang& operator=(const ScopedLang&) = delete;

 private:
  std::optional<std::string> _old;
};

struct DesktopHostTest : ::testing::Test {
  // The bridge is emptied before the desktop host registers, so that no method of an earlier test
  // answers here, and the record starts empty.
  void SetUp() override {
    player::EngineLog::SetEcho(false);
    HostBridge::Reset();
    DesktopHostRecord::Clear();
    RegisterDesktopHost();
  }
  void TearDown() override {
    HostBridge::Reset();
    player::EngineLog::SetEcho(true);
  }
};

TEST_F(DesktopHostTest, AnswersEveryCallOfTheTableWithItsResultKind) {
  // The country call fails when LANG has no region, so the walk over the table needs a locale that
  // has one.
  ScopedLang lang("de_DE.UTF-8");
  std::set<std::string> classesCalled;
  for (const HostCallShape& shape : HostCallTable()) {
    SCOPED_TRACE(std::string(shape.className) + "." + shape.methodName);
    HostArgs args;
    // The arguments are made from the table's own shape, so a new row is covered without a change
    // here.
    for (HostKind kind : shape.Arguments()) args.push_back(Sample(kind));
    HostValue result;
    ASSERT_NO_THROW(result = HostBridge::CallStatic(shape.className, shape.methodName, args));
    EXPECT_EQ(KindOf(result), shape.result);
    classesCalled.insert(shape.className);
  }
  const auto all = HostClasses::AllClassNames();
  // Equality works both ways: a listed class without a row fails, and so does a row whose class is
  // not listed. The set hides duplicates, so the next check compares the sizes.
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()), classesCalled);
  EXPECT_EQ(all.size(), classesCalled.size()) << "a class is listed twice";
  EXPECT_EQ(HostBridge::OpenHandles(), 0);
}

TEST_F(DesktopHostTest, TheTableNamesEveryClassTheCallersUse) {
  const auto all = HostClasses::AllClassNames();
  const std::set<std::string> names(all.begin(), all.end());
  // The names are spelled out instead of taken from the constants, so a changed constant fails
  // here.
  for (const char* name :
       {"dir.uvovuravar.device.DeviceUtils", "dir.uvovuravar.device.DeviceBridge",
        "dir.uvovuravar.GoogleBridge", "dir.uvovuravar.deviceBridge.NotificationBridge",
        "dir.uvovuravar.googleplatform.GoogleAdWordsTracker", "dir.uvovuravar.image.ImageBridge",
        "dir.uvovuravar.platform.Utility", "dir.uvovuravar.vk.VKBridge", "dir.uvovuravar.jyn.JYNBridge",
        "zev.odurorozid.uvuziv.UvuduzOdori", "vir.idezuzezuz.UrevorIzuzov"}) {
    EXPECT_EQ(names.count(name), 1u) << name;
  }
  EXPECT_EQ(names.size(), 11u);
}

TEST_F(DesktopHostTest, TheDeviceIdIsLeftToTheCallerUnderBothNames) {
  for (const char* cls : {HostClasses::DeviceUtils, HostClasses::UvuduzOdori}) {
    EXPECT_EQ(std::get<std::string>(HostBridge::CallStatic(cls, HostMethods::GetDeviceID)), "") << cls;
  }
}

TEST_F(DesktopHostTest, TheCountryComesFromTheRegionOfLangOrTheCallFails) {
  {
    // The inner block puts LANG back before the loop below sets its own values.
    ScopedLang lang("pt_BR.UTF-8");
    EXPECT_EQ(
        std::get<std::string>(HostBridge::CallStatic(HostClasses::DeviceUtils, HostMethods::GetCountry)),
        "BR");
  }
  // The cast gives the null the same type as the literals; a bare nullptr would leave the list
  // without one element type.
  for (const char* value : {"C.UTF-8", "POSIX", static_cast<const char*>(nullptr)}) {
    ScopedLang lang(value);
    EXPECT_THROW(HostBridge::CallStatic(HostClasses::DeviceUtils, HostMethods::GetCountry), player::HostError)
        << (value ? value : "unset");
  }
}

TEST(CountryFromLocaleTest, ReadsTheRegionPart) {
  struct Case {
    const char* locale;
    std::optional<std::string> country;
  };
  // The region is what follows the underscore, up to a dot or an at sign. Two letters are accepted
  // and raised to upper case ("pt_br" gives "BR"), and so are three digits ("419"). Three letters,
  // a digit mixed with a letter, or nothing after the underscore give no country.
  const Case cases[] = {
      {"en_US.UTF-8", "US"},    {"sr_RS@latin", "RS"},   {"pt_br", "BR"},      {"es_419.UTF-8", "419"},
      {"de_DE", "DE"},          {"C", std::nullopt},     {"", std::nullopt},   {"en_", std::nullopt},
      {"en_USA", std::nullopt}, {"en_1A", std::nullopt}, {"en", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(CountryFromLocale(c.locale), c.country) << c.locale;
}

TEST_F(DesktopHostTest, ClipboardShareAndTrackerRequestsAreRecorded) {
  // The bytes are "Hi" in UTF-16BE, and the record keeps them as sent, without decoding.
  HostBridge::CallStatic(HostClasses::Utility, HostMethods::setClipboardContent,
                         HostArgs{HostBytes{0, 72, 0, 105}});
  HostBridge::CallStatic(HostClasses::Utility, HostMethods::shareContent,
                         HostArgs{HostValue{}, HostBytes{0, 65}});
  HostBridge::CallStatic(HostClasses::GoogleAdWordsTracker, HostMethods::sendRemarketConversion,
                         HostArgs{"AW-1", "extra"});
  HostBridge::CallStatic(HostClasses::VKBridge, HostMethods::setDebug, HostArgs{true});

  EXPECT_EQ(DesktopHostRecord::Clipboard(), (HostBytes{0, 72, 0, 105}));
  const auto shares = DesktopHostRecord::Shares();
  ASSERT_EQ(shares.size(), 1u);
  // The empty HostValue passed as the title is recorded as no title, not as an empty one.
  EXPECT_EQ(shares[0].title, std::nullopt);
  EXPECT_EQ(shares[0].content, (HostBytes{0, 65}));
  // The record holds the method's name without its arguments.
  EXPECT_EQ(DesktopHostRecord::TrackerEvents(), (std::vector<std::string>{"sendRemarketConversion"}));
  EXPECT_TRUE(DesktopHostRecord::LoginSdkDebug());
}

TEST_F(DesktopHostTest, ACallOfTheWrongShapeIsAHostError) {
  struct Case {
    const char* cls;
    const char* method;
    HostArgs args;
  };
  // The cases are a missing argument, text in place of bytes, an int in place of a bool, and text
  // in place of an int.
  const Case cases[] = {
      {HostClasses::Utility, HostMethods::setClipboardContent, {}},
      {HostClasses::Utility, HostMethods::setClipboardContent, {std::string("text, not bytes")}},
      {HostClasses::VKBridge, HostMethods::setDebug, {1}},
      {HostClasses::GoogleAdWordsTracker,
       HostMethods::sendEventConversion,
       {"id", "label", "value", "no int"}},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(HostBridge::CallStatic(c.cls, c.method, c.args), player::HostError) << c.method;
  }
  // The arguments are checked before anything is recorded, so a refused call leaves no trace.
  EXPECT_EQ(DesktopHostRecord::Clipboard(), std::nullopt);
  EXPECT_TRUE(DesktopHostRecord::TrackerEvents().empty());
}

}  // namespace
