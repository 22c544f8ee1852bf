/*
 * Checks how ParseOptions builds the server's options from defaults, command-line flags and a JSON
 * config file, and that bad input ends in std::invalid_argument. The tests pass argument lists
 * without the program name, just as main does. Fault settings are compared through their JSON form
 * or field by field. One test writes real config files into a temporary directory, since the
 * parser reads them by path.
 */
#include "DevServerOptions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace hybrid_devserver {
namespace {

// With no arguments the server gets four loopback addresses, TLS rather than plain HTTP, and a
// body limit of 1 MiB (1024 * 1024 bytes).
TEST(DevServerOptionsTest, DefaultsListenOnTheFiveUrlSet) {
  const auto options = ParseOptions({});
  const std::vector<ListenAddress> expected = {
      {"127.0.0.1", 9441}, {"127.0.0.2", 9443}, {"127.0.0.3", 9443}, {"127.0.0.4", 9443}};
  EXPECT_EQ(options.listen, expected);
  EXPECT_FALSE(options.http);
  EXPECT_EQ(options.max_body, 1024u * 1024u);
}

// Gives each setting a value other than its default, so a flag that is parsed but not stored shows
// up. Both spellings, "--listen X" and "--listen=X", are used, and --listen and --corrupt are
// repeated to show that they collect values.
TEST(DevServerOptionsTest, FlagsSetEverySetting) {
  const auto options = ParseOptions({"--listen",
                                     "127.0.0.1:1",
                                     "--listen=127.0.0.9:2",
                                     "--listen",
                                     "127.0.0.1:1",
                                     "--state",
                                     "/s",
                                     "--cdn-root",
                                     "/c",
                                     "--cdn-url",
                                     "https://u/android",
                                     "--l-bg",
                                     "3",
                                     "--http",
                                     "--max-body",
                                     "10",
                                     "--refuse",
                                     "127.0.0.9:2",
                                     "--sso-delay",
                                     "250",
                                     "--error-rate",
                                     "0.25",
                                     "--error-seed",
                                     "9",
                                     "--fail-next",
                                     "4",
                                     "--error-status",
                                     "503",
                                     "--corrupt",
                                     "a/h@7",
                                     "--corrupt",
                                     "a/m",
                                     "--cdn-down",
                                     "a/patch",
                                     "--cdn-rate",
                                     "65536"});
  const std::vector<ListenAddress> listen = {{"127.0.0.1", 1}, {"127.0.0.9", 2}};  // the repeat is dropped
  EXPECT_EQ(options.listen, listen);
  EXPECT_EQ(options.state_dir, "/s");
  EXPECT_EQ(options.cdn_root, std::filesystem::path("/c"));
  EXPECT_EQ(options.cdn_url, std::vector<std::string>{"https://u/android"});
  EXPECT_EQ(options.l_bg, 3);
  EXPECT_TRUE(options.http);
  EXPECT_EQ(options.max_body, 10u);
  // Comparing the JSON form checks all nine fault settings at once. It also shows that a corrupt
  // entry with an offset keeps it ("a/h@7") and one without stays a bare path ("a/m").
  EXPECT_EQ(FaultSettingsToJson(options.faults), (nlohmann::json{{"refuse", {"127.0.0.9:2"}},
                                                                 {"sso_delay_ms", 250},
                                                                 {"error_rate", 0.25},
                                                                 {"error_seed", 9},
                                                                 {"fail_next", 4},
                                                                 {"error_status", 503},
                                                                 {"corrupt", {"a/h@7", "a/m"}},
                                                                 {"cdn_down", {"a/patch"}},
                                                                 {"cdn_rate", 65536}}));
}

// Flags win wherever they stand: --l-bg comes before --config here and --sso-delay after it, and
// both override the file.
TEST(DevServerOptionsTest, CommandLineWinsOverTheConfigFile) {
  // A writable array, because mkdtemp replaces the XXXXXX in place with the name of the directory
  // it creates.
  char pattern[] = "/tmp/devserver_options_XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before ParseOptions opens it.
  std::ofstream(dir / "config.json") << R"({"listen": ["127.0.0.5:5", "127.0.0.6:6"], "state": "st",
      "cdn_root": "/abs/cdn", "l_bg": 4, "faults": {"fail_next": 2, "sso_delay_ms": 100}})";
  const auto options =
      ParseOptions({"--l-bg", "8", "--config", (dir / "config.json").string(), "--sso-delay", "7"});
  const std::vector<ListenAddress> listen = {{"127.0.0.5", 5}, {"127.0.0.6", 6}};
  EXPECT_EQ(options.listen, listen);
  // A relative path in the file is resolved against the file's own directory, not the working
  // directory; the absolute cdn_root below is kept as written.
  EXPECT_EQ(options.state_dir, dir / "st");  // relative to the file
  EXPECT_EQ(options.cdn_root, std::filesystem::path("/abs/cdn"));
  EXPECT_EQ(options.l_bg, 8);
  // Faults merge member by member: fail_next keeps the file's 2, although the command line changes
  // sso_delay_ms from 100 to 7.
  EXPECT_EQ(options.faults.fail_next, 2);
  EXPECT_EQ(options.faults.sso_delay_ms, 7);
  // A --listen flag replaces the file's list as a whole: the result is one address, not three.
  const auto relisten = ParseOptions({"--config", (dir / "config.json").string(), "--listen", "127.0.0.7:7"});
  EXPECT_EQ(relisten.listen, (std::vector<ListenAddress>{{"127.0.0.7", 7}}));

  // An unknown member rejects the file even though its "listen" is valid, so a misspelt setting
  // cannot go unnoticed.
  std::ofstream(dir / "bad.json") << R"({"listen": ["127.0.0.5:5"], "colour": "red"})";
  EXPECT_THROW(ParseOptions({"--config", (dir / "bad.json").string()}), std::invalid_argument);
  std::filesystem::remove_all(dir);
}

