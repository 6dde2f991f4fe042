/*
 * Checks two ways of reading a multipart/form-data body against one table of cases:
 * parseMultipartForm on the whole body, and streamFormFile, which pulls it through a BodyReader
 * and hands one file to a FilePartSink. formCases() pairs each body with the parts it must yield
 * or the status and message it must fail with, so both readers have to agree on errors too. Both
 * take their boundary from multipartBoundary first, and a failure there counts as the case's
 * result. Further tests cover the choice of part, sink errors, lookups by name and a libcurl
 * upload through a live route.
 */
#include "pkg/platform/http/multipart.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pkg/platform/http/ctx.h"
#include "pkg/platform/http/http_error.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/http/tests/http_test_client.h"

namespace orbilune::platform::http {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// What one file part must come out as: filename is the decoded name, and contentType is empty when
// the part has no Content-Type header.
struct WantFile {
  std::string name;
  std::string filename;
  std::string contentType;
  std::string data;
};

// Binary bytes, a line break and a near-boundary inside a file's content.
const std::string kFileBytes = std::string("line one\r\n--XyZ-not-it\r\n\0\xff\x01", 27);

// The body many cases start from: two fields, then a file of 27 bytes. One header name is in lower
// case, so header names must match in any case. After the file come 11 more bytes (CRLF, the
// closing boundary, CRLF); cases cut good from its end, so a change to this tail moves where their
// cuts fall.
std::string twoFieldsAndAFile() {
  return "--XyZ\r\n"
         "Content-Disposition: form-data; name=\"title\"\r\n"
         "\r\n"
         "Weekly report\r\n"
         "--XyZ\r\n"
         "content-disposition: form-data; name=\"category\"\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "\r\n"
         "报告\r\n"
         "--XyZ\r\n"
         "Content-Disposition: form-data; name=\"file\"; filename=\"notes.txt\"\r\n"
         "Content-Type: application/octet-stream\r\n"
         "\r\n" +
         kFileBytes +
         "\r\n"
         "--XyZ--\r\n";
}

// One row of the table. With status 0 the fields and files are compared and message is unused;
// with another status only status and message are, so those rows leave the last two members out.
struct FormCase {
  const char* name;
  std::string contentType;
  std::string body;
  MultipartLimits limits;
  int status;           // 0: parsed
  std::string message;  // of the error
  Fields fields;
  std::vector<WantFile> files;
};

std::vector<FormCase> formCases() {
  // Cutting 30 bytes leaves 8 of the file's 27, cutting 12 leaves 26, and cutting 4 takes only the
  // last two dashes and the line break. The 26 bytes still pass that row's cap of 20, so the size
  // error has to win over the truncation.
  const std::string good = twoFieldsAndAFile();
  // The second row packs several rules together: the media type matches in any case, a quoted
  // boundary may hold a space, blanks may follow a boundary, a doubled backslash in a filename is
  // one backslash, and filename* wins over filename. Its last file is empty, as the boundary
  // follows the blank line directly.
  return {
      {"two fields and a file", "multipart/form-data; boundary=XyZ", good, {}, 0, "",
       {{"title", "Weekly report"}, {"category", "报告"}},
       {{"file", "notes.txt", "application/octet-stream", kFileBytes}}},
      {"quoted boundary, preamble, epilogue, filename with directories and an encoded one",
       "Multipart/Form-Data; charset=utf-8; boundary=\"a b\"",
       "preamble\r\n--a b\r\n"
       "Content-Disposition: form-data; name=\"up\"; filename=\"C:\\\\dir\\\\a.png\"\r\n\r\n"
       "PNG\r\n--a b  \r\n"
       "Content-Disposition: form-data; name=\"doc\"; filename=\"x\"; filename*=UTF-8''caf%C3%A9.txt\r\n\r\n"
       "\r\n--a b--\r\nepilogue",
       {}, 0, "", {}, {{"up", "C:\\dir\\a.png", "", "PNG"}, {"doc", "café.txt", "", ""}}},
      {"parts without a form name are skipped; an empty filename is a field",
       "multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: attachment; name=\"x\"\r\n\r\nskip\r\n"
       "--b\r\nContent-Type: text/plain\r\n\r\nskip too\r\n"
       "--b\r\n\r\nno headers\r\n"
       "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"\"\r\n\r\nplain\r\n--b--",
       {}, 0, "", {{"f", "plain"}}, {}},
      {"no parts at all", "multipart/form-data; boundary=b", "--b--\r\n", {}, 0, "", {}, {}},
      {"a part exactly at the limit", "multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"f.bin\"\r\n\r\n0123456789\r\n--b--",
       {.maxPartBytes = 10}, 0, "", {}, {{"f", "f.bin", "", "0123456789"}}},

      {"no boundary", "multipart/form-data", good, {}, 400, "no multipart boundary param in Content-Type"},
      {"empty boundary", "multipart/form-data; boundary=\"\"", good, {}, 400,
       "no multipart boundary param in Content-Type"},
      {"not a form", "application/json", good, {}, 400, "request Content-Type isn't multipart/form-data"},
      {"no content type", "", good, {}, 400, "request Content-Type isn't multipart/form-data"},
      {"the body lacks the boundary", "multipart/form-data; boundary=other", good, {}, 400,
       "multipart: boundary not found in the body"},
      {"truncated inside the file", "multipart/form-data; boundary=XyZ", good.substr(0, good.size() - 30), {}, 400,
       "multipart: truncated part"},
      {"truncated inside part headers", "multipart/form-data; boundary=XyZ",
       "--XyZ\r\nContent-Disposition: form-data; name=\"title\"\r\n", {}, 400, "multipart: truncated part"},
      {"no closing boundary", "multipart/form-data; boundary=XyZ", good.substr(0, good.size() - 4), {}, 400,
       "multipart: truncated part"},
      {"empty body", "multipart/form-data; boundary=XyZ", "", {}, 400, "multipart: boundary not found in the body"},
      {"a header line without a colon", "multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition form-data\r\n\r\nx\r\n--b--", {}, 400, "multipart: malformed part header"},
      {"text after a boundary", "multipart/form-data; boundary=b", "--b junk\r\n\r\nx\r\n--b--", {}, 400,
       "multipart: malformed boundary line"},
      {"a part over the limit", "multipart/form-data; boundary=XyZ", good, {.maxPartBytes = 26}, 413,
       "multipart: part \"file\" is larger than 26 bytes: message too large"},
      {"an over-limit part that is also truncated", "multipart/form-data; boundary=XyZ",
       good.substr(0, good.size() - 12), {.maxPartBytes = 20}, 413,
       "multipart: part \"file\" is larger than 20 bytes: message too large"},
      {"too many parts", "multipart/form-data; boundary=XyZ", good, {.maxParts = 2}, 413,
       "multipart: more than 2 parts: message too large"},
  };
}

TEST(Multipart, GoodAndBrokenBodies) {
  for (const auto& c : formCases()) {
    SCOPED_TRACE(c.name);
    // Both steps run inside one lambda, so a missing boundary and a parse error land in the same
    // Result and are checked alike.
    auto form = [&]() -> Result<MultipartForm> {
      auto boundary = multipartBoundary(c.contentType);
      if (!boundary) return fail(boundary.error());
      return parseMultipartForm(c.body, *boundary, c.limits);
    }();
    if (c.status != 0) {
      ASSERT_FALSE(form);
      const auto* http = as<HTTPError>(form.error());
      // as gives null for an error of another type, so this check must come before status is read.
      // A failed ASSERT leaves the whole test, and the rows after it are not tried.
      ASSERT_NE(http, nullptr);
      EXPECT_EQ(http->status, c.status);
      EXPECT_EQ(form.error().message(), c.message);
      continue;
    }
    ASSERT_TRUE(form) << form.error().message();
    EXPECT_EQ(form->fields, c.fields);
    // The loop below indexes both lists by the expected size, so the sizes must agree first.
    ASSERT_EQ(form->files.size(), c.files.size());
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      EXPECT_EQ(form->files[i].name, c.files[i].name);
      EXPECT_EQ(form->files[i].filename, c.files[i].filename);
      EXPECT_EQ(form->files[i].contentType, c.files[i].contentType);
      EXPECT_EQ(form->files[i].data, c.files[i].data);
    }
  }
}

