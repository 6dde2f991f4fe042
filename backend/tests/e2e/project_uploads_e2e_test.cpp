// A project's agents, uploads and working-directory listing through the real
// binary: uploads land in <binary dir>/workspace/<project>, a body past the
// limit leaves neither a file nor a row, and the listing keeps to one name.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/harness/db_seed.h"
#include "tests/e2e/east_of_utc.h"
#include "tests/harness/db_view.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

using nlohmann::json;
namespace stdfs = std::filesystem;

// The boundary as the header names it. On the wire formWith puts two more dashes before it, and
// two after it at the close, so the delimiter line there starts with six dashes.
constexpr const char* kBoundary = "----orbilune-e2e";
const std::string kFormType = std::string("multipart/form-data; boundary=") + kBoundary;

// Builds a complete one-part body by plain concatenation. Nothing is escaped, so a quote or line
// break in part or filename would break the part header, and content must not hold a line break
// followed by the full delimiter.
std::string formWith(const std::string& part, const std::string& filename, const std::string& content) {
  return std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + part + "\"; filename=\"" +
         filename + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n--" + kBoundary + "--\r\n";
}

// A directory that does not exist gives the same empty list as an empty one, so tests that care
// about the difference check stdfs::exists as well. Subdirectories are named too. Iteration order
// is unspecified, hence the sort.
std::vector<std::string> filesIn(const stdfs::path& dir) {
  std::vector<std::string> names;
  if (!stdfs::is_directory(dir)) return names;
  for (const auto& e : stdfs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Sends raw bytes on a fresh connection and reads until the server closes
// it; what was answered even if the server stopped reading early.
std::string rawExchange(uint16_t port, const std::string& bytes) {
  // The request must carry "Connection: close". On a connection kept open the read loop below
  // would end only at its timeout.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The text returned here matches no expected status line, so the caller's check fails and prints
  // the cause.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return "connect failed";
  }
  // Ten seconds for a single send or recv, not for the exchange as a whole. A server that stalls
  // makes the call return -1, which ends the loop with whatever was read so far.
  const timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  // send may take fewer bytes than offered, so the loop goes on from the first unsent byte.
  for (std::size_t at = 0; at < bytes.size();) {
    // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE and
    // kill the whole test process instead of returning an error.
    const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server answered and closed its side
    at += static_cast<std::size_t>(n);
  }
  std::string out;
  char buf[4096];
  // Stops at 0, when the peer has closed, and at -1, on an error or timeout. The answer is
  // collected in both cases.
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return out;
}

// head must end with the line break of its last header and without the blank line, because the
// last header and the blank line are added here.
std::string chunked(const std::string& head, const std::string& body) {
  std::string out = head + "Transfer-Encoding: chunked\r\n\r\n";
  char size[32];
  // A form just over 2,000,000 bytes goes out as 31 chunks: 30 full ones make 1,966,080 bytes and
  // the last carries the rest.
  for (std::size_t at = 0; at < body.size(); at += 65536) {
    const std::string piece = body.substr(at, 65536);
    // Chunk sizes are hexadecimal, so a full piece of 65536 bytes is announced as "10000".
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    out += size + piece + "\r\n";
  }
  // The zero-size chunk marks the end of the body. An empty body consists of this chunk alone.
  return out + "0\r\n\r\n";
}

// Splits at the first blank line and decodes nothing, so an answer that was itself chunked would
// keep its size lines. Without a blank line the whole text comes back, which shows up in the
// failure message.
std::string afterHeader(const std::string& raw) {
  const auto end = raw.find("\r\n\r\n");
  return end == std::string::npos ? raw : raw.substr(end + 4);
}

// Uses EXPECT because ASSERT returns without a value and so does not compile in a function that
// returns one. After a failed creation the parse or the conversion to string throws, which ends
// the test. The name goes into the JSON unescaped.
std::string createProject(const HttpProbe& api, const std::string& name) {
  const auto created = api.post("/projects", R"({"name":")" + name + R"("})");
  EXPECT_EQ(created.status, 201) << created.body;
  return json::parse(created.body)["data"]["id"];
}

HeaderList formHeaders() { return {{"Content-Type", kFormType}}; }

// An empty sandboxDir leaves the key out altogether rather than writing an empty value. The line
// has to stand at the indentation of name, or it would not belong to the team.
std::string teamYaml(const std::string& sandboxDir) {
  std::string yaml =
      "teams:\n"
      "  - id: T\n"
      "    name: Team\n";
  if (!sandboxDir.empty()) yaml += "    sandbox_dir: " + sandboxDir + "\n";
  return yaml +
         "    members:\n"
         "      - {id: m1, name: Writer, duty: writes posts, max_load: 2}\n"
         "      - {id: m2, name: Editor, duty: edits posts, max_load: 1}\n";
}

// Answers and tables are checked side by side, because the "added" count alone cannot tell a new
// row from one that was already there.
TEST(ProjectAgentsE2E, ATeamJoinsOnceAndAnUnknownMemberOrAnEmptyRequestAddsNobody) {
  TempServerDir dir;
  dir.writeConfigsFile("devteam.yaml", teamYaml(""));
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  const HttpProbe api = server.probe();
  const DbView db(dir.cfgDir() / "orbilune.db");
  // The four columns are joined into one string so that a single-column query can compare whole
  // records. The filter on m1 and m2 keeps other agents out of the result.
  const std::string agentsSQL = "SELECT id || '|' || name || '|' || role_description || '|' || max_load FROM agents "
                                "WHERE id IN ('m1', 'm2') ORDER BY id";

  const auto added = api.post("/projects/P/agents", R"({"team_id":"T"})");
  EXPECT_EQ(added.status, 200);
  EXPECT_EQ(added.body, R"({"added":2,"message":"team added"})");
  const auto agents = db.column(agentsSQL);
  EXPECT_EQ(agents, (std::vector<std::string>{"m1|Writer|writes posts|2", "m2|Editor|edits posts|1"}));
  // The total is taken before the second request and compared with itself afterwards, so the check
  // holds whatever else the table contains.
  const auto allAgents = db.column("SELECT count(*) FROM agents");
  // Adding the same team again still answers 2: the number counts the members matched, not the
  // rows created. The two queries that follow show that nothing was duplicated.
  EXPECT_EQ(api.post("/projects/P/agents", R"({"team_id":"T"})").body, R"({"added":2,"message":"team added"})");
  EXPECT_EQ(db.column("SELECT count(*) FROM agents"), allAgents);
  EXPECT_EQ(db.column("SELECT agent_id FROM project_agents WHERE project_id = 'P' ORDER BY agent_id"),
            (std::vector<std::string>{"m1", "m2"}));

  EXPECT_EQ(api.post("/projects/P/agents", R"({"team_id":"T","member_id":"nobody"})").body,
            R"({"added":0,"message":"team added"})");
  // "{}" parses but names neither id, while the empty body below already fails at parsing, hence
  // the two different messages.
  const auto empty = api.post("/projects/P/agents", "{}");
  EXPECT_EQ(empty.status, 400);
  EXPECT_EQ(empty.body, R"({"error":"agent_id or team_id is required"})");
  EXPECT_EQ(api.post("/projects/P/agents", "").body, R"({"error":"invalid request body"})");
  // An agent_id does not rescue a request whose team is unknown. The answer is 404 and not a
  // fallback to the lone agent.
  const auto noTeam = api.post("/projects/P/agents", R"({"team_id":"nope","agent_id":"a1"})");
  EXPECT_EQ(noTeam.status, 404);
  EXPECT_EQ(noTeam.body, R"({"error":"team not found"})");

  // The team wins over agent_id; a lone agent id is stored even with no such agent.
  EXPECT_EQ(api.post("/projects/Q/agents", R"({"team_id":"T","member_id":"m2","agent_id":"ghost"})").body,
            R"({"added":1,"message":"team added"})");
  EXPECT_EQ(api.post("/projects/Q/agents", R"({"agent_id":"ghost"})").body, R"({"message":"agent added"})");
  EXPECT_EQ(db.column("SELECT agent_id FROM project_agents WHERE project_id = 'Q' ORDER BY agent_id"),
            (std::vector<std::string>{"ghost", "m2"}));

  const auto listed = json::parse(api.get("/projects/Q/agents").body);
  ASSERT_EQ(listed["agents"].size(), 1u) << listed;  // only pairs with an agent record are listed
  EXPECT_EQ(listed["agents"][0], json::parse(R"({"id":"m2","name":"Editor","role":"edits posts","max_load":1})"));
  // Unlike the upload routes, this one does not answer 404 for an unknown project.
  EXPECT_EQ(api.get("/projects/no-such-project/agents").body, R"({"agents":[]})");

  EXPECT_EQ(api.del("/projects/Q/agents/m2").body, R"({"message":"agent removed"})");
  // Removal can be repeated: with the pair already gone the answer is the same.
  EXPECT_EQ(api.del("/projects/Q/agents/m2").body, R"({"message":"agent removed"})");
  EXPECT_EQ(db.column("SELECT agent_id FROM project_agents WHERE project_id = 'Q'"),
            (std::vector<std::string>{"ghost"}));
  EXPECT_EQ(db.column(agentsSQL).size(), 2u);  // the agent record stays
  EXPECT_EQ(server.stop(), 0);
}

// Follows one upload from the answer to the bytes on disk, then checks names whose extension is
// not kept, and last the listing.
TEST(ProjectUploadsE2E, AFileIsStoredUnderARandomNameAndAnsweredUnderItsOwn) {
  TempServerDir dir;
  ServerProcess server(dir, eastOfUtc());
  ASSERT_TRUE(server.start());
  const HttpProbe api = server.probe();
  const std::string id = createProject(api, "P");
  const stdfs::path uploads = dir.cfgDir() / "workspace" / id;

  // The content holds line breaks and a line starting with two dashes, so a parser that looks for
  // less than the full delimiter would cut it short. The stored bytes are compared below.
  const std::string content = "%PDF-1.7 report\r\n--not-the-boundary\r\n";
  const auto up = api.post("/api/projects/" + id + "/upload", formWith("file", "report.final.PDF", content),
                           formHeaders());
  ASSERT_EQ(up.status, 201) << up.body;
  const auto item = json::parse(up.body)["data"];
  EXPECT_EQ(item["filename"], "report.final.PDF");
  EXPECT_EQ(item["project_id"], id);
  EXPECT_EQ(item["size"], content.size());
  // 36 characters is the length of a UUID in text form: 32 hex digits and 4 hyphens.
  EXPECT_EQ(std::string(item["id"]).size(), 36u);
  // A fresh answer carries UTC, whereas the listing further down gives created_at with the
  // server's +08:00 offset. Clients have to accept both forms.
  EXPECT_TRUE(std::string(item["created_at"]).ends_with("Z")) << item;
  EXPECT_FALSE(item.contains("path"));
  const auto stored = filesIn(uploads);
  ASSERT_EQ(stored.size(), 1u);
  // The extension keeps the case it was sent in; the rest of the stored name owes nothing to the
  // original.
  EXPECT_TRUE(std::regex_match(stored[0], std::regex("[0-9a-f]{32}\\.PDF"))) << stored[0];
  std::ifstream in(uploads / stored[0], std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);

  // An extension a file system could read otherwise is dropped; the name is
  // still answered as sent, without its directories.
  for (const char* name : {"notes", "dir/a.txt:x", "x.文档"}) {
    const auto odd = api.post("/api/projects/" + id + "/upload", formWith("file", name, "x"), formHeaders());
    ASSERT_EQ(odd.status, 201) << odd.body;
    // "dir/a.txt:x" is answered as "a.txt:x", while "notes" and the third name come back
    // unchanged.
    EXPECT_EQ(json::parse(odd.body)["data"]["filename"], stdfs::path(name).filename().string());
  }
  // Counts stored names without an extension. "notes" had none, and those of the other two were
  // dropped, which makes 3; the PDF does not match.
  int bare = 0;
  for (const auto& n : filesIn(uploads)) bare += std::regex_match(n, std::regex("[0-9a-f]{32}")) ? 1 : 0;
  EXPECT_EQ(bare, 3);

  const auto listed = json::parse(api.get("/api/projects/" + id + "/files").body)["data"];
  // One PDF and the three odd names.
  ASSERT_EQ(listed.size(), 4u);
  for (const auto& f : listed) EXPECT_TRUE(std::string(f["created_at"]).ends_with("+08:00")) << f;
  const auto missing = api.get("/api/projects/no-such-project/files");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, R"({"error":"project not found"})");
  // The spool of every upload is gone.
  EXPECT_EQ(filesIn(dir.root() / "tmp"), std::vector<std::string>{});
  EXPECT_EQ(server.stop(), 0);
}

