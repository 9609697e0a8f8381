// Team records through a real PostgreSQL 15 started by the test: two
// technicians' stores syncing through it, what the server refuses, a sync
// cut short and resumed, competing edits of a visit, and a stopped server.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "TeamSyncFixture.h"
#include "lm/records/ContentId.h"
#include "lm/records/Database.h"
#include "lm/teamsync/SyncFailure.h"

namespace lm::teamsync::test {
namespace {

namespace rec = lm::records;
using rec::test::ScratchDir;

constexpr rec::Millis kT0 = 1'765'000'000'000;

// A visit with one record of every kind, plus what the full sample leaves
// out: a record kept without bytes, a survey naming its registration, a scan
// of no unit, a plan and a map edit, and an edit of the visit's notes.
rec::RowId RecordEveryKind(rec::RecordStore& store, rec::Millis at) {
  const rec::RowId visit = rec::test::RecordFullVisit(store, at);
  rec::RawRecord decodedOnly{rec::RawKind::kEventLog, at + 5, std::nullopt, "unit", {}, {}, R"({"logs":["ü"]})"};
  store.AddRaw(visit, decodedOnly);
  for (auto kind : {rec::RawKind::kAcceptance, rec::RawKind::kWaiver}) {
    store.AddRaw(visit, {kind, at + 90, std::nullopt, "page", {}, {}, R"({"profile":"Standard v1"})"});
  }
  store.AddRaw(visit, rec::test::SamplePlan(at + 95));
  store.AddRaw(visit, rec::test::SampleMapEdit(at + 96, R"({"action":"place","serial":"B80201","x":5,"y":6})"));
  rec::SurveyInfo s = rec::test::SampleSurvey(at + 70);
  s.registrationContentId = std::string(64, 'a');
  store.BeginSurvey(visit, s);
  store.BeginScan(visit, {at + 80, std::nullopt, "{}"});
  store.UpdateVisit(visit, {0, "Sato", "Acme", "gate code 4711\ttab"});
  return visit;
}

TEST_F(TeamSyncTest, EveryRecordKindIsVerifiedByTheServerAndArrivesWhole) {
  Laptop a, b;
  RecordEveryKind(*a.store, kT0);
  const SyncCounts pushed = Sync(a, "alice");  // every id computed again by the server
  EXPECT_EQ(pushed.pushedVisits, 1);
  EXPECT_EQ(ServerCount("SELECT count(*) FROM linkmeter.settings_writes "
                        "WHERE linkmeter.settings_write_id(content_id) = content_id"),
            1);
  const SyncCounts pulled = Sync(b, "bob");  // and again by the other laptop
  EXPECT_EQ(pushed.pulledRows, 1);  // the map edit's receipt
  EXPECT_EQ(pulled.pulledRows, pushed.pushedRows + pushed.pulledRows);

  const auto va = *a.store->ReadVisit(Visits(a)[0].id), vb = *b.store->ReadVisit(Visits(b)[0].id);
  ASSERT_EQ(va.records.size(), vb.records.size());
  for (size_t i = 0; i < va.records.size(); ++i) EXPECT_EQ(va.records[i].contentId, vb.records[i].contentId);
  EXPECT_EQ(vb.visit.info.notes, "gate code 4711\ttab");
  EXPECT_EQ(vb.visit.endedAt, va.visit.endedAt);
  const auto first = std::find_if(vb.records.begin(), vb.records.end(),
                                  [](const auto& r) { return r.kind == "site-survey" && r.at == kT0 + 20; });
  ASSERT_NE(first, vb.records.end());
  const auto survey = *b.store->ReadSurvey(first->id);
  EXPECT_EQ(survey.probes.size(), 6u);
  EXPECT_EQ(survey.hops.size(), 2u);
  EXPECT_EQ(survey.probes[0].raw, rec::test::BytesOf("ANS0"));
}

// The part counts a sync compares are kept by the server's triggers: equal
// to the parts it holds after every kind arrived, and after an administrator
// removed a visit; a visit sent again afterwards arrives whole.
TEST_F(TeamSyncTest, ThePartCountsAreThePartsTheServerHolds) {
  Laptop a, b;
  RecordEveryKind(*a.store, kT0);
  rec::test::RecordFullVisit(*a.store, kT0 + 86'400'000);
  Sync(a, "alice");
  const std::string counted =
      "SELECT count(*) FROM (SELECT head, part, n FROM linkmeter.part_counts WHERE n > 0 EXCEPT ("
      "SELECT survey, 'probes', count(*) FROM linkmeter.probes GROUP BY survey "
      "UNION ALL SELECT survey, 'hops', count(*) FROM linkmeter.hop_stats GROUP BY survey "
      "UNION ALL SELECT scan, 'rounds', count(*) FROM linkmeter.scan_rounds GROUP BY scan "
      "UNION ALL SELECT write_id, 'keys', count(*) FROM linkmeter.settings_write_keys GROUP BY write_id)) x";
  const std::string uncounted =
      "SELECT count(*) FROM (SELECT survey FROM linkmeter.probes UNION SELECT survey FROM linkmeter.hop_stats "
      "UNION SELECT scan FROM linkmeter.scan_rounds UNION SELECT write_id FROM linkmeter.settings_write_keys) p "
      "WHERE NOT EXISTS (SELECT 1 FROM linkmeter.part_counts c WHERE c.head = p.survey AND c.n > 0)";
  for (const char* part : {"probes", "hops", "rounds", "keys"}) {
    EXPECT_GT(ServerCount(std::string("SELECT count(*) FROM linkmeter.part_counts WHERE part = '") + part + "'"), 0)
        << part;
  }
  EXPECT_EQ(ServerCount(counted), 0);
  EXPECT_EQ(ServerCount(uncounted), 0);
  {
    PgConnection admin(server_->Uri(db_));
    admin.Exec("DELETE FROM linkmeter.visits WHERE started_at = $1", {std::to_string(kT0 + 86'400'000)});
  }
  EXPECT_EQ(ServerCount(counted), 0);
  EXPECT_EQ(ServerCount(uncounted), 0);
  // The laptop's marks say the visit is there: a fresh laptop sends it again.
  RecordEveryKind(*b.store, kT0);
  rec::test::RecordFullVisit(*b.store, kT0 + 86'400'000);
  Sync(b, "alice");
  EXPECT_EQ(ServerCount("SELECT count(*) FROM linkmeter.visits"), 2);
  EXPECT_EQ(ServerCount(counted), 0);
  EXPECT_EQ(ServerCount(uncounted), 0);
}

TEST_F(TeamSyncTest, TwoTechniciansSeeEachOthersVisitsWithTheirAuthors) {
  Laptop a, b;
  rec::test::RecordFullVisit(*a.store, kT0);
  rec::test::RecordFullVisit(*b.store, kT0 + 86'400'000);
  Sync(a, "alice");
  Sync(b, "bob");
  Sync(a, "alice");
  for (Laptop* laptop : {&a, &b}) {
    const auto visits = Visits(*laptop);
    ASSERT_EQ(visits.size(), 2u);
    EXPECT_EQ(visits[0].sentBy, "bob");  // newest first
    EXPECT_EQ(visits[1].sentBy, "alice");
    EXPECT_TRUE(visits[0].synced && visits[1].synced);
  }
  // Nothing new: nothing moves, and the visits stay marked.
  const SyncCounts again = Sync(b, "bob");
  EXPECT_EQ(again.pushedRows + again.pulledRows, 0);
  EXPECT_EQ(again.visits, 2);
  // A new record on one side unmarks its visit until the next sync.
  a.store->AddRaw(Visits(a)[1].id, rec::test::SampleRaw(rec::RawKind::kEventLog, kT0 + 999));
  EXPECT_FALSE(Visits(a)[1].synced);
  EXPECT_EQ(Sync(a, "alice").pushedRows, 1);
  EXPECT_TRUE(Visits(a)[1].synced);
}

TEST_F(TeamSyncTest, ServerRefusesForgedIdsChangesAndDeletionsByTechnicians) {
  Laptop a;
  rec::test::RecordFullVisit(*a.store, kT0);
  Sync(a, "alice");
  const std::string site = rec::SiteContentId(rec::test::kSiteSerial);
  const std::string write = *PgConnection(server_->Uri(db_)).Exec("SELECT content_id FROM linkmeter.settings_writes").Get(0, 0);
  const std::string visit = rec::VisitContentId(rec::test::kSiteSerial, kT0);
  rec::RawRecord swapped = rec::test::SamplePlan(kT0 + 1);  // an image the hash it names is not of
  swapped.raw = {0x00};
  rec::RawRecord moved = rec::test::SampleMapEdit(kT0 + 2, R"({"action":"place","serial":"B80201","x":5,"y":6})");
  moved.raw = {0x01};
  const auto rawInsert = [&](const rec::RawRecord& r, const std::string& id, const char* hex) {
    return "INSERT INTO linkmeter.raw_records(content_id, visit, kind, taken_at, source, raw, decoded_json) VALUES ('" +
           id + "', '" + visit + "', '" + rec::RawKindName(r.kind) + "', " + std::to_string(r.takenAt) + ", '" +
           r.source + "', '" + hex + "', '" + r.decodedJson + "')";
  };
  struct Case {
    const char* what;
    std::string sql;
  };
  const Case refused[] = {
      {"a forged site id", "INSERT INTO linkmeter.sites(content_id, serial) VALUES ('" + std::string(64, '0') + "', 7)"},
      {"another site under a known id", "INSERT INTO linkmeter.sites(content_id, serial) VALUES ('" +
                                            rec::SiteContentId(99) + "', 98)"},
      {"an UPDATE", "UPDATE linkmeter.visits SET notes = 'changed'"},
      {"a DELETE", "DELETE FROM linkmeter.probes"},
      {"a key added to a kept write",
       "INSERT INTO linkmeter.settings_write_keys(write_id, position, key, new_json) VALUES ('" + write +
           "', 9, 'extra', '1')"},
      {"a plan under another image's hash", rawInsert(swapped, rec::RawContentId(visit, swapped), "\\x00")},
      {"a map edit whose id leaves its position out",
       rawInsert(moved, rec::test::IdWithoutDecoded(visit, moved), "\\x01")},
  };
  PgConnection alice(server_->Uri(db_, "alice"));
  for (const auto& c : refused) {
    try {
      alice.Exec(c.sql);
      ADD_FAILURE() << c.what << " was taken";
    } catch (const SyncFailure& f) {
      EXPECT_EQ(f.kind(), SyncFailureKind::kRefused) << c.what << ": " << f.what();
    }
  }
  EXPECT_EQ(ServerCount("SELECT count(*) FROM linkmeter.probes"), 6);
  // The sender is the session user, whatever the client says.
  alice.Exec("INSERT INTO linkmeter.sites(content_id, serial, sent_by) VALUES ($1, 99, 'bob')", {rec::SiteContentId(99)});
  EXPECT_EQ(PgConnection(server_->Uri(db_)).Exec("SELECT sent_by FROM linkmeter.sites WHERE serial = 99").Text(0, 0),
            "alice");
  // The administrator may delete; the visit's records go with it.
  PgConnection(server_->Uri(db_, "boss")).Exec("DELETE FROM linkmeter.sites WHERE content_id = $1", {site});
  EXPECT_EQ(ServerCount("SELECT count(*) FROM linkmeter.probes"), 0);
}

TEST_F(TeamSyncTest, SyncCutShortResumesAndLeavesOnlyWholeVisits) {
  Laptop a, b;
  for (int i = 0; i < 3; ++i) rec::test::RecordFullVisit(*a.store, kT0 + i * 86'400'000);
  struct Killed {};
  const auto killAfterOne = [](const SyncProgress& p) {
    if (p.done == 1) throw Killed{};
  };
  EXPECT_THROW(Sync(a, "alice", killAfterOne), Killed);
  EXPECT_EQ(ServerCount("SELECT count(*) FROM linkmeter.visits"), 1);
  EXPECT_EQ(ServerCount("SELECT count(*) FROM linkmeter.probes"), 6);  // the one visit whole
  EXPECT_EQ(ServerCount("SELECT count(*) FROM linkmeter.settings_write_keys"), 2);
  EXPECT_EQ(Sync(a, "alice").pushedVisits, 2);  // goes on with the rest

  EXPECT_THROW(Sync(b, "bob", killAfterOne), Killed);
  ASSERT_EQ(Visits(b).size(), 1u);
  const auto pulled = *b.store->ReadVisit(Visits(b)[0].id);
  EXPECT_EQ(pulled.records.size(), 7u);
  EXPECT_EQ(pulled.settingsWrites.at(0).write.changes.size(), 2u);
  EXPECT_TRUE(pulled.visit.endedAt.has_value());
  EXPECT_EQ(Sync(b, "bob").pulledVisits, 2);
  EXPECT_EQ(Visits(b).size(), 3u);
  const SyncCounts still = Sync(a, "alice");
  EXPECT_EQ(still.pushedRows + still.pulledRows, 0);
}

TEST_F(TeamSyncTest, ALinkDroppedMidSyncIsAFailureAndTheNextSyncGoesOn) {
  Laptop a;
  for (int i = 0; i < 3; ++i) rec::test::RecordFullVisit(*a.store, kT0 + i * 86'400'000);
  try {
    Sync(a, "alice", [](const SyncProgress& p) {
      if (p.done == 1) server_->Stop();  // the server goes away after the first visit
    });
    ADD_FAILURE() << "a sync without its server went on";
  } catch (const SyncFailure& f) {
    EXPECT_EQ(f.kind(), SyncFailureKind::kUnreachable) << f.what();
  }
  server_->Start();
  EXPECT_EQ(ServerCount("SELECT count(*) FROM linkmeter.visits"), 1);
  EXPECT_EQ(ServerCount("SELECT count(*) FROM linkmeter.probes"), 6);
  const auto visits = Visits(a);
  EXPECT_EQ(std::count_if(visits.begin(), visits.end(), [](const auto& v) { return v.synced; }), 1);
  EXPECT_EQ(Sync(a, "alice").pushedVisits, 2);
  EXPECT_EQ(ServerCount("SELECT count(*) FROM linkmeter.probes"), 18);
}

TEST_F(TeamSyncTest, AnEndGuessedAtALaterOpenStaysLocalAndTheRealOneReplacesIt) {
  Laptop a, b;
  const rec::RowId visit = *a.store->StartVisit({rec::test::kSiteSerial, "North plant", "VL-BS"}, {kT0, "Sato", "", ""});
  Sync(a, "alice");
  Sync(b, "bob");
  {
    rec::Database db(b.File());  // as an open does when the visit's program is gone
    db.Exec("UPDATE visits SET ended_at = " + std::to_string(kT0 + 5) + ", ended_without_closing = 1");
  }
  Sync(b, "bob");
  EXPECT_EQ(ServerCount("SELECT count(*) FROM linkmeter.visit_ends"), 0);
  a.store->EndVisit(visit, kT0 + 3'600'000);
  Sync(a, "alice");
  Sync(b, "bob");
  const auto ended = Visits(b)[0];
  EXPECT_EQ(ended.endedAt, kT0 + 3'600'000);
  EXPECT_FALSE(ended.endedWithoutClosing);
  EXPECT_TRUE(ended.synced);
}

TEST_F(TeamSyncTest, TwoEditsOfTheSameNotesAreBothKeptUntilOneIsChosen) {
  Laptop a, b;
  rec::test::RecordFullVisit(*a.store, kT0);
  Sync(a, "alice");
  Sync(b, "bob");
  a.store->UpdateVisit(Visits(a)[0].id, {0, "Sato", "Acme", "ladder at gate 2"});
  b.store->UpdateVisit(Visits(b)[0].id, {0, "Sato", "Acme", "ladder at gate 3"});
  Sync(a, "alice");
  Sync(b, "bob");
  Sync(a, "alice");
  std::vector<std::string> notes;
  for (Laptop* laptop : {&a, &b}) {
    const auto v = Visits(*laptop)[0];
    ASSERT_EQ(v.competing.size(), 2u);
    notes = {v.competing[0].notes, v.competing[1].notes};
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(notes, (std::vector<std::string>{"ladder at gate 2", "ladder at gate 3"}));
    EXPECT_EQ(v.competing[0].replaces, v.competing[1].replaces);  // both replace the first fields
  }
  // The technician picks one: it replaces both, on every laptop after a sync.
  const auto v = Visits(b)[0];
  ASSERT_TRUE(b.store->UpdateVisit(v.id, {0, "Sato", "Acme", "ladder at gate 3"},
                                   {v.competing[0].contentId, v.competing[1].contentId}));
  Sync(b, "bob");
  Sync(a, "alice");
  for (Laptop* laptop : {&a, &b}) {
    EXPECT_TRUE(Visits(*laptop)[0].competing.empty());
    EXPECT_EQ(Visits(*laptop)[0].info.notes, "ladder at gate 3");
  }
  // An edit naming a version that is no longer current is refused.
  EXPECT_FALSE(a.store->UpdateVisit(v.id, {0, "", "", "x"}, {v.competing[0].contentId}));
}

// COPY's rows go in pieces as they come; rows that cannot be read to the end
// end the COPY as failed, and the connection goes on.
TEST_F(TeamSyncTest, ACopyInPiecesArrivesWholeAndOneCutShortLeavesNothing) {
  PgConnection owner(server_->Uri(db_));
  owner.Exec("CREATE TABLE copied (t text)");
  const std::string big(3 << 20, 'b');
  {
    PgTransaction tx(owner);
    EXPECT_THROW(owner.CopyIn("COPY copied FROM STDIN",
                              [&](const CopyPut& put) {
                                put("a\n");
                                put(big);
                                throw std::runtime_error("the rows could not be read");
                              }),
                 std::runtime_error);
  }
  EXPECT_EQ(owner.Exec("SELECT count(*) FROM copied").Text(0, 0), "0");
  owner.CopyIn("COPY copied FROM STDIN", [&](const CopyPut& put) {
    put("x");
    put(big);
    put("\na\n");
  });
  EXPECT_EQ(owner.Exec("SELECT string_agg(length(t)::text, ',' ORDER BY length(t)) FROM copied").Text(0, 0),
            "1," + std::to_string(big.size() + 1));
}

TEST_F(TeamSyncTest, StoppedServerGivesAClearMessageAndLeavesTheStoreAlone) {
  Laptop a;
  rec::test::RecordFullVisit(*a.store, kT0);
  const auto before = rec::test::ReadFile(a.File());
  server_->Stop();
  try {
    Sync(a, "alice");
    ADD_FAILURE() << "a sync without a server succeeded";
  } catch (const SyncFailure& f) {
    EXPECT_EQ(f.kind(), SyncFailureKind::kUnreachable);
    EXPECT_NE(std::string(f.what()).find("could not be reached"), std::string::npos) << f.what();
  }
  server_->Start();
  EXPECT_EQ(rec::test::ReadFile(a.File()), before);
  EXPECT_FALSE(Visits(a)[0].synced);
  EXPECT_FALSE(Visits(a)[0].sentBy);
}

TEST(TeamServerName, ServiceNamesAndUrisWithoutPasswords) {
  EXPECT_EQ(PgConnection::ConnInfo("office"), "service=office");
  EXPECT_EQ(PgConnection::ConnInfo("postgresql://sato@db.example/team?sslmode=verify-full"),
            "postgresql://sato@db.example/team?sslmode=verify-full");
  for (const char* withPassword : {"postgresql://sato:secret@db.example/team", "host=db user=sato password=secret",
                                   "postgresql://db.example/team?password=secret"}) {
    try {
      PgConnection::ConnInfo(withPassword);
      ADD_FAILURE() << withPassword;
    } catch (const SyncFailure& f) {
      EXPECT_EQ(f.kind(), SyncFailureKind::kUsage);
      EXPECT_NE(std::string(f.what()).find("~/.pgpass"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace lm::teamsync::test
