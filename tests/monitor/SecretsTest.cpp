// The monitor's secrets: URLs printed without their passwords and tokens,
// credentials refused where they would travel in the clear, files others
// may change or read refused, and no refusal that quotes a password.
#include <gtest/gtest.h>

#include <map>

#include "MonitorTestSupport.h"
#include "lm/monitor/config/AlarmSettings.h"
#include "lm/monitor/config/MonitorConfig.h"
#include "lm/monitor/config/Secrets.h"
#include "lm/monitor/mail/MailChannel.h"
#include "lm/teamsync/PgConnection.h"

using namespace lm::monitor;
using namespace lm::monitor::test;

namespace {

TEST(MonitorSecrets, PrintedUrlsHidePasswordsAndTokens) {
  struct Case {
    const char* url;
    const char* shown;
    bool secret;
  } cases[] = {
      {"smtp://relay:Secret@mail.example.org:587", "smtp://relay:***@mail.example.org:587", true},
      {"https://hooks.example.org/alert?token=abc123&team=ops", "https://hooks.example.org/alert?token=***&team=***", true},
      {"https://hooks.example.org/services/T0AB12CD/B0EF34GH/x9Y8z7W6v5U4t3S2", "https://hooks.example.org/services/T0AB12CD/B0EF34GH/***", true},
      {"https://user:p@ss@[::1]:9093/hook", "https://user:***@[::1]:9093/hook", true},
      {"http://127.0.0.1:9093/hook", "http://127.0.0.1:9093/hook", false},
      {"smtps://mail.example.org", "smtps://mail.example.org", false},
      {"not a url with Secret", "***", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HiddenUrl(c.url), c.shown) << c.url;
    EXPECT_EQ(CarriesSecret(c.url), c.secret) << c.url;
  }
  EXPECT_EQ(lm::teamsync::PgConnection::Printable("postgresql://alice:Secret@db.example.org/team"),
            "postgresql://alice:***@db.example.org/team");
  EXPECT_EQ(lm::teamsync::PgConnection::Printable("host=db password='Se cret' dbname=team"),
            "host=db password='***' dbname=team");
}

// Each refusal says why, and none repeats a password or token.
TEST(MonitorSecrets, CredentialsTravelOnlyOverTlsOrToThisComputer) {
  TempDir dir;
  WriteText(dir.path / "smtp.cred", "relay-user\nSecret\n");
  struct Case {
    std::map<std::string, std::string, std::less<>> options;
    const char* fault;  // "" when taken
  } cases[] = {
      {{{"--mail-to", "a@example.org"}, {"--smtp", "smtp://u:Secret@mail.example.org"}, {"--smtp-tls", "none"}},
       "would send it in the clear"},
      {{{"--mail-to", "a@example.org"}, {"--smtp", "smtp://mail.example.org"}, {"--smtp-tls", "none"},
        {"--smtp-credentials", (dir.path / "smtp.cred").string()}},
       "never sent in the clear"},
      {{{"--mail-to", "a@example.org"}, {"--smtp", "smtp://u:Secret@mail.example.org"}}, ""},  // STARTTLS
      {{{"--mail-to", "a@example.org"}, {"--smtp", "smtps://u:Secret@mail.example.org"}, {"--smtp-tls", "none"}}, ""},
      {{{"--webhook", "http://hooks.example.org/alert?token=Secret"}}, "in the clear to hooks.example.org"},
      {{{"--webhook", "http://u:Secret@hooks.example.org/alert"}}, "in the clear"},
      {{{"--webhook", "http://127.0.0.1:9/alert?token=Secret"}}, ""},
      {{{"--webhook", "http://hooks.example.org/alert"}}, ""},
      {{{"--webhook", "https://hooks.example.org/alert?token=Secret"}}, ""},
      {{{"--sync-server", "postgresql://alice:Secret@db.example.org/team"}}, "keep passwords in ~/.pgpass"},
      {{{"--sync-server", "postgresql://alice:Secret%zz@db.example.org/team"}}, "is not a service name or URI"},
      {{{"--sync-server", "office"}, {"--sync-tls", "maybe"}}, "--sync-tls takes verify-full or accept-unverified"},
  };
  for (const Case& c : cases) {
    std::string problem;
    auto settings = ReadAlarmSettings(OptionValues{c.options}, problem);
    const std::string what = c.options.begin()->second + " " + c.options.rbegin()->second;
    if (*c.fault == '\0') {
      EXPECT_TRUE(settings) << what << ": " << problem;
      if (settings) {
        EXPECT_EQ(ChannelsText(*settings).find("Secret"), std::string::npos) << ChannelsText(*settings);
      }
      continue;
    }
    EXPECT_NE(problem.find(c.fault), std::string::npos) << what << " gave: " << problem;
    EXPECT_EQ(problem.find("Secret"), std::string::npos) << problem;
  }
}

TEST(MonitorSecrets, FilesOthersMayChangeOrReadAreRefused) {
  TempDir dir;
  using P = fs::perms;
  const P owner = P::owner_read | P::owner_write;
  struct Case {
    const char* text;
    P mode;
    const char* fault;
  } cases[] = {
      {"[monitor]\nevery = 30m\n", owner | P::group_read | P::others_read, ""},  // nothing secret in it
      {"[monitor]\nevery = 30m\n", owner | P::others_write, "may be changed by others (mode 0602)"},
      {"[monitor]\nevery = 30m\n", owner | P::group_write, "may be changed by others (mode 0620)"},
      {"[monitor]\nwebhook = https://h.example.org/a?token=Secret\n", owner | P::group_read,
       "holds a password or token and may be read by others (mode 0640)"},
      {"[monitor]\nsmtp = smtps://u:Secret@mail.example.org\n", owner | P::others_read, "may be read by others"},
      {"[monitor]\nwebhook = https://h.example.org/a?token=Secret\n", owner, ""},
  };
  for (const Case& c : cases) {
    const fs::path conf = dir.path / "monitor.conf";
    fs::remove(conf);
    WriteText(conf, c.text, c.mode);
    OptionValues merged;
    const std::string fault = MergeConfig(OptionValues{{{"--config", conf.string()}}}, merged);
    if (*c.fault == '\0') EXPECT_EQ(fault, "") << c.text;
    else EXPECT_NE(fault.find(c.fault), std::string::npos) << c.text << " gave: " << fault;
    EXPECT_EQ(fault.find("Secret"), std::string::npos) << fault;
  }
  WriteText(dir.path / "open.cred", "u\nSecret\n", owner | P::group_read);
  std::string why;
  EXPECT_FALSE(ReadSmtpCredentials((dir.path / "open.cred").string(), why));
  EXPECT_NE(why.find("mode 0640"), std::string::npos) << why;
}

}  // namespace