// The same oversized form is sent in two ways, since a server can refuse a declared length at once
// but has to count a chunked body while it arrives.
TEST(ProjectUploadsE2E, ABodyPastTheLimitIs413WithOrWithoutALengthAndLeavesNothing) {
  TempServerDir dir("server:\n  max_upload_mb: 1\n");
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  const HttpProbe api = server.probe();
  const std::string id = createProject(api, "P");
  // 2,000,000 bytes exceed the limit and the 900,000 used later stay below it, whether a megabyte
  // is read as 1,000,000 or 1,048,576 bytes.
  const std::string form = formWith("file", "big.bin", std::string(2'000'000, 'b'));
  const std::string tooLarge = R"({"error":"FILE_TOO_LARGE","message":"file exceeds 1MB limit"})";
  // Ends after the last header without the blank line, as chunked() needs it, and asks for the
  // close that rawExchange waits for.
  const std::string head = "POST /api/projects/" + id + "/upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " +
                           kFormType + "\r\nConnection: close\r\n";

  const auto declared = api.post("/api/projects/" + id + "/upload", form, formHeaders());
  EXPECT_EQ(declared.status, 413);
  EXPECT_EQ(declared.body, tooLarge);
  const std::string streamed = rawExchange(dir.port(), chunked(head, form));
  EXPECT_TRUE(streamed.starts_with("HTTP/1.1 413 ")) << streamed.substr(0, 300);
  EXPECT_EQ(afterHeader(streamed), tooLarge);

  EXPECT_EQ(filesIn(dir.cfgDir() / "workspace" / id), std::vector<std::string>{});
  EXPECT_EQ(DbView(dir.cfgDir() / "orbilune.db").column("SELECT count(*) FROM sandbox_files"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(filesIn(dir.root() / "tmp"), std::vector<std::string>{});

  // Just under the limit, chunked, still goes through.
  const std::string fits = formWith("file", "fits.bin", std::string(900'000, 'f'));
  // Shows that the refusal above came from the size and not from the chunked encoding, and that
  // the server still takes uploads after refusing two.
  const std::string ok = rawExchange(dir.port(), chunked(head, fits));
  EXPECT_TRUE(ok.starts_with("HTTP/1.1 201 ")) << ok.substr(0, 300);
  // The size is that of the file content, not of the form around it.
  EXPECT_EQ(json::parse(afterHeader(ok))["data"]["size"], 900'000);
  EXPECT_EQ(server.stop(), 0);
}

TEST(ProjectUploadsE2E, AWrongPartNameIs400AndAnUnknownProjectIs404AndMakesNoDirectory) {
  TempServerDir dir;
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  const HttpProbe api = server.probe();
  const std::string id = createProject(api, "P");
  // The raw string needs its own delimiter j because the message contains a parenthesis followed
  // by a quote, which would end a plain raw string.
  const std::string noFile = R"j({"error":"no file provided (use field name 'file')"})j";

  const auto wrongName = api.post("/api/projects/" + id + "/upload", formWith("upload", "a.txt", "x"), formHeaders());
  EXPECT_EQ(wrongName.status, 400);
  EXPECT_EQ(wrongName.body, noFile);
  // A JSON body gets the same answer as a form without the right part, even though it has a key
  // called "file".
  EXPECT_EQ(api.post("/api/projects/" + id + "/upload", R"({"file":"x"})").body, noFile);
  const std::string cut = formWith("file", "a.txt", "cut short");
  // The closing delimiter with its line breaks is 24 characters long, so cutting 12 leaves the
  // content whole but ends the body in the middle of the boundary.
  const auto truncated = api.post("/api/projects/" + id + "/upload", cut.substr(0, cut.size() - 12), formHeaders());
  EXPECT_EQ(truncated.body, noFile);
  // A form that breaks after its file part leaves no file behind.
  EXPECT_EQ(filesIn(dir.cfgDir() / "workspace" / id), std::vector<std::string>{});

  const auto unknown = api.post("/api/projects/no-such-project/upload", formWith("file", "a.txt", "x"), formHeaders());
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body, R"({"error":"project not found"})");
  // An unknown project must be turned away before its upload directory is created.
  EXPECT_FALSE(stdfs::exists(dir.cfgDir() / "workspace" / "no-such-project"));
  EXPECT_EQ(DbView(dir.cfgDir() / "orbilune.db").column("SELECT count(*) FROM sandbox_files"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(server.stop(), 0);
}

// Two cases are set against each other: a row whose file is missing can be deleted, while a row
// that belongs to another project cannot.
TEST(ProjectUploadsE2E, DeleteToleratesAFileGoneByHandAndKeepsToItsOwnProject) {
  TempServerDir dir;
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  const HttpProbe api = server.probe();
  const std::string p = createProject(api, "P");
  const std::string other = createProject(api, "Other");
  const DbView db(dir.cfgDir() / "orbilune.db");
  auto upload = [&](const std::string& name) {
    const auto up = api.post("/api/projects/" + p + "/upload", formWith("file", name, "data"), formHeaders());
    EXPECT_EQ(up.status, 201) << up.body;
    return std::string(json::parse(up.body)["data"]["id"]);
  };
  // An empty string means there is no such row, so comparing with "" below checks that the record
  // was deleted.
  auto pathOf = [&](const std::string& fileID) {
    const auto rows = db.column("SELECT path FROM sandbox_files WHERE id = '" + fileID + "'");
    return rows.empty() ? std::string() : rows.front();
  };

  const std::string gone = upload("gone.txt");
  // remove returns false when there was nothing to remove, so this also proves that the upload had
  // reached the recorded path.
  ASSERT_TRUE(stdfs::remove(pathOf(gone)));
  const auto deleted = api.del("/api/projects/" + p + "/files/" + gone);
  EXPECT_EQ(deleted.status, 204);
  EXPECT_EQ(deleted.body, "");
  EXPECT_EQ(pathOf(gone), "");

  const std::string kept = upload("kept.txt");
  const std::string keptPath = pathOf(kept);
  // The file id is valid but is asked for through the wrong project. Both the file and its row
  // have to survive that.
  const auto elsewhere = api.del("/api/projects/" + other + "/files/" + kept);
  EXPECT_EQ(elsewhere.status, 404);
  EXPECT_EQ(elsewhere.body, R"({"error":"file not found"})");
  EXPECT_TRUE(stdfs::exists(keptPath));
  EXPECT_EQ(pathOf(kept), keptPath);

  EXPECT_EQ(api.del("/api/projects/" + p + "/files/" + kept).status, 204);
  EXPECT_FALSE(stdfs::exists(keptPath));
  // Now the row is gone too, hence 404. The hand-removed file above still gave 204, so the record
  // decides and not the file.
  EXPECT_EQ(api.del("/api/projects/" + p + "/files/" + kept).status, 404);
  EXPECT_EQ(server.stop(), 0);
}

// The order matters: the refused ids come first, while the workspace directory does not exist yet,
// because the accepted ones create it.
TEST(ProjectSandboxFilesE2E, OnlyOneNameIsListedAndATeamSandboxIsListedAsItIs) {
  TempServerDir dir;
  const stdfs::path teamDir = dir.root() / "team-sandbox";
  stdfs::create_directories(teamDir / "drafts");
  // The temporary stream closes at the end of this statement, so the five bytes are on disk before
  // the server starts.
  std::ofstream(teamDir / "b.txt") << "12345";
  dir.writeConfigsFile("devteam.yaml", teamYaml(teamDir.string()));
  ServerProcess server(dir, eastOfUtc());
  ASSERT_TRUE(server.start());
  const HttpProbe api = server.probe();
  const stdfs::path uploads = dir.cfgDir() / "workspace";

  // Sent as is: a client would fold the dot segment away itself.
  const std::string dotDot = rawExchange(
      dir.port(), "GET /api/projects/../sandbox-files HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(dotDot.starts_with("HTTP/1.1 404 ")) << dotDot;
  EXPECT_EQ(afterHeader(dotDot), R"({"error":"project not found"})");
  // Percent escapes decode to "..", a backslash and a control character. The others are a drive,
  // device names and a trailing dot, which Windows treats specially. They are refused on every
  // platform.
  for (const char* id : {"C:", "%2E%2E", "CON", "lpt1.txt", "a%5Cb", "a%01b", "dot."}) {
    const auto refused = api.get(std::string("/api/projects/") + id + "/sandbox-files");
    EXPECT_EQ(refused.status, 404) << id;
    EXPECT_EQ(refused.body, R"({"error":"project not found"})") << id;
  }
  EXPECT_FALSE(stdfs::exists(uploads));
  // An id no directory can be named by is refused as such, and no answer shows a server path.
  for (const std::string& id : {std::string(2000, 'a'), std::string(256, 'b'), std::string("a%00b")}) {
    // 2000 and 256 bytes exceed the usual 255-byte limit for one file name, and %00 decodes to a
    // NUL, which no path can contain. Failures print the length instead of the long id.
    const auto refused = api.get("/api/projects/" + id + "/sandbox-files");
    EXPECT_EQ(refused.status, 400) << id.size();
    EXPECT_EQ(refused.body, R"({"error":"invalid project id"})") << id.size();
  }
  EXPECT_FALSE(stdfs::exists(uploads));
  // The longest name still allowed, one byte below the refused 256.
  const std::string longest(255, 'c');
  EXPECT_EQ(api.get("/api/projects/" + longest + "/sandbox-files").body, R"({"data":[]})");
  EXPECT_TRUE(stdfs::is_directory(uploads / longest));

  // No check of the project: its upload directory is made and listed.
  EXPECT_EQ(api.get("/api/projects/default/sandbox-files").body, R"({"data":[]})");
  EXPECT_TRUE(stdfs::is_directory(uploads / "default"));

  // The first agent's team has a sandbox: that directory, as configured, made nowhere else.
  ASSERT_EQ(api.post("/projects/TP/agents", R"({"team_id":"T"})").status, 200);
  // Links the agents to the team directly in the database. An UPDATE changes only rows that exist,
  // so it has to follow the request that adds the team.
  DbSeed(dir.cfgDir() / "orbilune.db").exec("UPDATE agents SET team_id = 'T' WHERE id IN ('m1', 'm2')");
  const auto listed = api.get("/api/projects/TP/sandbox-files");
  ASSERT_EQ(listed.status, 200) << listed.body;
  const auto data = json::parse(listed.body)["data"];
  ASSERT_EQ(data.size(), 2u) << data;
  EXPECT_EQ(data[0]["name"], "b.txt");
  EXPECT_EQ(data[0]["path"], (teamDir / "b.txt").string());
  EXPECT_EQ(data[0]["size"], 5);
  EXPECT_EQ(data[0]["is_dir"], false);
  // Whole seconds with the server's offset. A fraction or a "Z" would not match.
  EXPECT_TRUE(std::regex_match(std::string(data[0]["updated_at"]),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+08:00)")))
      << data[0];
  EXPECT_EQ(data[1]["name"], "drafts");
  EXPECT_EQ(data[1]["is_dir"], true);
  EXPECT_FALSE(stdfs::exists(uploads / "TP"));
  EXPECT_FALSE(stdfs::exists(teamDir / "TP"));

  // A team sandbox that is not there is a failure to read, and nothing is made.
  stdfs::remove_all(teamDir);
  // A missing upload directory is created on request, but a missing team directory is reported as
  // an error.
  const auto missing = api.get("/api/projects/TP/sandbox-files");
  EXPECT_EQ(missing.status, 500);
  EXPECT_EQ(missing.body, R"({"error":"failed to read sandbox directory: no such file or directory"})");
  EXPECT_FALSE(stdfs::exists(teamDir));
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace orbilune::testing