// A reader that hands out the body in pieces of at most `piece` bytes, so
// boundaries fall across the window's edges.
BodyReader piecesOf(const std::string& body, std::size_t piece) {
  // The read position is shared, so copies of the returned reader go on from one place. The body
  // itself is held by reference and must outlive the reader.
  auto at = std::make_shared<std::size_t>(0);
  return [&body, piece, at](char* out, std::size_t n) -> Result<std::size_t> {
    // With a 10-byte body and pieces of 7 the calls give 7, 3 and then 0; 0 is how the reader
    // tells that the body is used up.
    const std::size_t take = std::min({n, piece, body.size() - *at});
    std::copy_n(body.data() + *at, take, out);
    *at += take;
    return take;
  };
}

// The streamed reader agrees with the whole-body parser on every body,
// whatever the pieces the body arrives in; the per-part cap is the whole
// parser's alone (a streamed part is capped by the route's body limit).
TEST(Multipart, AStreamedFormReadsAsTheWholeBodyDoesInAnyPieces) {
  for (const auto& c : formCases()) {
    // Three rows set this cap: those with 10, 26 and 20 bytes. The row that limits the number of
    // parts stays in, since that limit holds for the streamed reader too.
    if (c.limits.maxPartBytes != 0) continue;
    // Pieces of one byte split each boundary at every position. The last size is larger than any
    // body here, so only the caller's buffer limits a read.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{1} << 20}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      // Rows with files ask for the first one's field. Rows without any ask for "file", which the
      // broken bodies made from good do contain.
      const std::string field = c.files.empty() ? "file" : c.files.front().name;
      std::string data;
      std::string opened;
      FilePartSink sink{.open = [&](const FormFile& part) -> Result<void> {
                          // Each call appends a record, so comparing the whole string later also
                          // shows that the sink was opened exactly once.
                          opened += part.name + "|" + part.filename + "|" + part.contentType + ";";
                          return {};
                        },
                        .write = [&](std::string_view bytes) -> Result<void> {
                          data.append(bytes);
                          return {};
                        }};
      // There are three outcomes: an error, success with an empty optional when the field has no
      // file, and success with the file's description. The content itself goes only through the
      // sink.
      auto streamed = [&]() -> Result<std::optional<StreamedFile>> {
        auto boundary = multipartBoundary(c.contentType);
        if (!boundary) return fail(boundary.error());
        return streamFormFile(piecesOf(c.body, piece), *boundary, field, sink, c.limits);
      }();
      if (c.status != 0) {
        ASSERT_FALSE(streamed);
        const auto* http = as<HTTPError>(streamed.error());
        ASSERT_NE(http, nullptr);
        EXPECT_EQ(http->status, c.status);
        EXPECT_EQ(streamed.error().message(), c.message);
        continue;
      }
      ASSERT_TRUE(streamed) << streamed.error().message();
      // No file for the field is not an error, and the sink must not have been opened.
      if (c.files.empty()) {
        EXPECT_FALSE(*streamed);
        EXPECT_EQ(opened, "");
        continue;
      }
      const WantFile& want = c.files.front();
      ASSERT_TRUE(*streamed);
      EXPECT_EQ((*streamed)->filename, want.filename);
      EXPECT_EQ((*streamed)->contentType, want.contentType);
      // The reported size must equal the bytes written to the sink, over however many writes they
      // came.
      EXPECT_EQ((*streamed)->size, want.data.size());
      EXPECT_EQ(data, want.data);
      EXPECT_EQ(opened, want.name + "|" + want.filename + "|" + want.contentType + ";");
    }
  }
}