TEST(DevServerOptionsTest, RejectsBadInput) {
  // Each entry holds a single mistake, so a failure points at one check: addresses that are not
  // loopback IPs, a missing or too large port (the highest is 65535), a missing value, an unknown
  // option, a value given to a plain flag, numbers out of range or malformed, and a config file
  // that does not exist.
  const std::vector<std::vector<std::string>> cases = {
      {"--listen", "10.0.0.1:9441"},  // loopback only
      {"--listen", "0.0.0.0:9441"},
      {"--listen", "example.org:9441"},
      {"--listen", "127.0.0.1"},
      {"--listen", "127.0.0.1:70000"},
      {"--listen"},
      {"--port", "1"},
      {"--http=yes"},
      {"--error-rate", "1.5"},
      {"--error-rate", "half"},
      {"--error-status", "200"},
      {"--fail-next", "-1"},
      {"--corrupt", "a/h@x"},
      {"--refuse", "192.168.0.1:1"},
      {"--max-body", "0"},
      {"--config", "/nonexistent/devserver.json"},
  };
  for (const auto& args : cases) {
    // Joins the arguments for the failure message, which would otherwise not say which entry was
    // accepted.
    std::string text;
    for (const auto& arg : args) text += arg + " ";
    EXPECT_THROW(ParseOptions(args), std::invalid_argument) << text;
  }
}

// The list is kept by hand: a new option needs an entry here before this test can notice that its
// help text is absent.
TEST(DevServerOptionsTest, HelpNamesEveryOption) {
  const std::string help = HelpText();
  for (const char* option :
       {"--listen", "--state", "--cdn-root", "--cdn-url", "--l-bg", "--max-body", "--http", "--print-ca",
        "--config", "--help", "--refuse", "--sso-delay", "--error-rate", "--error-seed", "--fail-next",
        "--error-status", "--corrupt", "--cdn-down", "--cdn-rate"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace hybrid_devserver