TEST(Multipart, AStreamedFormTakesTheFirstFileOfTheFieldAndPassesItsSinksErrorOn) {
  // The first part has the right name but no filename, so it is a field, and the second has
  // another name. The third is the one to take; the fourth shares its field and must not be
  // opened.
  const std::string body =
      "--b\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\nnot a file\r\n"
      "--b\r\nContent-Disposition: form-data; name=\"other\"; filename=\"o.txt\"\r\n\r\nother\r\n"
      "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"one.txt\"\r\n\r\nfirst\r\n"
      "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"two.txt\"\r\n\r\nsecond\r\n--b--";
  std::string data;
  int opens = 0;
  FilePartSink sink{.open = [&](const FormFile&) -> Result<void> {
                      ++opens;
                      return {};
                    },
                    .write = [&](std::string_view bytes) -> Result<void> {
                      data.append(bytes);
                      return {};
                    }};
  auto got = streamFormFile(piecesOf(body, 5), "b", "file", sink);
  ASSERT_TRUE(got && *got);
  EXPECT_EQ((*got)->filename, "one.txt");
  EXPECT_EQ(data, "first");
  EXPECT_EQ(opens, 1);

  const Error full("write: no space left on device");
  // Only write is replaced, so the part is still found and opened, and the error arises in the
  // middle of the stream.
  sink.write = [&](std::string_view) -> Result<void> { return fail(full); };
  auto failed = streamFormFile(piecesOf(body, 5), "b", "file", sink);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), full.message());
  // The sink's error comes back as it was, not wrapped as an HTTPError, so a full disk is not
  // reported as a fault of the form.
  EXPECT_EQ(as<HTTPError>(failed.error()), nullptr);
}

TEST(Multipart, LookupsTakeTheFirstOfAName) {
  MultipartForm form;
  form.fields = {{"a", "1"}, {"a", "2"}, {"b", ""}};
  form.files = {{"f", "one", "", "x"}, {"f", "two", "", "y"}};
  EXPECT_EQ(form.value("a"), "1");
  // A field that is present but empty gives "", while a missing one gives nullopt.
  EXPECT_EQ(form.value("b"), "");
  EXPECT_EQ(form.value("c"), std::nullopt);
  ASSERT_NE(form.file("f"), nullptr);
  EXPECT_EQ(form.file("f")->filename, "one");
  // "a" exists as a field only: files and fields are looked up apart.
  EXPECT_EQ(form.file("a"), nullptr);
}

// A form as libcurl builds it, read inside a route; an error answers with its status.
TEST(Multipart, ReadsARealClientsFormInARoute) {
  Router router;
  router.add("POST", "/upload", [](Ctx& c) -> Result<void> {
    // The cap applies to each part, so the short "name" field passes and only the file's length
    // decides the outcome.
    auto form = readMultipartForm(c, {.maxPartBytes = 64});
    if (!form) return fail(form.error());
    const FormFile* file = form->file("file");
    return c.send(200, form->value("name").value_or("-") + "|" + (file ? file->filename + ":" + file->data : "-"));
  });
  testing::TestServer server(router);

  // Posts a "name" field and a file through libcurl, which picks the boundary itself, and returns
  // the status and the answer's body.
  auto post = [&](const std::string& fileContent) {
    CURL* h = curl_easy_init();
    curl_mime* mime = curl_mime_init(h);
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_name(part, "name");
    curl_mime_data(part, "report", CURL_ZERO_TERMINATED);
    part = curl_mime_addpart(mime);
    curl_mime_name(part, "file");
    curl_mime_filename(part, "a.txt");
    // The length is passed explicitly, whereas CURL_ZERO_TERMINATED above makes libcurl measure
    // the string.
    curl_mime_data(part, fileContent.data(), fileContent.size());
    const std::string url = server.url("/upload");
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime);
    std::string body;
    // The plus turns the lambda into a plain function pointer. curl_easy_setopt is variadic, so
    // nothing would convert a lambda object on the way.
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* out) {
      static_cast<std::string*>(out)->append(d, s * n);
      // libcurl aborts the transfer when the callback returns another count than it was given.
      return s * n;
    });
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    EXPECT_EQ(curl_easy_perform(h), CURLE_OK);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // The handle refers to the form during the transfer, so it is freed only after
    // curl_easy_perform.
    curl_mime_free(mime);
    curl_easy_cleanup(h);
    return std::pair{status, body};
  };

  // The line break inside the file must come through unchanged.
  EXPECT_EQ(post("hello\r\nworld"), (std::pair<long, std::string>{200, "report|a.txt:hello\r\nworld"}));
  // One byte over the cap of 64. The handler just returns the error, and the server turns it into
  // the status and a JSON message.
  const auto tooLarge = post(std::string(65, 'x'));
  EXPECT_EQ(tooLarge.first, 413);
  EXPECT_EQ(tooLarge.second, messageJson("multipart: part \"file\" is larger than 64 bytes: message too large"));

  const auto notAForm = testing::request("POST", server.url("/upload"), {"Content-Type: application/json"}, "{}");
  EXPECT_EQ(notAForm.status, 400);
  EXPECT_EQ(notAForm.body, messageJson("request Content-Type isn't multipart/form-data"));
}

}  // namespace
}  // namespace orbilune::platform::http
